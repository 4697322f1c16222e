#pragma once
// Stored reference images for offscreen renders: RGBA8 PNG files read and written with
// libpng, and a per-channel comparison that says where two images differ.
#include <cstdint>
#include <string>
#include <vector>

namespace zov::render::test {

struct RgbaImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint32_t> texels;  // R in the low byte, rows from the top
};

bool ReadPng(const std::string& path, RgbaImage& image, std::string& error);
bool WritePng(const std::string& path, const RgbaImage& image, std::string& error);

// Empty when every channel of every texel is within `tolerance`; else the size mismatch,
// or the count of differing texels, the box around them and the worst texel.
std::string CompareImages(const RgbaImage& expected, const RgbaImage& actual, int tolerance);

}  // namespace zov::render::test
