/*
 * Turns the files a validation run names into positions, each with its geometry, its frequencies
 * and the observations of its measured rows. plan_positions drives the work: read_readings brings
 * a measured file, a positions file or a pair of network-analyser files to the one form Readings,
 * read_decibel_table loads the antenna-factor and correction tables, and read_reference the
 * reference site. A first pass settles each position's geometry and frequencies and checks them
 * against the files' own columns; a second matches the measured points to rows and looks up the
 * tables there. Frequencies are joined across files by the float that make_frequency yields, so a
 * key made any other way may miss its match.
 */
#include "lab.h"

#include <algorithm>
#include <cmath>
#include <tuple>
#include <unordered_map>

#include "csv.h"
#include "touchstone.h"
#include "values.h"

namespace sweep {

namespace {

// The rows of a frequency list by the frequency as a row prints it.
std::unordered_map<float, std::size_t> row_index(const FrequencyList& list) {
  std::unordered_map<float, std::size_t> index;
  index.reserve(list.size());
  // emplace leaves an existing key alone, so if two entries of the list print alike, the first
  // one's row number is kept.
  for (std::size_t i = 0; i < list.size(); ++i) index.emplace(list.at(i).MHz, i);
  return index;
}

// A reference site's site attenuation by frequency, and its geometry
// columns where it has them.
struct Reference {
  Table table;
  GeometryColumns geometry;
  std::unordered_map<float, float> by_frequency;  // printed frequency -> dB
};

// Loads a reference file in one pass over its rows after the header and geometry columns are dealt
// with. A missing column is reported on the header's line, a bad cell on its own row's line.
Reference read_reference(const std::string& path) {
  Reference ref{read_table(path), {}, {}};
  const Table& t = ref.table;
  const std::optional<std::size_t> f = t.find("frequency_MHz"), sa = t.find("site_attenuation_dB");
  if (!f) t.fail(t.header_line, "no column frequency_MHz in the header row");
  if (!sa) t.fail(t.header_line, "no column site_attenuation_dB in the header row");
  ref.geometry = geometry_columns(t, "the reference");
  // Printed frequency to the line it was first on, kept beside by_frequency so that a repeat can
  // name both lines.
  std::unordered_map<float, std::size_t> seen;
  for (const Table::Row& row : t.rows) {
    const std::optional<double> MHz = t.number(row, *f);
    // The test is made after narrowing to float, so a value too small for a float counts as 0 and
    // is refused. Writing it as not-greater-than-0 also refuses a NaN, which a plain <= 0 would
    // let through.
    if (!MHz || !(static_cast<float>(*MHz) > 0))
      t.fail(row.line, t.columns[*f] + ": expected a positive frequency, got " + quoted(row.cells[*f]));
    // Repeats are looked for in the printed form: 100.0001 and 100.0002 differ in the file, but at
    // 6 significant digits both are 100 and the second is refused.
    const float printed = make_frequency(*MHz).MHz;
    const auto [at, fresh] = seen.emplace(printed, row.line);
    if (!fresh)
      t.fail(row.line, "frequency " + row.cells[*f] + " MHz again (first on line " + std::to_string(at->second) + ")");
    const std::optional<double> dB = t.number(row, *sa);
    if (!dB) t.fail(row.line, t.columns[*sa] + ": no value (a reference needs one in every row)");
    ref.by_frequency.emplace(printed, static_cast<float>(*dB));
  }
  return ref;
}

}  // namespace

// Collects the distinct geometry values of a table, to be compared with the run later by
// check_geometry_columns. With `positions` true none of the three columns is collected, and the
// result holds just the names used in messages.
GeometryColumns geometry_columns(const Table& t, std::string what, bool positions) {
  GeometryColumns g;
  g.file = t.name;
  g.what = std::move(what);
  const std::optional<std::size_t> polarization = t.find("polarization");
  const std::optional<std::size_t> distance = positions ? std::nullopt : t.find("distance_m");
  const std::optional<std::size_t> source_height = positions ? std::nullopt : t.find("source_height_m");
  const auto keep = [](std::vector<GeometryColumns::Value>& seen, const std::string& text, float value, std::size_t line) {
    for (const GeometryColumns::Value& v : seen)
      if (v.value == value) return;
    seen.push_back({text, value, line});
  };
  for (const Table::Row& row : t.rows) {
    if (polarization && !positions && !row.cells[*polarization].empty()) {
      const std::optional<bool> vertical = vertical_polarization(row.cells[*polarization]);
      if (!vertical)
        t.fail(row.line, "polarization: expected horizontal or vertical, got " + quoted(row.cells[*polarization]));
      keep(g.polarization, *vertical ? "vertical" : "horizontal", *vertical ? 1.0f : 0.0f, row.line);
    }
    // Both number columns follow one rule, so each is paired with the list it fills; a column the
    // table lacks is an empty optional and is skipped.
    for (const auto& [column, seen] : {std::pair{distance, &g.distance}, std::pair{source_height, &g.source_height}}) {
      if (!column) continue;
      if (const std::optional<double> v = t.number(row, *column)) keep(*seen, row.cells[*column], static_cast<float>(*v), row.line);
    }
  }
  return g;
}

void check_geometry_columns(const GeometryColumns& g, const NsaSetup& s) {
  // The first line that contradicts the run is named.
  std::optional<std::pair<std::size_t, std::string>> first;
  const auto contradicts = [&](std::size_t line, std::string what) {
    // The strict comparison lets the contradiction found first stand when two are on the same
    // line, so polarization comes before distance, and distance before source height.
    if (!first || line < first->first) first.emplace(line, std::move(what));
  };
  const std::string run_polarization = s.vertical ? "vertical" : "horizontal";
  for (const GeometryColumns::Value& v : g.polarization)
    if ((v.value != 0) != s.vertical)
      contradicts(v.line, "polarization: " + g.what + " is " + v.text + ", the run " + run_polarization);
  // The numbers are compared exactly. This works because the file's cells and the command line's
  // texts are both parsed as double and then narrowed to float, so the same decimal gives the same
  // value.
  for (const auto& [seen, column, value] : {std::tuple{&g.distance, "distance_m", s.distance},
                                            std::tuple{&g.source_height, "source_height_m", s.source_height}})
    for (const GeometryColumns::Value& v : *seen)
      if (v.value != value)
        contradicts(v.line, std::string(column) + ": " + g.what + " is at " + v.text + " m, the run at " +
                                float_text(value) + " m");
  if (first) throw UsageError(g.file + ":" + std::to_string(first->first) + ": " + first->second);
}

// Requires that `through` and `site` are both set when neither a measured nor a positions file is,
// since both are dereferenced without a test; read_options refuses one without the other.
Readings read_readings(const LabFiles& files) {
  Readings r;
  if (files.positions || files.measured) {
    r.name = files.positions ? *files.positions : *files.measured;
    const Table t = read_table(r.name);
    r.m = measured_of(t, files.positions.has_value());
    // Left empty for a positions file, so that the later geometry check finds nothing to compare
    // for it.
    if (!files.positions) r.geometry = geometry_columns(t, "the measurement");
    return r;
  }
  const Touchstone through = read_touchstone(*files.through, files.s_parameter);
  const Touchstone site = read_touchstone(*files.site, files.s_parameter);
  // Each reference impedance a file lists must equal the run's, not just the first. The comparison
  // is in float because the run's impedance is one, and a double such as 49.9 would differ from
  // its own float form.
  for (const auto& [t, path] : {std::pair{&through, *files.through}, std::pair{&site, *files.site}})
    for (const double R : t->reference_ohm)
      if (static_cast<float>(R) != files.impedance)
        throw UsageError(path + ": the file's reference impedance is " + float_text(static_cast<float>(R)) +
                         " ohms, the run's " + float_text(files.impedance) + " ohms (give --impedance " +
                         float_text(static_cast<float>(R)) + " to use it)");
  r.network = true;
  r.name = *files.site;
  r.through_name = *files.through;
  r.through_parameter = through.parameter;
  r.site_parameter = site.parameter;
  r.m.kind = Measured::Kind::Readings;
  r.m.unit = "dB";
  // The line of each through reading, kept apart from r.through, for the message about a zero
  // magnitude.
  std::unordered_map<float, std::size_t> through_line;
  for (const Touchstone::Point& p : through.points) {
    const float F = make_frequency(p.MHz).MHz;
    r.through.emplace(F, p.reading_dB);
    through_line.emplace(F, p.line);
  }
  const auto zero = [](const std::string& path, std::size_t line, const std::string& parameter) {
    return path + ":" + std::to_string(line) + ": " + parameter + ": magnitude 0, which has no value in dB";
  };
  for (const Touchstone::Point& p : site.points) {
    Measured::Point q;
    q.MHz = p.MHz;
    q.site = p.reading_dB;
    q.line = p.line;
    // The key is the index this point is about to take: it is appended at the end of the loop
    // body, so size() is still its position here. Moving the push_back up would shift each reason
    // to the next point.
    if (!p.reading_dB) r.unusable.emplace(r.m.points.size(), zero(*files.site, p.line, site.parameter));
    // A site frequency without a through reading passes here. plan_positions refuses it, and only
    // if the frequency is in the sweep.
    const auto t = r.through.find(make_frequency(p.MHz).MHz);
    // emplace keeps an entry already there, so where both files have magnitude 0 the reason given
    // is the site file's.
    if (t != r.through.end() && !t->second)
      r.unusable.emplace(r.m.points.size(), zero(*files.through, through_line[t->first], through.parameter));
    r.m.points.push_back(q);
  }
  return r;
}

std::vector<std::pair<std::string, std::string>> LabFiles::inputs() const {
  // The pairs hold pointers to the members, and the options without a file add nothing. A coupling
  // from the model or an antenna given as "dipole" has no entry either, since read_options leaves
  // those members empty.
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& [f, option] : {std::pair{&measured, "--measured"}, std::pair{&positions, "--positions"},
                                  std::pair{&through, "--through"}, std::pair{&site, "--site"},
                                  std::pair{&tx_af, "--tx-af"}, std::pair{&rx_af, "--rx-af"},
                                  std::pair{&coupling, "--coupling"}, std::pair{&reference, "--reference"}})
    if (*f) out.emplace_back(option, **f);
  return out;
}

