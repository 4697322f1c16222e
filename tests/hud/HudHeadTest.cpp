#include "hud/HudHead.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "hud/LipSyncController.h"
#include "hud/LipSyncFace.h"
#include "scene/NiOutline.h"
#include "shell/LogicalScreen.h"
#include "tests/hud/HudTestSupport.h"
#include "tests/hud/PortraitSupport.h"

namespace zov::game {
namespace {

constexpr float kChinRestY = fixtures::kPortraitCentre[1] - fixtures::kPortraitRadius;

// The level's HUD with the player carrying a portrait definition.
struct PortraitRig : test::HudRig {
  explicit PortraitRig(const std::string& name = "Level2-1") : HudRig(name) {
    def.hudHead = testing::PortraitData();
    fixture.player.characterDef = &def;
  }
  HudHead* Head() { return Element<HudHead>("head"); }
  // The chin vertex of the face geometry the portrait drives.
  float ChinY() {
    auto* mesh = static_cast<ni::NiNode*>(Head()->face->node.Get());
    auto* geometry = dynamic_cast<ni::NiGeometry*>(mesh->GetAt(0));
    return geometry->data->vertices[3].y;
  }
  testing::PortraitDef def;
};

TEST(HudHeadTest, MasksAndBackgroundFollowTheLevelName) {
  struct Case {
    const char* level;
    std::array<bool, 3> masks;
    bool framed;  // head_bg2
  };
  const Case cases[] = {
      {"Level4-2", {true, true, false}, false}, {"Level5-3", {true, false, true}, false},
      {"Level2-1", {true, false, false}, false}, {"Lvl", {true, false, false}, false},
      {"Level1-1", {true, false, true}, false},  {"Level5-1", {true, false, false}, false},
      {"level4-1", {true, true, false}, true},   {"LEVEL1-6", {true, false, true}, true},
  };
  for (const Case& c : cases) {
    test::HudRig rig(c.level);
    HudHead* head = rig.Element<HudHead>("head");
    ASSERT_NE(head, nullptr) << c.level;
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(head->masks[i] != nullptr, c.masks[i]) << c.level << " mask " << i;
      if (head->masks[i]) {
        EXPECT_TRUE(test::InCamera(head->maskCamera.Get(), head->masks[i].Get())) << c.level;
      }
    }
    const auto& reads = rig.fixture.reads;
    EXPECT_EQ(std::count(reads.begin(), reads.end(), "HUD\\head_bg2.nif") == 1, c.framed) << c.level;
    ASSERT_NE(head->background, nullptr);
    EXPECT_TRUE(test::InCamera(rig.Overlay(), head->background.Get()));
    EXPECT_EQ(test::AlphaOf(head->background.Get()), 1.0f);
  }

