/*
 * Holds the state a particle emitter starts from and the parts of its life that do not move
 * particles. The constructor copies the definition's live block, so a spawner can still change
 * this emitter's copy. Init then derives the emission axes, draws each particle's start through
 * InitParticle and adds the optional flash. Update only gathers tick time in FrameTime and Age.
 * Direction must be set before Init, because the axes and the starting velocities come from it.
 */
#include "effects/EmitterInstance.h"

#include <algorithm>
#include <cmath>

#include "audio/GameSound.h"
#include "base/GameGlobals.h"
#include "base/Random.h"
#include "effects/EmitterDef.h"
#include "scene/NiGeometryData.h"
#include "scene/NiNode.h"
#include "scene/NiRenderStateProperties.h"
#include "world/LevelData.h"

namespace zov::game {

namespace {

// Clamping before the cast matters: an amount of -5 becomes 0 instead of wrapping to over four
// billion.
std::uint32_t HeldAmount(std::int32_t amount) {
  // The particle geometry counts vertices in 16 bits.
  return static_cast<std::uint32_t>(std::clamp(amount, 0, 65535));
}

}  // namespace

// Keep n within 65535. The arrays take n entries but both counts are cut to 16 bits, so 65536
// would give a count of 0.
ni::NiPointer<ni::NiParticles> MakeParticles(std::uint32_t n) {
  ni::NiPointer<ni::NiParticlesData> data = ni::NiNew<ni::NiParticlesData>();
  data->vertexCount = static_cast<std::uint16_t>(n);
  data->vertices.assign(n, ni::NiPoint3{});
  data->colors.assign(n, ni::NiColorA{});
  data->sizes.assign(n, 1.0f);
  data->activeCount = static_cast<std::uint16_t>(n);
  ni::NiPointer<ni::NiParticles> particles = ni::NiNew<ni::NiParticles>();
  particles->data = data.Get();
  return particles;
}

// The exponential makes the result independent of how time is split: friction 0.5 keeps about
// 0.951 over 0.1 s, and two steps of 0.05 s multiply to the same value.
float DecayFactor(float friction, float dt) { return std::exp(-friction * dt); }

EmitterInstance::EmitterInstance(LevelData* level, EmitterDef* def) : GameObject(level, def) {
  const EmitterBlock& live = def->Live;
  VelocityMin = live.velocityMin;
  VelocityMax = live.velocityMax;
  LifetimeMin = live.lifetimeMin;
  LifetimeMax = live.lifetimeMax;
  SpreadMin = live.spreadMin;
  SpreadMax = live.spreadMax;
  EmitTimeMin = live.emitTimeMin;
  EmitTimeMax = live.emitTimeMax;
  Amount = HeldAmount(live.amount);
  Friction = live.friction;
  Gravity = live.gravity;
  Infinite = live.infinite;
  Damage = live.damage;
  DamageDistance = live.damageDistance;
}

EmitterInstance::~EmitterInstance() {
  if (LoopSound != 0 && Level != nullptr && Level->GetSound() != nullptr) Level->GetSound()->StopSound(LoopSound);
  LoopSound = 0;
  SpawnNodeA = nullptr;
  SpawnNodeB = nullptr;
  if (Flash) {
    if (ni::NiNode* parent = Flash->GetParent()) parent->DetachChild(Flash.Get());
    Flash = nullptr;
  }
}

// The cast is unchecked; it relies on the constructor accepting nothing but an EmitterDef.
EmitterDef& EmitterInstance::Definition() const { return *static_cast<EmitterDef*>(DefRef); }

void EmitterInstance::Init() {
  Particles.assign(Amount, EmitterParticle{});
  ni::NiPoint3::Normalize(Direction);
  const ni::NiPoint3 reference = Direction.x > 0.9f ? ni::NiPoint3{0.0f, 0.0f, 1.0f} : ni::NiPoint3{1.0f, 0.0f, 0.0f};
  // Both axes are perpendicular to the emission direction and to each other. A direction of (0, 1,
  // 0) puts AxisV along z and AxisU along x.
  AxisV = ni::NiPoint3::NormalizedCross(Direction, reference);
  AxisU = ni::NiPoint3::NormalizedCross(AxisV, Direction);
  // Must be set before the loop, since continuous emitters use it in InitParticle. An amount of 0
  // gives infinity, but the loop then makes no call.
  InverseAmount = static_cast<float>(1.0 / static_cast<double>(Amount));
  for (std::uint32_t i = 0; i < Amount; ++i) InitParticle(i);

  const EmitterDef& def = Definition();
  if (def.FlashTexture) {
    Flash = MakeParticles(1);
    Flash->local.translation = {};
    auto* data = static_cast<ni::NiParticlesData*>(Flash->data.Get());
    data->sizes[0] = def.Live.flashSize;
    data->colors[0] = {1.0f, 1.0f, 1.0f, 1.0f};
    Flash->AttachProperty(def.FlashTexture.Get());
    ni::NiPointer<ni::NiAlphaProperty> alpha = ni::NiNew<ni::NiAlphaProperty>();
    alpha->flags = 13;
    Flash->AttachProperty(alpha.Get());
    ni::NiPointer<ni::NiZBufferProperty> depth = ni::NiNew<ni::NiZBufferProperty>();
    depth->flags = 1;
    depth->testFunction = 3;
    Flash->AttachProperty(depth.Get());
    data->activeCount = 1;
    Flash->UpdateProperties();
    Node->AttachChild(Flash.Get());
  }
}

void EmitterInstance::InitParticle(std::uint32_t i) {
  EmitterParticle& p = Particles[i];
  const float t1 = RandomUnit();
  // A draw of 0 gives SpreadMax and 1 gives SpreadMin. With the range 0 to 0.5, a draw of 0.25
  // gives 0.375 quarter turns, about 34 degrees.
  const float theta = (SpreadMax * (1.0f - t1) + SpreadMin * t1) * 1.5707499980926514f;
  const float t2 = RandomUnit();
  const float phi = t2 * 6.2829999923706055f;
  const float t3 = RandomUnit();
  const float speed = VelocityMax * (1.0f - t3) + VelocityMin * t3;
  const float sinTheta = std::sin(theta);
  // The three axes are perpendicular unit vectors, so dir has length 1 and the drawn speed is
  // kept.
  const ni::NiPoint3 dir = Direction * std::cos(theta) + AxisV * (sinTheta * std::cos(phi)) + AxisU * (sinTheta * std::sin(phi));
  p.velocity = dir * speed;
  float fraction;
  // Read from the definition at the time of the call, unlike the copied ranges, so a rebirth sees
  // whatever the live block holds then.
  if (Definition().Live.continuous != 0) {
    // With four particles and lifetimes from 1 to 2 s, this gives 2, 1.75, 1.5 and 1.25 s; the
    // minimum itself is not reached.
    fraction = static_cast<float>(i) * InverseAmount;
  } else {
    fraction = RandomUnit();
  }
  p.lifetime = LifetimeMax * (1.0f - fraction) + LifetimeMin * fraction;
  const float t5 = RandomUnit();
  // Stored as a negative age that counts up to birth: a range of 0 to 0.5 s and a draw of 0.2 give
  // -0.4.
  p.age = -(EmitTimeMax * (1.0f - t5) + EmitTimeMin * t5);
  p.position = {};
}

void EmitterInstance::InitParticleSpin(std::uint32_t i, bool rebirth) {
  if (rebirth) InitParticle(i);
  EmitterParticle& p = Particles[i];
  const int r1 = Random();
  const int r2 = Random();
  const int r3 = Random();
  // The x part is at most 0.001 before normalising, so the axis lies close to the y-z plane unless
  // the other two draws nearly cancel.
  ni::NiPoint3 axis{static_cast<float>(r3) / 32767.0f * 0.001f, 2.0f * static_cast<float>(r2) / 32767.0f - 1.0f,
                    2.0f * static_cast<float>(r1) / 32767.0f - 1.0f};
  ni::NiPoint3::Normalize(axis);
  p.spinAxis = axis;
  const int r4 = Random();
  // Maps the draw to -30 to 30 radians per second, the sign giving the sense of the turn; a draw
  // of 24575 gives about 15.
  p.spinSpeed = (2.0f * static_cast<float>(r4) / 32767.0f - 1.0f) * 30.0f;
}

bool EmitterInstance::Update() {
  FrameTime += TickLength;
  if (Finished != 0) return false;
  Age += TickLength;
  return true;
}

void EmitterInstance::PlayLoopSound(std::uint32_t sample, float maxRadius, float minRadius) {
  sound::GameSound* sound = Level != nullptr ? Level->GetSound() : nullptr;
  if (sound == nullptr) return;
  // Stop the old voice before its id is overwritten, as the destructor can stop only the one
  // stored here.
  if (LoopSound != 0) sound->StopSound(LoopSound);
  LoopSound = sound->PlaySoundAt(sample, Node->world.translation, true);
  if (minRadius != -1.0f) sound->SetMinRadius(LoopSound, minRadius);
  sound->SetRadius(LoopSound, maxRadius);
}

}  // namespace zov::game
