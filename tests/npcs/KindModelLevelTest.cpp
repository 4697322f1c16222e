// What the enemy kinds do to their models, in the synthetic level run by the session's
// ticks: a model let go goes back to its definition, which hands it out again, and what a
// solid model puts in its stage's collision.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "characters/Player.h"
#include "npcs/RobotKinds.h"
#include "scene/NiBsp.h"
#include "scene/NiSequence.h"
#include "scene/NiStream.h"
#include "shell/Pad.h"
#include "shell/PadSet.h"
#include "tests/characters/CharacterTestKit.h"
#include "tests/characters/PlayerCombatKit.h"
#include "tests/fixtures/CharacterArchiveBuilder.h"
#include "tests/fixtures/XbeBuilder.h"
#include "tests/world/LevelLoadTestKit.h"
#include "world/Camera.h"
#include "world/Session.h"
#include "world/Stage.h"

namespace zov::game {
namespace {

// An enemy definition from an archive of the given sequences, indexed and named, and of
// the named nodes and the nodes holding a mesh, added to the level's library.
GenericNPCDef& AddKindDef(LevelData& data, const char* name, const std::vector<unsigned>& indices,
                          const std::vector<std::string>& named, const std::vector<std::string>& nodes,
                          const std::vector<std::string>& meshNodes) {
  test::LoadAnimationNames();
  fixtures::CharacterArchiveBuilder archive;
  archive.rootBone = "Kind_ROOTBONE:Animation (Translational)";
  archive.namedNodes = nodes;
  archive.meshNodes = meshNodes;
  auto add = [&](const std::string& sequenceName) {
    fixtures::CharacterArchiveBuilder::Sequence sequence;
    sequence.name = sequenceName;
    archive.Add(sequence);
  };
  for (unsigned index : indices) add(fixtures::XbeBuilder::AnimationName(index));
  for (const std::string& sequenceName : named) add(sequenceName);
  const std::vector<std::uint8_t> bytes = archive.Build();
  auto def = std::make_unique<GenericNPCDef>(name);
  ni::NiStream stream;
  stream.Load(bytes.data(), bytes.size());
  def->OnArchiveLoaded(stream, {});
  def->ComputeVariantCounts();
  def->sneakSpeed = 5.0f, def->walkSpeed = 10.0f, def->runSpeed = 20.0f, def->rotSpeed = 2.0f;
  return *static_cast<GenericNPCDef*>(data.Defs->Add(std::move(def)));
}

// A SpinBot's collision as a stage holds it: the records of each of its four meshes, in
// the order "Spikes", "blades", "bodyShape", "head" (shapes of any SpinBot model).
std::string SpinBotRecords(const Stage* stage) {
  if (stage == nullptr || !stage->Bsp) return "no tree";
  std::map<std::string, int> count;
  for (const auto& record : stage->Bsp->meshRecords) {
    if (record && record->shape) ++count[record->shape->name];
  }
  std::string seen;
  for (const char* shape : {"SpikesShape", "bladesShape", "bodyShapeShape", "headShape"}) {
    seen += std::to_string(count[shape]);
  }
  return seen;
}

// TestLv with Krosso as the Player, his punch (184) in his archive, settled at the start,
// and a spinning SpinBot "spin1" in StageA 3 in front of him.
struct SpinBotLevel {
  explicit SpinBotLevel(bool stageRooms = false) : level(Options(stageRooms)) {
    // Every stage loads with the level: StageB's room lies beside StageA's.
    level.options.loadAllStages = stageRooms;
  }
  static fixtures::TestLevelOptions Options(bool stageRooms) {
    test::LoadAnimationNames();
    fixtures::TestLevelOptions options;
    options.npcs = true;
    options.combatMoves = true;
    options.hero = "krosso";
    options.crate = false;  // the plain crate near the start would take his blows
    if (stageRooms) {
      // StageB fills "RoomB" beyond x = 20, with a collision floor of its own.
      options.chainedStages = {"StageB"};
      options.stageRooms = true;
      options.chainedStageContent = true;
    }
    return options;
  }
  // False with the reason in `error`.
  bool Load() {
    if (!level.Load()) {
      error = level.loaded.error;
      return false;
    }
    LevelData& data = level.Level();
    // The SpinBot spins where it stands, unalerted: its agent does not think.
    data.AiActive = false;
    krosso = data.Player;
    if (krosso == nullptr || krosso->characterType != 3) {
      error = "no Krosso";
      return false;
    }
    pad = data.Pads->pads[0];
    pad->present = true;
    for (int i = 0; i < 60; ++i) Step();
    const ni::NiPoint3 foot = krosso->GetTranslate();
    near = foot + ni::NiPoint3{0.0f, 8.0f, 20.0f};
    far = foot + ni::NiPoint3{0.0f, 8.0f, 3000.0f};
    CameraAt(near, 1);
    GenericNPCDef& def = AddKindDef(data, "spinbot", {0, 13, 77, 196, 207}, {"flip", "flip_back", "active", "go_active"},
                                    {}, {"Spikes", "blades", "bodyShape", "head"});
    stageA = data.FindStage("StageA");
    if (stageA == nullptr || !stageA->Bsp) {
      error = "no StageA with a collision tree";
      return false;
    }
    bot = dynamic_cast<SpinBot*>(def.Spawn(data, stageA, foot + ni::NiPoint3{0.0f, 0.0f, 3.0f}, ni::NiMatrix3(), "spin1"));
    for (int i = 0; i < 5; ++i) Step();
    if (bot == nullptr || !bot->model || !bot->IsAnimationPlaying(207)) {
      error = "no spinning SpinBot";
      return false;
    }
    return true;
  }
  void Step() {
    level.TheSession().Update();
    level.TheSession().UpdateFrameObjects(TickLength);
  }
  void CameraAt(const ni::NiPoint3& point, int steps) {
    level.Level().CameraRef->SetStatic(&point, nullptr);  // as a script's static camera
    for (int i = 0; i < steps; ++i) Step();
  }
  // Krosso's punch while it spins: true once it lies flipped.
  bool PunchFlips() {
    const std::uint8_t punch = krosso->controlMap.current[test::kAttack0];
    pad->buttons[punch].value = 1.0f;
    Step();
    pad->buttons[punch].value = 0.0f;
    for (int i = 0; i < 30 && !bot->IsSequencePlaying("flip"); ++i) Step();
    return bot->IsSequencePlaying("flip");
  }
  // Ticks until it flips back: true once "flip_back" plays.
  bool FlipsBack() {
    for (int i = 0; i < 600 && !bot->IsSequencePlaying("flip_back"); ++i) Step();
    return bot->IsSequencePlaying("flip_back");
  }

