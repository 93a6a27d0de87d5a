// fieldcalc: field strength of a centre-fed dipole above perfect or imperfect
// ground against horizontal distance.
#include "console/console.h"
#include "constants.h"
#include "field.h"

namespace {

// Runs a question-and-answer session, then prints the feed-point results and a table with one row
// per distance. The ground constants and the feed point are computed once, in that order, because
// the feed point needs the constants and every row needs both. Polarization and ground type are
// reduced to plain numbers during the questions, and the later code branches on the polarization
// alone.
const char kRule1[] = "- - - - - - - - - - - - - - - - - - - - - - - - - - - -  - - - - - - - - -";
const char kRule2[] = "- - - - - - - - - - - - - - - - - - - - - - - - - - - -  - - - - - - - - - -";
const char kRule3[] = "- - - - - - - - - - - - - - - - - - - - - - - - - - -    - - - - - - - - - -";

}  // namespace

int main(int argc, char** argv) {
  con::start("fieldcalc", argc, argv);
  static const con::Format kVswr("(1X,'VSWR =',F12.4)");
  // One complex value fills both F12.4 fields, real part first.
  static const con::Format kInput("(1X,'INPUT IMPEDANCE =',F12.4,'+J[',F12.4,']OHMS')");
  static const con::Format kRow("(1X,F6.1,2X,5F13.3)");

  float f = 0, h = 0, a1 = 0, a2 = 0, hf = 0, pol = 0, gnd = 0, sigma = 0, epsr = 0, z0 = 0;
  float d1 = 0, d2 = 0, dd = 0, zp = 0;

  con::prompt("INPUT REQUESTED DATA AFTER EACH ?  ");
  con::prompt("FREQUENCY, MHZ ?  ");
  con::read(f);
  con::prompt("DIPOLE HALF-LENGTH < LAMBDA/2, M ?  ");
  con::read(h);
  con::prompt("ENTER ANTENNA RADII, M...NOTE THAT THE");
  con::prompt("ANTENNA MAY BE TAPERED FROM FEEDPOINT TO TIP");
  con::prompt("FEEDPOINT RADIUS, M ?  ");
  con::read(a1);
  con::prompt("      TIP RADIUS, M ?  ");
  con::read(a2);
  if (a2 == 0) a2 = num::kZeroRadius;
  if (a1 == 0) a1 = num::kZeroRadius;

  con::prompt("DIPOLE FEEDPOINT HEIGHT OVER GROUND, M ?  ");
  con::read(hf);
  // With h = 2.5 and hf = 2 the polarization question is skipped and the run is horizontal.
  if (hf <= h) {
    // The lower end of a vertical dipole would touch or enter the ground.
    pol = 1.0f;
  } else {
    for (;;) {
      con::prompt("ENTER 1 FOR HORIZONTAL POLARIZATION, 0 FOR VERTICAL ?  ");
      con::read(pol);
      if (pol == 0 || pol == 1) break;
      con::prompt("POLARIZATION NOT ACCEPTED: TYPE 1 OR 0");
    }
  }

  con::prompt("ENTER 1 FOR PERFECT GROUND, 0 FOR IMPERFECT GROUND ?  ");
  con::read(gnd);
  // Only an answer of exactly 1 means perfect ground; a 2, for instance, leads to the two ground
  // questions.
  if (gnd != 1.0f) {
    con::prompt("GROUND CONDUCTIVITY, MILLISIEMENS/M ?  ");
    con::read(sigma);
    con::prompt("GROUND RELATIVE DIELECTRIC CONSTANT ?  ");
    con::read(epsr);
  } else {
    // Perfect ground is expressed through the ground constants, so the calls below need no
    // separate flag for it.
    sigma = num::kPerfectSigma;
    epsr = 1.0f;
  }

  con::prompt("IMPEDANCE (REAL) OF T-LINE ATTACHED TO ANTENNA, OHMS ?  ");
  con::read(z0);
  // A refusal asks for all three distances again, since they are only acceptable as a set.
  for (;;) {
    con::prompt("INITIAL THEN FINAL HORIZONTAL DISTANCE BETWEEN DIPOLE");
    con::prompt("AND FIELD POINT, THEN DISTANCE INCREMENT IN METERS ?  ");
    con::read(d1);
    con::read(d2);
    con::read(dd);
    // An increment that never carries d past d2 would make the table endless.
    if (field::row_count(d1, d2, dd) > 0) break;
    con::prompt(
        "DISTANCES NOT ACCEPTED: THE INCREMENT MUST LEAD FROM THE INITIAL TO THE FINAL DISTANCE "
        "IN AT MOST 100000 ROWS");
  }
  con::prompt("FIELD POINT HEIGHT, M ?  ");
  con::read(zp);

  const field::Constants c = field::run_constants(f, sigma, epsr);
  con::prompt(kRule1);
  const field::Feed feed = field::feed_point(c, h, a1, a2, hf, pol, z0);
  con::write(con::screen(), kVswr, feed.vswr);
  con::write(con::screen(), kInput, feed.Zin);
  con::prompt(kRule2);
  if (pol > 0) con::prompt("HORIZONTAL POLARIZATION");
  if (pol == 0) con::prompt("VERTICAL POLARIZATION");
  con::prompt("FIELD POINT  SPACE WAVE  SURFACE WAVE  NEAR FIELD  TOTAL FIELD");
  con::prompt("DISTANCE, M   MV/M        MV/M          MV/M       MV/M          DBUV/M");

  float d = d1;
  // The test follows the row, so the initial distance is always printed. From 10 to 100 by 40 the
  // rows are 10, 50 and 90; by 30 they are 10, 40, 70 and 100.
  do {
    // Only the printed polarization is requested, so this choice and the one on the next line must
    // stay in step.
    const field::Rows rows = field::distance_step(c, feed.C, hf, zp, d, pol > 0 ? field::Form::Horizontal : field::Form::Vertical);
    const field::Row& r = pol > 0 ? rows.horizontal : rows.vertical;
    con::write(con::screen(), kRow, d, r.space, r.surface, r.near, r.total, r.db);
    d = dd + d;
  } while (d <= d2);

  con::prompt(kRule3);
  con::stop();
}