  // Each mask writes depth, untested, where its alpha passes the test at 64 or less.
  test::HudRig rig("Level4-2");
  HudHead* head = rig.Element<HudHead>("head");
  for (int i = 0; i < 2; ++i) {
    ni::NiAlphaProperty* alpha = nullptr;
    ni::NiZBufferProperty* depth = nullptr;
    for (const auto& property : head->masks[i]->properties) {
      if (!alpha) alpha = dynamic_cast<ni::NiAlphaProperty*>(property.Get());
      if (!depth) depth = dynamic_cast<ni::NiZBufferProperty*>(property.Get());
    }
    ASSERT_NE(alpha, nullptr);
    ASSERT_NE(depth, nullptr);
    EXPECT_EQ(alpha->flags, 0xEED);
    EXPECT_EQ(alpha->testReference, 64);
    EXPECT_EQ(depth->flags, 2);
    EXPECT_EQ(depth->testFunction, 3u);
  }
  // Mask 1: 16 x 32 pixels at (128, 125) of the 640 x 480 grid, y up in screen fractions.
  const ni::NiPoint3* corners = head->masks[1]->positions.data();
  EXPECT_FLOAT_EQ(corners[0].x, 128.0f / 640.0f);
  EXPECT_FLOAT_EQ(corners[2].x, 144.0f / 640.0f);
  EXPECT_FLOAT_EQ(corners[2].y, 1.0f - 125.0f / 480.0f);
  EXPECT_FLOAT_EQ(corners[0].y, 1.0f - 157.0f / 480.0f);
}

TEST(HudHeadTest, ThePortraitKeepsToTheLeftEdgeOfAWideScreen) {
  for (int width : {640, 854}) {
    app::LogicalScreenWidth = width;
    test::HudRig rig;
    HudHead* head = rig.Element<HudHead>("head");
    const ni::NiViewport& port = head->faceCamera->viewport;
    EXPECT_FLOAT_EQ(port.left, 0.0f);
    EXPECT_FLOAT_EQ(port.right, 208.0f / width) << width;
    EXPECT_FLOAT_EQ(port.top, 1.0f);
    EXPECT_FLOAT_EQ(port.bottom, 0.675f);
    EXPECT_EQ(head->maskCamera->viewport, (ni::NiViewport{0.0f, 1.0f, 1.0f, 0.0f}));
  }
  app::LogicalScreenWidth = 640;
}

TEST(HudHeadTest, TheFaceComesFromThePlayersDefinitionOnce) {
  PortraitRig rig;
  auto ambient = ni::NiNew<ni::NiAmbientLight>();
  rig.fixture.player.Light = ambient;  // the light CreateLight gives a placed character
  HudHead* head = rig.Head();
  EXPECT_EQ(head->face, nullptr);  // nothing before the first update
  rig.Ticks(1);
  ASSERT_NE(head->face, nullptr);
  EXPECT_EQ(rig.def.hudHead, nullptr);  // consumed

  // The face's node sits under the portrait's node, outlined, and is found again by name.
  ni::NiAVObject* faceOwn = head->face->node.Get();
  ASSERT_NE(faceOwn, nullptr);
  EXPECT_EQ(faceOwn->name, "Head_Mesh");
  EXPECT_NE(dynamic_cast<ni::NiOutline*>(faceOwn), nullptr);
  EXPECT_EQ(faceOwn->GetParent(), head->faceNode.Get());
  auto* depth = dynamic_cast<ni::NiZBufferProperty*>(head->faceNode->properties.at(0).Get());
  ASSERT_NE(depth, nullptr);
  EXPECT_EQ(depth->flags, 3);
  EXPECT_EQ(depth->testFunction, 3u);
  // The player's own light lights the face too (a stand-in player has no light holder).
  const auto& lit = ambient->GetAffectedNodes();
  EXPECT_NE(std::find(lit.begin(), lit.end(), head->faceNode.Get()), lit.end());
  EXPECT_FLOAT_EQ(rig.ChinY(), kChinRestY);

  // A new player object of the same definition finds no head data left: no face.
  fixtures::TestPlayer again;
  again.characterDef = &rig.def;
  rig.fixture.level->Player = &again;
  rig.Ticks(1);
  EXPECT_EQ(head->face, nullptr);
  EXPECT_EQ(head->character, &again);

  // Without a player the portrait is empty; a player with head data brings a face back.
  rig.fixture.level->Player = nullptr;
  rig.Ticks(1);
  EXPECT_EQ(head->character, nullptr);
  rig.def.hudHead = testing::PortraitData();
  rig.fixture.level->Player = &rig.fixture.player;
  rig.Ticks(1);
  EXPECT_NE(head->face, nullptr);
  rig.fixture.level->Player = nullptr;
  rig.Ticks(1);
  EXPECT_EQ(head->face, nullptr);
}

TEST(HudHeadTest, TheFaceCameraStandsWhereTheCharacterTypeWants) {
  const std::pair<int, ni::NiPoint3> cases[] = {{1, {-7.8f, 8.4f, 0.8f}}, {2, {-7.8f, 8.2f, 0.8f}},
                                                {3, {-7.8f, 7.3f, 0.8f}}, {4, {-7.8f, 7.3f, 0.9f}},
                                                {7, {0.0f, 0.0f, 0.0f}}};
  for (const auto& [type, position] : cases) {
    PortraitRig rig;
    rig.fixture.player.characterType = static_cast<std::uint32_t>(type);
    rig.Ticks(1);
    ASSERT_NE(rig.Head()->face, nullptr);
    EXPECT_EQ(rig.Head()->faceCamera->world.translation, position) << type;
  }
}

TEST(HudHeadTest, DamagedHeadDataLeavesThePortraitEmpty) {
  const std::vector<std::uint8_t> good =
      fixtures::WritePortraitHeadScene(fixtures::WriteLipSyncFaceFile(testing::PortraitFace()));
  const std::vector<std::vector<std::uint8_t>> cases = {
      {},
      std::vector<std::uint8_t>(64, 0xA5),
      std::vector<std::uint8_t>(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() / 2)),
      fixtures::WritePortraitHeadScene({'n', 'o', 't', ' ', 'a', ' ', 'f', 'a', 'c', 'e'}),
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    PortraitRig rig;
    rig.def.hudHead = testing::PortraitData(cases[i]);
    rig.Ticks(2);
    EXPECT_EQ(rig.Head()->face, nullptr) << i;
    EXPECT_EQ(rig.def.hudHead, nullptr) << i;
    EXPECT_EQ(test::AlphaOf(rig.Head()->background.Get()), 1.0f) << i;  // the background still shows
    rig.hud->Draw();
  }
}

