/*
 * Checks the deck text, the segmentation of dipoles, a real solve, the reader of the engine's
 * output and the wording of faults. The pair of dipoles from one helper feeds nearly every test,
 * either as deck text or through solve. Tests that need real numbers start with REQUIRE_ENGINE;
 * the faults come from shell scripts put in the engine's place. A scratch folder is declared
 * before the object that points TMPDIR at it, so the environment is restored before the folder
 * goes.
 */
#include "engine.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine_testing.h"
#include "measures.h"
#include "test_folder.h"

namespace moment {
namespace {

using sweep::testing::Folder;
using sweep::testing::write_file;

// Runs with TMPDIR in a folder of the test's, to see what a run leaves.
class RunsIn {
 public:
  // The old value is copied into a string before setenv, because the pointer from getenv need not
  // survive a change to the environment.
  explicit RunsIn(const Folder& f) : old_(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "") {
    setenv("TMPDIR", f.path().c_str(), 1);
  }
  ~RunsIn() {
    // An empty old value stands for a variable that was not set, so it is removed again.
    if (old_.empty()) unsetenv("TMPDIR");
    else setenv("TMPDIR", old_.c_str(), 1);
  }

 private:
  std::string old_;
};

// Two equal half-metre dipoles 3 m apart over a perfect ground, the first at 1 m. The second is
// turned to face the first, which swaps its x ends in the deck, and its tag is shifted by 1, so
// its wire becomes tag 2.
Structure pair(float receive_height) {
  Structure s;
  const WireModel d = dipole(0.25f, 0.001f, 21);
  s.models = {placed(d, 0, 1, false, false, 0), placed(d, 3, receive_height, false, true, 1)};
  s.ground.kind = Ground::Kind::Perfect;
  s.load = 50;
  return s;
}

// A program standing in for the engine.
std::string fake_engine(const Folder& f, const std::string& body) {
  const std::string path = f / "fake-engine";
  write_file(path, "#!/bin/sh\n" + body + "\n");
  chmod(path.c_str(), 0755);
  return path;
}

// Needs no engine, as only the text is compared. Loads and source sit on segment 11, the middle of
// 21. NX stands between the structures, each of which repeats its ground, loads and frequency, and
// EN comes once at the end.
TEST(Engine, DeckOfTwoStructures) {
  const Structure s[] = {pair(1), pair(2.5f)};
  EXPECT_EQ(deck(s, 300),
            "CM dipole dipole\nCE\n"
            "GW 1 21 -0.25 0 1 0.25 0 1 0.001\nGW 2 21 0.25 3 1 -0.25 3 1 0.001\nGE 1\nGN 1\n"
            "LD 4 1 11 11 50 0\nLD 4 2 11 11 50 0\nEX 0 1 11 0 1 0\nFR 0 1 0 0 300 0\nXQ\n"
            "NX\nCM dipole dipole\nCE\n"
            "GW 1 21 -0.25 0 1 0.25 0 1 0.001\nGW 2 21 0.25 3 2.5 -0.25 3 2.5 0.001\nGE 1\nGN 1\n"
            "LD 4 1 11 11 50 0\nLD 4 2 11 11 50 0\nEX 0 1 11 0 1 0\nFR 0 1 0 0 300 0\nXQ\nEN\n");
}

// The counts are odd, so that a middle segment exists for the feed. The last case: 5 m of wire at
// 1000 MHz, a tenth of a wavelength being 0.02998 m, needs 166.8 segments and gets 167. The third:
// 0.1206 m over 2 radii of 0.005 m gives 12.06, and the odd count below is 11.
TEST(Engine, SegmentationFollowsTheGuidelines) {
  struct Case {
    float h, a, F;
    int segments;
    bool extended;
  } cases[] = {
      {0.875f, 0.005f, 30, 41, false},    // long for its radius: 41 segments of 8 radii or more
      {0.4f, 0.005f, 180, 41, true},      // fewer than 21 of 8 radii: 41, the extended kernel
      {0.0603f, 0.005f, 1000, 11, true},  // 2 radii and more
      {0.01f, 0.005f, 1000, 7, true},     // at least 7
      {2.5f, 0.005f, 1000, 167, true},    // at most a tenth of a wavelength, however short for the radius
  };
  for (const Case& c : cases) {
    const Segmentation s = dipole_segmentation(c.h, c.a, c.F);
    EXPECT_EQ(s.segments, c.segments) << c.h << " m at " << c.F << " MHz";
    EXPECT_EQ(s.extended, c.extended) << c.h << " m at " << c.F << " MHz";
    // The kernel judged from the finished wires must agree with the one chosen along with the
    // segment count.
    EXPECT_EQ(needs_extended_kernel(std::vector{dipole(c.h, c.a, s.segments)}), s.extended);
    // The finer segmentation more than doubles the count and stays odd: 41 becomes 83.
    EXPECT_EQ(dipole_segmentation(c.h, c.a, c.F, true).segments, 2 * c.segments + 1);
  }
}

TEST(Engine, SolvesAndLeavesNothingBehind) {
  REQUIRE_ENGINE();
  const Folder scratch;
  const RunsIn here(scratch);
  const Structure s[] = {pair(1), pair(2.5f)};
  const std::vector<Solution> out = solve(Engine{}, s, 300);
  ASSERT_EQ(out.size(), 2u);
  for (const Solution& r : out) {
    // One current for each model, in the order of the models: the driven one first, then the
    // loaded one.
    ASSERT_EQ(r.feed_currents.size(), 2u);
    // The source's current through the generator and the line: V / Z.
    EXPECT_NEAR(std::abs(r.feed_currents[0] - 1.0f / r.source_impedance), 0, 2e-4f * std::abs(r.feed_currents[0]));
    EXPECT_GT(std::abs(r.feed_currents[1]), 0);
  }
  // Reciprocity: the same pair driven from the other side.
  Structure back = pair(2.5f);
  // The first model is the driven one, so the swap moves the source to the dipole at 2.5 m while
  // both keep their places. Both ends have 50 ohms, so the current at the far feed must be the
  // same.
  std::swap(back.models[0], back.models[1]);
  const Structure one[] = {back};
  EXPECT_NEAR(std::abs(solve(Engine{}, one, 300)[0].feed_currents[1]), std::abs(out[1].feed_currents[1]),
              1e-4f * std::abs(out[1].feed_currents[1]));
  // Checked after both calls to solve, so it covers the files of each.
  EXPECT_EQ(scratch.listing(), "");
}

// A misread number is worse than none: every change to the real output below
// must be refused, naming what is wrong.
TEST(Engine, RefusesOutputItCannotRead) {
  REQUIRE_ENGINE();
  const Folder scratch;
  const RunsIn here(scratch);
  const Structure s[] = {pair(1)};
  write_file(scratch / "d.nec", deck(s, 300));
  // Run directly and not through solve, since the test needs the raw text to alter.
  ASSERT_EQ(std::system(("nec2c -i" + (scratch / "d.nec") + " -o" + (scratch / "d.out") + " > /dev/null").c_str()), 0);
  const std::string real = sweep::testing::read_file(scratch / "d.out");
  const std::vector<Execution> read = read_output(real);
  ASSERT_EQ(read.size(), 1u);
  EXPECT_EQ(read[0].frequency_MHz, 300);
  EXPECT_EQ(read[0].sources.size(), 1u);
  EXPECT_EQ(read[0].currents.size(), 42u);
  // Segments are numbered on through the structure: 21 on the first wire, so segment 32 is the
  // 11th of the second, its feed.
  EXPECT_EQ(read[0].currents[31].tag, 2);
  EXPECT_EQ(read[0].currents[31].segment, 32);

  // The offset of a table's first row of numbers: past the title's line and three more, and one
  // further for the currents.
  const auto first_row_of = [&](const char* title) {
    std::size_t at = real.find(title);
    for (int skip = 0; skip < 4; ++skip) at = real.find('\n', at) + 1;
    if (std::string(title) == "CURRENTS AND LOCATION") at = real.find('\n', at) + 1;
    return at;
  };
  struct Case {
    const char* what;
    std::string text;
    const char* message;
  };
  std::string shifted = real;  // a current's real part lost: the columns move
  {
    const std::size_t row = first_row_of("CURRENTS AND LOCATION");
    const std::size_t end = real.find('\n', row);
    std::string line = real.substr(row, end - row);
    // The first exponent past column 60 marks the number to drop. It goes with the space after it,
    // and a 0.0 at the end keeps the count of fields, so counting them would not show the loss.
    const std::size_t mag = line.find('E', 60);
    line.erase(line.rfind(' ', mag) + 1, line.find(' ', mag) - line.rfind(' ', mag));
    line += " 0.0";
    shifted.replace(row, end - row, line);
  }
  std::string swapped = real;  // parts swapped: the magnitude still fits, the phase does not matter
  const auto replace = [](std::string t, const std::string& from, const std::string& to) {
    // Only the first match changes. A pattern that is absent gives a text of its own, so a case
    // cannot run on the unaltered output unnoticed.
    const std::size_t at = t.find(from);
    return at == std::string::npos ? std::string("not found: ") + from : t.replace(at, from.size(), to);
  };
  const Case cases[] = {
      {"kHz", replace(real, "MHz\n", "KHz\n"), "the frequency is not 'FREQUENCY : <number> MHz'"},
      {"units", replace(real, "CURRENT (AMPS)         IMPEDANCE", "CURRENT (MA)         IMPEDANCE"),
       "the input parameters table's column titles are not 'CURRENT (AMPS)'"},
      {"lengths", replace(real, "DISTANCES IN WAVELENGTHS", "DISTANCES IN METERS"),
       "the currents table's column titles are not 'DISTANCES IN WAVELENGTHS'"},
      {"fields", shifted, "a current's magnitude does not match its parts"},
      {"short", real.substr(0, first_row_of("CURRENTS AND LOCATION") + 30), "a row of the currents has"},
      {"a star", replace(real, "    6    1 ", "    6    *"), "a currents row without its segment and tag"},
  };
  for (const Case& c : cases) {
    try {
      read_output(c.text);
      ADD_FAILURE() << c.what << ": read";
    } catch (const EngineError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.what << ": " << e.what();
      // A search from the back limited to position 0 tests that the message starts with these
      // words.
      EXPECT_EQ(std::string(e.what()).rfind("unreadable engine output, line ", 0), 0u) << e.what();
    }
  }
}

TEST(Engine, FaultsBecomeOneLine) {
  const Folder scratch;
  const RunsIn here(scratch);
  const Structure s[] = {pair(1)};
  try {
    check_engine(Engine{"no-such-engine-here"});
    ADD_FAILURE() << "found";
  } catch (const EngineMissing& e) {
    EXPECT_STREQ(e.what(), "the moment-method model needs the Debian package nec2c (no-such-engine-here: not found)");
  }
  EXPECT_THROW(solve(Engine{"no-such-engine-here"}, s, 300), EngineMissing);
  // The second argument is -o with the output path joined to it, so ${2#-o} is the file the engine
  // should write. The first script explains itself in that file, the second on stderr, and both
  // texts must reach the message. exec makes the sleeper the very process that was started, so no
  // child of a shell outlives the time limit. The last script exits with status 0, yet leaves
  // nothing to read.
  struct Case {
    const char* script;
    double limit;
    const char* message;
  } cases[] = {
      {"echo '  NO SEGMENT HAS AN ITAG OF 9' > \"${2#-o}\"; exit 255", 10, "failed (status 255): NO SEGMENT HAS AN ITAG OF 9"},
      {"echo 'cannot open' >&2; exit 1", 10, "failed (status 1): cannot open"},
      {"exec sleep 30", 0.3, "took longer than 0.3 s"},
      {"kill -SEGV $$", 10, "ended by signal 11"},
      {"printf 'nothing here\\n' > \"${2#-o}\"", 10, "0 executions for 1 structures"},
  };
  for (const Case& c : cases) {
    const Engine e{fake_engine(scratch, c.script), c.limit};
    try {
      solve(e, s, 300);
      ADD_FAILURE() << c.script;
    } catch (const EngineError& x) {
      EXPECT_NE(std::string(x.what()).find(c.message), std::string::npos) << x.what();
      EXPECT_EQ(std::string(x.what()).find('\n'), std::string::npos) << x.what();
    }
    // The script is the test's own file; whatever else a failed, killed or overdue run wrote must
    // be gone.
    EXPECT_EQ(scratch.listing(), "fake-engine") << c.script;
  }
}

}  // namespace
}  // namespace moment
