// What the enemy kinds do to their models, in the synthetic level run by the session's
// ticks: a model let go goes back to its definition, which hands it out again, and what a
// solid model puts in its stage's collision.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "characters/Player.h"
#include "npcs/RobotKinds.h"
#include "scene/NiBsp.h"
#include "scene/NiGeometry.h"
#include "scene/NiSequence.h"
#include "scene/NiStream.h"
#include "shell/Pad.h"
#include "tests/characters/CharacterTestKit.h"
#include "tests/characters/PlayerCombatKit.h"
#include "tests/fixtures/CharacterArchiveBuilder.h"
#include "tests/fixtures/XbeBuilder.h"
#include "tests/world/LevelLoadTestKit.h"
#include "world/Camera.h"
#include "world/DefScene.h"
#include "world/Session.h"
#include "world/Stage.h"

namespace zov::game {
namespace {

// An enemy kind's archive: sequences of animation indices (with their text keys) and of
// names, empty named nodes and nodes that hold a mesh.
struct KindArchive {
  std::vector<unsigned> indices;
  std::vector<std::string> named;
  std::vector<std::string> nodes;
  std::vector<std::string> meshNodes;
  std::map<unsigned, std::vector<fixtures::CharacterArchiveBuilder::TextKey>> keys = {};
};

// The kind's definition from its archive, added to the level's library.
GenericNPCDef& AddKindDef(LevelData& data, const char* name, const KindArchive& kind) {
  test::LoadAnimationNames();
  fixtures::CharacterArchiveBuilder archive;
  archive.rootBone = "Kind_ROOTBONE:Animation (Translational)";
  archive.namedNodes = kind.nodes;
  archive.meshNodes = kind.meshNodes;
  auto add = [&](const std::string& sequenceName, const std::vector<fixtures::CharacterArchiveBuilder::TextKey>& keys) {
    fixtures::CharacterArchiveBuilder::Sequence sequence;
    sequence.name = sequenceName;
    sequence.textKeys = keys;
    archive.Add(sequence);
  };
  for (unsigned index : kind.indices) {
    const auto keys = kind.keys.find(index);
    add(fixtures::XbeBuilder::AnimationName(index), keys != kind.keys.end() ? keys->second : decltype(keys->second){});
  }
  for (const std::string& sequenceName : kind.named) add(sequenceName, {});
  const std::vector<std::uint8_t> bytes = archive.Build();
  auto def = std::make_unique<GenericNPCDef>(name);
  ni::NiStream stream;
  stream.Load(bytes.data(), bytes.size());
  def->OnArchiveLoaded(stream, {});
  def->ComputeVariantCounts();
  def->sneakSpeed = 5.0f, def->walkSpeed = 10.0f, def->runSpeed = 20.0f, def->rotSpeed = 2.0f;
  return *static_cast<GenericNPCDef*>(data.Defs->Add(std::move(def)));
}

const KindArchive kSpinBotArchive{{0, 13, 77, 196, 207}, {"flip", "flip_back", "active", "go_active"}, {},
                                  {"Spikes", "blades", "bodyShape", "head"}};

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

// How a character's model stands: each node of the model, depth first, by name, with its
// hidden bit and its scale, the model's own place (the animations place the rest), and for
// a mesh the records of it in the collision tree of the character's stage.
std::string ModelLook(const Character& character) {
  if (!character.model) return "no model";
  const Stage* stage = character.OwnerRef != nullptr && character.OwnerRef->IsKind(2)
                           ? static_cast<const Stage*>(character.OwnerRef)
                           : nullptr;
  std::string look;
  const std::function<void(const ni::NiAVObject&)> walk = [&](const ni::NiAVObject& object) {
    look += object.name;
    look += (object.flags & ni::NiAVObject::kAppCulled) != 0 ? " hidden" : " shown";
    if (object.local.scale != 1.0f) look += " scale " + std::to_string(object.local.scale);
    if (&object == character.model.Get()) {
      const ni::NiPoint3& t = object.local.translation;
      look += " at " + std::to_string(t.x) + "," + std::to_string(t.y) + "," + std::to_string(t.z);
    }
    if (stage != nullptr && stage->Bsp && dynamic_cast<const ni::NiTriShape*>(&object) != nullptr) {
      int records = 0;
      for (const auto& record : stage->Bsp->meshRecords) records += record && record->shape.Get() == &object;
      look += " solid " + std::to_string(records);
    }
    look += "\n";
    if (const auto* node = dynamic_cast<const ni::NiNode*>(&object)) {
      for (const ni::NiPointer<ni::NiAVObject>& child : node->GetChildren()) {
        if (child) walk(*child);
      }
    }
  };
  walk(*character.model);
  return look;
}

// The records of the character's model's meshes in the collision tree of its stage.
int SolidRecords(const Character& character) {
  if (!character.model || character.OwnerRef == nullptr || !character.OwnerRef->IsKind(2)) return 0;
  const ni::NiBsp* bsp = static_cast<const Stage*>(character.OwnerRef)->Bsp.Get();
  if (bsp == nullptr) return 0;
  int records = 0;
  const std::function<void(const ni::NiAVObject&)> walk = [&](const ni::NiAVObject& object) {
    for (const auto& record : bsp->meshRecords) records += record && record->shape.Get() == &object;
    if (const auto* node = dynamic_cast<const ni::NiNode*>(&object)) {
      for (const ni::NiPointer<ni::NiAVObject>& child : node->GetChildren()) {
        if (child) walk(*child);
      }
    }
  };
  walk(*character.model);
  return records;
}

// TestLv with Krosso as the Player, his punch (184) in his archive, settled at the start.
// The enemies made here stand where they are put: their agents do not think.
struct KrossoLevel {
  explicit KrossoLevel(bool stageRooms = false, bool weapons = false, const char* levelName = "TestLv")
      : level(Options(stageRooms, weapons, levelName)), name(levelName) {
    // Every stage loads with the level: StageB's room lies beside StageA's.
    level.options.loadAllStages = stageRooms;
  }
  static fixtures::TestLevelOptions Options(bool stageRooms, bool weapons, const char* levelName) {
    test::LoadAnimationNames();
    fixtures::TestLevelOptions options;
    options.levelName = levelName;
    options.weapons = weapons;  // the effects' node "Granate", the goon's grenade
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
    if (!level.Load(name)) {
      error = level.loaded.error;
      return false;
    }
    LevelData& data = level.Level();
    data.AiActive = false;
    krosso = data.Player;
    if (krosso == nullptr || krosso->characterType != 3) {
      error = "no Krosso";
      return false;
    }
    pad = data.Pads->pads[0];
    pad->present = true;
    for (int i = 0; i < 60; ++i) Step();
    foot = krosso->GetTranslate();
    near = foot + ni::NiPoint3{0.0f, 8.0f, 20.0f};
    far = foot + ni::NiPoint3{0.0f, 8.0f, 3000.0f};
    CameraAt(near, 1);
    stageA = data.FindStage("StageA");
    if (stageA == nullptr || !stageA->Bsp) {
      error = "no StageA with a collision tree";
      return false;
    }
    return true;
  }
  // A kind made by the factory into StageA.
  GenericNpc* Spawn(GenericNPCDef& def, const ni::NiPoint3& at, const char* instance) {
    return dynamic_cast<GenericNpc*>(def.Spawn(level.Level(), stageA, at, ni::NiMatrix3(), instance));
  }
  void Step() {
    level.TheSession().Update();
    level.TheSession().UpdateFrameObjects(TickLength);
  }
  void Steps(int n) {
    for (int i = 0; i < n; ++i) Step();
  }
  void CameraAt(const ni::NiPoint3& point, int steps) {
    level.Level().CameraRef->SetStatic(&point, nullptr);  // as a script's static camera
    Steps(steps);
  }
  // Krosso's punch at a spinning SpinBot in his reach: true once it lies flipped.
  bool PunchFlips(SpinBot& bot) {
    const std::uint8_t punch = krosso->controlMap.current[test::kAttack0];
    pad->buttons[punch].value = 1.0f;
    Step();
    pad->buttons[punch].value = 0.0f;
    for (int i = 0; i < 30 && !bot.IsSequencePlaying("flip"); ++i) Step();
    return bot.IsSequencePlaying("flip");
  }
  // Krosso's slam lands on the enemy. This level's Krosso has no slam to jump into: the
  // blow's animation (210) is played by hand, and the enemy judges the blow, a killing one.
  void Slam(Character& enemy) {
    ni::NiPointer<ni::NiSequence> slam = ni::NiNew<ni::NiSequence>();
    ni::NiSequence* was = krosso->currentSequence;
    krosso->animationTable[210] = slam.Get();
    krosso->currentSequence = slam.Get();
    enemy.TakeDamage(enemy.health, krosso);
    krosso->currentSequence = was;
    krosso->animationTable[210] = nullptr;
  }

