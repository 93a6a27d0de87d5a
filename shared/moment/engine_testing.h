// The tests that run the engine: skipped, saying so, where nec2c is not
// installed, and failed instead under CI=true (where it must be).
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "engine.h"

namespace moment::testing {

inline bool engine_installed() {
  try {
    check_engine(Engine{});
    return true;
  } catch (const EngineMissing&) {
    return false;
  }
}

inline bool under_ci() {
  const char* ci = std::getenv("CI");
  return ci && std::string(ci) == "true";
}

}  // namespace moment::testing

#define REQUIRE_ENGINE()                                                                  \
  do {                                                                                    \
    if (!::moment::testing::engine_installed()) {                                         \
      if (::moment::testing::under_ci()) FAIL() << "nec2c is not installed (Debian package nec2c)"; \
      GTEST_SKIP() << "nec2c is not installed (Debian package nec2c)";                    \
    }                                                                                     \
  } while (0)