float table_value(const DecibelTable& table, float MHz, const std::string& path, const std::string& what) {
  // An empty value is taken to mean that the frequency is beyond the table's ends, which is why
  // the message quotes both.
  const Value v = table.at(MHz);
  if (!v)
    throw UsageError(path + ": no " + what + " at " + MHz_text(MHz) + ", outside the table (" + MHz_text(table.first()) +
                     " to " + MHz_text(table.last()) + ")");
  return *v;
}

DecibelTable read_decibel_table(const std::string& path, std::string_view column, GeometryColumns* geometry,
                                std::vector<Table::Pair>* metadata) {
  const Table t = read_table(path);
  if (geometry) *geometry = geometry_columns(t, "the table");
  if (metadata) *metadata = t.metadata;
  const std::optional<std::size_t> f = t.find("frequency_MHz"), v = t.find(column);
  if (!f) t.fail(t.header_line, "no column frequency_MHz in the header row");
  if (!v) t.fail(t.header_line, "no column " + std::string(column) + " in the header row");
  std::vector<DecibelTable::Point> points;
  points.reserve(t.rows.size());
  for (const Table::Row& row : t.rows) {
    const std::optional<double> MHz = t.number(row, *f);
    if (!MHz) t.fail(row.line, t.columns[*f] + ": expected a number, got ''");
    const std::optional<double> dB = t.number(row, *v);
    if (!dB) t.fail(row.line, t.columns[*v] + ": no value (a table needs one in every row)");
    // The line goes along with each point, because sorting below breaks the tie between a point's
    // place in the vector and its place in the file.
    points.push_back({*MHz, static_cast<float>(*dB), row.line});
  }
  // Vendors write tables in either order; a frequency twice stays an error.
  std::stable_sort(points.begin(), points.end(), [](const DecibelTable::Point& a, const DecibelTable::Point& b) {
    // Ordering is by the float value, and the stable sort leaves points that are equal as floats
    // in file order.
    return static_cast<float>(a.MHz) < static_cast<float>(b.MHz);
  });
  return DecibelTable(points, path);
}

