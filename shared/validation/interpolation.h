// Tables of values in dB over frequency (antenna factors, corrections),
// read between their points.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace sweep {

// Between two neighbouring points the value is linear in dB over the
// logarithm of the frequency; at a point it is that point's value; outside
// the first and last frequency there is none.  Frequencies are held, and
// asked for, in single precision, as the rows hold them.
class DecibelTable {
 public:
  struct Point {
    double MHz = 0;
    float dB = 0;
    std::size_t line = 0;  // where the caller read it, for messages
  };

  // At least one point; frequencies positive and finite and increasing,
  // values finite.  Throws UsageError "<name>:<line>: <what is wrong>" with
  // the point's line, or "<name>: no points".
  DecibelTable(const std::vector<Point>& points, const std::string& name);

  std::optional<float> at(float MHz) const;
  std::size_t size() const { return MHz_.size(); }
  float first() const { return MHz_.front(); }  // MHz
  float last() const { return MHz_.back(); }

 private:
  std::vector<float> MHz_;
  std::vector<float> dB_;
};

}  // namespace sweep
