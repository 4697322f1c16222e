/*
 * These tests build texture passes from hand-made property and effect states and check the stages,
 * blends and device states that come out. Most go straight to the pipeline: a frame is begun,
 * SetupPasses turns the states into passes, and NextPass steps through them. The last draws of a
 * frame matter too, so two tests go through the whole renderer and compare a used one with a fresh
 * one. Camera data has to be set before the passes are built, because clipped shadows are computed
 * from it.
 */
#include "render/nixbox/NiXBoxTexturePipeline.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "scene/NiDynamicEffectState.h"
#include "scene/NiScreenTexture.h"
#include "scene/NiTextureEffect.h"
#include "tests/render/RendererTestKit.h"

namespace {

using zov::ni::NiNew;
using zov::ni::NiPointer;
using zov::render::nixbox::NiXBoxTexturePipeline;
using zov::render::test::MakeShape;
using zov::render::test::MakeTexture;
using zov::render::test::MakeTexturing;
using zov::render::test::RendererRig;
using Ops = std::array<std::uint32_t, 6>;

// Indices into NiPropertyState::properties, the places where the tests put the alpha and texturing
// properties for SetupPasses to find.
constexpr std::uint32_t kPipelineAlphaSlot = 0;
constexpr std::uint32_t kPipelineTexturingSlot = 8;

// Flattens a stage into colour operation and its two arguments, then the same for alpha, so one
// comparison covers all six. {4, 2, 0, 4, 2, 0} thus reads as operation 4 on arguments 2 and 0,
// for colour and for alpha alike.
Ops StageOps(const NiXBoxTexturePipeline::Stage& s) {
  return {s.colorOp, s.colorArg1, s.colorArg2, s.alphaOp, s.alphaArg1, s.alphaArg2};
}

// Gives an effect that goes into textureEffects1. With clipped set, only the switch is turned on
// here; the caller still has to fill in worldClippingPlane if the test depends on where the cut
// lies.
NiPointer<zov::ni::NiTextureEffect> MakeShadow(bool clipped) {
  auto effect = NiNew<zov::ni::NiTextureEffect>();
  effect->textureType = 1;
  effect->sourceTexture = MakeTexture();
  effect->clippingPlaneEnabled = clipped ? 1 : 0;
  return effect;
}

// Gives each test its own renderer and device, so no prepared shadows or leftover passes carry
// over from one test to the next.
class NiXBoxTexturePipelineTest : public ::testing::Test {
 protected:
  // Asks the renderer each time instead of keeping the pointer, since the renderer can change
  // which pipeline is serving: after a screen texture it is the base-only one.
  NiXBoxTexturePipeline& Pipeline() { return *rig.renderer->GetTexturePipeline(); }
  // Builds the passes of a state holding the texturing property (none: the default).
  std::size_t Build(zov::ni::NiTexturingProperty* texturing, const zov::ni::NiDynamicEffectState* effects = nullptr,
                    std::uint32_t sets = 1) {
    // The state is kept in the fixture, so a test can hand the same one to SetupPasses again after
    // Build has returned.
    state = NiNew<zov::ni::NiPropertyState>();
    if (texturing) state->properties[kPipelineTexturingSlot] = texturing;
    // Effect stages are prepared once per frame for an effect state, so without a new frame a
    // second Build with the same effects could see the earlier result.
    Pipeline().BeginFrame();
    Pipeline().SetupPasses(state.Get(), effects, sets);
    return Pipeline().GetPassCount();
  }
  // Neither index is checked and the stage pointer is dereferenced, so the pass must exist and the
  // slot must be filled. Tests that expect several passes assert the count first for this reason.
  const NiXBoxTexturePipeline::Stage& StageAt(std::size_t pass, std::size_t slot) {
    return *Pipeline().GetPass(pass)->stages[slot];
  }

