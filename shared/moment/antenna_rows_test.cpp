// The rows of a lab's antenna read from a wire model file.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <memory>
#include <string>

#include "engine_testing.h"
#include "model_file.h"
#include "calibrate.h"
#include "options.h"
#include "sweep.h"

namespace sweep {
namespace {

using C = std::complex<double>;

// The model is shared and constant, so one parsed deck can serve several setups, or both ends of a
// pair.
std::shared_ptr<const moment::WireModel> model(const std::string& text, const char* name = "m.nec") {
  return std::make_shared<const moment::WireModel>(moment::parse_wire_model(text, name));
}

// Fills in only what the antenna factor tests have in common. The frequency of a row is passed to
// af_row separately, so a test names it twice.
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
  // The wire runs from -0.75 to 0.75 m, which is the dipole's half length on each side of the
  // feed. Of its 37 segments number 19 is fed, the middle one with 18 on either side. The segment
  // count, the radius of 0.005 m and the feed must stay in step with the dipole below, or the rows
  // are no longer equal to the bit.
  const auto file = model("CM the dipole\nCE\nGW 1 37 -0.75 0 0 0.75 0 0 0.005\nGE 0\nEX 0 1 19 0 1 0\nEN\n");
  // Free space has no height; the other two cases put the antenna 2 m up, once horizontal over
  // perfect ground and once vertical over lossy ground.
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
    // Only the lossy case needs the ground's constants.
    if (!g.perfect) {
      dipole.sigma = 5;
      dipole.eps_r = 15;
    }
    // Copying the finished dipole setup keeps the site the same for both rows. The half length is
    // then cleared, because the wire model brings its own dimensions.
    AfSetup wires = dipole;
    wires.common.half_length.reset();
    wires.antenna = file;
    const Frequency f = make_frequency(100);
    const AfRow a = af_row(dipole, HalfLengths(dipole.common), f);
    const AfRow b = af_row(wires, HalfLengths(wires.common), f);
    const std::string where = g.height ? (g.vertical ? "vertical, lossy" : "horizontal, perfect") : "free space";
    // Stops at a row without a factor and shows its note, before columns are compared that may
    // have nothing in them.
    ASSERT_TRUE(a.antenna_factor) << where << ": " << a.note;
    // The comparison is exact, without a tolerance, since both setups should lead to the same
    // calculation. The tuples in the list must all have one type, so a column of another type
    // needs a check of its own.
    for (const auto& [x, y, what] : {std::tuple{a.R_in, b.R_in, "R_in"}, std::tuple{a.X_in, b.X_in, "X_in"},
                                     std::tuple{a.antenna_factor, b.antenna_factor, "AF"},
                                     std::tuple{a.vswr, b.vswr, "VSWR"},
                                     std::tuple{a.mismatch_loss, b.mismatch_loss, "mismatch loss"},
                                     std::tuple{a.R_image, b.R_image, "R_image"},
                                     std::tuple{a.height_correction, b.height_correction, "height correction"}})
      EXPECT_EQ(x, y) << where << ": " << what;
    EXPECT_EQ(a.note, b.note);
    // Shows that the count comes from the deck and is the same 37 that the dipole chooses for
    // itself.
    EXPECT_EQ(b.segments->segments, 37);
  }
}

// An ideal balun of ratio N: the receiver sees the antenna's impedance over
// N and gets the feed's voltage over sqrt(N); the oracle is the circuit of
// the antenna's open-circuit voltage and impedance from the row without it.
NsaSetup pair_site(const char* frequencies) {
  // The two antennas stand 10 m apart with the source at 2 m. The receive heights stay at the
  // setup's default unless a test replaces them.
  NsaSetup s;
  s.common.model = Model::Nec;
  s.common.frequencies = FrequencyList::parse(frequencies);
  s.distance = 10;
  s.source_height = 2;
  return s;
}

