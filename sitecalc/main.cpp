// sitecalc: coupling between a source antenna and a receive antenna, each a
// dipole above a perfectly conducting ground or a monopole on it -- mutual
// impedance, insertion loss and field strength for 1 W incident power, for
// one geometry at a time or over a scan of receive heights (site attenuation,
// losses written to TAPE30).
#include <array>
#include <cstdint>
#include <span>

#include "console/console.h"
#include "constants.h"
#include "antenna.h"
#include "scan.h"
#include "site.h"
#include "wide.h"

namespace {

using num::cfloat;
using num::cw;
using num::cwide;
using num::f32;
using num::wide;

const char kDashes[] = "- - - - - - - - - - - - - - - - - - - - - - - - - - - -";
// Used for both antennas, each time right after the question for the feedpoint radius.
const char kTipRadius[] = "                           TIP RADIUS, M  ?  ";

// Asks for the polarization until it is one of the two defined flags.
float read_polarization() {
  float p = 0;
  for (;;) {
    con::prompt("TYPE 1 FOR HORIZONTAL POLARIZATION, O FOR VERTICAL  ?  ");
    con::read(p);
    // The comparison is exact, so a value such as 0.5 is refused and the question comes again.
    if (p == 1.0f || p == 0.0f) return p;
    con::prompt("POLARIZATION NOT ACCEPTED: TYPE 1 OR 0");
  }
}

}  // namespace

