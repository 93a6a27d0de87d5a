// Drives the console layer the way the programs do, step by step as the
// environment variable PROBE names them:
//   r  prompt and read a real      i  prompt and read an integer
//   p  pause                       s  a record ending in two empty records
//   w  write the last real to PROBE.TXT with (2F10.3)
//   f  read one (2F10.3) record of PROBE.TXT and print it
//   l  natural logarithm of the last real, inside a routine called LOGTEST
//   c  the carriage-control characters 0, 1 and +
#include <cstdlib>
#include <string>

#include "console/console.h"

namespace {

float logtest(float x, con::Site at = con::Site::current()) {
  con::Frame frame("LOGTEST", at);
  return static_cast<float>(con::ln(x));
}

}  // namespace

int main(int argc, char** argv) {
  con::start("probe", argc, argv);
  static const con::Format kReal("(1X,'REAL =',F14.6,1X,E12.5)");
  static const con::Format kInt("(1X,'INTEGER =',I12)");
  static const con::Format kPair("(2F10.3)");
  static const con::Format kSite("(1X,'SITE ATTENUATION IS',F8.2,' DB'//)");
  static const con::Format kLog("(1X,'LN =',F10.3)");
  static const con::Format kControl("('0DOUBLE'/'1PAGE'/'+OVER')");
  const char* steps = std::getenv("PROBE");
  float x = 0;
  std::int32_t n = 0;
  con::File file("PROBE.TXT");
  for (const char* s = steps != nullptr ? steps : "r"; *s != '\0'; ++s) {
    switch (*s) {
      case 'r':
        con::prompt("REAL ?  ");
        con::read(x);
        con::write(con::screen(), kReal, x, x);
        break;
      case 'i':
        con::prompt("INTEGER ?  ");
        con::read(n);
        con::write(con::screen(), kInt, n);
        break;
      case 'p': con::pause(); break;
      case 's': con::write(con::screen(), kSite, x); break;
      case 'w': con::write(file, kPair, x, -x); break;
      case 'f': {
        float a = 0, b = 0;
        con::read(file, kPair, a, b);
        con::write(con::screen(), kPair, a, b);
        break;
      }
      case 'l': con::write(con::screen(), kLog, logtest(x)); break;
      case 'c': con::write(con::screen(), kControl); break;
      default: break;
    }
  }
  file.close();
  con::stop();
}
