/*
 * Exercises the parts the HUD elements are built from by calling them directly instead of sending
 * messages to an element. The test therefore plays the owning element: it sets a glow's time,
 * holds the pulse's size and flag, and calls once per tick until the part reports that it has
 * finished. Tests that need screen quads build a Hud on a fixture level first, while the number
 * and material tests need no Hud at all.
 */
#include "hud/HudScreenPieces.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "scene/NiNode.h"
#include "tests/hud/HudTestSupport.h"

namespace zov::game {
namespace {

using test::AlphaOf;

TEST(HudScreenPiecesTest, GlowFlaresToItsPeakAndFinishes) {
  fixtures::HudTestLevel fixture;
  Hud hud(fixture.level.get(), fixture.Reader());
  HudGlow glow(&hud, 100, 100, 64, 64, 1.0f, 0.75f, 4.0f, 1);
  ASSERT_NE(glow.quads[0], nullptr);
  EXPECT_FALSE(glow.Update());  // starts finished
  EXPECT_EQ(AlphaOf(glow.quads[0].Get()), 0.0f);
  glow.time = 0.0f;  // set off, as the counters start it
  float peak = 0.0f;
  int ticks = 0;
  // Update returns false on the call that finds the glow finished, so that call is not counted.
  // The cap of 100 ends the loop if a glow never finishes.
  while (glow.Update() && ticks < 100) {
    ++ticks;
    peak = std::max(peak, AlphaOf(glow.quads[0].Get()));
    // The first update shows time 0, so the 46th shows 45 / 60 = 0.75 s, the peak given to the
    // constructor.
    if (ticks == 46) {
      EXPECT_NEAR(AlphaOf(glow.quads[0].Get()), 1.0f, 1e-5f);  // at 0.75 s
    }
  }
  EXPECT_NEAR(ticks, 60, 1);  // one second
  EXPECT_NEAR(peak, 1.0f, 1e-5f);
  EXPECT_EQ(AlphaOf(glow.quads[1].Get()), 0.0f);
  // The quads turned about their centre in opposite directions, keeping their size.
  const ni::NiPoint3 d0 = glow.quads[0]->positions[0] - glow.centre;
  const ni::NiPoint3 d1 = glow.quads[1]->positions[0] - glow.centre;
  // The corners are offsets from the centre, and turning keeps their length. Equal turns of both
  // quads would pass the two length checks, so the last check compares the offsets with each
  // other.
  const float r = std::sqrt(glow.corners[0].Dot(glow.corners[0]));
  EXPECT_NEAR(std::sqrt(d0.Dot(d0)), r, 1e-5f);
  EXPECT_NEAR(std::sqrt(d1.Dot(d1)), r, 1e-5f);
  EXPECT_GT(std::abs(d0.x - d1.x) + std::abs(d0.y - d1.y), 1e-3f);
  // Without "respawn.tga" the glow has no quads.
  fixture.level->Textures.clear();
  HudGlow bare(&hud, 0, 0, 8, 8, 1.0f, 0.5f, 0.0f, 1);
  EXPECT_EQ(bare.quads[0], nullptr);
  bare.time = 0.0f;  // set off, as the counters start it
  // The clock runs even with no quads to light, so Update has to cope with null ones.
  EXPECT_TRUE(bare.Update());
}

TEST(HudScreenPiecesTest, AsciiTextKeepsSixtyThreeCharacters) {
  test::UseFont();
  std::unique_ptr<TextObject> text(TextObject::Create(0, nullptr, nullptr));
  text->wordWrap = false;
  // This earlier string must be gone afterwards: SetAsciiText replaces the content, leaving one
  // string, not two.
  text->AddString(u"old", 0.1f, 0.9f, 0.0f, -1.0f, nullptr);
  SetAsciiText(text.get(), std::string(100, 'x').c_str(), 0.0f, 0.5f);
  ASSERT_EQ(text->stringCount, 1);
  // Each character takes four vertices, so 63 of the 100 give 252.
  EXPECT_EQ(text->strings.front().shape->data->vertexCount, 4 * 63);
  SetAsciiText(nullptr, "x", 0, 0);
}

TEST(HudScreenPiecesTest, PulseShrinksBackToSize) {
  fixtures::HudTestLevel fixture;
  Hud hud(fixture.level.get(), fixture.Reader());
  auto quad = hud.AddScreenQuad(nullptr, 64, 64, 288, 208, {1, 1, 1}, true, nullptr, nullptr, 1);
  // The pulse state lives with the caller and is changed by reference. Half size starts at 48, one
  // and a half times the resting 32.
  float half = 48.0f;
  bool active = true;
  int ticks = 0;
  while (active && ticks < 1000) {
    PulsePolygon(quad.Get(), 64.0f, half, active);
    ++ticks;
  }
  EXPECT_NEAR(ticks, 96, 1);  // 16 pixels of half size at 10 a second
  EXPECT_NEAR(quad->positions[2].x - quad->positions[0].x, 64.0f / 640.0f, 1e-6f);
  EXPECT_NEAR(quad->positions[2].y - quad->positions[0].y, 64.0f / 480.0f, 1e-6f);
  // A left edge back at 288 shows the quad shrank about its own centre, 320, without drifting.
  EXPECT_NEAR(quad->positions[0].x, 288.0f / 640.0f, 1e-6f);
}

TEST(HudScreenPiecesTest, ScriptNumbersSaturateToIntegers) {
  EXPECT_EQ(TruncateToInt(2.7f), 2);
  EXPECT_EQ(TruncateToInt(-2.7f), -2);
  // Converting an out-of-range float to an integer is undefined in C++, so the limits must be
  // applied before the cast. NaN compares false with everything and needs its own answer, 0.
  EXPECT_EQ(TruncateToInt(1e20f), std::numeric_limits<std::int32_t>::max());
  EXPECT_EQ(TruncateToInt(-1e20f), std::numeric_limits<std::int32_t>::min());
  EXPECT_EQ(TruncateToInt(std::numeric_limits<float>::quiet_NaN()), 0);
}

TEST(HudScreenPiecesTest, AmbientToDiffuseSkipsOutlines) {
  auto root = ni::NiNew<ni::NiNode>();
  auto outline = ni::NiNew<ni::NiNode>();
  outline->name = "QDOutline";
  auto make = [](ni::NiNode& parent) {
    auto shape = ni::NiNew<ni::NiTriShape>();
    auto material = ni::NiNew<ni::NiMaterialProperty>();
    material->diffuse = {0.1f, 0.2f, 0.3f};
    material->emissive = {1, 1, 1};
    shape->AttachProperty(material.Get());
    auto colors = ni::NiNew<ni::NiVertexColorProperty>();
    colors->sourceMode = 2;
    shape->AttachProperty(colors.Get());
    parent.AttachChild(shape.Get());
    return std::pair{material, colors};
  };
  auto [litMaterial, litColors] = make(*root);
  auto [outlineMaterial, outlineColors] = make(*outline);
  root->AttachChild(outline.Get());
  // The walk tells outlines by node name and leaves the whole subtree alone, so the shape below
  // "QDOutline" keeps the values make gave it.
  SetAmbientToDiffuse(root.Get());
  EXPECT_EQ(litMaterial->ambient, (ni::NiColor{0.1f, 0.2f, 0.3f}));
  EXPECT_EQ(litMaterial->emissive, (ni::NiColor{0, 0, 0}));
  EXPECT_EQ(litMaterial->revision, 2u);
  EXPECT_EQ(litColors->sourceMode, 0u);
  EXPECT_EQ(litColors->lightingMode, 1u);
  EXPECT_EQ(outlineMaterial->emissive, (ni::NiColor{1, 1, 1}));
  EXPECT_EQ(outlineColors->sourceMode, 2u);
}

TEST(HudScreenPiecesTest, IconSlotsLeaveTheCamera) {
  fixtures::HudTestLevel fixture;
  Hud hud(fixture.level.get(), fixture.Reader());
  auto quad = hud.AddScreenQuad(nullptr, 8, 8, 0, 0, {1, 1, 1}, true, nullptr, nullptr, 2);
  std::unique_ptr<HudIconSlot> holder;
  // The slot shares the quad with the local pointer, which keeps it alive for the camera check
  // after the slot is destroyed.
  ReplaceIconSlot(holder, std::make_unique<HudIconSlot>(&hud, "selected", quad));
  holder->SetShown(false);
  EXPECT_EQ(AlphaOf(quad.Get()), 0.0f);
  holder->SetShown(true);
  EXPECT_EQ(AlphaOf(quad.Get()), 1.0f);
  ReplaceIconSlot(holder, nullptr);
  EXPECT_EQ(holder, nullptr);
  EXPECT_FALSE(test::InCamera(hud.DefaultCamera(), quad.Get()));
}

}  // namespace
}  // namespace zov::game
