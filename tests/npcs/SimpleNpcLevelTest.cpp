// The kamikaze wasp in the synthetic level, run by the session's ticks: launched from the
// Destructor's "booom", it hovers in the level's "Kami_Bound" box, warns, dives at the
// player and explodes on it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "characters/CharacterDefFactory.h"
#include "characters/Player.h"
#include "effects/EffectDefFactory.h"
#include "gamedata/XbeImage.h"
#include "npcs/NpcKinds.h"
#include "npcs/SimpleNpc.h"
#include "scene/NiStream.h"
#include "script/LevelTriggerManager.h"
#include "shell/Pad.h"
#include "shell/PadSet.h"
#include "tests/characters/CharacterTestKit.h"
#include "tests/fixtures/CharacterArchiveBuilder.h"
#include "tests/fixtures/WaspLevel.h"
#include "tests/fixtures/XbeBuilder.h"
#include "tests/world/LevelLoadTestKit.h"
#include "world/Camera.h"
#include "world/Def.h"
#include "world/DefScene.h"
#include "world/GameObject.h"
#include "world/Session.h"
#include "world/Stage.h"

namespace zov::game {
namespace {

// An archive of one model holding the named nodes, with the sequences of those animation
// indices.
std::vector<std::uint8_t> WaspLevelArchive(const std::vector<std::string>& nodes, const std::vector<unsigned>& indices) {
  fixtures::CharacterArchiveBuilder archive;
  archive.rootBone = "Wasp_ROOTBONE:Animation (Translational)";
  archive.namedNodes = nodes;
  for (unsigned index : indices) {
    fixtures::CharacterArchiveBuilder::Sequence sequence;
    sequence.name = fixtures::XbeBuilder::AnimationName(index);
    sequence.duration = index == 77 ? 0.5f : 1.0f;
    archive.Add(sequence);
  }
  return archive.Build();
}

template <typename DefType>
DefType& AddWaspLevelDef(LevelData& data, std::unique_ptr<DefType> def, const std::vector<std::uint8_t>& bytes) {
  ni::NiStream stream;
  stream.Load(bytes.data(), bytes.size());
  def->OnArchiveLoaded(stream, {});
  return *static_cast<DefType*>(data.Defs->Add(std::move(def)));
}

// TestLv with the wasps' box, the launcher "Destructor" in StageA and the "kamikaze"
// definition as the def loader leaves it.
struct WaspLevel {
  WaspLevel() : level(Options()) {}
  static fixtures::TestLevelOptions Options() {
    test::LoadAnimationNames();
    fixtures::TestLevelOptions options;
    options.npcs = true;
    options.waspBox = true;
    return options;
  }
  // False with the reason in `error`.
  bool Load() {
    if (!level.Load()) {
      error = level.loaded.error;
      return false;
    }
    LevelData& data = level.Level();
    auto destructorDef = std::make_unique<GenericNPCDef>("destructor");
    GenericNPCDef& launcherDef =
        AddWaspLevelDef(data, std::move(destructorDef), WaspLevelArchive({"booom"}, {0, 13, 77}));
    launcherDef.ComputeVariantCounts();
    Stage* stage = data.FindStage("StageA");
    launcher = stage != nullptr ? launcherDef.Spawn(data, stage, {-10.0f, 0.0f, -10.0f}, ni::NiMatrix3(), "Destructor")
                                : nullptr;
    if (launcher == nullptr) {
      error = "no launcher";
      return false;
    }
    auto made = std::make_unique<SimpleNPCDef>("kamikaze");
    SimpleNPCDef::ApplyKindTuning(*made, nullptr);
    made->boundWidth = made->boundHeight = made->boundDepth = made->boundCenter = 1.0f;
    waspDef =
        &AddWaspLevelDef(data, std::move(made), WaspLevelArchive({"kamikaze", "kamikaze_parts"}, {0, 47, 77, 105}));
    Step();
    if (!static_cast<Character*>(launcher)->model) {
      error = "the launcher has no model holding \"booom\"";
      return false;
    }
    return true;
  }
  // One tick and one drawn frame.
  void Step() {
    level.TheSession().Update();
    level.TheSession().UpdateFrameObjects(TickLength);
  }

