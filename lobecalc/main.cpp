// lobecalc: input impedance, antenna factor, VSWR and gain patterns of a thin
// dipole or monopole, in free space or over a perfect or lossy ground.
#include <cmath>

#include "console/console.h"
#include "constants.h"
#include "antenna.h"
#include "tape50.h"
#include "wide.h"

namespace {

using num::cfloat;
using num::cwide;
using num::f32;
using num::wide;

// Asks for the antenna and its ground, repeats the impedance calculation for as many half-lengths
// as the user enters, then prints the antenna factor and line match and writes the gain tables to
// the screen and to TAPE50. One Case record carries the answers through all phases, and the last
// impedance computed serves both the results and the patterns. The tape header is written before
// any gain row, and its row count comes from the same stepping that drives the tables.
constexpr const char* kSeparator = "- - - - - - - - - - - - - - - - - - - - - - - - - -";
constexpr const char* kFirstSeparator = " - - - - - - - - - - - - - - - - - - - - - - - - -";

using Case = num::Antenna;
using Constants = num::Wave;
using Impedance = num::InputImpedance;

// A yes/no answer that must not be negative: a negative value satisfies none
// of the tests the program makes on it, so it is refused and asked again.
void read_flag(const char* question, const char* refusal, float& v) {
  con::prompt(question);
  con::read(v);
  // Positive values other than 1 pass. The tests in this file compare with zero, so a 2 is taken
  // as a 1 there.
  while (v < 0) {
    con::prompt(refusal);
    con::prompt(question);
    con::read(v);
  }
}

void dialogue(Case& c) {
  con::prompt("ENTER THE REQUESTED DATA AFTER EACH ?  ");
  con::prompt("FREQUENCY, MHZ ?  ");
  con::read(c.F);
  con::prompt("ANTENNA HALF-LENGTH < LAMBDA/2, M ?  ");
  con::read(c.h);
  con::prompt("ANTENNA RADII, FEEDPOINT RADIUS, M ?  ");
  con::read(c.a_f);
  con::prompt("                     TIP RADIUS, M ?  ");
  con::read(c.a_t);
  if (c.a_t == 0) c.a_t = num::kZeroRadius;
  if (c.a_f == 0) c.a_f = num::kZeroRadius;
  read_flag("TYPE 1 FOR DIPOLE, 0 FOR MONOPOLE ?  ", "DIPOLE OR MONOPOLE NOT ACCEPTED: TYPE 1 OR 0", c.D);
  // A monopole gets no ground questions. Its p = 0 later selects the single vertical E-plane
  // table, and sigma = 0 suppresses the image impedance.
  if (c.D == 0) {
    c.p = 0;
    c.sigma = 0;
    c.eps_r = 1.0f;
  } else {
    con::prompt("TYPE 1 FOR GROUND, 0 FOR FREE SPACE ?  ");
    con::read(c.G);
    // Free space is stored as a ground with the constants of air: sigma 0 and eps_r 1. With p = 1
    // both gain tables are written.
    if (c.G == 0) {
      c.p = 1;
      c.sigma = 0;
      c.eps_r = 1.0f;
    } else {
      con::prompt("DIPOLE FEED-POINT HEIGHT ABOVE GROUND, M ?  ");
      con::read(c.H);
      if (c.H <= c.h) {
        c.p = 1;
      } else {
        read_flag("TYPE 1 FOR HORIZONTAL POLARIZATION, 0 FOR VERTICAL ?  ",
                  "POLARIZATION NOT ACCEPTED: TYPE 1 OR 0", c.p);
      }
      con::prompt("TYPE 1 FOR PERFECT GROUND, 0 FOR IMPERFECT GROUND ?  ");
      con::read(c.P);
      // Any positive answer means perfect ground here; zero or less asks for the ground constants.
      if (c.P > 0) {
        c.sigma = num::kPerfectSigma;
        c.eps_r = 1.0f;
      } else {
        con::prompt("GROUND CONDUCTIVITY, MILLISIEMENS/M ?  ");
        con::read(c.sigma);
        con::prompt("GROUND RELATIVE DIELECTRIC CONSTANT ?  ");
        con::read(c.eps_r);
      }
    }
  }
  con::prompt("IMPEDANCE OF T-LINE ATTACHED TO ANTENNA, OHMS ?  ");
  con::read(c.Z_t);
}

// Overwrites z completely, so after several half-lengths it describes the latest one.
void impedance_step(const Case& c, const Constants& k, Impedance& z) {
  static const con::Format kInput("(1X,'INPUT IMPEDANCE =',F12.4,'+J[',F12.4,']OHMS')");
  z = num::input_impedance(c, k);
  con::write(con::screen(), kInput, z.Z_in);
}

void result_phase(const Case& c, const Constants& k, const Impedance& z) {
  static const con::Format kReceiver("(1X,'ANTENNA FACTOR ASSUMING A ',F6.2,'-OHM RECEIVER')");
  static const con::Format kBalun("(1X,'AND A 1:1 BALUN ARE EMPLOYED =',F8.2,' DB')");
  static const con::Format kLine("(1X,'AND TRANSMISSION LINE ARE EMPLOYED =',F8.2,' DB')");
  static const con::Format kImage("(1X,'IN THE GROUND =',F12.4,'+J[',F12.4,']OHMS')");
  static const con::Format kVswr("(1X,'VSWR =',F12.4)");
  static const con::Format kLoss("(1X,'MISMATCH LOSS =',F12.4,' DB')");

  con::prompt(kSeparator);
  const num::AntennaFactor a = num::antenna_factor(c, k, z);
  con::write(con::screen(), kReceiver, c.Z_t);
  // Completes the sentence begun by kReceiver: the balun wording is for a dipole, the transmission
  // line wording for a monopole.
  if (c.D > 0) con::write(con::screen(), kBalun, a.AF_dB);
  if (c.D == 0) con::write(con::screen(), kLine, a.AF_dB);
  if (c.sigma > 0) {
    con::prompt("MUTUAL IMPEDANCE DUE TO DIPOLE IMAGE");
    // Subtracting the dipole's own impedance from the total leaves the part due to the image. The
    // difference is taken in the wide type and rounded once.
    con::write(con::screen(), kImage, num::c32(num::cw(z.Z_in) - num::cw(z.Z_d)));
  }
  const num::LineMatch m = num::line_match(c, z);
  if (!m.defined) {
    // No power reaches a load through a reflection of magnitude 1 or more:
    // the ratio and the loss do not exist; say so instead of printing fields
    // of symbols.
    con::prompt("VSWR AND MISMATCH LOSS UNDEFINED: THE REFLECTION COEFFICIENT ON THE LINE");
    con::prompt("HAS A MAGNITUDE OF 1 OR MORE (INPUT RESISTANCE OR LINE IMPEDANCE NOT POSITIVE)");
  } else {
    con::write(con::screen(), kVswr, m.VSWR);
    con::write(con::screen(), kLoss, num::mismatch_loss(m));
  }
  con::prompt(kSeparator);
}

// Reads the two increments until the tables they give can be written: the
// first must be positive and each table at most the rows the file's count
// can hold (some increments would never reach 90 degrees).
void read_increments(float& d1, float& d2) {
  for (;;) {
    con::prompt("ELEV ANGLE INCREMENT FOR BELOW 10 DEG, DEG ?  ");
    con::read(d1);
    con::prompt("THE ADDITIONAL INCREMENT FOR ABOVE 10 DEG, DEG ?  ");
    con::read(d2);
    // The sign is tested first, so the stepping is not run for a first increment of zero or less.
    // row_count gives up at kMaxRows + 1, which is how endless stepping is refused: 5 and -5 stay
    // at 10 degrees forever. Increments 2 and 10 give 11 rows: 2, 4, 6, 8, 10, then 22 to 82 by
    // 12.
    if (d1 > 0 && lobe::row_count(d1, d2, lobe::kMaxRows) <= lobe::kMaxRows) return;
    con::prompt("INCREMENTS NOT ACCEPTED: THE FIRST MUST BE POSITIVE, AND THE ANGLE MUST");
    con::prompt("REACH 90 DEG IN AT MOST 99999 ROWS PER TABLE");
  }
}

enum class Table { HPlane, EPlaneVertical, EPlaneHorizontal };

// Each row adds a direct and a ground-reflected wave, scales the sum by the dipole's own pattern,
// and turns it into a gain relative to the input resistance. Values fixed for the whole table are
// formed before the loop.
void gain_table(Table table, const Case& c, const Constants& k, const Impedance& z, float d1, float d2,
                std::int32_t rows, con::File& tape) {
  static const con::Format kRow("(2F15.2)");
  const cwide eps_c(c.eps_r, -static_cast<wide>(k.x));
  const float kH = f32(static_cast<wide>(k.k) * c.H);
  const float R_in = z.Z_in.real();
  // The pattern factor broadside to the dipole, the same in every H-plane row. For a quarter-wave
  // half-length, kh is pi/2 and the factor is 1; without reflection and with R_in near 73 ohms the
  // gain is 120/73 = 1.64, or about 2.15 dB.
  const wide tan_half = std::fabs(con::tan(static_cast<wide>(z.kh) / 2));
  const wide cos_kh = con::cos(z.kh);
  const wide sin_kh = con::sin(z.kh);
  // Both E-plane tables replace 90 degrees by 89.99. The vertical pattern divides by the cosine of
  // the angle, which all but vanishes at 90.
  lobe::AngleSteps steps(d1, d2, table != Table::HPlane);
  // The row limit is the count in the tape header, so a table cannot write more rows than a reader
  // was told to expect.
  for (std::int32_t row = 0; row < rows && steps.next(); ++row) {
    const float theta = steps.theta();
    const float psi = f32(static_cast<wide>(theta) * num::kDegToRad);
    const float s = f32(con::sin(psi));
    const float co = f32(con::cos(psi));
    // With eps_c = 1 this root equals the sine of the angle, so both reflection coefficients come
    // out as zero, up to rounding, and only the direct wave remains.
    const cwide r = num::cw(num::c32(con::csqrt(eps_c - static_cast<wide>(co) * co)));
    const cwide up = con::cexp(cwide(0, static_cast<wide>(kH) * s));     // direct wave
    const cwide down = con::cexp(cwide(0, -static_cast<wide>(kH) * s));  // reflected wave
    float g = 0;
    if (table == Table::HPlane) {
      const cwide Gamma_h = num::cw(num::c32(num::cdiv(static_cast<wide>(s) - r, static_cast<wide>(s) + r)));
      const cwide e = num::cw(num::c32(tan_half * (up + num::cmul(Gamma_h, down))));
      g = f32(120 * con::cabs(num::cmul(e, e)) / R_in);
    } else {
      const cwide es = eps_c * static_cast<wide>(s);
      const cwide Gamma_v = num::cw(num::c32(num::cdiv(es - r, es + r)));
      if (table == Table::EPlaneVertical) {
        const float f = f32(std::fabs(cos_kh - con::cos(static_cast<wide>(z.kh) * s)) / (sin_kh * co));
        const cwide e = num::cw(num::c32(static_cast<wide>(f) * (up + num::cmul(Gamma_v, down))));
        g = f32(120 * con::cabs(num::cmul(e, e)) / R_in);
        // Keeps a null out of the logarithm: 1.0e-12 appears as -120 dB.
        if (g == 0) g = 1.0e-12f;
      } else {
        // The dipole lies flat, so sine and cosine trade places compared with the vertical case.
        // The divisor is now the sine, and the table begins at d1 rather than at 0 degrees, where
        // it would be zero.
        const float f = f32(std::fabs(cos_kh - con::cos(static_cast<wide>(z.kh) * co)) / (sin_kh * s));
        const cwide e = num::cw(num::c32(static_cast<wide>(f) * (up - num::cmul(Gamma_v, down))));
        g = f32(120 * con::cabs(num::cmul(e, e)) / R_in);
      }
    }
    const float G = f32(10 * con::log10(g));
    con::write(con::screen(), kRow, theta, G);
    // A negative first argument selects a gain record; the four -1 values after it are ignored.
    lobe::FILE(-1, -1, -1, -1, -1, theta, G, tape);
  }
}

void pattern_phase(Case& c, const Constants& k, const Impedance& z) {
  con::prompt("PRESS RETURN FOR GAIN VS PHI");
  con::prompt("OTHERWISE TYPE CNTL BREAK ?  ");
  con::pause();
  float d1 = 0;
  float d2 = 0;
  read_increments(d1, d2);
  con::File tape("TAPE50");
  // d1 is positive once the increments are accepted, so this call writes the header records. It
  // has to come before the tables, which append their rows to the same file.
  lobe::FILE(d1, d2, c.h, c.p, c.sigma, 0.0f, 0.0f, tape);
  const std::int32_t rows = lobe::row_count(d1, d2, lobe::kMaxRows);
  if (c.sigma == 0) c.H = 1.0f;
  // A nonzero p puts two blocks of rows on the tape, H-plane first; p = 0 leaves only the E-plane
  // block.
  if (c.p != 0) {
    con::prompt(kSeparator);
    con::prompt("H-PLANE ELEVATION ANGLE IN DEGREES AND GAIN IN DB");
    con::prompt("HORIZONTAL POLARIZATION");
    gain_table(Table::HPlane, c, k, z, d1, d2, rows, tape);
  }
  con::prompt(kSeparator);
  if (c.p > 0) con::pause();
  con::prompt("E-PLANE ELEVATION ANGLE IN DEGREES AND GAIN IN DB");
  con::prompt("VERTICAL POLARIZATION");
  gain_table(c.p > 0 ? Table::EPlaneHorizontal : Table::EPlaneVertical, c, k, z, d1, d2, rows, tape);
  con::prompt(kSeparator);
  tape.close();
}

}  // namespace

int main(int argc, char** argv) {
  con::start("lobecalc", argc, argv);
  Case c;
  dialogue(c);

  // Depends on frequency and conductivity alone, so it stays valid when the half-length changes
  // below.
  const Constants k = num::wave(c.F, c.sigma);
  con::prompt(kFirstSeparator);

  Impedance z;
  float h_new = 0;  // a null answer repeats the previous one
  for (;;) {
    impedance_step(c, k, z);
    con::prompt(kSeparator);
    con::prompt("ENTER NEW HALF-LENGTH, OR ENTER 0 ?  ");
    con::read(h_new);
    // Zero or a negative value ends the loop before c.h is touched, so c.h and z still belong
    // together in the phases that follow.
    if (!(h_new > 0)) break;
    c.h = h_new;
  }

  result_phase(c, k, z);
  pattern_phase(c, k, z);
  con::stop();
}
