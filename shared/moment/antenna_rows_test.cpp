// The rows of a lab's antenna read from a wire model file.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <memory>
#include <string>

#include "engine_testing.h"
#include "model_file.h"
#include "options.h"
#include "sweep.h"

namespace sweep {
namespace {

using C = std::complex<double>;

std::shared_ptr<const moment::WireModel> model(const std::string& text, const char* name = "m.nec") {
  return std::make_shared<const moment::WireModel>(moment::parse_wire_model(text, name));
}

AfSetup af_setup(const char* frequencies) {
  AfSetup s;
  s.common.model = Model::Nec;
  s.common.frequencies = FrequencyList::parse(frequencies);
  return s;
}

// The tuned dipole's own deck, written as a file: the same rows to the bit.
TEST(AntennaRows, ADipoleWrittenAsAWireModelGivesTheDipolesRows) {
  REQUIRE_ENGINE();
  // 37 segments: what the dipole's rows choose for 0.75 m of 5 mm at 100 MHz.
  ASSERT_EQ(moment::dipole_segmentation(0.75f, 0.005f, 100).segments, 37);
  const auto file = model("CM the dipole\nCE\nGW 1 37 -0.75 0 0 0.75 0 0 0.005\nGE 0\nEX 0 1 19 0 1 0\nEN\n");
  const struct {
    std::optional<float> height;
    bool vertical, perfect;
  } grounds[] = {{std::nullopt, false, true}, {2.0f, false, true}, {2.0f, true, false}};
  for (const auto& g : grounds) {
    AfSetup dipole = af_setup("100");
    dipole.common.half_length = 0.75f;
    dipole.height = g.height;
    dipole.vertical = g.vertical;
    dipole.perfect = g.perfect;
    if (!g.perfect) {
      dipole.sigma = 5;
      dipole.eps_r = 15;
    }
    AfSetup wires = dipole;
    wires.common.half_length.reset();
    wires.antenna = file;
    const Frequency f = make_frequency(100);
    const AfRow a = af_row(dipole, HalfLengths(dipole.common), f);
    const AfRow b = af_row(wires, HalfLengths(wires.common), f);
    const std::string where = g.height ? (g.vertical ? "vertical, lossy" : "horizontal, perfect") : "free space";
    ASSERT_TRUE(a.antenna_factor) << where << ": " << a.note;
    for (const auto& [x, y, what] : {std::tuple{a.R_in, b.R_in, "R_in"}, std::tuple{a.X_in, b.X_in, "X_in"},
                                     std::tuple{a.antenna_factor, b.antenna_factor, "AF"},
                                     std::tuple{a.vswr, b.vswr, "VSWR"},
                                     std::tuple{a.mismatch_loss, b.mismatch_loss, "mismatch loss"},
                                     std::tuple{a.R_image, b.R_image, "R_image"},
                                     std::tuple{a.height_correction, b.height_correction, "height correction"}})
      EXPECT_EQ(x, y) << where << ": " << what;
    EXPECT_EQ(a.note, b.note);
    EXPECT_EQ(b.segments->segments, 37);
  }
}

// An ideal balun of ratio N: the receiver sees the antenna's impedance over
// N and gets the feed's voltage over sqrt(N); the oracle is the circuit of
// the antenna's open-circuit voltage and impedance from the row without it.
TEST(AntennaRows, AnIdealBalunBetweenFeedAndReceiver) {
  REQUIRE_ENGINE();
  const char* const bicone = SUITE_EXAMPLES "/biconical.nec";
  AfSetup plain = af_setup("30,100,200");
  plain.antenna = std::make_shared<const moment::WireModel>(moment::read_wire_model(bicone));
  AfSetup balun = plain;
  balun.balun = 4;
  const double Z = plain.common.impedance, N = balun.balun;
  for (const float F : {30.0f, 100.0f, 200.0f}) {
    const AfRow a = af_row(plain, HalfLengths(plain.common), make_frequency(F));
    const AfRow b = af_row(balun, HalfLengths(balun.common), make_frequency(F));
    ASSERT_TRUE(a.antenna_factor && b.antenna_factor) << a.note << b.note;
    EXPECT_EQ(a.R_in, b.R_in);  // the antenna's own, at its feed
    const C Z_A(*a.R_in, *a.X_in);
    const C V_open = std::pow(10.0, -*a.antenna_factor / 20.0) * (Z_A + Z) / Z;
    const double V = std::abs(V_open * (N * Z) / (Z_A + N * Z)) / std::sqrt(N);
    EXPECT_NEAR(*b.antenna_factor, -20 * std::log10(V), 0.01) << F << " MHz";
    const double gamma = std::abs((Z_A / N - Z) / (Z_A / N + Z));
    EXPECT_NEAR(*b.vswr, (1 + gamma) / (1 - gamma), 1e-3 * *b.vswr) << F << " MHz";
  }
}

TEST(AntennaRows, TheAntennaKeepsOutOfTheGround) {
  AfSetup s = af_setup("100");
  s.antenna = std::make_shared<const moment::WireModel>(moment::read_wire_model(SUITE_EXAMPLES "/biconical.nec"));
  const struct {
    bool vertical;
    float height;
    const char* message;
  } cases[] = {
      // the rods' tips, 0.2326 m off the axis, and their radius
      {false, 0.2356f, "--height: the antenna reaches into the ground: expected more than 0.2356 m (how far "
                       "biconical.nec reaches below its feed), got 0.2356"},
      {false, 0.24f, ""},
      // turned about boresight, the cone's tip 0.659 m below the feed
      {true, 0.5f, "--height: the antenna reaches into the ground: expected more than 0.6620 m (how far "
                   "biconical.nec reaches below its feed), got 0.5"},
      {true, 0.67f, ""},
  };
  for (const auto& c : cases) {
    s.vertical = c.vertical;
    s.height = c.height;
    std::string message;
    try {
      check_geometry(s);
    } catch (const UsageError& e) {
      message = e.what();
    }
    EXPECT_EQ(message, c.message);
  }
}

TEST(AntennaRows, OptionsThatTheWireModelRefuses) {
  const std::string bicone = SUITE_EXAMPLES "/biconical.nec";
  const struct {
    const char *option, *value;
    bool antenna;
    const char* message;
  } cases[] = {
      {"--radius", "0.01", true, "--radius: describes the tuned dipole; the wire model of --antenna has its own"},
      {"--half-length", "0.5", true, "--half-length: describes the tuned dipole; the wire model of --antenna has its own"},
      {"--model", "closed-form", true, "--antenna: a wire model needs the moment method; drop --model closed-form"},
      {"--monopole", "", true, "--monopole: the wire model of --antenna is the antenna; drop one of them"},
      {"--balun", "4", false, "--balun: only with --antenna (the tuned dipole has its 1:1 balun)"},
      {"--balun", "-1", true, "--balun: expected a positive impedance ratio, got '-1'"},
      {"--balun", "four", true, "--balun: expected a positive impedance ratio, got 'four'"},
  };
  for (const auto& c : cases) {
    OptionTexts t;
    if (c.antenna) t.antenna = bicone;
    const std::string option = c.option;
    if (option == "--radius") t.radius = c.value;
    if (option == "--half-length") t.half_length = c.value;
    if (option == "--model") t.model = c.value;
    if (option == "--monopole") t.monopole = true;
    if (option == "--balun") t.balun = c.value;
    RunSetup r;
    r.kind = RunSetup::Kind::Af;
    std::string message;
    try {
      read_options(t, r);
    } catch (const UsageError& e) {
      message = e.what();
    }
    EXPECT_EQ(message, c.message);
  }
}

}  // namespace
}  // namespace sweep
