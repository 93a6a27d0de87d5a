// The copy of the screen: a grey-scale PNG image, dark points on white.
#pragma once

#include <string>

#include "screen.h"

namespace agraf {

// Writes `screen` to `path`, every point as `scale` by `scale` pixels.
// Returns "" when written, else what went wrong (no file is left behind).
std::string write_png(const Screen& screen, const std::string& path, int scale);

}  // namespace agraf
