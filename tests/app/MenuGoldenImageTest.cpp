// The error overlay and the memory-card dialog box drawn by the renderer on the Direct3D 11
// device, read back and compared with the images in golden/ (listed with their SHA-1 in
// golden/MANIFEST). A changed image fails and is written next to the build;
// `--update-goldens` rewrites the stored images and the manifest instead.
#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>

#include "render/nixbox/NiXBoxRenderer.h"
#include "render/xd3d/D3D11Device.h"
#include "tests/app/MenuTestHost.h"
#include "tests/render/D3D11TestSupport.h"
#include "tests/render/GoldenImage.h"
#include "tests/render/RenderTestXbe.h"

namespace zov::game::app::testing {
namespace {

using render::test::RgbaImage;
using render::xd3d::D3D11Device;

constexpr int kTolerance = 2;
constexpr std::uint32_t kWidth = 160;
constexpr std::uint32_t kHeight = 120;
const std::filesystem::path kGoldenDir = ZOV_APP_GOLDEN_DIR;
const std::filesystem::path kActualDir = ZOV_APP_GOLDEN_ACTUAL_DIR;
const std::filesystem::path kManifest = kGoldenDir / "MANIFEST";

bool UpdateRequested() {
  const std::vector<std::string> args = ::testing::internal::GetArgvs();
  return std::find(args.begin(), args.end(), "--update-goldens") != args.end();
}

std::string Sha1(const std::filesystem::path& file) {
  const std::string command = "sha1sum '" + file.string() + "'";
  std::FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return {};
  char digest[41] = {};
  const bool read = std::fscanf(pipe, "%40s", digest) == 1;
  pclose(pipe);
  return read ? digest : "";
}

struct ManifestEntry {
  std::uint32_t width = 0, height = 0;
  std::string sha1;
};

std::map<std::string, ManifestEntry> ReadManifest() {
  std::map<std::string, ManifestEntry> entries;
  std::ifstream in(kManifest);
  std::string name;
  ManifestEntry entry;
  while (in >> name >> entry.width >> entry.height >> entry.sha1) entries[name] = entry;
  return entries;
}

void WriteManifestEntry(const std::string& name, const RgbaImage& image) {
  auto entries = ReadManifest();
  entries[name] = {image.width, image.height, Sha1(kGoldenDir / name)};
  std::ofstream out(kManifest);
  for (const auto& [file, e] : entries) out << file << ' ' << e.width << ' ' << e.height << ' ' << e.sha1 << '\n';
}

class MenuGoldenImageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    render::test::LoadRenderXbe();
    render::test::UseOffscreenVideo();
    ASSERT_TRUE(SDL_InitSubSystem(SDL_INIT_VIDEO)) << SDL_GetError();
    window_ = SDL_CreateWindow("menu golden", kWidth, kHeight, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    ASSERT_NE(window_, nullptr) << SDL_GetError();
    device_ = std::make_unique<D3D11Device>();
    device_->SetBackBufferSize(kWidth, kHeight);
    device_->SetRenderScale(1.0);
    std::string error;
    ASSERT_TRUE(device_->Create(window_, kWidth, kHeight, error)) << error;
    renderer_ = std::make_unique<render::nixbox::NiXBoxRenderer>(device_.get());
    host_ = std::make_unique<MenuHost>(fixtures::MenuFiles(), renderer_.get());
    renderer_->SetBackgroundColor({0.1f, 0.15f, 0.3f});
    renderer_->BeginFrame();
    renderer_->ClearBuffer(nullptr, 5);
  }
  void TearDown() override {
    host_.reset();
    renderer_.reset();
    device_.reset();
    if (window_) SDL_DestroyWindow(window_);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }

  void ExpectGolden(const std::string& name) {
    renderer_->EndFrame();
    D3D11Device::Target* target = device_->GetColorTarget(device_->GetDefaultColorSurface());
    ASSERT_NE(target, nullptr);
    RgbaImage actual{kWidth, kHeight,
                     render::test::ReadTexture(device_->GetD3DDevice(), device_->GetContext(), target->texture.Get())};
    ASSERT_EQ(actual.texels.size(), std::size_t{kWidth} * kHeight);
    std::string error;
    const std::filesystem::path golden = kGoldenDir / name;
    if (UpdateRequested()) {
      ASSERT_TRUE(render::test::WritePng(golden.string(), actual, error)) << error;
      WriteManifestEntry(name, actual);
      return;
    }
    RgbaImage expected;
    ASSERT_TRUE(render::test::ReadPng(golden.string(), expected, error)) << error;
    EXPECT_EQ(ReadManifest().count(name), 1u) << name << " is not in the manifest";
    const std::string difference = render::test::CompareImages(expected, actual, kTolerance);
    if (!difference.empty()) {
      const std::filesystem::path written = kActualDir / ("actual-" + name);
      render::test::WritePng(written.string(), actual, error);
      ADD_FAILURE() << name << ": " << difference << "; the render is in " << written;
    }
  }

  SDL_Window* window_ = nullptr;
  std::unique_ptr<D3D11Device> device_;
  std::unique_ptr<render::nixbox::NiXBoxRenderer> renderer_;
  std::unique_ptr<MenuHost> host_;
};

TEST(MenuGoldenManifest, EveryStoredImageMatchesItsManifestEntry) {
  const auto entries = ReadManifest();
  ASSERT_FALSE(entries.empty());
  std::size_t images = 0;
  for (const auto& file : std::filesystem::directory_iterator(kGoldenDir)) {
    if (file.path().extension() == ".png") ++images;
  }
  EXPECT_EQ(images, entries.size()) << "every image is listed, and only those";
  for (const auto& [name, entry] : entries) {
    EXPECT_EQ(Sha1(kGoldenDir / name), entry.sha1) << name << " changed without its manifest entry";
  }
}

TEST_F(MenuGoldenImageTest, ErrorOverlayOverAClearedFrame) {
  host_->Overlay().Show("ERRCTRLINGAME", 3);
  host_->Overlay().Draw();
  ExpectGolden("error-overlay.png");
}

TEST_F(MenuGoldenImageTest, DialogBoxOpenWithAPromptAndYesNo) {
  DialogMenu& box = host_->Manager().dialog;
  ASSERT_TRUE(box.ShowText(u"Overwrite the save?"));
  box.SetOptionTexts(1, 2);
  box.Select(DialogMenu::kNo);
  ASSERT_TRUE(box.Open());
  for (int i = 0; i < 200 && !box.IsIdle(); ++i) host_->Manager().Update();
  ASSERT_TRUE(box.IsIdle());
  ASSERT_TRUE(box.visible);
  box.Draw();
  ExpectGolden("dialog-box.png");
}

}  // namespace
}  // namespace zov::game::app::testing
