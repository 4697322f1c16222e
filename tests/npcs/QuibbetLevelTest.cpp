// A Quibbet on its plinth in the synthetic level, run by the session's ticks: the player
// walks up to it, it bursts from its cage, teleports away and counts as collected.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "characters/CharacterDefFactory.h"
#include "characters/Player.h"
#include "effects/EffectDefFactory.h"
#include "gamedata/XbeImage.h"
#include "npcs/NpcKinds.h"
#include "scene/NiStream.h"
#include "tests/characters/CharacterTestKit.h"
#include "tests/fixtures/CharacterArchiveBuilder.h"
#include "tests/fixtures/XbeBuilder.h"
#include "tests/world/LevelLoadTestKit.h"
#include "world/DefScene.h"
#include "world/Session.h"
#include "world/Stage.h"

namespace zov::game {
namespace {

// The Quibbet's archive: idle, the burst (71), two reactions and the "teleport" sequence,
// its mesh node and the plinth it stands on.
std::vector<std::uint8_t> QuibbetLevelArchive() {
  test::LoadAnimationNames();
  fixtures::CharacterArchiveBuilder archive;
  archive.rootBone = "Quibbet_ROOTBONE:Animation (Translational)";
  archive.namedNodes = {"Quibbet_MESH", "Plinth"};
  auto add = [&](const std::string& name, float duration) {
    fixtures::CharacterArchiveBuilder::Sequence sequence;
    sequence.name = name;
    sequence.duration = duration;
    archive.Add(sequence);
  };
  for (const unsigned index : {0u, 71u, 77u, 78u}) add(fixtures::XbeBuilder::AnimationName(index), index == 71 ? 0.5f : 1.0f);
  add("teleport", 1.5f);
  return archive.Build();
}

TEST(QuibbetLevelTest, ThePlayerWalksUpToAQuibbetAndCollectsIt) {
  fixtures::TestLevelOptions options;
  options.npcs = true;
  test::HostlessTestLevel level(options);
  ASSERT_TRUE(level.Load()) << level.loaded.error;
  LevelData& data = level.Level();
  ASSERT_NE(data.Player, nullptr);
  Player& player = *data.Player;

  auto def = std::make_unique<GenericNPCDef>("quibbet_4");
  const std::vector<std::uint8_t> bytes = QuibbetLevelArchive();
  ni::NiStream stream;
  stream.Load(bytes.data(), bytes.size());
  def->OnArchiveLoaded(stream, {});
  def->ComputeVariantCounts();
  def->alertRadius = 200.0f;
  auto& kept = *static_cast<GenericNPCDef*>(data.Defs->Add(std::move(def)));
  // Clear of the stage's crate, ladder and door; the plinth sinks it 4.5.
  const ni::NiPoint3 at{15.0f, 4.5f, 15.0f};
  auto& quibbet = *static_cast<Quibbet*>(kept.Spawn(data, data.FindStage("StageA"), at, ni::NiMatrix3(), "q1"));
  ASSERT_EQ(quibbet.mode, 1);
  const std::int32_t found = data.QuibbetsFound;
  auto step = [&] {
    level.TheSession().Update();
    level.TheSession().UpdateFrameObjects(TickLength);
  };

  // The player walks in along x from 20 away, half a unit a tick.
  ni::NiPoint3 walker{-5.0f, 0.0f, 15.0f};
  int tick = 0;
  for (; tick < 200 && !quibbet.touched; ++tick) {
    walker.x = std::min(walker.x + 0.5f, 14.0f);
    player.SetTranslate(walker);
    step();
  }
  ASSERT_TRUE(quibbet.touched) << "never reached";
  ASSERT_TRUE(quibbet.model);
  EXPECT_NE(FindObjectByName(quibbet.model.Get(), "Plinth")->flags & ni::NiAVObject::kAppCulled, 0);
  EXPECT_LT(std::hypot(walker.x - 15.0f, walker.z - 15.0f), 6.0f);
  EXPECT_FALSE(quibbet.IsTargetable());

  // The player walks off again: on its plinth the Quibbet leaves without waiting.
  player.SetTranslate({-20.0f, 0.0f, 15.0f});
  ni::NiAVObject* mesh = FindObjectByName(quibbet.model.Get(), "Quibbet_MESH");
  ASSERT_NE(mesh, nullptr);
  for (tick = 0; tick < 600 && (mesh->flags & ni::NiAVObject::kAppCulled) == 0; ++tick) step();
  EXPECT_NE(mesh->flags & ni::NiAVObject::kAppCulled, 0) << "still there after " << tick << " ticks";
  EXPECT_EQ(data.QuibbetsFound, found + 1);
  EXPECT_EQ(data.CollectedQuibbets, std::vector<std::uint32_t>{quibbet.InstanceId});
  EXPECT_FLOAT_EQ(quibbet.teleportTime, 1.5f);
  // Counted once, however long it stays.
  for (int i = 0; i < 60; ++i) step();
  EXPECT_EQ(data.QuibbetsFound, found + 1);
}

}  // namespace
}  // namespace zov::game
