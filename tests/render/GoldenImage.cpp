/*
 * Loads and saves RGBA8 images through libpng's simplified interface and describes how two of them
 * differ. Reading and writing return false on failure, with the path and libpng's message in
 * error, while a comparison returns its report as text. Texels stay in one tightly packed vector,
 * which libpng fills and reads directly.
 */
#include "tests/render/GoldenImage.h"

#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace zov::render::test {

namespace {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

}  // namespace

bool ReadPng(const std::string& path, RgbaImage& image, std::string& error) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path.c_str())) {
    error = path + ": " + png.message;
    return false;
  }
  // Set after the header is read, because that call fills in the file's own format; the finishing
  // call then converts to RGBA.
  png.format = PNG_FORMAT_RGBA;
  image.width = png.width;
  image.height = png.height;
  // Widened before multiplying so the texel count cannot wrap at 32 bits. If decoding fails later,
  // image already has the new size.
  image.texels.assign(std::size_t{png.width} * png.height, 0);
  if (!png_image_finish_read(&png, nullptr, image.texels.data(), 0, nullptr)) {
    error = path + ": " + png.message;
    png_image_free(&png);
    return false;
  }
  return true;
}

// The vector must hold width * height texels, since libpng is given only a pointer.
bool WritePng(const std::string& path, const RgbaImage& image, std::string& error) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = image.width;
  png.height = image.height;
  png.format = PNG_FORMAT_RGBA;
  if (!png_image_write_to_file(&png, path.c_str(), 0, image.texels.data(), 0, nullptr)) {
    error = path + ": " + png.message;
    return false;
  }
  return true;
}

std::string CompareImages(const RgbaImage& expected, const RgbaImage& actual, int tolerance) {
  // Checked first because the loop below indexes both images with the same width.
  if (expected.width != actual.width || expected.height != actual.height ||
      expected.texels.size() != actual.texels.size()) {
    return "size " + std::to_string(actual.width) + "x" + std::to_string(actual.height) + ", expected " +
           std::to_string(expected.width) + "x" + std::to_string(expected.height);
  }
  std::size_t count = 0;
  // The box starts inside out, so the first differing texel sets all four sides.
  std::uint32_t minX = actual.width, minY = actual.height, maxX = 0, maxY = 0, worstX = 0, worstY = 0;
  int worst = 0;
  for (std::uint32_t y = 0; y < actual.height; ++y) {
    for (std::uint32_t x = 0; x < actual.width; ++x) {
      const std::uint32_t a = actual.texels[std::size_t{y} * actual.width + x];
      const std::uint32_t e = expected.texels[std::size_t{y} * actual.width + x];
      int difference = 0;
      // A texel's difference is its largest channel difference, not a sum: channels off by 2, 0, 3
      // and 1 count as 3.
      for (int c = 0; c < 4; ++c) {
        difference = std::max(difference, std::abs(static_cast<int>((a >> (8 * c)) & 0xFF) -
                                                   static_cast<int>((e >> (8 * c)) & 0xFF)));
      }
      if (difference <= tolerance) continue;
      ++count;
      minX = std::min(minX, x), minY = std::min(minY, y), maxX = std::max(maxX, x), maxY = std::max(maxY, y);
      // The strict comparison keeps the first of equally bad texels in row order.
      if (difference > worst) worst = difference, worstX = x, worstY = y;
    }
  }
  if (count == 0) return {};
  char text[256];
  const std::size_t at = std::size_t{worstY} * actual.width + worstX;
  // Texels print with alpha first and red last, so opaque red reads FF0000FF.
  std::snprintf(text, sizeof text,
                "%zu texels differ by more than %d in (%u,%u)-(%u,%u); worst %d at (%u,%u): %08X, expected %08X",
                count, tolerance, minX, minY, maxX, maxY, worst, worstX, worstY, actual.texels[at],
                expected.texels[at]);
  return text;
}

}  // namespace zov::render::test
