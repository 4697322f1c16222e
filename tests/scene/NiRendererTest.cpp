#include "scene/NiRenderer.h"

#include <gtest/gtest.h>

#include "scene/NiRenderedTexture.h"
#include "scene/NiSourceTexture.h"
#include "tests/scene/SceneTestObjects.h"

namespace zov::ni {
namespace {

using test::RecordingRenderer;

TEST(NiRendererTest, RenderersJoinAndLeaveTheListInOrder) {
  const std::size_t before = NiRenderer::GetRendererList().size();
  auto first = std::make_unique<RecordingRenderer>();
  auto second = std::make_unique<RecordingRenderer>();
  auto& list = NiRenderer::GetRendererList();
  ASSERT_EQ(list.size(), before + 2);
  EXPECT_EQ(list[before], first.get());
  EXPECT_EQ(list[before + 1], second.get());
  first.reset();
  EXPECT_EQ(list.size(), before + 1);
  EXPECT_EQ(list[before], second.get());
}

TEST(NiRendererTest, PrecacheTextureAllStopsAtTheFirstRefusal) {
  NiPointer<NiSourceTexture> texture = NiNew<NiSourceTexture>();
  EXPECT_TRUE(NiRenderer::PrecacheTextureAll(texture.Get()));  // no renderer

  RecordingRenderer first;
  RecordingRenderer second;
  EXPECT_TRUE(NiRenderer::PrecacheTextureAll(texture.Get()));
  EXPECT_EQ(second.calls.size(), 1u);
  first.acceptTextures = false;
  EXPECT_FALSE(NiRenderer::PrecacheTextureAll(texture.Get()));
  EXPECT_EQ(first.calls.size(), 2u);
  EXPECT_EQ(second.calls.size(), 1u);  // not asked after the refusal
}

TEST(NiRendererTest, ADyingTextureIsPurgedFromEveryRenderer) {
  RecordingRenderer first;
  RecordingRenderer second;
  NiPointer<NiSourceTexture> texture = NiNew<NiSourceTexture>();
  const void* address = texture.Get();
  texture = nullptr;
  EXPECT_EQ(first.purged, (std::vector<const void*>{address}));
  EXPECT_EQ(second.purged, (std::vector<const void*>{address}));
}

TEST(NiRendererTest, RenderedTextureCreate) {
  RecordingRenderer renderer;
  struct Case {
    std::uint32_t width, height;
    bool made;
  };
  const Case cases[] = {{256, 64, true},  {1, 1, true},   {0, 64, false},
                        {100, 64, false}, {64, 0, false}, {64, 96, false}};
  for (const Case& c : cases) {
    renderer.calls.clear();
    NiPointer<NiRenderedTexture> texture = NiRenderedTexture::Create(c.width, c.height, &renderer);
    EXPECT_EQ(static_cast<bool>(texture), c.made) << c.width << "x" << c.height;
    EXPECT_EQ(renderer.calls.size(), c.made ? 1u : 0u);  // bad sizes never reach it
    if (texture) {
      EXPECT_EQ(texture->width, c.width);
      EXPECT_EQ(texture->height, c.height);
    }
  }
  EXPECT_EQ(NiRenderedTexture::Create(64, 64, nullptr), nullptr);

  // A refused target is released, and thereby purged.
  renderer.acceptTargets = false;
  renderer.purged.clear();
  EXPECT_EQ(NiRenderedTexture::Create(64, 64, &renderer), nullptr);
  EXPECT_EQ(renderer.purged.size(), 1u);
}

}  // namespace
}  // namespace zov::ni
