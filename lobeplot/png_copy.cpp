/*
 * Enlarges the screen into a grey image, black on white, and writes it as a PNG. The result is
 * empty on success, otherwise the reason for the failure, and an incomplete regular file is then
 * removed.
 */
#include "png_copy.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

namespace agraf {

std::string write_png(const Screen& screen, const std::string& path, int scale) {
  if (scale < 1) scale = 1;
  const int w = kWidth * scale;
  const int h = kHeight * scale;
  std::vector<png_byte> pixels(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), 255);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      if (!screen.dot(x, y)) continue;
      for (int dy = 0; dy < scale; ++dy) {
        png_byte* row = pixels.data() + static_cast<std::size_t>(y * scale + dy) * static_cast<std::size_t>(w);
        // Each lit point becomes a square: at scale 2, point (3, 5) blackens pixels 6 and 7 of
        // rows 10 and 11.
        std::memset(row + x * scale, 0, static_cast<std::size_t>(scale));
      }
    }
  }

  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return "cannot write " + path + " (" + std::strerror(errno) + ")";
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(w);
  image.height = static_cast<png_uint_32>(h);
  image.format = PNG_FORMAT_GRAY;
  const bool written = png_image_write_to_stdio(&image, f, 0, pixels.data(), w, nullptr) != 0;
  std::string why;
  if (!written) why = "cannot write " + path + " (" + image.message + ")";
  // Buffered output may fail only here or in fclose, for instance on a full disk, so success is
  // settled after both. An earlier libpng message is kept over later errors.
  const bool flushed = std::fflush(f) == 0 && !std::ferror(f);
  if (written && !flushed) why = "cannot write " + path + " (" + std::strerror(errno) + ")";
  const bool closed = std::fclose(f) == 0;
  if (why.empty() && !closed) why = "cannot write " + path + " (" + std::strerror(errno) + ")";
  png_image_free(&image);
  // Only a file of our own is taken away again, never a device.
  std::error_code ec;
  if (!why.empty() && std::filesystem::is_regular_file(path, ec)) std::filesystem::remove(path, ec);
  return why;
}

}  // namespace agraf