std::vector<Position> plan_positions(const NsaSetup& base, bool frequencies_given, const LabFiles& files,
                                     std::vector<FileMetadata>* metadata) {
  // `site` need not be tested, as it comes together with `through`.
  const bool any = files.measured || files.positions || files.through;
  if (!any) {
    check_geometry(base);
    // A run without measured data is one unlabelled position with nothing seen. `metadata` is left
    // as the caller passed it on this path.
    return {Position{base, "", base.common.frequencies, {}}};
  }
  Readings readings = read_readings(files);
  const Measured& m = readings.m;
  std::vector<GeometryColumns> geometries{readings.geometry};  // of every file but a positions file
  std::vector<FileMetadata> preambles;
  if (!m.metadata.empty()) preambles.push_back({readings.name, m.metadata});
  // Reads an optional table and files its geometry and preamble on the way. The reference from
  // emplace_back is good only until `geometries` grows again, so it must be used within this one
  // call and not kept.
  const auto read_table_of = [&](const std::optional<std::string>& path, std::string_view column) -> std::optional<DecibelTable> {
    if (!path) return std::nullopt;
    std::vector<Table::Pair> pairs;
    DecibelTable t = read_decibel_table(*path, column, &geometries.emplace_back(), &pairs);
    if (!pairs.empty()) preambles.push_back({*path, std::move(pairs)});
    return t;
  };
  // The order of these three calls sets the order of the preambles and decides which file's error
  // is met first.
  const std::optional<DecibelTable> tx = read_table_of(files.tx_af, "antenna_factor_dB_per_m");
  const std::optional<DecibelTable> rx = read_table_of(files.rx_af, "antenna_factor_dB_per_m");
  const std::optional<DecibelTable> coupling = read_table_of(files.coupling, "correction_dB");
  if (m.kind == Measured::Kind::Nsa) {
    // An NSA is already what a site attenuation would be turned into.
    for (const auto& [given, option] : {std::pair{files.tx_af.has_value(), "--tx-af"}, std::pair{files.rx_af.has_value(), "--rx-af"},
                                        std::pair{files.coupling.has_value() || files.coupling_model, "--coupling"},
                                        std::pair{files.reference.has_value(), "--reference"}})
      if (given)
        throw UsageError(std::string(option) + ": only with a measured site attenuation or readings; " + readings.name +
                         " holds an NSA");
  }

  NsaSetup common = base;
  common.measured = true;
  common.measured_kind = m.kind;
  common.reading_unit = m.unit;
  common.network = readings.network;
  if (readings.network) {
    common.through_parameter = readings.through_parameter;
    common.site_parameter = readings.site_parameter;
  }
  common.tx_table = tx.has_value();
  common.rx_table = rx.has_value();
  // The model is tested first, so it would win over a table if both were set.
  common.coupling = files.coupling_model ? NsaSetup::Coupling::Model
                    : coupling           ? NsaSetup::Coupling::Table
                                         : NsaSetup::Coupling::None;
  common.reference = files.reference.has_value();

  // One position without a positions file.
  const std::size_t count = m.positions.empty() ? 1 : m.positions.size();
  std::vector<Position> out(count);
  for (std::size_t p = 0; p < count; ++p) {
    Position& pos = out[p];
    pos.setup = common;
    if (!m.positions.empty()) {
      const Measured::Position& g = m.positions[p];
      // The file's own cell wins, then the command line's value; with neither, the position cannot
      // be placed and its line is named. A cell of 3 with --distance 10 gives 3, an empty cell
      // gives 10.
      const auto fill = [&](const auto& in_file, const auto& given, const char* column, const char* option) {
        if (in_file) return *in_file;
        if (given) return *given;
        throw UsageError(readings.name + ":" + std::to_string(g.line) + ": no " + column + " for position " +
                         quoted(g.name) + " (give it in the file or " + option + ")");
      };
      pos.setup.position = g.name;
      pos.label = g.name;
      pos.setup.vertical = fill(g.vertical, files.vertical, "polarization", "--polarization");
      pos.setup.distance = fill(g.distance, files.distance, "distance_m", "--distance");
      pos.setup.source_height = fill(g.source_height, files.source_height, "source_height_m", "--source-height");
    }
    if (frequencies_given) {
      pos.frequencies = base.common.frequencies;
    } else {
      std::vector<double> f;
      // Without a given sweep a position's rows are its own measured frequencies, so two positions
      // of one file may have different rows.
      for (const Measured::Point& q : m.points)
        if (q.position == p) f.push_back(q.MHz);
      pos.frequencies = FrequencyList::of(std::move(f));
    }
    pos.setup.common.frequencies = pos.frequencies;
    check_geometry(pos.setup);
    // Each position is held against each table: a correction table whose distance_m column says 10
    // stops a run in which any position is at 3 m.
    for (const GeometryColumns& g : geometries) check_geometry_columns(g, pos.setup);
  }

  // This has to follow the filling above, since an empty cell can become equal to another group's
  // value there. Distance is not compared, so two groups that differ in nothing but distance are
  // refused as well.
  for (std::size_t p = 0; p < count && !m.positions.empty(); ++p)
    for (std::size_t q = 0; q < p; ++q)
      if (out[q].setup.position == out[p].setup.position && out[q].setup.vertical == out[p].setup.vertical &&
          out[q].setup.source_height == out[p].setup.source_height)
        throw UsageError(readings.name + ":" + std::to_string(m.positions[p].line) + ": position " +
                         quoted(*out[p].setup.position) + " at the polarization and source height of line " +
                         std::to_string(m.positions[q].line) + " (an empty cell takes the command line's value)");
  // A group's label tells it from the others of its name.
  for (Position& pos : out) {
    // The comparison uses the setups and not the labels, so labels already extended do not disturb
    // it. With "center" vertical at 1.5 m, vertical at 2 m and horizontal at 2 m, the first
    // becomes "center, vertical, source 1.5 m" and the last just "center, horizontal", as no other
    // horizontal group differs in height.
    bool polarization = false, height = false;
    for (const Position& other : out) {
      if (!pos.setup.position || other.setup.position != pos.setup.position) continue;
      polarization = polarization || other.setup.vertical != pos.setup.vertical;
      height = height || (other.setup.vertical == pos.setup.vertical && other.setup.source_height != pos.setup.source_height);
    }
    if (polarization) pos.label += pos.setup.vertical ? ", vertical" : ", horizontal";
    if (height) pos.label += ", source " + float_text(pos.setup.source_height) + " m";
  }

  std::optional<Reference> reference;
  if (files.reference) {
    reference = read_reference(*files.reference);
    if (!reference->table.metadata.empty()) preambles.push_back({*files.reference, reference->table.metadata});
  }
  // Reached once all files are read, so a failure before this leaves the caller's list unchanged.
  if (metadata) *metadata = preambles;
  for (std::size_t p = 0; p < count; ++p) {
    Position& pos = out[p];
    if (reference) check_geometry_columns(reference->geometry, pos.setup);
    const std::unordered_map<float, std::size_t> index = row_index(pos.frequencies);
    // The file line that filled each row, with 0 for none yet. Both the repeat check and the
    // missing-reading check below rely on real points having a line other than 0.
    std::vector<std::size_t> line_of(pos.frequencies.size(), 0);
    std::size_t values = 0;
    for (const Measured::Point& q : m.points) {
      if (q.position != p) continue;
      const float printed = make_frequency(q.MHz).MHz;
      const auto it = index.find(printed);
      if (it == index.end()) {
        if (readings.network) continue;  // an analyser's sweep may hold more than the run asks for
        throw UsageError(readings.name + ":" + std::to_string(q.line) + ": frequency " + frequency_text(q.MHz) +
                         " MHz is not one of the sweep's frequencies");
      }
      // Catches a plain repeat as well as two frequencies that differ in the file but fall on one
      // row once printed.
      if (line_of[it->second] != 0)
        throw UsageError(readings.name + ":" + std::to_string(q.line) + ": frequency " + frequency_text(q.MHz) +
                         " MHz prints as the frequency on line " + std::to_string(line_of[it->second]) +
                         " (rows print 6 significant digits)");
      // Recorded even if the point turns out to have no value, so a blank entry still takes its
      // row.
      line_of[it->second] = q.line;
      Observation& o = pos.seen[it->second];
      o.value = q.value;
      o.direct = q.direct;
      o.site = q.site;
      if (readings.network) {
        const auto t = readings.through.find(printed);
        if (t == readings.through.end())
          throw UsageError(readings.through_name + ": no reading at " + MHz_text(printed) +
                           " (readings are not interpolated)");
        o.direct = t->second;
        // Finds the point's index from its address, to match the keys of `unusable`. q must
        // therefore stay a reference into m.points; a copy would give a meaningless index.
        const std::size_t k = static_cast<std::size_t>(&q - m.points.data());
        if (const auto why = readings.unusable.find(k); why != readings.unusable.end()) {
          // Both readings are dropped together, so that a zero in one file does not leave half a
          // pair behind; the note carries the reason to the row.
          o.direct.reset();
          o.site.reset();
          o.note = why->second;
        }
      }
      if (o.measured()) ++values;
    }
    const std::string where = pos.setup.position ? " at position " + quoted(*pos.setup.position) : "";
    // Network files must cover the whole sweep, while a CSV file may leave rows of a given sweep
    // unmeasured.
    if (readings.network) {
      for (std::size_t i = 0; i < pos.frequencies.size(); ++i)
        if (line_of[i] == 0)
          throw UsageError(readings.name + ": no reading at " + MHz_text(pos.frequencies.at(i).MHz) +
                           " (readings are not interpolated)");
    }
    if (values == 0) throw UsageError(readings.name + ": no measured value at any frequency of the sweep" + where);

    // The tables, where something was measured: no extrapolation.  In row
    // order, so that the first frequency outside a table is the one named.
    std::vector<std::size_t> rows;
    for (const auto& [i, o] : pos.seen)
      if (o.measured()) rows.push_back(i);
    // An unordered_map has no fixed order, so without the sort the frequency named in an error
    // could change between runs.
    std::sort(rows.begin(), rows.end());
    for (const std::size_t i : rows) {
      Observation& o = pos.seen[i];
      const float F = pos.frequencies.at(i).MHz;
      const auto from = [&](const std::optional<DecibelTable>& table, const std::optional<std::string>& path,
                            const char* what) -> Value {
        // A table that was not given leaves the field empty. `path` is dereferenced after this
        // test, because a table exists only where its path did.
        if (!table) return std::nullopt;
        return table_value(*table, F, *path, what);
      };
      o.tx_af = from(tx, files.tx_af, "antenna factor");
      o.rx_af = from(rx, files.rx_af, "antenna factor");
      o.coupling = from(coupling, files.coupling, "correction");
      if (reference) {
        // The reference is matched exactly by printed frequency, unlike the tables, which go
        // through table_value.
        const auto r = reference->by_frequency.find(F);
        if (r == reference->by_frequency.end())
          throw UsageError(*files.reference + ": no site attenuation at " + MHz_text(F) + where);
        o.reference = r->second;
      }
    }
  }
  return out;
}

}  // namespace sweep
