#include "effects/MeshEmitter.h"

#include <gtest/gtest.h>

#include <cmath>

#include "EffectsTestLevel.h"
#include "effects/EffectTables.h"
#include "effects/EmitterDef.h"
#include "scene/NiCamera.h"
#include "scene/NiExtraData.h"
#include "scene/NiNode.h"
#include "world/Stage.h"
#include "world/StageRecords.h"

namespace zov::game {
namespace {

using test::EffectsTestLevel;

// The name of the piece cloned for particle i ("" for an empty particle node).
std::string PieceOf(const MeshEmitter& emitter, std::uint32_t i) {
  auto* particle = dynamic_cast<ni::NiNode*>(emitter.Node->GetAt(i));
  if (particle == nullptr) return "<missing>";
  ni::NiAVObject* clone = particle->GetAt(0);
  return clone != nullptr ? clone->name : "";
}

TEST(MeshEmitterTest, OrderedPiecesGoOneEachThenTheLastForTheRest) {
  EffectsTestLevel level;
  ASSERT_EQ(level.Make("effect_pigparts"), 0);
  auto* pig = static_cast<MeshEmitter*>(level.Find<MeshEmitterDef>("effect_pigparts")->SpawnEffect(level.level, {}, {0, 1, 0}));
  ASSERT_EQ(pig->Amount, 14u);
  for (std::uint32_t i = 0; i < 14; ++i) EXPECT_EQ(PieceOf(*pig, i), "pig_" + std::to_string(i + 2));

  ASSERT_EQ(level.Make("effect_wood"), 0);
  auto* wood = level.Find<MeshEmitterDef>("effect_wood");
  EmitterDef::ApplyParameter(*wood, EmitterParam::Make(25, 0), &level.level);
  EmitterDef::ApplyParameter(*wood, EmitterParam::Make(7, 20), &level.level);
  auto* splinters = static_cast<MeshEmitter*>(wood->SpawnEffect(level.level, {}, {0, 1, 0}));
  ASSERT_EQ(splinters->Amount, 20u);
  EXPECT_EQ(splinters->Node->GetArrayCount(), 20u);
  for (std::uint32_t i = 0; i < 20; ++i) {
    EXPECT_EQ(PieceOf(*splinters, i), "Woodsplinter_" + std::to_string(std::min(i, 3u) + 1)) << i;
    EXPECT_TRUE(splinters->Node->GetAt(i)->flags & ni::NiAVObject::kAppCulled);
  }
}

TEST(MeshEmitterTest, AMissingPieceLeavesItsParticleNodeEmpty) {
  EffectsTestLevel level;
  MeshEmitterDef def("holes");
  EmitterDef::ApplyParameter(def, EmitterParam::Text(22, "NoSuchPiece"), &level.level);
  EmitterDef::ApplyParameter(def, EmitterParam::Make(7, 3), &level.level);
  auto* emitter = static_cast<MeshEmitter*>(def.SpawnEffect(level.level, {}, {0, 1, 0}));
  ASSERT_EQ(emitter->Node->GetArrayCount(), 3u);
  for (std::uint32_t i = 0; i < 3; ++i) EXPECT_EQ(PieceOf(*emitter, i), "");
  delete emitter;
}

TEST(MeshEmitterTest, PiecesAreShownAtBirthAndTurnAlongTheirFlight) {
  EffectsTestLevel level;
  ASSERT_EQ(level.Make("effect_SparkFountain"), 0);  // piece mode 1, infinite, a flash
  auto* def = level.Find<MeshEmitterDef>("effect_SparkFountain");
  GameObject* object = def->SpawnEffect(level.level, {2, 0, 0}, {0, 1, 0});
  auto* emitter = static_cast<MeshEmitter*>(object);
  ASSERT_EQ(emitter->PieceMode, 1);
  ASSERT_TRUE(emitter->Flash);
  EXPECT_EQ(emitter->Node->GetAt(24), emitter->Flash.Get());  // after the 24 particle nodes
  int shownFrames = 0;
  for (int tick = 0; tick < 400; ++tick) {
    ASSERT_TRUE(EffectsTestLevel::Tick(object));
    emitter->PostUpdate();
    for (std::uint32_t i = 0; i < emitter->Amount; ++i) {
      const EmitterParticle& p = emitter->Particles[i];
      ni::NiAVObject* node = emitter->Node->GetAt(i);
      const bool hidden = node->flags & ni::NiAVObject::kAppCulled;
      if (p.age < 0.0f) {
        EXPECT_TRUE(hidden);
      }
      if (hidden) continue;
      ++shownFrames;
      ni::NiPoint3 d = p.velocity;
      ni::NiPoint3::Normalize(d);
      const ni::NiPoint3 forward = node->local.rotation.GetColumn(0);
      EXPECT_NEAR(forward.x, d.x, 1e-5f);
      EXPECT_NEAR(forward.y, d.y, 1e-5f);
      EXPECT_NEAR(forward.z, d.z, 1e-5f);
      EXPECT_EQ(node->local.translation, p.position);  // the emitter stood still
    }
  }
  EXPECT_GT(shownFrames, 100);
}

// Pieces turned along their flight keep their shape: their frame is a rotation however they
// fly, straight up (a fountain without spread) included.
TEST(MeshEmitterTest, PiecesTurnedAlongTheirFlightAreTurnedByARotation) {
  for (float spread : {0.0f, 1.0f}) {
    SCOPED_TRACE(testing::Message() << "spread " << spread);
    EffectsTestLevel level;
    ASSERT_EQ(level.Make("effect_SparkFountain"), 0);  // piece mode 1
    auto* def = level.Find<MeshEmitterDef>("effect_SparkFountain");
    EmitterDef::ApplyParameter(*def, EmitterParam::Make(3, spread, spread), &level.level);
    GameObject* object = def->SpawnEffect(level.level, {}, {0, 1, 0});
    auto* emitter = static_cast<MeshEmitter*>(object);
    int shown = 0;
    for (int tick = 0; tick < 300; ++tick) {
      ASSERT_TRUE(EffectsTestLevel::Tick(object));
      emitter->PostUpdate();
      for (std::uint32_t i = 0; i < emitter->Amount; ++i) {
        ni::NiAVObject* node = emitter->Node->GetAt(i);
        if ((node->flags & ni::NiAVObject::kAppCulled) != 0) continue;
        ++shown;
        const ni::NiMatrix3& r = node->local.rotation;
        ASSERT_NEAR(r.GetColumn(0).Dot(r.GetColumn(1).Cross(r.GetColumn(2))), 1.0f, 1e-4f) << "determinant";
        ASSERT_NEAR(r.GetColumn(1).Dot(r.GetColumn(0)), 0.0f, 1e-4f);
      }
    }
    EXPECT_GT(shown, 100);
    delete object;
  }
}

TEST(MeshEmitterTest, AFollowedNodeCarriesTheEmitterWhileSpunPiecesKeepTheirPlace) {
  EffectsTestLevel level;
  ASSERT_EQ(level.Make("effect_glass"), 0);
  auto* def = level.Find<MeshEmitterDef>("effect_glass");
  GameObject* object = def->SpawnEffect(level.level, {}, {0, 1, 0});
  auto* emitter = static_cast<MeshEmitter*>(object);
  ni::NiPointer<ni::NiNode> hand = ni::NiNew<ni::NiNode>();
  hand->local.translation = {4, 5, 6};
  hand->UpdateDownward(0.0f, false);
  emitter->FollowNode = hand.Get();  // as a projectile hands its node
  ASSERT_TRUE(EffectsTestLevel::Tick(object));
  emitter->PostUpdate();
  EXPECT_EQ(emitter->Node->local.translation, (ni::NiPoint3{4, 5, 6}));
  for (std::uint32_t i = 0; i < emitter->Amount; ++i) {
    const EmitterParticle& p = emitter->Particles[i];
    if (p.age < 0.0f) continue;
    ni::NiMatrix3 spin;
    ni::NiMatrix3::FromAxisAngle(spin, p.age * p.spinSpeed, p.spinAxis.x, p.spinAxis.y, p.spinAxis.z);
    EXPECT_EQ(emitter->Node->GetAt(i)->local.rotation, spin);
    EXPECT_EQ(emitter->Node->GetAt(i)->local.translation, p.position);
  }
  int ticks = 0;
  while (EffectsTestLevel::Tick(object)) {
    emitter->PostUpdate();
    ASSERT_LT(++ticks, 400);
  }
}

// The fountain's node under the node that holds what the level spawns, wholly in view, culled by the camera's walk
// each frame before the emitter's frame work, as a level draws it: after the camera has looked
// away for one frame and back, the pieces shown are placed where they fly again.
TEST(MeshEmitterTest, PiecesFollowTheirFlightAgainAfterTheCameraLooksAwayAndBack) {
  EffectsTestLevel level;
  ASSERT_EQ(level.Make("effect_SparkFountain"), 0);
  GameObject* object = level.Find<MeshEmitterDef>("effect_SparkFountain")->SpawnEffect(level.level, {}, {0, 1, 0});
  auto* emitter = static_cast<MeshEmitter*>(object);
  // The node hangs where the level puts what it spawns; the walk starts at the top.
  ni::NiNode* parent = emitter->Node->GetParent();
  ASSERT_NE(parent, nullptr);
  ni::NiNode* room = parent;
  while (room->GetParent() != nullptr) room = room->GetParent();
  room->UpdateDownward(0.0f, false);
  auto camera = ni::NiNew<ni::NiCamera>();
  camera->SetFrustum({-1.0f, 1.0f, 1.0f, -1.0f, 1.0f, 100.0f});
  camera->local.translation = {-20, 0, 0};
  ni::NiMatrix3 away;  // looking down -x instead of +x
  away.m[0][0] = -1;
  away.m[2][2] = -1;
  auto frame = [&](bool lookingAway) {
    camera->local.rotation = lookingAway ? away : ni::NiMatrix3::Identity();
    camera->UpdateWorldTransform();
    room->UpdateWorldBound();
    camera->DrawScene(room);
    ASSERT_TRUE(EffectsTestLevel::Tick(object));
    emitter->PostUpdate();
  };
  // Where each shown piece stands against where its flight puts it.
  auto worstOffset = [&] {
    float worst = 0.0f;
    int shown = 0;
    const ni::NiTransform& at = emitter->Node->world;
    for (std::uint32_t i = 0; i < emitter->Amount; ++i) {
      ni::NiAVObject* piece = emitter->Node->GetAt(i);
      if (piece->flags & ni::NiAVObject::kAppCulled) continue;
      ++shown;
      const ni::NiPoint3 wanted = at.rotation * (piece->local.translation * at.scale) + at.translation;
      const ni::NiPoint3 d = piece->world.translation - wanted;
      worst = std::max(worst, std::sqrt(d.Dot(d)));
    }
    EXPECT_GT(shown, 0);
    return worst;
  };
  for (int i = 0; i < 200; ++i) frame(false);
  EXPECT_LT(worstOffset(), 1e-3f);
  frame(true);
  for (int i = 0; i < 10; ++i) frame(false);
  EXPECT_EQ(emitter->Node->culledFrames, 0);
  EXPECT_LT(worstOffset(), 1e-3f) << "the pieces stay where they were when the camera looked away";
  delete object;
}

// The instance record's Def of a placed emitter, named after the effect it runs.
class PlacedEmitterDef : public Def {
 public:
  using Def::Def;
  std::string_view GetTypeName() const override { return "PlacedEmitterDef"; }
};

TEST(MeshEmitterTest, AStagesSparksKeepTheirMeshAndItsSparkFountainPlaysItsLoop) {
  EffectsTestLevel level;
  Stage* stage = level.level.CreateStage("StageA");
  ASSERT_EQ(level.Make("effect_PowerCordSparks"), 0);
  ASSERT_EQ(level.Make("effect_SparkFountain"), 0);

  // A marked cord: the sparks spawned for it emit from it.
  ni::NiPointer<ni::NiNode> cord = ni::NiNew<ni::NiNode>();
  ni::NiPointer<ni::NiStringExtraData> marker = ni::NiNew<ni::NiStringExtraData>();
  marker->text = "NiData_ElectricSparks";
  cord->extraData = marker;
  EXPECT_TRUE(stage->ApplyMarkers(cord.Get()));
  MeshEmitter* sparks = nullptr;
  for (Owner* owner : {static_cast<Owner*>(&level.level), static_cast<Owner*>(stage)}) {
    for (GameObject* o = owner->NextObject(nullptr); o != nullptr; o = owner->NextObject(o)) {
      if (o->DefRef->Name == "effect_PowerCordSparks") sparks = dynamic_cast<MeshEmitter*>(o);
    }
  }
  ASSERT_NE(sparks, nullptr);
  EXPECT_EQ(sparks->EmittingMesh.Get(), cord.Get());

  // A placed spark fountain plays its loop at the fountain, heard within 40 units.
  level.level.InstanceCount = 2;
  level.level.InstanceFlags.assign(2, 0);
  PlacedEmitterDef placed("emitterUp_effect_SparkFountain");
  InstanceRecord record;
  record.Name = "fountain";
  record.InstanceId = 1;
  record.DefRef = &placed;
  level.sound.log.clear();
  stage->SpawnEmitterInstance(record);
  ASSERT_EQ(level.sound.log.size(), 1u);
  EXPECT_EQ(level.sound.log[0].rfind("play at ", 0), 0u) << level.sound.log[0];
  ASSERT_EQ(level.sound.radii.size(), 1u);
  EXPECT_EQ(level.sound.radii[0].second, 40.0f);
}

}  // namespace
}  // namespace zov::game
