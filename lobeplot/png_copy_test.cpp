/*
 * Checks the PNG copy of the screen by drawing a small picture, writing it and reading it back
 * with libpng. One test compares each pixel of the file with the point of the screen it was
 * enlarged from, at two scales; the other goes through AGRAF4, which takes the path from
 * LOBEPLOT_COPY. Both rely on draw_fixture to fill the one shared screen first, with terminal
 * output turned off.
 */
#include "png_copy.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "agraf.h"
#include "test_png.h"

namespace agraf {
namespace {

// The process id keeps runs at the same time from writing over each other's files.
std::filesystem::path scratch(const char* name) {
  return std::filesystem::temp_directory_path() / (std::string(name) + "." + std::to_string(getpid()) + ".png");
}

using testing_png::Decoded;
using testing_png::decode;

// A picture with lines, a dotted curve and labels.
void draw_fixture() {
  show_on_terminal(false);
  ASSERT_EQ(AGRAF0(0), 0);
  ASSERT_EQ(AGRAF1(1, 2, -30, 10, 0, 100).status, 0);
  const std::vector<float> gain{-25, -5, 8}, angle{5, 60, 95};
  ASSERT_EQ(AGRAF3(2, 3, gain, angle), 0);
}

TEST(PngCopy, DecodesToTheScreenEnlarged) {
  draw_fixture();
  const auto path = scratch("agraf_copy");
  for (int scale : {1, kCopyScale}) {
    ASSERT_EQ(write_png(screen(), path.string(), scale), "");
    const Decoded d = decode(path);
    ASSERT_EQ(d.width, static_cast<unsigned>(kWidth * scale));
    ASSERT_EQ(d.height, static_cast<unsigned>(kHeight * scale));
    long dark = 0;
    for (unsigned y = 0; y < d.height; ++y) {
      for (unsigned x = 0; x < d.width; ++x) {
        // Integer division takes a pixel back to its point: at scale 2, pixels 6 and 7 both give
        // 3.
        const png_byte want = screen().dot(static_cast<int>(x) / scale, static_cast<int>(y) / scale) ? 0 : 255;
        ASSERT_EQ(d.grey[y * d.width + x], want) << scale << ": " << x << "," << y;
        dark += want == 0;
      }
    }
    // An empty screen would match an all-white file, so a minimum of dark pixels is asked for,
    // growing with the area of a point.
    EXPECT_GT(dark, 1000 * scale * scale);
  }
  std::filesystem::remove(path);
}

TEST(PngCopy, AgrafFourWritesWhereTheEnvironmentSays) {
  draw_fixture();
  const auto path = scratch("agraf_four");
  ASSERT_EQ(setenv("LOBEPLOT_COPY", path.c_str(), 1), 0);
  EXPECT_EQ(AGRAF4(), 0);
  const Decoded d = decode(path);
  // 640 by 350 points at 2 pixels each way.
  EXPECT_EQ(d.width, 1280u);
  EXPECT_EQ(d.height, 700u);
  std::filesystem::remove(path);

  // No copy: code 10, one line on the message stream, no file left.
  const auto bad = std::filesystem::temp_directory_path() / "no such directory" / "copy.png";
  ASSERT_EQ(setenv("LOBEPLOT_COPY", bad.c_str(), 1), 0);
  testing::internal::CaptureStderr();
  EXPECT_EQ(AGRAF4(), 410);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "\r\nNo copy of the screen was made: cannot write " + bad.string() + " (No such file or directory)\r\n");
  EXPECT_FALSE(std::filesystem::exists(bad));

  // A device that takes no bytes: the failure is found, the device stays.
  if (std::filesystem::exists("/dev/full")) {
    ASSERT_EQ(setenv("LOBEPLOT_COPY", "/dev/full", 1), 0);
    testing::internal::CaptureStderr();
    EXPECT_EQ(AGRAF4(), 410);
    EXPECT_EQ(testing::internal::GetCapturedStderr().rfind("\r\nNo copy of the screen was made: cannot write /dev/full (", 0),
              0u);
    EXPECT_TRUE(std::filesystem::exists("/dev/full"));
  }
  unsetenv("LOBEPLOT_COPY");
}

}  // namespace
}  // namespace agraf
