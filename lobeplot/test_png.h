// Test helper: reads a PNG back with libpng, as grey levels.
#pragma once

#include <png.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <vector>

namespace agraf::testing_png {

struct Decoded {
  unsigned width = 0, height = 0;
  std::vector<png_byte> grey;
  // Outside the image nothing is dark, so a caller may probe past the edges.
  bool dark(unsigned x, unsigned y) const { return x < width && y < height && grey[y * width + x] < 128; }
};

inline Decoded decode(const std::filesystem::path& path) {
  png_image image;
  // libpng's simplified API wants the structure zeroed, with version set, before reading begins.
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  Decoded d;
  if (png_image_begin_read_from_file(&image, path.c_str()) == 0) {
    ADD_FAILURE() << path << ": " << image.message;
    return d;
  }
  // Chosen between the two read calls: libpng converts to one grey byte per pixel, so the index is
  // y * width + x.
  image.format = PNG_FORMAT_GRAY;
  d.width = image.width;
  d.height = image.height;
  d.grey.resize(PNG_IMAGE_SIZE(image));
  if (png_image_finish_read(&image, nullptr, d.grey.data(), 0, nullptr) == 0) ADD_FAILURE() << image.message;
  png_image_free(&image);
  return d;
}

}  // namespace agraf::testing_png