  test::HostlessTestLevel level;
  std::string error;
  Player* krosso = nullptr;
  input::Pad* pad = nullptr;
  Stage* stageA = nullptr;
  SpinBot* bot = nullptr;
  ni::NiPoint3 near;
  ni::NiPoint3 far;
};

// The spinning SpinBot that Krosso's punch flips lies 3 s with its spikes and blades out
// of the stage's collision, then flips back with them in again. The camera goes beyond
// its range while it lies flipped and comes back: the model made again is as the SpinBot
// lies. Killed while flipped, none of its meshes stays, also on its corpse's model made
// again.
TEST(KindModelLevelTest, ASpinBotsMeshesStandInTheCollisionOnceAndNotAfterItsDeath) {
  SpinBotLevel world;
  ASSERT_TRUE(world.Load()) << world.error;
  SpinBot& bot = *world.bot;
  const Stage* stage = world.stageA;
  EXPECT_EQ(SpinBotRecords(stage), "1111") << "standing";
  ASSERT_TRUE(world.PunchFlips()) << "Krosso's punch flips it while it spins";
  EXPECT_EQ(SpinBotRecords(stage), "0011") << "lying flipped";

  world.CameraAt(world.far, 2);
  ASSERT_FALSE(bot.model) << "let go beyond its range";
  EXPECT_EQ(SpinBotRecords(stage), "0000");
  world.CameraAt(world.near, 1);
  ASSERT_TRUE(bot.model);
  ASSERT_GT(bot.flipTimer, 0.0f) << "still lying flipped";
  EXPECT_EQ(SpinBotRecords(stage), "0011") << "its model made again while it lies flipped";

  ASSERT_TRUE(world.FlipsBack());
  EXPECT_EQ(SpinBotRecords(stage), "1111") << "flipped back";
  for (int i = 0; i < 120 && !bot.IsAnimationPlaying(207); ++i) world.Step();
  ASSERT_TRUE(bot.IsAnimationPlaying(207)) << "spinning again";
  EXPECT_EQ(SpinBotRecords(stage), "1111");

  ASSERT_TRUE(world.PunchFlips()) << "flipped again";
  EXPECT_EQ(SpinBotRecords(stage), "0011");
  {
    // Krosso's slam lands on it as it lies flipped. This level's Krosso has no slam to
    // jump into: the blow's animation is played by hand, and the SpinBot judges it.
    Player& krosso = *world.krosso;
    ni::NiPointer<ni::NiSequence> slam = ni::NiNew<ni::NiSequence>();
    ni::NiSequence* was = krosso.currentSequence;
    krosso.animationTable[210] = slam.Get();
    krosso.currentSequence = slam.Get();
    bot.TakeDamage(0.0f, &krosso);
    krosso.currentSequence = was;
    krosso.animationTable[210] = nullptr;
  }
  ASSERT_LE(bot.health, 0.0f) << "killed";
  world.Step();
  ASSERT_TRUE(bot.IsAnimationPlaying(77));
  EXPECT_EQ(SpinBotRecords(stage), "0000") << "dead";

  // Within the second its corpse stays, the camera goes away and comes back.
  world.CameraAt(world.far, 2);
  ASSERT_FALSE(bot.model);
  world.CameraAt(world.near, 1);
  ASSERT_TRUE(bot.model) << "the corpse's model made again";
  EXPECT_EQ(SpinBotRecords(stage), "0000") << "on the corpse's model made again";
}

// A SpinBot that lies flipped and moves into the room of another stage goes to that stage
// with its model's collision as it lies: its spikes and blades come in with the flip back.
TEST(KindModelLevelTest, AFlippedSpinBotMovedIntoAnotherStagesRoomTakesItsBladesInOnceAsItFlipsBack) {
  SpinBotLevel world(true);
  ASSERT_TRUE(world.Load()) << world.error;
  SpinBot& bot = *world.bot;
  Stage* stageB = world.level.Level().FindStage("StageB");
  ASSERT_NE(stageB, nullptr);
  ASSERT_TRUE(stageB->Bsp);
  ASSERT_TRUE(world.PunchFlips());
  // Pushed over the rooms' border (at x = 20) as a blow would push it.
  const ni::NiPoint3 foot = bot.GetTranslate();
  ASSERT_LT(foot.x, fixtures::kStageRoomSplits[0] - 5.0f);
  bot.SetTranslate({fixtures::kStageRoomSplits[0] + 5.0f, foot.y, foot.z});
  for (int i = 0; i < 3; ++i) world.Step();
  ASSERT_EQ(bot.OwnerRef, static_cast<Owner*>(stageB));
  ASSERT_TRUE(bot.model);
  ASSERT_GT(bot.flipTimer, 0.0f) << "still lying flipped";
  EXPECT_EQ(SpinBotRecords(world.stageA), "0000");
  EXPECT_EQ(SpinBotRecords(stageB), "0011");
  ASSERT_TRUE(world.FlipsBack());
  EXPECT_EQ(SpinBotRecords(stageB), "1111");
}

}  // namespace
}  // namespace zov::game