// A pair of the dipole's files gives the dipoles' rows; a pair of the
// biconicals, electrically small at 30 MHz, needs about the dipoles'
// correction (a model whose junctions misstate the feed's power is 4 dB off).
TEST(AntennaRows, APairOfWireModels) {
  REQUIRE_ENGINE();
  // The same wire and feed as in the dipole's deck above, without the comment cards, the number
  // after GE and the closing EN.
  const auto file = model("GW 1 37 -0.75 0 0 0.75 0 0 0.005\nGE\nEX 0 1 19\n");
  NsaSetup dipoles = pair_site("100");
  dipoles.common.half_length = 0.75f;
  NsaSetup wires = pair_site("100");
  // One model object serves both ends, which makes the pair as symmetrical as the two dipoles.
  wires.tx_antenna = wires.rx_antenna = file;
  const NsaRow a = nsa_row(dipoles, HalfLengths(dipoles.common), make_frequency(100));
  const NsaRow b = nsa_row(wires, HalfLengths(wires.common), make_frequency(100));
  ASSERT_TRUE(a.nsa) << a.note;
  EXPECT_EQ(a.site_attenuation, b.site_attenuation) << b.note;
  EXPECT_EQ(a.height_at_minimum, b.height_at_minimum);
  // The dipoles' row has one factor for both antennas, while a pair of wire models reports one for
  // each end; both must equal the dipole's.
  EXPECT_EQ(a.antenna_factor, b.tx_model_af);
  EXPECT_EQ(a.antenna_factor, b.rx_model_af);
  EXPECT_EQ(a.nsa, b.nsa);
  EXPECT_EQ(a.nsa_minus_classical, b.nsa_minus_classical);

  NsaSetup bicones = pair_site("30");
  bicones.tx_antenna = bicones.rx_antenna =
      std::make_shared<const moment::WireModel>(moment::read_wire_model(SUITE_EXAMPLES "/biconical.nec"));
  // The dipole for comparison is 1.5 m long, 0.15 of the 10 m wavelength at 30 MHz, so it is
  // electrically short as well.
  NsaSetup small = pair_site("30");
  small.common.half_length = 0.75f;
  const NsaRow c = nsa_row(bicones, HalfLengths(bicones.common), make_frequency(30));
  const NsaRow d = nsa_row(small, HalfLengths(small.common), make_frequency(30));
  ASSERT_TRUE(c.nsa_minus_classical && d.nsa_minus_classical) << c.note << d.note;
  // The antennas differ in shape, so the corrections only have to be close. The 0.5 is still far
  // below the 4 dB that badly modelled junctions would cause.
  EXPECT_NEAR(*c.nsa_minus_classical, *d.nsa_minus_classical, 0.5);
}

// --coupling nec: the measured site attenuation less the models' factors and
// the pair's correction.
TEST(AntennaRows, TheCouplingCorrectionOfThePair) {
  REQUIRE_ENGINE();
  NsaSetup s = pair_site("100");
  s.tx_antenna = s.rx_antenna =
      std::make_shared<const moment::WireModel>(moment::read_wire_model(SUITE_EXAMPLES "/biconical.nec"));
  s.measured = true;
  s.measured_kind = Measured::Kind::SiteAttenuation;
  s.coupling = NsaSetup::Coupling::Model;
  Observation seen;
  // The reading is an arbitrary number: the test checks what is subtracted from it, not whether it
  // is plausible.
  seen.value = 30.0f;
  const NsaRow r = nsa_row(s, HalfLengths(s.common), make_frequency(100), seen);
  ASSERT_TRUE(r.measured && r.coupling) << r.note;
  // Rounds to hundredths, so that the checks below work with two-decimal values. With 12.346 and
  // 12.104 the difference is taken as 12.35 - 12.10 = 0.25.
  const auto at2 = [](Value v) { return std::round(*v * 100) / 100; };
  // The tolerance is half of a hundredth with a little room for floating point.
  EXPECT_NEAR(*r.coupling, at2(r.nsa) - at2(r.classical), 0.0051);
  // With both factors at 8.00 and a coupling of 0.25, a reading of 30 would leave 13.75. More
  // terms take part here, so a full hundredth is allowed.
  EXPECT_NEAR(*r.measured, 30 - at2(r.tx_model_af) - at2(r.rx_model_af) - *r.coupling, 0.011);
}

