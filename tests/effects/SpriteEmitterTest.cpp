/*
 * Builds sprite emitters from parameter records or stock definitions and checks their particles
 * through the geometry data they fill. Tick only gathers time in FrameTime, and PostUpdate spends
 * it: it moves, ages and bears particles, writes the vertices and sets the time back to zero. A
 * negative age is a wait, and the particle is born when its age reaches zero. Most tests therefore
 * tick and then draw, while a few set FrameTime by hand or skip the tick. The last tests cover the
 * extras: point damage, the birth flash and the loop sound.
 */
#include "effects/SpriteEmitter.h"

#include <gtest/gtest.h>

#include <cmath>

#include "EffectsTestLevel.h"
#include "base/GameGlobals.h"
#include "effects/EffectTables.h"
#include "effects/EmitterDef.h"
#include "scene/NiGeometryData.h"
#include "world/CharBody.h"

namespace zov::game {
namespace {

using test::EffectsTestLevel;

ni::NiParticlesData& DataOf(const SpriteEmitter& emitter) {
  return *static_cast<ni::NiParticlesData*>(emitter.Geometry->data.Get());
}

// A sprite definition with the records applied.
SpriteEmitterDef& MakeDef(EffectsTestLevel& level, const std::vector<EmitterParam>& records) {
  std::unique_ptr<SpriteEmitterDef> def = SpriteEmitterDef::Create();
  def->Name = "test_sprites";
  def->SetTexture("smoke.tga", &level.level);
  for (const EmitterParam& record : records) EmitterDef::ApplyParameter(*def, record, &level.level);
  // The reference is taken before the move, which leaves def empty; the library owns the object
  // from then on.
  SpriteEmitterDef& made = *def;
  level.library.Add(std::move(def));
  return made;
}

// The definition's values are read at the spawn, so a test must change them before calling this.
SpriteEmitter* Spawn(EffectsTestLevel& level, EmitterDef& def, ni::NiPoint3 direction = {0, 1, 0}) {
  return static_cast<SpriteEmitter*>(def.SpawnEffect(level.level, {}, direction));
}

TEST(SpriteEmitterTest, ContinuousLifetimesStepFromTheMaximum) {
  EffectsTestLevel level;
  SpriteEmitterDef& def = MakeDef(level, {EmitterParam::Make(10, 1), EmitterParam::Make(2, 1, 2), EmitterParam::Make(7, 4)});
  SpriteEmitter* emitter = Spawn(level, def);
  ASSERT_EQ(emitter->Particles.size(), 4u);
  // Four particles share the range from 1 to 2, so each step is (2 - 1) / 4 = 0.25 down from the
  // maximum. The minimum itself is not reached.
  const float expected[4] = {2.0f, 1.75f, 1.5f, 1.25f};
  for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(emitter->Particles[i].lifetime, expected[i]) << i;
  for (const EmitterParticle& p : emitter->Particles) {
    EXPECT_LE(p.age, 0.0f);
    EXPECT_GE(p.age, -0.5f);
  }
}

TEST(SpriteEmitterTest, SmokeRisesGrowsFadesAndEndsAfterItsLastParticle) {
  EffectsTestLevel level;
  ASSERT_EQ(level.Make("effect_smoke"), 0);
  GameObject* object = level.Find<SpriteEmitterDef>("effect_smoke")->SpawnEffect(level.level, {5, 0, 0}, {0, 1, 0});
  auto* emitter = static_cast<SpriteEmitter*>(object);
  ASSERT_EQ(emitter->Amount, 6u);
  // Every particle is born in the first frame (no emit time), so vertex 0 is particle 0.
  float lastY = -1.0f, lastSize = 0.0f, lastAlpha = 1.0f;
  int frames = 0;
  while (EffectsTestLevel::Tick(object)) {
    emitter->PostUpdate();
    ++frames;
    const ni::NiParticlesData& data = DataOf(*emitter);
    // Skipping the empty frame keeps the last values from the final drawn frame, which the checks
    // after the loop need.
    if (data.activeCount == 0) continue;
    ASSERT_EQ(data.activeCount, 6);
    // The first frame only records values; from the second on, each must differ strictly from the
    // one before.
    if (frames > 1) {
      EXPECT_GT(data.vertices[0].y, lastY);
      EXPECT_GT(data.sizes[0], lastSize);
      EXPECT_LT(data.colors[0].a, lastAlpha);
    }
    lastY = data.vertices[0].y;
    lastSize = data.sizes[0];
    lastAlpha = data.colors[0].a;
    ASSERT_LT(frames, 200);
  }
  EXPECT_GT(lastSize, 1.4f);
  EXPECT_LT(lastAlpha, 0.05f);
  // Lifetime 1 s: drawn while the summed frame time is at most 1, then one frame finds them
  // dead and the next tick ends the emitter.
  float age = 0.0f;
  int drawn = 0;
  while (age <= 1.0f) {
    age += TickLength;
    ++drawn;
  }
  // The extra frame is the one that finds the particles dead and draws nothing.
  EXPECT_EQ(frames, drawn + 1);
}

TEST(SpriteEmitterTest, AnInfiniteEmitterRebirthsAfterTheNewDelayAndNeverEnds) {
  EffectsTestLevel level;
  SpriteEmitterDef& def = MakeDef(level, {EmitterParam::Make(11, 1), EmitterParam::Make(7, 1),
                                          EmitterParam::Make(2, 0.1f, 0.1f), EmitterParam::Make(5, 0.2f, 0.2f)});
  GameObject* object = Spawn(level, def);
  auto* emitter = static_cast<SpriteEmitter*>(object);
  std::vector<int> shown;
  // Long enough for many cycles of 0.2 s waiting and 0.1 s showing, so an emitter that ended after
  // one life would fail the Tick check.
  for (int tick = 0; tick < 600; ++tick) {
    ASSERT_TRUE(EffectsTestLevel::Tick(object));
    emitter->PostUpdate();
    shown.push_back(DataOf(*emitter).activeCount);
  }
  // Waits 0.2 s, shows for 0.1 s, and once reborn waits 0.2 s again before it shows.
  std::vector<std::pair<int, int>> runs;  // (shown, length)
  // Packs equal neighbours into runs: 0, 0, 0, 1, 1 becomes (0, 3), (1, 2).
  for (int value : shown) {
    if (runs.empty() || runs.back().first != value) runs.push_back({value, 0});
    ++runs.back().second;
  }
  ASSERT_GE(runs.size(), 6u);
  EXPECT_EQ(runs[0].first, 0);
  // The first run is the initial wait and the last may be cut off by the end of the test, so
  // neither length is checked.
  for (std::size_t i = 1; i + 1 < runs.size(); ++i) {
    if (runs[i].first == 1) {
      // At 60 ticks a second 0.1 s is 6 ticks and 0.2 s is 12. The ranges leave room for rounding
      // in the summed time.
      EXPECT_GE(runs[i].second, 6);
      EXPECT_LE(runs[i].second, 8);
    } else {
      EXPECT_GE(runs[i].second, 11);
      EXPECT_LE(runs[i].second, 13);
    }
  }
}

TEST(SpriteEmitterTest, AStoppedEmitterNeverBearsItsWaitingParticles) {
  EffectsTestLevel level;
  SpriteEmitterDef& def = MakeDef(level, {EmitterParam::Make(7, 5), EmitterParam::Make(5, 0.1f, 0.3f)});
  GameObject* object = Spawn(level, def);
  auto* emitter = static_cast<SpriteEmitter*>(object);
  emitter->Emitting = 0;
  const std::vector<EmitterParticle> before = emitter->Particles;
  for (int tick = 0; tick < 100; ++tick) {
    // The emitter also has to survive: particles still waiting keep it from ending.
    ASSERT_TRUE(EffectsTestLevel::Tick(object));
    emitter->PostUpdate();
    EXPECT_EQ(DataOf(*emitter).activeCount, 0);
  }
  // Ages are compared exactly, because a stopped emitter must not even count down the waits.
  for (std::size_t i = 0; i < before.size(); ++i) EXPECT_EQ(emitter->Particles[i].age, before[i].age);
}

TEST(SpriteEmitterTest, ParticlesMoveOnlyInDrawnFramesByTheGatheredTime) {
  EffectsTestLevel level;
  SpriteEmitterDef& def =
      MakeDef(level, {EmitterParam::Make(7, 3), EmitterParam::Make(6, 0), EmitterParam::Make(0, 2, 5), EmitterParam::Make(9, 0)});
  GameObject* object = Spawn(level, def, {1, 0, 0});
  auto* emitter = static_cast<SpriteEmitter*>(object);
  const std::vector<EmitterParticle> start = emitter->Particles;
  for (int tick = 0; tick < 3; ++tick) ASSERT_TRUE(EffectsTestLevel::Tick(object));
  // Three ticks without a frame move nothing; they only add up in FrameTime.
  for (const EmitterParticle& p : emitter->Particles) EXPECT_EQ(p.position, ni::NiPoint3{});
  EXPECT_FLOAT_EQ(emitter->FrameTime, 3 * TickLength);
  const float dt = emitter->FrameTime;
  emitter->PostUpdate();
  EXPECT_EQ(emitter->FrameTime, 0.0f);
  for (std::size_t i = 0; i < start.size(); ++i) {
    // The step uses the velocity from before damping. Damping first would shorten the move and
    // break this exact comparison.
    EXPECT_EQ(emitter->Particles[i].position, start[i].velocity * dt);
    EXPECT_FLOAT_EQ(emitter->Particles[i].age, dt);
    // At 60 ticks a second dt is 0.05, so the velocity keeps exp(-0.025), about 0.975 of itself.
    EXPECT_NEAR(emitter->Particles[i].velocity.x, start[i].velocity.x * std::exp(-0.5f * dt), 1e-5f);
  }
  emitter->PostUpdate();  // no tick since: nothing moves
  for (std::size_t i = 0; i < start.size(); ++i) EXPECT_EQ(emitter->Particles[i].position, start[i].velocity * dt);
}

TEST(SpriteEmitterTest, ZeroLifetimesDrawAsDeadAndAmountsAreHeldTo16Bits) {
  EffectsTestLevel level;
  ASSERT_EQ(level.Make("Punch_Particles"), 0);
  auto* punch = level.Find<SpriteEmitterDef>("Punch_Particles");
  punch->Live.lifetimeMax = 0.0f;  // every particle gets lifetime 0
  auto* emitter = Spawn(level, *punch);
  emitter->FrameTime = TickLength;  // one tick gathered
  emitter->PostUpdate();
  const ni::NiParticlesData& data = DataOf(*emitter);
  ASSERT_EQ(data.activeCount, 80);
  for (int i = 0; i < data.activeCount; ++i) {
    // Age over a zero lifetime is no usable fraction, so the size must still come out as a fixed
    // value and the colours as real numbers.
    EXPECT_EQ(data.sizes[i], 0.2f);
    EXPECT_FALSE(std::isnan(data.colors[i].r) || std::isnan(data.colors[i].a));
  }

  struct Case {
    std::int32_t amount;
    std::uint32_t held;
  };
  // Amounts are clamped, not wrapped: 70000 becomes 65535, the largest 16-bit value, where cutting
  // off the high bits would give 4464. Negative amounts become 0.
  for (const Case& c : {Case{-5, 0}, Case{0, 0}, Case{70000, 65535}}) {
    SCOPED_TRACE(c.amount);
    SpriteEmitterDef& def = MakeDef(level, {EmitterParam::Make(7, static_cast<float>(c.amount))});
    GameObject* object = Spawn(level, def);
    auto* sprites = static_cast<SpriteEmitter*>(object);
    EXPECT_EQ(sprites->Amount, c.held);
    EXPECT_EQ(sprites->Particles.size(), c.held);
    EXPECT_EQ(DataOf(*sprites).vertexCount, c.held);
    if (c.held == 0) {
      sprites->PostUpdate();
      // With no particles there is nothing to wait for, so the first tick ends the emitter.
      EXPECT_FALSE(EffectsTestLevel::Tick(object));
    }
  }
}

TEST(SpriteEmitterTest, TheDamagePointHurtsCharactersInsideTheirBodyEveryFrame) {
  EffectsTestLevel level;
  // The damage is 5 at a point 2 units along the spawn direction: (10, 0, 0) + 2 * (1, 0, 0) =
  // (12, 0, 0).
  SpriteEmitterDef& def = MakeDef(level, {EmitterParam::Make(12, 5), EmitterParam::Make(13, 2), EmitterParam::Make(7, 1)});
  CharacterDef figure("figure");
  test::HurtCharacter inside(&level.level, &figure);
  test::HurtCharacter edge(&level.level, &figure);
  test::HurtCharacter bodiless(&level.level, &figure);
  inside.body = std::make_unique<phys::CharBody>(1, 1, 1, nullptr);
  // The body reaches 1 unit each way, so it spans 11.5 to 13.5 in x and -0.5 to 1.5 in y.
  inside.body->position = {12.5f, 0.5f, 0.0f};  // the point (12, 0, 0) lies inside
  edge.body = std::make_unique<phys::CharBody>(1, 1, 1, nullptr);
  // Its y range starts at 0, exactly the point's height, and a point on the face counts as
  // outside.
  edge.body->position = {12.0f, 1.0f, 0.0f};  // the point lies on its lower face
  GameObject* object = def.SpawnEffect(level.level, {10, 0, 0}, {1, 0, 0});
  auto* emitter = static_cast<SpriteEmitter*>(object);
  emitter->PostUpdate();
  emitter->PostUpdate();
  // Damage goes by drawn frames, not by time: two frames without a tick between them hurt twice,
  // by the full 5 each.
  EXPECT_EQ(inside.hits, (std::vector<float>{5.0f, 5.0f}));
  EXPECT_EQ(inside.attackers, (std::vector<Character*>{nullptr, nullptr}));
  EXPECT_TRUE(edge.hits.empty());
  EXPECT_TRUE(bodiless.hits.empty());
  // Stopping the emitter stops its damage too, so the count stays at 2.
  emitter->Emitting = 0;
  emitter->PostUpdate();
  EXPECT_EQ(inside.hits.size(), 2u);
  delete object;
}

TEST(SpriteEmitterTest, TheFlashShowsInFramesThatGiveBirth) {
  EffectsTestLevel level;
  SpriteEmitterDef& def = MakeDef(level, {EmitterParam::Make(7, 2), EmitterParam::Make(5, 0.05f, 0.05f),
                                          EmitterParam::Text(15, "U_bluespawn.tga"), EmitterParam::Make(14, 0.8f)});
  GameObject* object = Spawn(level, def);
  auto* emitter = static_cast<SpriteEmitter*>(object);
  ASSERT_TRUE(emitter->Flash);
  auto& flash = *static_cast<ni::NiParticlesData*>(emitter->Flash->data.Get());
  EXPECT_EQ(flash.sizes[0], 0.8f);
  std::vector<int> flashes;
  // Both births fall in one frame and give a single flash, which is gone again in the next frame.
  for (int tick = 0; tick < 6; ++tick) {
    ASSERT_TRUE(EffectsTestLevel::Tick(object));
    emitter->PostUpdate();
    flashes.push_back(flash.activeCount);
  }
  // Both particles wait 0.05 s: born in the third frame.
  EXPECT_EQ(flashes, (std::vector<int>{0, 0, 1, 0, 0, 0}));
}

// Adds the radius calls to the log that the base class fills with plays and stops, so one list
// shows the order of them all. Distances are cut to whole numbers to keep the entries short.
class RadiusSound : public fixtures::RecordingGameSound {
 public:
  void SetRadius(VoiceId voice, float distance) override {
    log.push_back("radius " + std::to_string(voice) + " " + std::to_string(static_cast<int>(distance)));
  }
  void SetMinRadius(VoiceId voice, float distance) override {
    log.push_back("min radius " + std::to_string(voice) + " " + std::to_string(static_cast<int>(distance)));
  }
};

TEST(SpriteEmitterTest, ALoopSoundReplacesTheLastAndStopsWithTheEmitter) {
  EffectsTestLevel level;
  RadiusSound sound;
  level.level.Sound = &sound;
  SpriteEmitterDef& def = MakeDef(level, {});
  auto* emitter = Spawn(level, def);
  emitter->PlayLoopSound(7, 30.0f, 5.0f);
  // The emitter has one loop voice, so voice 1 is stopped before sound 8 starts. A negative
  // minimum distance means no minimum is set, hence no such entry for voice 2.
  emitter->PlayLoopSound(8, 40.0f, -1.0f);
  delete emitter;
  EXPECT_EQ(sound.log, (std::vector<std::string>{"play at 7", "min radius 1 5", "radius 1 30", "stop 1", "play at 8",
                                                 "radius 2 40", "stop 2"}));
  // The local sound is destroyed before the level, so the level must stop pointing at it first.
  level.level.Sound = &level.sound;
}

}  // namespace
}  // namespace zov::game
