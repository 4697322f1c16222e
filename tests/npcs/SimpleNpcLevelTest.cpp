// The kamikaze wasp in the synthetic level, run by the session's ticks: launched from the
// Destructor's "booom", it hovers in the level's "Kami_Bound" box, warns, dives at the
// player and explodes on it.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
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

TEST(SimpleNpcLevelTest, AWaspFromTheDestructorHoversWarnsDivesAndExplodesOnThePlayer) {
  test::LoadAnimationNames();
  fixtures::TestLevelOptions options;
  options.npcs = true;
  options.waspBox = true;
  test::HostlessTestLevel level(options);
  ASSERT_TRUE(level.Load()) << level.loaded.error;
  LevelData& data = level.Level();
  ASSERT_NE(data.Player, nullptr);
  Player& player = *data.Player;
  input::PadSet pads;
  input::Pad pad(&pads, 0);
  player.pad = &pad;
  ASSERT_EQ(player.characterType, 1u);
  player.SetTranslate({10.0f, 0.0f, 10.0f});
  auto step = [&level] {
    level.TheSession().Update();
    level.TheSession().UpdateFrameObjects(TickLength);
  };

  // The launcher, and the wasp's definition as the def loader leaves it.
  auto destructorDef = std::make_unique<GenericNPCDef>("destructor");
  GenericNPCDef& launcherDef =
      AddWaspLevelDef(data, std::move(destructorDef), WaspLevelArchive({"booom"}, {0, 13, 77}));
  launcherDef.ComputeVariantCounts();
  Stage* stage = data.FindStage("StageA");
  ASSERT_NE(stage, nullptr);
  GameObject* launcher = launcherDef.Spawn(data, stage, {-10.0f, 0.0f, -10.0f}, ni::NiMatrix3(), "Destructor");
  ASSERT_NE(launcher, nullptr);
  auto waspDef = std::make_unique<SimpleNPCDef>("kamikaze");
  SimpleNPCDef::ApplyKindTuning(*waspDef, nullptr);
  waspDef->boundWidth = waspDef->boundHeight = waspDef->boundDepth = waspDef->boundCenter = 1.0f;
  AddWaspLevelDef(data, std::move(waspDef), WaspLevelArchive({"kamikaze", "kamikaze_parts"}, {0, 47, 77, 105}));
  step();
  ASSERT_TRUE(static_cast<Character*>(launcher)->model) << "the launcher's model holds \"booom\"";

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

}  // namespace
}  // namespace zov::game