  test::HostlessTestLevel level;
  std::string error;
  GameObject* launcher = nullptr;
  SimpleNPCDef* waspDef = nullptr;
};

TEST(SimpleNpcLevelTest, AWaspFromTheDestructorHoversWarnsDivesAndExplodesOnThePlayer) {
  WaspLevel world;
  ASSERT_TRUE(world.Load()) << world.error;
  LevelData& data = world.level.Level();
  ASSERT_NE(data.Player, nullptr);
  Player& player = *data.Player;
  input::PadSet pads;
  input::Pad pad(&pads, 0);
  player.pad = &pad;
  ASSERT_EQ(player.characterType, 1u);
  player.SetTranslate({10.0f, 0.0f, 10.0f});
  auto step = [&world] { world.Step(); };

  SimpleNpc* wasp = ZsLevel5SpawnWasp(data);
  ASSERT_NE(wasp, nullptr) << "the level's box entry \"Kami_Bound\" is a box";
  for (int axis = 0; axis < 3; ++axis) {
    const float home = axis == 0 ? wasp->home.x : axis == 1 ? wasp->home.y : wasp->home.z;
    EXPECT_LE(std::fabs(home - fixtures::kWaspBox[axis]), fixtures::kWaspBoxSize[axis] / 2.0f - 10.0f + 1e-3f);
  }
  const int legs = wasp->legsLeft;
  EXPECT_GE(legs, 3);
  EXPECT_LE(legs, 6);

  // Hovering: one leg after another until the dive; the warning comes with the last leg.
  int done = 0;
  int warnedAtLeg = -1;
  for (int tick = 0; tick < 60 * 30 && wasp->state != 2; ++tick) {
    const float before = wasp->progress;
    step();
    if (wasp->progress < before) ++done;
    if (warnedAtLeg < 0 && wasp->legsLeft == 1) warnedAtLeg = done;
  }
  ASSERT_EQ(wasp->state, 2) << "no dive after " << done << " legs";
  EXPECT_EQ(done, legs);
  EXPECT_EQ(warnedAtLeg, legs - 1);
  EXPECT_TRUE(wasp->model);

  // The dive meets the player: 20 off its health, and the wasp explodes.
  std::vector<float> healths = {player.health};
  for (int tick = 0; tick < 120 && wasp->health > 0.0f; ++tick) {
    step();
    if (player.health != healths.back()) healths.push_back(player.health);
  }
  EXPECT_FLOAT_EQ(wasp->health, -1.0f);
  ASSERT_GE(healths.size(), 2u) << "the dive missed the player";
  EXPECT_FLOAT_EQ(healths[0] - healths[1], 20.0f);
  EXPECT_TRUE(wasp->IsAnimationPlaying(77));
  // It burst against the player's body, not at the end of its line.
  const ni::NiPoint3 d = wasp->GetTranslate() - player.GetTargetPoint();
  EXPECT_LT(std::sqrt(d.Dot(d)), player.boundHeight + 3.0f) << "at the player";
}

// The definition hands a model let go back out: an exploded wasp lets its broken model go
// half a second after its death, and a wasp making a model takes the first one free. A
// living wasp that comes back into range on it flies whole, and a wasp that exploded far
// from the camera comes back broken on an intact one. No player has a pad: the wasps hover
// and never dive.
TEST(SimpleNpcLevelTest, AWaspBackInRangeShowsItsOwnStateOnTheModelAnotherWaspLeft) {
  WaspLevel world;
  ASSERT_TRUE(world.Load()) << world.error;
  LevelData& data = world.level.Level();
  ASSERT_NE(data.Player, nullptr);
  ASSERT_TRUE(data.CameraRef);
  Player& player = *data.Player;
  auto shown = [](SimpleNpc& wasp) -> std::string {
    if (!wasp.model) return "no model";
    std::string seen;
    for (const char* name : {"kamikaze", "kamikaze_parts"}) {
      const ni::NiAVObject* node = FindObjectByName(wasp.model.Get(), name);
      if (node == nullptr) return "no node";
      seen += (node->flags & ni::NiAVObject::kAppCulled) != 0 ? '-' : '+';
    }
    return seen;  // the whole body, then the broken pieces
  };
  const ni::NiPoint3 near{0.0f, 20.0f, 40.0f};
  const ni::NiPoint3 far{0.0f, 20.0f, 2000.0f};  // beyond the wasps' range of 500
  auto cameraAt = [&](const ni::NiPoint3& point, int steps) {
    data.CameraRef->SetStatic(&point, nullptr);  // as a script's static camera
    for (int i = 0; i < steps; ++i) world.Step();
  };
  cameraAt(near, 1);

  struct Case {
    const char* what;
    bool explodesFar;  // the blow lands on the second wasp while the camera is far
  };
  // The first case leaves the exploded model first in the pool for the second's new wasps.
  for (const Case& c : {Case{"a living wasp back in range on an exploded wasp's model", false},
                        Case{"a wasp exploded far from the camera, back in range", true}}) {
    SCOPED_TRACE(c.what);
    SimpleNpc* first = ZsLevel5SpawnWasp(data);
    ASSERT_NE(first, nullptr);
    world.Step();
    SimpleNpc* second = ZsLevel5SpawnWasp(data);
    ASSERT_NE(second, nullptr);
    world.Step();
    EXPECT_EQ(shown(*first), "+-") << "a new wasp";
    EXPECT_EQ(shown(*second), "+-") << "a new wasp";
    ni::NiAVObject* firstModel = first->model.Get();
    ni::NiAVObject* secondModel = second->model.Get();
    SimpleNpc& blown = c.explodesFar ? *second : *first;
    SimpleNpc& flying = c.explodesFar ? *first : *second;
    if (c.explodesFar) {
      cameraAt(far, 2);
      ASSERT_FALSE(first->model);
      ASSERT_FALSE(second->model);
    }
    blown.TakeDamage(blown.health, &player);  // the player's blow
    ASSERT_LE(blown.health, 0.0f);
    if (c.explodesFar) {
      // Each takes its own model again, in the order they were let go.
      cameraAt(near, 1);
      ASSERT_EQ(first->model.Get(), firstModel);
      ASSERT_EQ(second->model.Get(), secondModel);
      EXPECT_EQ(shown(blown), "-+") << "broken, back in range after its explosion";
    } else {
      EXPECT_EQ(shown(blown), "-+");
      // Its death animation done, the wasp goes and its model with it.
      auto present = [&data](const SimpleNpc* wasp) {
        return std::find(data.SimpleNpcs.begin(), data.SimpleNpcs.end(), wasp) != data.SimpleNpcs.end();
      };
      for (int i = 0; i < 120 && present(&blown); ++i) world.Step();
      ASSERT_FALSE(present(&blown));
      cameraAt(far, 2);
      ASSERT_FALSE(flying.model);
      cameraAt(near, 1);
      ASSERT_EQ(flying.model.Get(), firstModel) << "the first model free is the exploded one";
    }
    EXPECT_EQ(shown(flying), "+-") << "the living wasp flies whole";
    world.Step();
    EXPECT_EQ(shown(flying), "+-") << "and after its next tick";
    ZsLevel5DeleteWasps(data);
  }
}

// A burst wasp's broken model fades out over the half second it stays, as a dead
// character's does: the wasp's tick earns the visibility pass by its distance to the camera
// (every frame within 25 units, every fourth frame at 100), and each pass sets the alpha
// from the death fade the wasp's frame raises by twice the tick length.
TEST(SimpleNpcLevelTest, ABurstWaspsBrokenModelFadesOutByItsDistanceToTheCamera) {
  const struct {
    const char* what;
    float distance;
    int framesPerPass;
  } cases[] = {
      {"the camera 10 away", 10.0f, 1},
      {"the camera 100 away", 100.0f, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WaspLevel world;
    ASSERT_TRUE(world.Load()) << world.error;
    LevelData& data = world.level.Level();
    ASSERT_NE(data.Player, nullptr);
    ASSERT_TRUE(data.CameraRef);
    SimpleNpc* wasp = ZsLevel5SpawnWasp(data);
    ASSERT_NE(wasp, nullptr);
    for (int i = 0; i < 10; ++i) world.Step();
    ASSERT_TRUE(wasp->model);
    // A script's static camera beside the wasp where it bursts (a dead wasp stays put).
    const ni::NiPoint3 eye = wasp->GetTranslate() + ni::NiPoint3{0.0f, 0.0f, c.distance};
    data.CameraRef->SetStatic(&eye, nullptr);
    wasp->TakeDamage(wasp->health, data.Player);  // the player's blow
    ASSERT_LE(wasp->health, 0.0f);
    auto present = [&data](const SimpleNpc* w) {
      return std::find(data.SimpleNpcs.begin(), data.SimpleNpcs.end(), w) != data.SimpleNpcs.end();
    };
    // Each frame: the wasp's alpha while its broken model stands.
    std::vector<float> alphas;
    for (int frame = 0; frame < 120 && present(wasp) && wasp->model; ++frame) {
      world.Step();
      if (present(wasp) && wasp->model) alphas.push_back(wasp->alpha);
    }
    ASSERT_GE(alphas.size(), 20u);
    // Half a second at twice the tick length a frame: the fade reaches 1 in 30 frames, and
    // the model goes with it (or with the wasp, whose death animation lasts as long).
    EXPECT_NEAR(static_cast<double>(alphas.size()), 30.0, 2.0);
    int passes = 0;
    float last = 1.0f;
    for (std::size_t frame = 0; frame < alphas.size(); ++frame) {
      if (alphas[frame] == last) continue;
      ++passes;
      // A pass sets the alpha to 1 - fade, the fade (frame + 1) x 2 / 60 by then.
      EXPECT_NEAR(alphas[frame], 1.0f - static_cast<float>(frame + 1) * 2.0f * TickLength, 1e-3f) << "frame " << frame;
      EXPECT_LT(alphas[frame], last) << "frame " << frame;
      last = alphas[frame];
    }
    const int expectedPasses = static_cast<int>(alphas.size()) / c.framesPerPass;
    EXPECT_NEAR(passes, expectedPasses, 1) << "one pass every " << c.framesPerPass << " frames";
    EXPECT_LT(last, 1.0f - (static_cast<float>(alphas.size()) - c.framesPerPass - 1) * 2.0f * TickLength + 1e-3f)
        << "faded nearly out before it goes";
    ZsLevel5DeleteWasps(data);
  }
}

// Letting the model go out of range stops the hover loop; a wasp that comes back into range
// still hovering hovers with its loop again, not in silence.
TEST(SimpleNpcLevelTest, AWaspBackInRangeHoversWithItsLoopAgain) {
  WaspLevel world;
  ASSERT_TRUE(world.Load()) << world.error;
  LevelData& data = world.level.Level();
  ASSERT_TRUE(data.CameraRef);
  constexpr std::uint32_t kHoverLoop = 40;
  world.waspDef->hoverLoopSound = kHoverLoop;
  test::FakeSound& sound = world.level.sound;
  sound.playing = true;  // a voice plays until it is stopped
  const ni::NiPoint3 near{0.0f, 20.0f, 40.0f};
  const ni::NiPoint3 far{0.0f, 20.0f, 2000.0f};  // beyond the wasps' range of 500
  auto cameraAt = [&](const ni::NiPoint3& point, int steps) {
    data.CameraRef->SetStatic(&point, nullptr);  // as a script's static camera
    for (int i = 0; i < steps; ++i) world.Step();
  };
  const std::string hover = "play on " + std::to_string(kHoverLoop);
  auto hovers = [&] { return std::count(sound.log.begin(), sound.log.end(), hover); };
  cameraAt(near, 1);
  SimpleNpc* wasp = ZsLevel5SpawnWasp(data);
  ASSERT_NE(wasp, nullptr);
  cameraAt(near, 5);
  ASSERT_EQ(hovers(), 1);
  const std::uint32_t first = wasp->hoverVoice;
  cameraAt(far, 30);
  ASSERT_FALSE(wasp->model);
  EXPECT_EQ(std::count(sound.log.begin(), sound.log.end(), "stop " + std::to_string(first)), 1);
  EXPECT_EQ(hovers(), 1) << "no loop while out of range";
  cameraAt(near, 5);
  ASSERT_TRUE(wasp->model);
  ASSERT_EQ(wasp->state, 1) << "still hovering";
  EXPECT_EQ(hovers(), 2);
  EXPECT_NE(wasp->hoverVoice, 0u);
  sound.playing = false;
  ZsLevel5DeleteWasps(data);
}

// An object that joins the wasp in its own turn in an earlier owner's list, as an effect
// that sticks to it would, runs once in that tick: the wasp's walk over what it carries
// leaves it for the next tick.
class JoiningDef : public Def {
 public:
  using Def::Def;
  std::string_view GetTypeName() const override { return "JoiningDef"; }
};
class JoiningCounter : public GameObject {
 public:
  using GameObject::GameObject;
  void Init() override {}
  bool Update() override {
    if (++updates == 1 && joins != nullptr) SetOwner(joins);
    return GameObject::Update();
  }
  int updates = 0;
  Owner* joins = nullptr;
};

TEST(SimpleNpcLevelTest, AnObjectThatJoinsTheWaspRunsOnceInThatTick) {
  JoiningDef def("Joining");  // outlives the level, whose owners delete what is left
  WaspLevel world;
  ASSERT_TRUE(world.Load()) << world.error;
  LevelData& data = world.level.Level();
  SimpleNpc* wasp = ZsLevel5SpawnWasp(data);
  ASSERT_NE(wasp, nullptr);
  for (int i = 0; i < 5; ++i) world.Step();
  ASSERT_TRUE(wasp->model) << "in range: the wasp walks what it carries";
  Stage* stage = data.FindStage("StageA");
  ASSERT_NE(stage, nullptr);
  // Made by hand, as a spawn makes an object: StageA's list runs before the characters.
  auto* counter = new JoiningCounter(&data, &def);
  counter->joins = &wasp->inventory;
  counter->SetOwner(stage);
  for (int tick = 1; tick <= 10; ++tick) {
    world.Step();
    ASSERT_EQ(counter->updates, tick);
  }
  EXPECT_EQ(counter->OwnerRef, &wasp->inventory);
  delete counter;
  ZsLevel5DeleteWasps(data);
}

}  // namespace
}  // namespace zov::game
