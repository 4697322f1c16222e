/*
 * Builds and animates one explosion according to its Kind. Init clones the mesh and, except for
 * kinds 1 to 4, adds sparks, camera shake and a light, with a ring for some kinds. Update runs Age
 * toward Duration, shrinking the light and dropping the ring on the way, and PostUpdate turns the
 * meshes to the camera. Kind, the spark sets and the node's position must be in place before Init,
 * which reads them all.
 */
#include "effects/Explosion.h"

#include <cmath>

#include "base/GameGlobals.h"
#include "effects/EmitterDef.h"
#include "effects/ExplosionDef.h"
#include "scene/NiCamera.h"
#include "world/Camera.h"
#include "world/LevelData.h"
#include "world/LightManager.h"

namespace zov::game {

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kLightRange = 100.0f;
constexpr float kShockWaveSeconds = 0.21f;
constexpr float kShakeDistance = 50.0f;

struct SparkRanges {
  float fast[2], medium[2], slow[2];
};
constexpr SparkRanges kSmallSparks = {{35.0f, 65.0f}, {20.0f, 30.0f}, {10.0f, 25.0f}};
constexpr SparkRanges kMiddleSparks = {{75.0f, 115.0f}, {50.0f, 70.0f}, {20.0f, 45.0f}};
constexpr SparkRanges kLargeSparks = {{105.0f, 145.0f}, {70.0f, 90.0f}, {30.0f, 55.0f}};
constexpr ni::NiColorA kGreenSparks{0.13f, 0.65f, 0.1f, 1.0f};

// Spark speed and mesh scale are chosen separately: kind 10 has a mesh scaled by 6 but middle
// sparks, while kind 7 has small sparks at scale 1.
const SparkRanges& SparkRangesOf(int kind) {
  switch (kind) {
    case 5:
    case 7: return kSmallSparks;
    case 6:
    case 8: return kLargeSparks;
    default: return kMiddleSparks;
  }
}

float MeshScaleOf(int kind) {
  switch (kind) {
    case 5: return 0.5f;
    case 6: return 2.0f;
    case 8:
    case 10: return 6.0f;
    case 9: return 3.0f;
    default: return 1.0f;
  }
}

// Kinds 0, 5, 6 and 8 leave a ring on the ground.
bool HasShockWave(int kind) { return kind == 0 || kind == 5 || kind == 6 || kind == 8; }

// The sets are shared between explosions, so the live values must be written directly before
// SpawnEffect. That call uses them and restores the presets, which keeps green or another kind's
// speeds out of the next burst.
void SpawnSparks(SpriteEmitterDef* set, const float range[2], bool green, LevelData& level,
                 const ni::NiPoint3& origin) {
  if (set == nullptr) return;
  set->Live.velocityMin = range[0];
  set->Live.velocityMax = range[1];
  if (green) {
    set->LiveSprite.firstColor = kGreenSparks;
    set->LiveSprite.secondColor = kGreenSparks;
  }
  set->SpawnEffect(level, origin, {0.0f, 1.0f, 0.0f});
}

}  // namespace

Explosion::~Explosion() {
  if (Light) {
    if (ni::NiNode* parent = Light->GetParent()) parent->DetachChild(Light.Get());
    Light = nullptr;
  }
  for (ni::NiPointer<ni::NiAVObject>* slot : {&Mesh, &ShockWave}) {
    // Detach before releasing the pointer, or the mesh would stay in the node's child list.
    if (*slot && Node) Node->DetachChild(slot->Get());
    *slot = nullptr;
  }
}

void Explosion::AddMesh(ni::NiPointer<ni::NiAVObject>& slot, ni::NiNode* templateNode, float scale) {
  slot = nullptr;
  if (templateNode != nullptr) {
    // Each explosion needs its own clone because its rotation and scale are changed. Holding the
    // clone in a pointer also frees it if the cast below fails.
    ni::NiPointer<ni::NiObject> clone = ni::NiObject::CreateClone(templateNode);
    slot = dynamic_cast<ni::NiAVObject*>(clone.Get());
  }
  if (!slot) return;
  Node->AttachChild(slot.Get());
  // Templates are stored hidden by ExplosionDef::OnStreamStep, so the clone has to be unhidden.
  slot->flags &= static_cast<std::uint16_t>(~ni::NiAVObject::kAppCulled);
  slot->local.translation = {};
  slot->local.rotation = ni::NiMatrix3::Identity();
  slot->local.scale = std::fabs(scale);
  slot->UpdateProperties();
  slot->UpdateDownward(0.0f, true);
}