// Three antennas calibrated on readings that are the pairs' own site
// attenuations: corrected, each factor is its model's free-space factor.
TEST(AntennaRows, ThreeAntennasCorrectedToFreeSpaceByTheirModels) {
  REQUIRE_ENGINE();
  const auto bicone = std::make_shared<const moment::WireModel>(moment::read_wire_model(SUITE_EXAMPLES "/biconical.nec"));
  const auto array = std::make_shared<const moment::WireModel>(moment::read_wire_model(SUITE_EXAMPLES "/log-periodic.nec"));
  CalibrateSetup s;
  s.geometry = pair_site("300");
  s.geometry.heights = parse_heights("1:4:0.1", "--receive-heights");  // a coarse scan: the algebra is the point
  s.correction = CalibrateSetup::Correction::Model;
  // The first and third antennas share a model, so their factors should agree, while the second is
  // of another kind.
  s.antennas = {bicone, array, bicone};
  const Frequency f = make_frequency(300);
  const HalfLengths lengths(s.geometry.common);
  CalibrationInput in;
  std::array<Value, 3> free_space;
  // The readings are stored in the order of kPairAntennas, with the first antenna of a pair
  // sending and the second receiving. An antenna that takes part in two pairs has its factor
  // stored twice; the later value stays, which is harmless as long as the factor belongs to the
  // antenna alone.
  for (std::size_t k = 0; k < 3; ++k) {
    NsaSetup g = s.geometry;
    g.tx_antenna = s.antennas[kPairAntennas[k].first];
    g.rx_antenna = s.antennas[kPairAntennas[k].second];
    const NsaRow n = nsa_row(g, lengths, f);
    ASSERT_TRUE(n.site_attenuation) << n.note;
    in.A[k] = *n.site_attenuation;
    free_space[kPairAntennas[k].first] = n.tx_model_af;
    free_space[kPairAntennas[k].second] = n.rx_model_af;
  }
  const CalibrationRow r = calibration_row(s, lengths, f, in);
  for (std::size_t i = 0; i < 3; ++i) {
    ASSERT_TRUE(r.corrected[i]) << r.note;
    EXPECT_NEAR(*r.corrected[i], *free_space[i], 0.02) << "antenna " << i + 1;
  }
  // Different antennas need different corrections. One value shared by all would mean that their
  // models had not been told apart.
  EXPECT_NE(*r.correction[0], *r.correction[1]);
}

// The row without the balun supplies the antenna's impedance and open-circuit voltage, and from
// these the test works out by hand what the row with the balun must show.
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
    // The factor gives the receiver's voltage for a unit field as 10^(-AF/20). Undoing the voltage
    // divider of Z_A and Z turns this into the open-circuit voltage. Its phase is unknown and
    // taken as zero, which does no harm because only the magnitude is used afterwards.
    const C V_open = std::pow(10.0, -*a.antenna_factor / 20.0) * (Z_A + Z) / Z;
    // Through the balun the antenna is loaded with N * Z, and the receiver gets the feed's voltage
    // over sqrt(N). For Z = 50 and N = 4 the load is 200 ohms and the voltage is halved.
    const double V = std::abs(V_open * (N * Z) / (Z_A + N * Z)) / std::sqrt(N);
    EXPECT_NEAR(*b.antenna_factor, -20 * std::log10(V), 0.01) << F << " MHz";
    // The mismatch is taken on the receiver's side, where the antenna appears as Z_A / N. An
    // antenna of 200 ohms with N = 4 and Z = 50 gives gamma 0 and a VSWR of 1; without the balun
    // it would be 0.6 and 4.
    const double gamma = std::abs((Z_A / N - Z) / (Z_A / N + Z));
    // The tolerance is relative, because the VSWR can become large where the antenna is badly
    // matched.
    EXPECT_NEAR(*b.vswr, (1 + gamma) / (1 - gamma), 1e-3 * *b.vswr) << F << " MHz";
  }
}