  RendererRig rig;
  NiPointer<zov::ni::NiPropertyState> state;
};

// Every case fits in one pass, and the slot says which of its stages is compared. Detail and glow
// are looked at in slot 1, where they follow the base in slot 0.
TEST_F(NiXBoxTexturePipelineTest, OnePassDrawsTakeTheirOperationsFromTheBlendTables) {
  struct Case {
    const char* name;
    std::initializer_list<std::uint32_t> maps;
    std::uint32_t applyMode;
    std::size_t slot;
    Ops ops;
  };
  const Case cases[] = {
      {"base, apply mode 0: the texture alone", {0}, 0, 0, {2, 2, 0, 2, 2, 0}},
      {"base, apply mode 2: texture times diffuse", {0}, 2, 0, {4, 2, 0, 4, 2, 0}},
      {"no base: the diffuse colour", {}, 2, 0, {3, 2, 0, 3, 2, 0}},
      {"detail at slot 1", {0, 2}, 2, 1, {5, 2, 1, 3, 2, 1}},
      {"glow joins pass 1 at slot 1, added", {0, 4}, 2, 1, {7, 2, 1, 3, 2, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // An empty map list passes null rather than a texturing property without maps, so that case
    // covers a state whose texturing slot was never filled.
    EXPECT_EQ(Build(c.maps.size() ? MakeTexturing(c.maps, c.applyMode).Get() : nullptr), 1u);
    EXPECT_EQ(StageOps(StageAt(0, c.slot)), c.ops);
  }
}

// The base takes the first pass and each decal one of its own, 1 + 2 = 3. The first pass has no
// blend property because nothing lies beneath it yet; the decal passes need one to keep the base
// visible.
TEST_F(NiXBoxTexturePipelineTest, TwoDecalsGiveThreePassesBlendedOverTheFirst) {
  ASSERT_EQ(Build(MakeTexturing({0, 6, 7}).Get()), 3u);
  EXPECT_EQ(Pipeline().GetPass(0)->blend.Get(), nullptr);
  for (std::size_t pass : {1u, 2u}) {
    ASSERT_NE(Pipeline().GetPass(pass)->blend.Get(), nullptr);
    EXPECT_EQ(Pipeline().GetPass(pass)->blend->flags, 0x00ED) << "source alpha, inverse source alpha";
    EXPECT_EQ(StageOps(StageAt(pass, 0)), (Ops{4, 2, 0, 4, 2, 0})) << "decal times diffuse";
  }
  // The low bits count the passes still to come.
  EXPECT_EQ(Pipeline().NextPass(), 2u);
  // Each call moves on by one pass, so the order of these three lines matters: 2, 1 and 0 remain.
  EXPECT_EQ(Pipeline().NextPass(), 1u);
  EXPECT_EQ(Pipeline().NextPass(), 0u);
}

// Stages left over from an earlier, longer pass would still take part in the draw unless the stage
// after the last one used is disabled.
TEST_F(NiXBoxTexturePipelineTest, AOneStagePassDisablesTheNextDeviceStage) {
  Build(MakeTexturing({0}).Get());
  // The device is inspected only after NextPass, so the test sees the states of a pass in use and
  // not merely a built one.
  Pipeline().NextPass();
  const auto& stages = rig.device.GetState().stageStates;
  EXPECT_EQ(stages[1][12], 1u) << "colour op disable";
  EXPECT_EQ(stages[1][16], 1u) << "alpha op disable";
  // State 28 of each later stage holds that stage's own number: 1, 2 and 3.
  for (std::uint32_t s = 1; s < 4; ++s) EXPECT_EQ(stages[s][28], s);
}

// With zero coordinate sets, the base, detail and glow maps are all left out, yet one pass with
// one untextured stage remains so that the shape can still be drawn.
TEST_F(NiXBoxTexturePipelineTest, VerticesWithoutCoordinatesGetNoMapStage) {
  EXPECT_EQ(Build(MakeTexturing({0, 2, 4}).Get(), nullptr, 0), 1u);
  EXPECT_EQ(Pipeline().GetPass(0)->stageCount, 1);
  EXPECT_EQ(StageAt(0, 0).texture.Get(), nullptr) << "the default stage";
}

TEST_F(NiXBoxTexturePipelineTest, NineShadowsKeepEightAndBlendedGeometryTakesNone) {
  auto effects = NiNew<zov::ni::NiDynamicEffectState>();
  // Holds a reference to each effect for the length of the test, whatever the effect state's list
  // does with the pointers.
  std::vector<NiPointer<zov::ni::NiTextureEffect>> shadows;
  for (int i = 0; i < 9; ++i) {
    shadows.push_back(MakeShadow(false));
    effects->textureEffects1.push_back(shadows.back().Get());
  }
  Build(MakeTexturing({0}).Get(), effects.Get());
  // A pass has room for four stages. The base and eight shadows make nine, which fill 4 + 4 + 1;
  // the ninth shadow is dropped without any sign but the count.
  EXPECT_EQ(Pipeline().GetShadowCount(), 8u);
  EXPECT_EQ(Pipeline().GetPassCount(), 3u) << "base and three shadows, then four and one";

  // Each value sets a single bit, bit 0 or bit 9, to show that either alone is enough to keep the
  // shadows out. The effect state is the same as before, so only the alpha property makes the
  // difference.
  for (std::uint16_t flags : {0x0001, 0x0200}) {
    state = NiNew<zov::ni::NiPropertyState>();
    state->properties[kPipelineTexturingSlot] = MakeTexturing({0});
    auto alpha = NiNew<zov::ni::NiAlphaProperty>();
    alpha->flags = flags;
    state->properties[kPipelineAlphaSlot] = alpha;
    Pipeline().SetupPasses(state.Get(), effects.Get(), 1);
    EXPECT_EQ(Pipeline().GetPassCount(), 1u) << "alpha flags " << flags;
  }
}

TEST_F(NiXBoxTexturePipelineTest, AClippedShadowCutsAtItsPlaneSeenFromTheCamera) {
  // Camera at the origin looking along +z, up +y, right +x; plane z = 2.
  Pipeline().SetCameraData({0, 0, 1}, {0, 1, 0}, {1, 0, 0}, {0, 0, 0});
  // The plane is given as a normal and a constant, here all points with z equal to 2.
  auto shadow = MakeShadow(true);
  shadow->worldClippingPlane = {{0.0f, 0.0f, 1.0f}, 2.0f};
  auto off = MakeShadow(true);
  off->on = 0;
  auto effects = NiNew<zov::ni::NiDynamicEffectState>();
  // The effect that is off comes first, so clip stage 0 can belong to the second effect only if
  // the index counts prepared shadows and not list positions.
  effects->textureEffects1 = {off.Get(), shadow.Get()};
  Build(MakeTexturing({0}).Get(), effects.Get());
  ASSERT_EQ(Pipeline().GetClippedShadowCount(), 1u) << "the one that is off prepares nothing";
  const auto& clip = Pipeline().GetShadowClipStage(0);
  // The first texture coordinate becomes 2.5 minus the depth seen from the camera. At the plane,
  // depth 2, it is 0.5; nearer points get more and farther points less. Sideways and vertical
  // position have no part in it, hence the two zeros.
  EXPECT_FLOAT_EQ(clip.transform.m[0][0], 0.0f);
  EXPECT_FLOAT_EQ(clip.transform.m[1][0], 0.0f);
  EXPECT_FLOAT_EQ(clip.transform.m[2][0], -1.0f);
  EXPECT_FLOAT_EQ(clip.transform.m[3][0], 2.5f);
  EXPECT_EQ(clip.coordinateIndex, 0x20000u);
  // The shadow and its clip share the second pass.
  ASSERT_EQ(Pipeline().GetPassCount(), 2u);
  // Base, shadow and clip would fit in four stages, but the clipped pair still starts a new pass
  // and leaves the base alone in the first.
  EXPECT_EQ(Pipeline().GetPass(1)->stageCount, 2);
  // Compares addresses: the pass points at the pipeline's own clip stage and not at a copy.
  EXPECT_EQ(Pipeline().GetPass(1)->stages[1], &clip);
}

// A frame whose last draw was a screen texture leaves that draw's base-only pipeline
// serving until the next draw picks its own. The next frame's camera must still reach the
// pipeline its scene is drawn with: a clipped shadow is cut as seen from that camera, as on
// a renderer that drew nothing before.
TEST_F(NiXBoxTexturePipelineTest, AFrameAfterAScreenTextureCutsShadowsAsSeenFromItsOwnCamera) {
  const zov::ni::NiFrustum frustum{-0.5f, 0.5f, 0.375f, -0.375f, 1.0f, 1000.0f};
  auto shadow = MakeShadow(true);
  shadow->worldClippingPlane = {{0.0f, 0.0f, 1.0f}, 2.0f};
  auto effects = NiNew<zov::ni::NiDynamicEffectState>();
  effects->textureEffects1 = {shadow.Get()};
  auto shape = MakeShape(1);
  shape->propertyState->properties[kPipelineTexturingSlot] = MakeTexturing({0});
  shape->effectState = effects;
  auto screen = NiNew<zov::ni::NiScreenTexture>(MakeTexture().Get());
  screen->AddRect(0, 10, 10, 10, 0, 0, {1, 1, 1, 1});

  // The clip stage's plane term of the shape drawn through a camera 10 behind the origin.
  auto clipTerm = [&](zov::render::nixbox::NiXBoxRenderer& renderer) {
    // The renderer takes the position first and then the three directions, while the pipeline's
    // SetCameraData takes the position last.
    renderer.SetCameraData({0, 0, -10}, {0, 0, 1}, {0, 1, 0}, {1, 0, 0}, frustum, {});
    renderer.BeginFrame();
    renderer.RenderShape(shape.Get());
    renderer.EndFrame();
    // The pipeline is fetched after the draw, because the one serving before it may be the
    // base-only pipeline of a screen texture. If no single clipped shadow was prepared, -1 is
    // returned, which cannot match the expected term.
    NiXBoxTexturePipeline& pipeline = *renderer.GetTexturePipeline();
    return pipeline.GetClippedShadowCount() == 1 ? pipeline.GetShadowClipStage(0).transform.m[3][0] : -1.0f;
  };
  RendererRig fresh;
  const float expected = clipTerm(*fresh.renderer);
  // The plane is 2 + 10 = 12 in front of this camera, and the half added at the plane gives 12.5.
  EXPECT_FLOAT_EQ(expected, 12.5f);

  // This first frame uses another camera, at the origin, whose term would be 2 + 0.5 = 2.5. A
  // pipeline that missed the next camera would therefore give 2.5 and not 12.5.
  rig.renderer->SetCameraData({0, 0, 0}, {0, 0, 1}, {0, 1, 0}, {1, 0, 0}, frustum, {});
  rig.renderer->BeginFrame();
  rig.renderer->RenderShape(shape.Get());
  // Must be the last draw of the frame, so that the base-only pipeline is the one serving when the
  // next camera is set.
  rig.renderer->RenderScreenTexture(screen.Get());
  rig.renderer->EndFrame();
  EXPECT_FLOAT_EQ(clipTerm(*rig.renderer), expected);
  EXPECT_FLOAT_EQ(clipTerm(*rig.renderer), expected) << "and on the frame after";
}

// Screen textures share one base-only pipeline, made fresh again for each draw: one drawn
// after another, in a frame and in the next, gets the passes it gets on a renderer that drew
// nothing before.
TEST_F(NiXBoxTexturePipelineTest, EachScreenTextureGetsThePassesOfAFreshRenderer) {
  // Each renderer gets screen textures of its own (their geometry is made by the renderer
  // that first draws them).
  struct Screens {
    NiPointer<zov::ni::NiScreenTexture> modulated, replaced;
  };
  auto makeScreens = [] {
    Screens out{NiNew<zov::ni::NiScreenTexture>(MakeTexture().Get()),
                NiNew<zov::ni::NiScreenTexture>(MakeTexture().Get())};
    out.modulated->AddRect(0, 10, 10, 10, 0, 0, {1, 1, 1, 1});
    // The two modes give different stage operations, so passes left over from the other screen
    // texture show up in the comparison.
    out.modulated->texturingProperty->applyMode = 2;
    out.replaced->AddRect(20, 10, 10, 10, 0, 0, {1, 1, 1, 1});
    out.replaced->texturingProperty->applyMode = 0;
    return out;
  };
  // Each stage's operations, and whether it shows the screen texture's own image.
  struct Passes {
    std::vector<Ops> ops;
    std::vector<bool> own;
    bool operator==(const Passes&) const = default;
  };
  // Copies plain values out of the passes, because the shared pipeline is rebuilt by the next
  // screen texture. Whether the image is the screen's own is kept as a yes or no, since pointers
  // from two separate sets of screens would never match.
  auto passesOf = [](const NiXBoxTexturePipeline& pipeline, const zov::ni::NiScreenTexture& screen) {
    Passes out;
    for (std::size_t p = 0; p < pipeline.GetPassCount(); ++p) {
      const NiXBoxTexturePipeline::Pass& pass = *pipeline.GetPass(p);
      for (std::int32_t i = 0; i < pass.stageCount; ++i) {
        out.ops.push_back(StageOps(*pass.stages[i]));
        out.own.push_back(pass.stages[i]->texture.Get() == screen.texturingProperty->maps[0].texture.Get());
      }
    }
    return out;
  };
  // Draws one of the two screens as the only draw of a new renderer, which gives the reference
  // result. The member pointer picks which one.
  auto alone = [&](NiPointer<zov::ni::NiScreenTexture> Screens::*which) {
    RendererRig fresh;
    const Screens screens = makeScreens();
    fresh.renderer->BeginFrame();
    fresh.renderer->RenderScreenTexture((screens.*which).Get());
    Passes out = passesOf(*fresh.renderer->GetTexturePipeline(), *(screens.*which));
    fresh.renderer->EndFrame();
    return out;
  };
  const Passes modulatedAlone = alone(&Screens::modulated), replacedAlone = alone(&Screens::replaced);
  // Guards the comparisons below: empty or equal references would let them pass without proving
  // anything.
  ASSERT_FALSE(modulatedAlone.ops.empty());
  ASSERT_EQ(modulatedAlone.own.front(), true);
  ASSERT_NE(modulatedAlone, replacedAlone);

  const Screens screens = makeScreens();
  // The second round also covers the change from replaced back to modulated, across a frame
  // boundary.
  for (int frame = 0; frame < 2; ++frame) {
    SCOPED_TRACE(frame);
    rig.renderer->BeginFrame();
    rig.renderer->RenderScreenTexture(screens.modulated.Get());
    EXPECT_EQ(passesOf(Pipeline(), *screens.modulated), modulatedAlone);
    rig.renderer->RenderScreenTexture(screens.replaced.Get());
    EXPECT_EQ(passesOf(Pipeline(), *screens.replaced), replacedAlone);
    rig.renderer->EndFrame();
  }
}

TEST_F(NiXBoxTexturePipelineTest, TheSameEffectStateDrawnAgainKeepsItsPreparedStages) {
  auto shadow = MakeShadow(false);
  auto effects = NiNew<zov::ni::NiDynamicEffectState>();
  effects->textureEffects1.push_back(shadow.Get());
  auto texturing = MakeTexturing({0});
  Build(texturing.Get(), effects.Get());
  ASSERT_EQ(Pipeline().GetShadowCount(), 1u);
  // Switching the effect off in mid-frame goes unnoticed, since the stages prepared for this
  // effect state are used again until BeginFrame.
  shadow->on = 0;
  Pipeline().SetupPasses(state.Get(), effects.Get(), 1);
  EXPECT_EQ(Pipeline().GetShadowCount(), 1u) << "prepared once for the state";
  Pipeline().BeginFrame();
  Pipeline().SetupPasses(state.Get(), effects.Get(), 1);
  EXPECT_EQ(Pipeline().GetShadowCount(), 0u) << "a new frame prepares again";
}

}  // namespace
