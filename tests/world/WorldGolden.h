#pragma once
// The stored images of the world's drawing tests: read back from the device, compared with
// golden/ (listed with their SHA-1 in golden/MANIFEST). A changed image fails and is
// written next to the build; `--update-goldens` rewrites the image and its manifest entry.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "render/xd3d/D3D11Device.h"
#include "tests/render/D3D11TestSupport.h"
#include "tests/render/GoldenImage.h"

namespace zov::game::test {

inline bool GoldenUpdateRequested() {
  const std::vector<std::string> args = ::testing::internal::GetArgvs();
  return std::find(args.begin(), args.end(), "--update-goldens") != args.end();
}

inline std::string Sha1(const std::filesystem::path& file) {
  const std::string command = "sha1sum '" + file.string() + "'";
  std::FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return {};
  char digest[41] = {};
  const bool read = std::fscanf(pipe, "%40s", digest) == 1;
  pclose(pipe);
  return read ? digest : "";
}

// "file sha1" lines.
inline std::map<std::string, std::string> ReadGoldenManifest(const std::filesystem::path& manifest) {
  std::map<std::string, std::string> entries;
  std::ifstream in(manifest);
  std::string name, sha1;
  while (in >> name >> sha1) entries[name] = sha1;
  return entries;
}

inline void ExpectWorldGolden(render::xd3d::D3D11Device& device, std::uint32_t width, std::uint32_t height,
                              const std::string& name, int tolerance) {
  const std::filesystem::path goldenDir = ZOV_WORLD_GOLDEN_DIR;
  const std::filesystem::path manifest = goldenDir / "MANIFEST";
  render::xd3d::D3D11Device::Target* target = device.GetColorTarget(device.GetDefaultColorSurface());
  ASSERT_NE(target, nullptr);
  render::test::RgbaImage actual{width, height,
                                 render::test::ReadTexture(device.GetD3DDevice(), device.GetContext(), target->texture.Get())};
  std::string error;
  const std::filesystem::path golden = goldenDir / name;
  if (GoldenUpdateRequested()) {
    ASSERT_TRUE(render::test::WritePng(golden.string(), actual, error)) << error;
    auto entries = ReadGoldenManifest(manifest);
    entries[name] = Sha1(golden);
    std::ofstream out(manifest);
    for (const auto& [file, sha1] : entries) out << file << ' ' << sha1 << '\n';
    return;
  }
  render::test::RgbaImage expected;
  ASSERT_TRUE(render::test::ReadPng(golden.string(), expected, error)) << error;
  EXPECT_EQ(ReadGoldenManifest(manifest)[name], Sha1(golden)) << name << " changed without its manifest entry";
  const std::string difference = render::test::CompareImages(expected, actual, tolerance);
  if (!difference.empty()) {
    const std::filesystem::path written = std::filesystem::path(ZOV_WORLD_GOLDEN_ACTUAL_DIR) / ("actual-" + name);
    render::test::WritePng(written.string(), actual, error);
    ADD_FAILURE() << name << ": " << difference << "; the render is in " << written;
  }
}

}  // namespace zov::game::test