TEST(AntennaRows, TheAntennaKeepsOutOfTheGround) {
  AfSetup s = af_setup("100");
  s.antenna = std::make_shared<const moment::WireModel>(moment::read_wire_model(SUITE_EXAMPLES "/biconical.nec"));
  // Each orientation has one height that is refused and one slightly greater that is accepted.
  // Both limits are the reach below the feed plus 0.003 m: 0.2726 gives 0.2756 and 0.659 gives
  // 0.6620. The first case shows that the height printed as the limit is itself refused.
  const struct {
    bool vertical;
    float height;
    const char* message;
  } cases[] = {
      // the rods' tips, 0.2726 m off the axis, and their radius
      {false, 0.2756f, "--height: the antenna reaches into the ground: expected more than 0.2756 m (how far "
                       "biconical.nec reaches below its feed), got 0.2756"},
      {false, 0.28f, ""},
      // turned about boresight, the cone's tip 0.659 m below the feed
      {true, 0.5f, "--height: the antenna reaches into the ground: expected more than 0.6620 m (how far "
                   "biconical.nec reaches below its feed), got 0.5"},
      {true, 0.67f, ""},
  };
  for (const auto& c : cases) {
    s.vertical = c.vertical;
    s.height = c.height;
    // Stays empty when nothing is thrown, so one comparison at the end covers both accepted and
    // refused heights.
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
  // `antenna` tells whether the case also names a wire model. The balun is tried without one as
  // well, since it is refused there for a different reason than a bad ratio.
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
    // Each option of the table needs its line here; without one a new case would run with the
    // option unset. --monopole is a switch, so its value in the table is not used.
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
    // The whole text is compared, so a change of wording in a message has to be made here too.
    EXPECT_EQ(message, c.message);
  }
}

TEST(AntennaRows, NsaOptionsOfThePair) {
  const std::string bicone = SUITE_EXAMPLES "/biconical.nec", array = SUITE_EXAMPLES "/log-periodic.nec";
  // The first cases concern options that do not go together, the later ones a distance or height
  // too small for the antennas. The last case repeats the pair of the one before it at 2 m instead
  // of 0.25 m and must be accepted.
  const struct {
    std::string tx, rx, coupling, model, distance, source_height;
    const char* message;
  } cases[] = {
      {bicone, "", "", "", "10", "2", "--tx-antenna: needs --rx-antenna too (the same file for a pair of one kind)"},
      {"", bicone, "", "", "10", "2", "--rx-antenna: needs --tx-antenna too (the same file for a pair of one kind)"},
      {"", "", "nec", "closed-form", "10", "2", "--coupling: nec is the moment method's correction; drop --model closed-form"},
      {bicone, bicone, "", "closed-form", "10", "2",
       "--tx-antenna: a wire model needs the moment method; drop --model closed-form"},
      // the array's front element, 2 mm thick, and the biconical's rods at 60 degrees, 0.2361 m ahead
      {array, bicone, "", "", "0.2", "2",
       "--distance: the antennas overlap: expected more than 0.2411 m (how far log-periodic.nec and biconical.nec "
       "reach ahead of their feeds), got 0.2"},
      {bicone, array, "", "", "10", "0.25",
       "--source-height: the antenna reaches into the ground: expected more than 0.2756 m (how far biconical.nec "
       "reaches below its feed), got 0.25"},
      {bicone, array, "", "", "10", "2", ""},
  };
  for (const auto& c : cases) {
    OptionTexts t;
    // Horizontal polarization decides how far the biconical reaches down: 0.2756 m, as in the
    // horizontal cases of TheAntennaKeepsOutOfTheGround.
    t.polarization = "h";
    t.tx_antenna = c.tx;
    t.rx_antenna = c.rx;
    t.coupling = c.coupling;
    // The coupling correction is applied to measured values, so the case that asks for it also
    // gets a file of readings.
    if (!c.coupling.empty()) t.lab.measured = SUITE_EXAMPLES "/measured-nsa.csv";
    t.model = c.model;
    t.distance = c.distance;
    t.source_height = c.source_height;
    RunSetup r;
    r.kind = RunSetup::Kind::Nsa;
    std::string message;
    try {
      // The order matters: read_options fills r.nsa, which check_geometry then examines. Both
      // stand in one try block, so a case may be refused by either.
      read_options(t, r);
      check_geometry(r.nsa);
    } catch (const UsageError& e) {
      message = e.what();
    }
    EXPECT_EQ(message, c.message);
  }
}

}  // namespace
}  // namespace sweep