  test::HostlessTestLevel level;
  std::string name;
  std::string error;
  Player* krosso = nullptr;
  input::Pad* pad = nullptr;
  Stage* stageA = nullptr;
  ni::NiPoint3 foot;
  ni::NiPoint3 near;
  ni::NiPoint3 far;
};

// Ticks until the flipped SpinBot flips back: true once "flip_back" plays.
bool FlipsBack(KrossoLevel& world, SpinBot& bot) {
  for (int i = 0; i < 600 && !bot.IsSequencePlaying("flip_back"); ++i) world.Step();
  return bot.IsSequencePlaying("flip_back");
}

// Pushes `bot` over the rooms' border (at x = 20) into StageB's room, as a blow or a blast
// would push it, and lets the level run until its room check hands it to `stageB`.
::testing::AssertionResult PushedIntoStageBsRoom(KrossoLevel& world, SpinBot& bot, Stage* stageB) {
  const ni::NiPoint3 foot = bot.GetTranslate();
  if (foot.x >= fixtures::kStageRoomSplits[0] - 5.0f) {
    return ::testing::AssertionFailure() << "it stands at x " << foot.x << ", not in StageA's room";
  }
  bot.SetTranslate({fixtures::kStageRoomSplits[0] + 5.0f, foot.y, foot.z});
  for (int i = 0; i < 3; ++i) world.Step();
  if (bot.OwnerRef != static_cast<Owner*>(stageB)) return ::testing::AssertionFailure() << "StageB did not take it";
  return ::testing::AssertionSuccess();
}

// A spinning SpinBot "spin1" in StageA 3 in front of Krosso, with its model.
SpinBot* SpinningBot(KrossoLevel& world) {
  GenericNPCDef& def = AddKindDef(world.level.Level(), "spinbot", kSpinBotArchive);
  auto* bot = dynamic_cast<SpinBot*>(world.Spawn(def, world.foot + ni::NiPoint3{0.0f, 0.0f, 3.0f}, "spin1"));
  world.Steps(5);
  return bot != nullptr && bot->model && bot->IsAnimationPlaying(207) ? bot : nullptr;
}

// The spinning SpinBot that Krosso's punch flips lies 3 s with its spikes and blades out
// of the stage's collision, then flips back with them in again. The camera goes beyond
// its range while it lies flipped and comes back: the model made again is as the SpinBot
// lies. Killed while flipped, none of its meshes stays, also on its corpse's model made
// again.
TEST(KindModelLevelTest, ASpinBotsMeshesStandInTheCollisionOnceAndNotAfterItsDeath) {
  KrossoLevel world;
  ASSERT_TRUE(world.Load()) << world.error;
  SpinBot* spinning = SpinningBot(world);
  ASSERT_NE(spinning, nullptr);
  SpinBot& bot = *spinning;
  const Stage* stage = world.stageA;
  EXPECT_EQ(SpinBotRecords(stage), "1111") << "standing";
  ASSERT_TRUE(world.PunchFlips(bot)) << "Krosso's punch flips it while it spins";
  EXPECT_EQ(SpinBotRecords(stage), "0011") << "lying flipped";

  world.CameraAt(world.far, 2);
  ASSERT_FALSE(bot.model) << "let go beyond its range";
  EXPECT_EQ(SpinBotRecords(stage), "0000");
  world.CameraAt(world.near, 1);
  ASSERT_TRUE(bot.model);
  ASSERT_GT(bot.flipTimer, 0.0f) << "still lying flipped";
  EXPECT_EQ(SpinBotRecords(stage), "0011") << "its model made again while it lies flipped";

  ASSERT_TRUE(FlipsBack(world, bot));
  EXPECT_EQ(SpinBotRecords(stage), "1111") << "flipped back";
  for (int i = 0; i < 120 && !bot.IsAnimationPlaying(207); ++i) world.Step();
  ASSERT_TRUE(bot.IsAnimationPlaying(207)) << "spinning again";
  EXPECT_EQ(SpinBotRecords(stage), "1111");

  ASSERT_TRUE(world.PunchFlips(bot)) << "flipped again";
  EXPECT_EQ(SpinBotRecords(stage), "0011");
  world.Slam(bot);  // as it lies flipped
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
  KrossoLevel world(true);
  ASSERT_TRUE(world.Load()) << world.error;
  SpinBot* spinning = SpinningBot(world);
  ASSERT_NE(spinning, nullptr);
  SpinBot& bot = *spinning;
  Stage* stageB = world.level.Level().FindStage("StageB");
  ASSERT_NE(stageB, nullptr);
  ASSERT_TRUE(stageB->Bsp);
  ASSERT_TRUE(world.PunchFlips(bot));
  ASSERT_TRUE(PushedIntoStageBsRoom(world, bot, stageB));
  ASSERT_TRUE(bot.model);
  ASSERT_GT(bot.flipTimer, 0.0f) << "still lying flipped";
  EXPECT_EQ(SpinBotRecords(world.stageA), "0000");
  EXPECT_EQ(SpinBotRecords(stageB), "0011");
  ASSERT_TRUE(FlipsBack(world, bot));
  EXPECT_EQ(SpinBotRecords(stageB), "1111");
}

// A dead SpinBot whose corpse is moved into the room of another stage goes to that stage
// without its model's collision: its death took its meshes out for good, and the stage it
// joins puts none of them back.
TEST(KindModelLevelTest, ADeadSpinBotMovedIntoAnotherStagesRoomPutsNoMeshInThatStagesCollision) {
  KrossoLevel world(true);
  ASSERT_TRUE(world.Load()) << world.error;
  SpinBot* spinning = SpinningBot(world);
  ASSERT_NE(spinning, nullptr);
  SpinBot& bot = *spinning;
  Stage* stageB = world.level.Level().FindStage("StageB");
  ASSERT_NE(stageB, nullptr);
  ASSERT_TRUE(stageB->Bsp);
  ASSERT_TRUE(world.PunchFlips(bot));
  world.Slam(bot);  // as it lies flipped
  ASSERT_LE(bot.health, 0.0f) << "killed";
  world.Step();
  ASSERT_TRUE(bot.IsAnimationPlaying(77));
  EXPECT_EQ(SpinBotRecords(world.stageA), "0000") << "dead";
  ASSERT_TRUE(PushedIntoStageBsRoom(world, bot, stageB)) << "its corpse";
  ASSERT_TRUE(bot.model) << "the corpse stays its second";
  EXPECT_EQ(SpinBotRecords(world.stageA), "0000");
  EXPECT_EQ(SpinBotRecords(stageB), "0000") << "the corpse in StageB's room";
}

// The kinds whose bodies leave their own models out (the Destructor's takes no rays either)
// or sleep (a quibbet under the floor, an eye stalk in its hole) for as long as their state
// lasts, as their making sets and their movement sets again each tick: also in the ticks a
// script's switch takes their controls, when their movement does not run.
TEST(KindModelLevelTest, ABodyKeptApartByItsKindStaysApartWhileAScriptHoldsItsControls) {
  const struct {
    const char* kind;
    const char* level;
    const char* apart;
  } cases[] = {
      {"destructor", "TestLv", "apart, no rays"},
      {"quibbet_1-6", "level1-6", "apart, rays"},  // the walker's level: it lets the walker through
      {"quibbet_4", "TestLv", "solid, rays, asleep"},   // it waits under the floor
      {"eyestalk", "TestLv", "apart, rays, asleep"},    // in its hole
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    KrossoLevel world(false, false, c.level);
    ASSERT_TRUE(world.Load()) << world.error;
    GenericNPCDef& def = AddKindDef(world.level.Level(), c.kind, {{0, 13, 71, 77}, {"appear", "disappear"}, {"booom"}, {}});
    GenericNpc* made = world.Spawn(def, world.foot + ni::NiPoint3{12.0f, 0.0f, 12.0f}, "Kept");
    ASSERT_NE(made, nullptr);
    GenericNpc& npc = *made;
    ASSERT_TRUE(npc.body);
    auto apart = [&npc] {
      return std::string(npc.body->excludeOwnerModel ? "apart" : "solid") + (npc.body->skipRayTest ? ", no rays" : ", rays") +
             (npc.body->active ? "" : ", asleep");
    };
    world.Steps(3);
    ASSERT_TRUE(npc.model);
    EXPECT_EQ(apart(), c.apart);
    npc.HoldControl(Character::kControlOffByLevel, true);  // as a script's switch takes them
    world.Steps(3);
    EXPECT_EQ(apart(), c.apart) << "under the script's switch";
    npc.HoldControl(Character::kControlOffByLevel, false);
    world.Steps(3);
    EXPECT_EQ(apart(), c.apart);
  }
}

// The kinds that change their models, each with what changes its model.
struct KindChange {
  const char* kind;
  KindArchive archive;
  const char* change;
  // Changes the model of the enemy (made and ticked in StageA); false when it did not.
  bool (*apply)(KrossoLevel& world, GenericNpc& enemy);
  bool kills = false;  // the change is its death
};

bool NodeHidden(const Character& character, const char* name) {
  const ni::NiAVObject* node = character.model ? FindObjectByName(character.model.Get(), name) : nullptr;
  return node != nullptr && (node->flags & ni::NiAVObject::kAppCulled) != 0;
}

const KindArchive kPatrolGuardArchive{{0, 13, 71, 77, 196, 201, 206, 207},
                                      {},
                                      {},
                                      {"spikes", "blades", "bodyShape", "head"},
                                      {{77, {{0.1f, "morph:explosion"}}}}};

// Slain by Krosso: the guard's death animations (201, then 77) blow it up and take its
// model's collision.
bool SlainGuardBlowsUp(KrossoLevel& world, GenericNpc& guard) {
  world.Slam(guard);
  for (int i = 0; i < 180 && SolidRecords(guard) != 0; ++i) world.Step();
  return guard.health <= 0.0f && SolidRecords(guard) == 0;
}

const KindChange kKindChanges[] = {
    {"gunturret",
     {{0, 13, 71, 77, 231, 232},
      {"Shield_turn_off_front", "Shield_turn_on_front"},
      {"Turret_Explode", "Turret_Point", "Tip_01", "Tip_02"},
      {}},
     "killed: its exploded mesh shows",
     [](KrossoLevel& world, GenericNpc& turret) {
       world.Slam(turret);
       world.Steps(3);
       return !NodeHidden(turret, "Turret_Explode") && NodeHidden(turret, "Turret_Point");
     },
     true},
    {"warthog", {{0, 13, 21, 47, 71, 77}, {}, {}, {}}, "killed: it bursts, its model hidden",
     [](KrossoLevel& world, GenericNpc& hog) {
       world.Slam(hog);
       world.Steps(3);
       return hog.model && (hog.model->flags & ni::NiAVObject::kAppCulled) != 0;
     },
     true},
    {"eyestalk", {{0, 71, 77}, {"appear", "disappear"}, {}, {}}, "hidden in its hole",
     [](KrossoLevel& world, GenericNpc& stalk) {
       world.Steps(3);
       return stalk.model && (stalk.model->flags & ni::NiAVObject::kAppCulled) != 0;
     }},
    {"patrol_guard", kPatrolGuardArchive, "blown up: its collision gone", SlainGuardBlowsUp, true},
    {"spinbot", kSpinBotArchive, "lying flipped: its spikes and blades out of the collision",
     [](KrossoLevel& world, GenericNpc& bot) { return world.PunchFlips(static_cast<SpinBot&>(bot)); }},
    {"tentacle_dude", {{0, 47, 71, 244}, {}, {}, {}}, "its model set off its place",
     [](KrossoLevel& world, GenericNpc& tentacle) {
       world.Steps(3);
       return tentacle.model && tentacle.model->local.translation.x == 4.5f;
     }},
    {"goonsneak", {{0, 13, 47, 77, 226, 227, 228, 230}, {}, {"R_Hand"}, {}}, "its grenade in its hand",
     [](KrossoLevel&, GenericNpc& goon) {
       const ni::NiAVObject* grenade = goon.model ? FindObjectByName(goon.model.Get(), "Granate") : nullptr;
       return grenade != nullptr && grenade->GetParent() != nullptr && grenade->GetParent()->name == "R_Hand";
     }},
};

// Where each kind stands: the SpinBot in Krosso's reach, the others well away from his
// blows and the guard's blast, and the fresh one of the kind away from the one before.
ni::NiPoint3 KindPlace(const KrossoLevel& world, const char* kind, bool fresh) {
  if (!fresh && std::string(kind) == "spinbot") return world.foot + ni::NiPoint3{0.0f, 0.0f, 3.0f};
  return world.foot + ni::NiPoint3{fresh ? -12.0f : 12.0f, 0.0f, 12.0f};
}

// A definition hands a model let go out again, as the last enemy of the kind left it. One
// of each kind changes its model and goes (as a stage's respawn deletes it); the next of
// the kind, made with one more beside it on a model never used, gets the model the first
// left, and stands on it as the other stands on its new model.
TEST(KindModelLevelTest, AModelTheLastOfItsKindChangedStandsForTheNextAsANewModelDoes) {
  KrossoLevel world(false, true);
  ASSERT_TRUE(world.Load()) << world.error;
  LevelData& data = world.level.Level();
  for (const KindChange& c : kKindChanges) {
    SCOPED_TRACE(testing::Message() << c.kind << ", " << c.change);
    GenericNPCDef& def = AddKindDef(data, c.kind, c.archive);
    GenericNpc* first = world.Spawn(def, KindPlace(world, c.kind, false), "first");
    ASSERT_NE(first, nullptr);
    world.Steps(3);
    ASSERT_TRUE(first->model);
    ASSERT_TRUE(c.apply(world, *first));
    ni::NiAVObject* left = first->model.Get();
    delete first;

    GenericNpc* next = world.Spawn(def, KindPlace(world, c.kind, false), "next");
    GenericNpc* other = world.Spawn(def, KindPlace(world, c.kind, true), "other");
    ASSERT_NE(next, nullptr);
    ASSERT_NE(other, nullptr);
    world.Steps(2);
    ASSERT_EQ(next->model.Get(), left) << "the definition hands out the model the first left";
    ASSERT_TRUE(other->model);
    ASSERT_NE(other->model.Get(), left);
    EXPECT_EQ(ModelLook(*next), ModelLook(*other)) << "after their first tick";
    world.Steps(30);
    EXPECT_EQ(ModelLook(*next), ModelLook(*other)) << "half a second on";
    delete next;
    delete other;
  }
}

// A corpse's model let go far from the camera and made again within the second the corpse
// stays stands as the corpse's model stood: not whole again, not solid again. So does the
// model of one killed while its model was let go, where the killing blow shows at once.
TEST(KindModelLevelTest, ACorpsesModelMadeAgainStandsAsTheCorpseDid) {
  KrossoLevel world;
  ASSERT_TRUE(world.Load()) << world.error;
  LevelData& data = world.level.Level();
  std::map<std::string, std::pair<GenericNPCDef*, std::string>> corpses;  // by kind
  for (const KindChange& c : kKindChanges) {
    if (!c.kills) continue;
    SCOPED_TRACE(testing::Message() << c.kind << ", " << c.change);
    GenericNPCDef& def = AddKindDef(data, c.kind, c.archive);
    GenericNpc* enemy = world.Spawn(def, KindPlace(world, c.kind, false), "corpse");
    ASSERT_NE(enemy, nullptr);
    world.Steps(3);
    ASSERT_TRUE(c.apply(world, *enemy));
    ASSERT_LE(enemy->health, 0.0f);
    world.Step();
    const std::string corpse = ModelLook(*enemy);
    corpses[c.kind] = {&def, corpse};
    world.CameraAt(world.far, 2);
    ASSERT_FALSE(enemy->model) << "let go beyond its range";
    world.CameraAt(world.near, 1);
    ASSERT_TRUE(enemy->model) << "made again";
    EXPECT_EQ(ModelLook(*enemy), corpse) << "as it was made again";
    world.Step();
    EXPECT_EQ(ModelLook(*enemy), corpse) << "after its next tick";
    delete enemy;
  }
  for (const char* kind : {"gunturret", "warthog"}) {
    SCOPED_TRACE(testing::Message() << kind << ", killed far from the camera");
    ASSERT_EQ(corpses.count(kind), 1u);
    GenericNpc* enemy = world.Spawn(*corpses[kind].first, KindPlace(world, kind, false), "far");
    ASSERT_NE(enemy, nullptr);
    world.Steps(3);
    world.CameraAt(world.far, 2);
    ASSERT_FALSE(enemy->model);
    world.Slam(*enemy);
    ASSERT_LE(enemy->health, 0.0f);
    world.CameraAt(world.near, 1);
    ASSERT_TRUE(enemy->model) << "made again";
    EXPECT_EQ(ModelLook(*enemy), corpses[kind].second) << "as it was made again";
    delete enemy;
  }
}

}  // namespace
}  // namespace zov::game