TEST(HudHeadTest, TheHeadTurnsWithThePlayerAndSpeaksWithItsController) {
  PortraitRig rig;
  // Sideways and forward, as the pad controls give them (their turning axis always reads 0).
  rig.fixture.player.moveInput = {-0.5f, 1.0f, 0.0f};
  rig.Ticks(1);
  HudHead* head = rig.Head();
  ASSERT_NE(head->face, nullptr);
  ni::NiMatrix3 aboutZ, aboutY;
  ni::NiMatrix3::FromAxisAngle(aboutZ, 0.5f * 0.017453294f, 0.0f, 0.0f, 1.0f);
  ni::NiMatrix3::FromAxisAngle(aboutY, 5.0f * 0.017453294f, 0.0f, 1.0f, 0.0f);
  const ni::NiMatrix3 expected = aboutZ * aboutY;
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(head->face->node->local.rotation.m[r][c], expected.m[r][c], 1e-6f);
  }

  // A current key file poses the portrait's own face; without one it goes back to rest.
  LipSyncController& controller = rig.fixture.player.lipSync;
  ni::NiPointer<LipSyncKeyFile> keys = testing::OpenMouthKeys();
  rig.Ticks(1);
  EXPECT_FALSE(head->posing);
  controller.Play(keys.Get());
  controller.time = 0.5f;  // half a second into the line
  rig.Ticks(1);
  EXPECT_TRUE(head->posing);
  EXPECT_NEAR(rig.ChinY(), kChinRestY - testing::kChinDrop, 1e-5f);
  controller.Unload();
  rig.Ticks(1);
  EXPECT_FALSE(head->posing);
  EXPECT_FLOAT_EQ(rig.ChinY(), kChinRestY);
}

TEST(HudHeadTest, AHiddenPortraitShowsNothingAndWaits) {
  PortraitRig rig;
  HudHead* head = rig.Head();
  head->Show(false);
  EXPECT_EQ(test::AlphaOf(head->background.Get()), 0.0f);
  EXPECT_FALSE(head->visible);
  rig.Ticks(1);  // hidden: the player's face is not taken yet
  EXPECT_EQ(head->face, nullptr);
  EXPECT_NE(rig.def.hudHead, nullptr);
  head->Show(true);
  EXPECT_EQ(test::AlphaOf(head->background.Get()), 1.0f);
  rig.Ticks(1);
  EXPECT_NE(head->face, nullptr);
}

}  // namespace
}  // namespace zov::game