void Explosion::Init() {
  if (Mesh) return;
  auto& def = static_cast<ExplosionDef&>(*DefRef);
  // Kinds come from definitions; a kind outside the table has no mesh.
  const bool known = Kind >= 0 && Kind < ExplosionDef::kMeshSlots;
  AddMesh(Mesh, known ? def.Meshes[Kind].Get() : nullptr, MeshScaleOf(Kind));
  Duration = 2.0f;
  // Kinds 1 to 4 end here, with only a mesh and the two-second duration.
  if (Kind >= 1 && Kind <= 4) return;

  const ni::NiPoint3 origin = Node->local.translation;
  Duration = 0.99f;
  const SparkRanges& ranges = SparkRangesOf(Kind);
  const bool green = Kind == 7;
  SpawnSparks(FastSparks, ranges.fast, green, *Level, origin);
  SpawnSparks(MediumSparks, ranges.medium, green, *Level, origin);
  SpawnSparks(SlowSparks, ranges.slow, green, *Level, origin);

  if (Camera* camera = Level->CameraRef.get()) {
    const ni::NiPoint3 offset = camera->GetPosition() - origin;
    const float distance = std::sqrt(offset.Dot(offset));
    // The strength falls in a straight line from 1 at the centre to 0 at the limit: a camera 20
    // units away gets 30 * 0.02 = 0.6.
    if (distance < kShakeDistance) camera->AddShake((kShakeDistance - distance) * 0.02f, 0.5f);
  }

  // The ring takes the same scale as the mesh, so kind 5 halves it and kind 6 doubles it.
  if (HasShockWave(Kind)) AddMesh(ShockWave, def.Meshes[4].Get(), MeshScaleOf(Kind));

  if (LightManager* lights = Level->LightManagerRef.get()) {
    lights->AddSource(Light, *Level, {}, {1.0f, 0.8f, 0.1f}, kLightRange, 11, false);
    if (Light) Node->AttachChild(Light.Get());
  }
}

bool Explosion::Update() {
  Age += TickLength;
  // Leaving here first keeps Age / Duration below 1, so the range below stays positive, and a zero
  // Duration is not divided by.
  if (Age >= Duration || !Node) return false;
  // Halfway through, at 0.495 of 0.99 s, the range is 50.
  if (Light) Light->Range = (1.0f - Age / Duration) * kLightRange;
  if (Age > kShockWaveSeconds && ShockWave) {
    Node->DetachChild(ShockWave.Get());
    ShockWave = nullptr;
  }
  return true;
}

bool Explosion::PostUpdate() {
  ni::NiPoint3 camera;
  if (Level->CameraRef && Level->CameraRef->GetNiCamera() != nullptr) {
    camera = Level->CameraRef->GetNiCamera()->world.translation;
  }
  const ni::NiPoint3& at = Node->local.translation;
  // Subtracting pi turns the heading from camera to explosion round to point back at the camera.
  // With the camera at x 0 and the explosion at x 10 on the same z, the yaw is -pi and its cosine
  // -1.
  const float yaw = std::atan2(at.z - camera.z, at.x - camera.x) - kPi;
  const float c = std::cos(yaw);
  const float s = std::sin(yaw);
  ni::NiMatrix3 facing;
  facing.m[0][0] = c;
  facing.m[0][2] = -s;
  facing.m[2][0] = s;
  facing.m[2][2] = c;
  if (Mesh) Mesh->local.rotation = facing;
  if (ShockWave) ShockWave->local.rotation = facing;
  // Runs after the rotations are set so that they reach the world transforms in this frame; Age
  // serves as the animation time.
  Node->UpdateDownward(Age, true);
  return true;
}

}  // namespace zov::game
