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
#include "tests/fixtures/ScriptImageBuilder.h"
#include "tests/fixtures/XbeBuilder.h"
#include "tests/world/LevelLoadTestKit.h"
#include "tests/world/PlayedLevel.h"
#include "tests/world/WorldTestKit.h"
#include "world/DefScene.h"
#include "world/Session.h"
#include "world/Stage.h"

namespace zov::game {
namespace {

using fixtures::ScriptImageBuilder;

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

// The Quibbet "quib1" of StageB, which the level's script makes by name. The script keeps a
// quick save from before it is found, carries the Player into StageB's room beside it (it
// stands on its plinth, 3 from his feet) and makes it: found at once, it teleports away.
// Then the camera takes StageB out and back in twice (the stream road), the script respawns
// the stage and asks for the Quibbet by name again (the respawn road), and last loads the
// quick save. The Player stays at its place throughout: a Quibbet made again would be found
// again.
TEST(QuibbetLevelTest, ACollectedQuibbetStaysCollectedThroughStreamingRespawnAndQuickLoad) {
  ScriptImageBuilder b;
  b.GlobalsSize(16);
  auto spawnQuib = [&b] {
    b.PushString("StageB");
    b.PushString("quib1");
    b.Native(0, 325);  // ZsSpawnInStage
    b.PopBlock(ScriptImageBuilder::kGlobals, 0, 4);
  };
  b.PushString("Start");
  b.Native(0, 326);  // ZsSetRespawnStageFromTargetable: StageA stays throughout
  b.Native(0, 319);  // ZsQuickSave
  test::CarryThePlayerIntoStageB(b);
  test::WaitSeconds(b, 1.0f);
  spawnQuib();
  test::WaitSeconds(b, 4.0f);
  for (int round = 0; round < 2; ++round) {
    for (const char* spot : {"FarC", "FarA", "NearB"}) {
      b.PushString(spot);
      b.Native(0, 237);  // ZsSetStaticCam
      test::WaitSeconds(b, 1.0f);
    }
  }
  b.PushString("StageB");
  b.Native(0, 321);  // ZsRespawnStage
  b.PopBlock(ScriptImageBuilder::kGlobals, 0, 4);
  spawnQuib();
  test::WaitSeconds(b, 3.0f);
  b.Native(0, 318);  // ZsQuickLoad
  test::WaitSeconds(b, 1.0f);
  spawnQuib();
  test::WaitSeconds(b, 3.0f);
  test::SetScriptGlobal(b, 8, 1);  // the end
  b.End();

  fixtures::TestLevelOptions options;
  options.fullEffects = true;
  options.chainedStages = {"StageB", "StageC"};
  options.stageRooms = true;
  options.chainedStageContent = true;  // StageB's floor
  options.npcs = true;  // instance ids up to 6
  options.placeNpcsAndBreakables = false;
  options.characterDefs = {"quibbet_4"};
  const float x = fixtures::kStageRoomSplits[0] + 20.0f;  // where the script carries the Player
  options.chainedInstances = {{"quibbet_4|0005::quib1", x, 4.5f, 3.0f}};  // the plinth sinks it 4.5
  options.triggerPlaces = {{"FarA", 0.0f, 5.0f, -300.0f}, {"FarC", 90.0f, 5.0f, 300.0f}, {"NearB", x, 5.0f, 30.0f}};
  options.replaceFiles["Chars\\quibbet_4.ucf"] = QuibbetLevelArchive();
  options.replaceFiles["scripts\\TestLv.Zul"] = b.File();
  const fixtures::TestLevelFiles files = fixtures::WriteTestLevel(options);
  test::FakeSound sound;
  test::PlayedLevel played(files, sound);
  ASSERT_TRUE(played.Ok());
  LevelData& data = played.Level();
  ASSERT_EQ(data.QuibbetTotal, 2u);
  Def* def = data.Defs->Find("quibbet_4");
  ASSERT_NE(def, nullptr);
  auto caged = [def] {
    int n = 0;
    for (GameObject* o = def->FirstInstance; o != nullptr; o = o->NextInstance) {
      const auto* quibbet = dynamic_cast<const Quibbet*>(o);
      n += quibbet != nullptr && !quibbet->touched;
    }
    return n;
  };

  int loads = 0, unloads = 0, made = 0;
  bool wasIn = true, wasCaged = false, found = false;
  for (int n = 0; n < 30 * 60 && played.ScriptGlobal(8) == 0; ++n) {
    played.Frame();
    const Stage* stageB = data.FindStage("StageB");
    const bool in = stageB != nullptr && stageB->Loaded;
    loads += in && !wasIn;
    unloads += wasIn && !in;
    wasIn = in;
    const bool isCaged = caged() > 0;
    made += isCaged && !wasCaged;
    wasCaged = isCaged;
    ASSERT_LE(data.QuibbetsFound, 1) << "collected again, frame " << n << ", StageB loads " << loads;
    found = found || data.QuibbetsFound == 1;
    if (found) {
      ASSERT_FALSE(isCaged) << "back in its cage, frame " << n << ", StageB loads " << loads;
    }
  }
  ASSERT_EQ(played.ScriptGlobal(8), 1u) << "the script ran to its end";
  EXPECT_TRUE(found);
  EXPECT_EQ(made, 1) << "made once";
  EXPECT_EQ(loads, 2);
  EXPECT_EQ(unloads, 2);
  EXPECT_EQ(data.QuibbetsFound, 1) << "counted once, also after the quick load";
  EXPECT_EQ(data.CollectedQuibbets, std::vector<std::uint32_t>{5});
}

}  // namespace
}  // namespace zov::game