// Questions come in a fixed order, and the answers feed one calculation loop. In single mode the
// loop reports one geometry on the screen and repeats for each new positive distance. In scan mode
// it runs once over the heights, writes a record for each and ends with the site attenuation.
int main(int argc, char** argv) {
  con::start("sitecalc", argc, argv);
  static const con::Format kCount("(I5)");
  static const con::Format kPair("(2F12.4)");
  static const con::Format kSiteAtt("(1X,'SITE ATTENUATION IS',F8.2,' DB'//)");
  static const con::Format kFreq("(1X,'FREQUENCY IS ',F6.1,' MHZ')");
  static const con::Format kSrcMono("(1X,'SOURCE ANTENNA IS A MONOPOLE')");
  static const con::Format kSrcDipole("(1X,'SOURCE ANTENNA IS A DIPOLE',F6.2,' M ABOVE GROUND')");
  // One complex value fills both number fields here, as it does in kMutual.
  static const con::Format kInput("(1X,'WITH AN INPUT IMPEDANCE OF',F6.2,'+J[',F10.3,'] OHMS')");
  static const con::Format kRcvMono("(1X,'RECEIVE ANTENNA IS A MONOPOLE',F6.2,' M AWAY')");
  static const con::Format kRcvDipole("(1X,'RECEIVE ANTENNA IS A DIPOLE',F6.2,' M AWAY')");
  static const con::Format kAbove("(1X,'AND',F6.2,' M ABOVE GROUND')");
  static const con::Format kMutual("(1X,'MUTUAL IMPEDANCE IS',F10.3,'+J[',F10.3,'] OHMS')");
  static const con::Format kBase("(1X,'REFERRED TO THE BASE AND')");
  static const con::Format kLoop("(1X,'REFERRED TO THE CURRENT LOOP')");
  static const con::Format kLoss("(1X,'INSERTION LOSS IS',F8.2,' DB')");
  static const con::Format kField("(1X,'FOR TX INCIDENT POWER = 1W IS',F10.4,' DB')");

  std::int32_t mode = 0;
  float f = 0, D = 0, hr = 0, ar1 = 0, ar2 = 0, RL = 0, HR = 0, final_height = 0, increment = 0;
  float hs = 0, as1 = 0, as2 = 0, Rg = 0, HS = 0;
  std::int32_t N = 0;
  // One insertion loss per scan height; entry 1 (index 0) also holds the
  // single-set result.
  static std::array<float, num::kMaxHeights> loss{};
  con::File tape30("TAPE30");  // created at its first record, in the scan only

  con::prompt("INPUT DATA AFTER EACH ?  ");
  con::prompt("TYPE 1 FOR SINGLE SET OF INSERTION LOSS DATA, OR");
  con::prompt("TYPE 0 FOR SITE ATTENUATION WITH LOSS ON TAPE30  ?  ");
  con::read(mode);
  // Only 0 selects the scan; any other number gives the single set.
  const bool scan = mode == 0;
  const float p = read_polarization();
  con::prompt("FREQUENCY, MHZ  ?  ");
  con::read(f);
  con::prompt("ANTENNA SEPARATION DIST. MEASURED HORIZONTALLY, M  ?  ");
  con::read(D);
  con::prompt("RECEIVE ANTENNA HALF-LENGTH, M  ?  ");
  con::read(hr);
  con::prompt("RECEIVE ANTENNA RADII, M  NOTE THAT THE");
  con::prompt("ANTENNA MAY BE TAPERED FROM FEEDPOINT TO TIP");
  con::prompt("ENTER ANTENNA RADII, FEEDPOINT RADIUS, M  ?  ");
  con::read(ar1);
  con::prompt(kTipRadius);
  con::read(ar2);
  con::prompt("RECEIVER IMPEDANCE, OHMS  ?  ");
  con::read(RL);
  con::prompt("RECEIVE ANTENNA HEIGHT OVER PERFECT GROUND, M  ?  ");
  if (!scan) {
    con::read(HR);
  } else {
    // A refused scan asks for all three values again, since the count depends on them together.
    for (;;) {
      con::prompt("INITIAL HEIGHT, M  ?  ");
      con::read(HR);
      con::prompt("FINAL HEIGHT, M  ?  ");
      con::read(final_height);
      con::prompt("HEIGHT INCREMENT, M  ?  ");
      con::read(increment);
      // The loss table holds 1000 heights, and a zero increment has no count.
      if (const auto n = num::scan_count(HR, final_height, increment)) {
        N = *n;
        break;
      }
      con::prompt(
          "HEIGHT SCAN NOT ACCEPTED: THE INCREMENT MUST NOT BE 0 AND THE SCAN MUST HAVE AT MOST "
          "1000 HEIGHTS");
    }
    // TAPE30 starts with the number of heights, followed by the frequency and source height, then
    // one height and loss pair per pass. The order of these writes is the layout of the file.
    con::write(tape30, kCount, N);
  }
  con::prompt("SOURCE ANTENNA HALF-LENGTH, M  ?  ");
  con::read(hs);
  con::prompt("SOURCE ANTENNA RADII, M  NOTE THAT THE");
  con::prompt("ANTENNA MAY BE TAPERED FROM BASE TO TIP");
  con::prompt("ENTER ANTENNA RADII, FEEDPOINT RADIUS, M  ?  ");
  con::read(as1);
  con::prompt(kTipRadius);
  con::read(as2);
  con::prompt("SOURCE GENERATOR IMPEDANCE, OHMS  ?  ");
  con::read(Rg);
  con::prompt("SOURCE ANTENNA FEEDPOINT HEIGHT OVER GROUND, M  ?  ");
  con::read(HS);
  if (scan) con::write(tape30, kPair, f, HS);

  // A radius entered as exactly 0 is replaced before any impedance is computed. The receive radii
  // have to be settled before the ImpedScan below, which takes them in its constructor.
  if (as1 == 0) as1 = num::kZeroRadius;
  if (as2 == 0) as2 = num::kZeroRadius;
  if (ar1 == 0) ar1 = num::kZeroRadius;
  if (ar2 == 0) ar2 = num::kZeroRadius;

  const num::Wave w = num::wave(f, 0);
  const float lambda = w.lambda;
  const float k = w.k;
  const num::ImpedScan receive(k, hr, lambda, ar1, ar2);  // the receive antenna's own parts, for every height
  // Goes round again only for a new distance. In a scan new_distance stays false, so the loop ends
  // after one pass.
  for (;;) {
    // Source steps, at every distance although the source does not change.
    const num::SourceStep src = num::source_step(HS, k, hs, lambda, as1, as2, Rg, p);
    const cfloat Zs = src.Zs;

    // For a scan from 1 m by 0.01 m this sets 0.99, and the first pass brings it back to 1.
    if (scan) HR = f32(static_cast<wide>(HR) - increment);  // the first pass adds it back
    if (!scan) N = 1;
    // Position in the loss table counted from 1, hence the i - 1 in the subscripts; it moves on
    // only in a scan.
    std::int32_t i = 1;
    bool new_distance = false;
    for (std::int32_t pass = 0; pass < N; ++pass) {
      // Each height is the previous float plus the increment, rounded to a float again, so
      // rounding carries from pass to pass. Computing start plus pass times increment instead
      // could change the last digits of the heights and losses.
      if (scan) HR = f32(static_cast<wide>(HR) + increment);

      // Receive steps.
      const num::ReceiveStep r = num::receive_step(receive, k, HR, HS, hr, hs, lambda, D, p, RL, src.I0);
      const num::ZZResult& m = r.m;
      const cfloat Zr = r.Zr;
      const float E = r.E;
      const float IL = r.IL;
      loss[static_cast<std::size_t>(i - 1)] = IL;

      if (scan) {
        con::write(tape30, kPair, HR, loss[static_cast<std::size_t>(i - 1)]);
        ++i;
        // Skips the screen report and the distance question, which belong to single mode.
        continue;
      }

      con::prompt(kDashes);
      con::write(con::screen(), kFreq, f);
      // A feedpoint height of exactly 0 means a monopole on the ground, a positive one a dipole;
      // the receive antenna is told apart in the same way.
      if (HS == 0) con::write(con::screen(), kSrcMono);
      if (HS > 0) con::write(con::screen(), kSrcDipole, HS);
      con::write(con::screen(), kInput, Zs);
      if (HR == 0) con::write(con::screen(), kRcvMono, D);
      if (HR > 0) {
        con::write(con::screen(), kRcvDipole, D);
        con::write(con::screen(), kAbove, HR);
      }
      con::write(con::screen(), kInput, Zr);
      con::write(con::screen(), kMutual, m.Zb);
      con::write(con::screen(), kBase);
      con::write(con::screen(), kMutual, m.Zl);
      con::write(con::screen(), kLoop);
      con::write(con::screen(), kLoss, IL);
      con::prompt("FIELD STRENGTH AT RECEIVING ANTENNA LOCATION");
      con::prompt("RELATIVE TO 1 MICROVOLT/METER");
      // The factor 1.0e6 turns volts into microvolts per metre before the logarithm: a field of
      // 0.01 gives 10000, which is 80 dB.
      const float dbuv = f32(20 * con::log10(static_cast<wide>(E) * 1.0e6f));
      con::write(con::screen(), kField, dbuv);

      con::prompt("ENTER NEW DISTANCE OR 0 TO STOP  ?  ");
      con::read(D);
      // Zero or a negative distance ends the program.
      new_distance = D > 0;
      break;
    }
    if (new_distance) continue;
    if (scan) {
      // Passes only the entries this scan filled, as the rest of the table still holds its initial
      // zeros. The lower bound of 1 keeps the span from being empty.
      const float S = num::site_attenuation(std::span<const float>(loss.data(), static_cast<std::size_t>(N > 1 ? N : 1))).S;
      con::write(con::screen(), kSiteAtt, S);
    }
    break;
  }

  con::prompt(kDashes);
  con::stop();
}
