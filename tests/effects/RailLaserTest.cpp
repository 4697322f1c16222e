/*
 * Fires a rail shot from (0, 1, 0) along +x with an unrotated matrix and checks where the beam
 * ends and what it hurts. Spawning the shot traces the line, sets the beam length and damages a
 * trigger volume at once. Damage to a body waits for the first PostUpdate, so the firing code can
 * still change it after the spawn. The last test samples the fading materials at fixed tick
 * counts.
 */
#include "effects/RailLaser.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "EffectsTestLevel.h"
#include "base/GameGlobals.h"
#include "effects/ProjectileDef.h"
#include "scene/NiGeometry.h"
#include "scene/NiGeometryData.h"
#include "script/ScriptTriggers.h"
#include "script/TriggerVolume.h"
#include "tests/fixtures/StandInPlayer.h"
#include "world/CharBody.h"
#include "world/Physic.h"

namespace zov::game {
namespace {

// Hands out pointers into its own vector, so damage done by a shot can be read back from
// volumes[0]. The vector must not be resized while a caller holds those pointers.
class RailVolumeList : public ScriptTriggers {
 public:
  void ResolveAll() override {}
  void ListHealthVolumes(std::vector<TriggerVolume*>& out) override {
    for (TriggerVolume& volume : volumes) out.push_back(&volume);
  }
  std::vector<TriggerVolume> volumes;
};

struct RailLevel : test::EffectsTestLevel {
  RailLevel() {
    // The fade test counts ticks: 18 of them make 0.3 s only at this length.
    TickLength = 1.0f / 60.0f;
    Make("effect_smoke");
    def = level.AddRailDef("RailgunLaserCharge");
    def->LaserDamage = 300.0f;
    level.Player = &player;
  }
  RailLaser* Fire(Owner* owner) {
    return static_cast<RailLaser*>(def->Spawn(level, owner, {0, 1, 0}, ni::NiMatrix3(), "RailLaserCharge"));
  }
  // Collects positions in walk order, with nullptr starting the walk. Comparing the whole vector
  // also proves how many objects were spawned, not just where.
  std::vector<ni::NiPoint3> Spawned(const std::string& defName) {
    std::vector<ni::NiPoint3> at;
    for (GameObject* o = level.NextObject(nullptr); o != nullptr; o = level.NextObject(o)) {
      if (o->DefRef->Name == defName) at.push_back(o->Node->local.translation);
    }
    return at;
  }
  RailDef* def = nullptr;
  fixtures::StandInPlayer player;
};

TEST(RailLaserTest, NothingOnTheLineDrawsAThousandUnitBeamWithSparksAndSmokeAtItsEnd) {
  RailLevel level;
  RailLaser* rail = level.Fire(&level.level);
  EXPECT_EQ(rail->beamLength, 1000.0f);
  ASSERT_TRUE(rail->model);
  auto* beam = dynamic_cast<ni::NiGeometry*>(rail->model->GetChildren().at(0).Get());
  ASSERT_NE(beam, nullptr);
  EXPECT_EQ(beam->data->vertices.at(1).x, 1000.0f);
  EXPECT_EQ(level.Spawned("Something"), (std::vector<ni::NiPoint3>{{1000, 1, 0}}));
  EXPECT_EQ(level.Spawned("effect_smoke"), (std::vector<ni::NiPoint3>{{1000, 1, 0}}));
}

TEST(RailLaserTest, ABodyTakesTheShotsDamageAVolumeTheDefsOnlyWithAHolder) {
  RailLevel level;
  auto volumes = std::make_shared<RailVolumeList>();
  TriggerVolume box;
  box.kind = 8;
  box.centre = {30, 1, 0};
  box.radius = 2.0f;
  box.health = 1000.0f;
  box.playerMayDamage = true;
  // The list stores a copy of box, so later checks must read volumes[0] and not the local.
  volumes->volumes = {box};
  level.level.ScriptTriggersRef = volumes;

  RailLaser* loose = level.Fire(&level.level);
  EXPECT_EQ(volumes->volumes[0].health, 1000.0f) << "a shot nobody holds passes volumes";
  RailLaser* held = level.Fire(level.player.GetInventory());
  EXPECT_EQ(volumes->volumes[0].health, 700.0f) << "the def's damage, at once";
  // The volume's near side is at 30 - 2 = 28, and the beam stops there.
  EXPECT_FLOAT_EQ(held->beamLength, 28.0f);
  // Raising the damage after the spawn must not reach the volume again: a second hit of 900 would
  // leave -200 instead of 700.
  held->damage = 3 * 300.0f;
  held->PostUpdate();
  EXPECT_EQ(volumes->volumes[0].health, 700.0f);
  (void)loose;

  // A body on the line takes the damage the firing code set, on the first frame.
  level.level.PhysicRef = std::make_shared<phys::Physic>();
  auto* cdef = static_cast<CharacterDef*>(level.library.Add(std::make_unique<CharacterDef>("Target")));
  auto* victim = new test::HurtCharacter(&level.level, cdef);
  victim->SetOwner(&level.level);
  victim->body = std::make_unique<phys::CharBody>(1, 1, 1, level.level.PhysicRef.get());
  victim->body->owner = victim;
  // The body reaches 1 unit each way from its centre, so its near face is at x = 10, in front of
  // the volume at 28.
  victim->body->SetPosition({11, 1, 0});
  RailLaser* hit = level.Fire(level.player.GetInventory());
  EXPECT_EQ(volumes->volumes[0].health, 700.0f) << "the body stops the line";
  EXPECT_FLOAT_EQ(hit->beamLength, 10.0f);
  hit->damage = 3 * 300.0f;
  EXPECT_TRUE(victim->hits.empty());
  hit->PostUpdate();
  hit->PostUpdate();
  EXPECT_EQ(victim->hits, (std::vector<float>{900.0f})) << "once";

  // The hit object may be gone before the first frame: nothing is damaged.
  RailLaser* late = level.Fire(level.player.GetInventory());
  delete static_cast<GameObject*>(victim);
  late->PostUpdate();
  EXPECT_EQ(late->hitObject, nullptr);
}

TEST(RailLaserTest, BeamAndGlowFadeOutByThreeTenthsOfASecond) {
  RailLevel level;
  RailLaser* rail = level.Fire(&level.level);
  GameObject* object = rail;
  std::vector<float> beam, glow;
  for (int tick = 1; tick <= 18; ++tick) {
    ASSERT_TRUE(test::EffectsTestLevel::Tick(object));
    rail->PostUpdate();
    // Samples fall at 0.1, 0.2 and 0.3 s. The beam fades linearly, so the first sample is 1 - 0.1
    // / 0.3 = 2/3.
    if (tick % 6 == 0) {
      beam.push_back(rail->beamMaterial->alpha);
      glow.push_back(rail->glowMaterial->alpha);
    }
  }
  ASSERT_EQ(beam.size(), 3u);
  EXPECT_NEAR(beam[0], 2.0f / 3.0f, 1e-5f);
  EXPECT_NEAR(glow[0], 0.2f, 1e-5f);
  EXPECT_NEAR(beam[2], 0.0f, 1e-5f);
  EXPECT_NEAR(glow[2], 0.0f, 1e-5f);
  int more = 0;
  while (test::EffectsTestLevel::Tick(object)) ++more;
  // The summed float time may land just under or just over 0.3 after 18 ticks, so one further tick
  // is allowed.
  EXPECT_LE(more, 1) << "gone once older than 0.3 s";
}

}  // namespace
}  // namespace zov::game
