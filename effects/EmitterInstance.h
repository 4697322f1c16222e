#pragma once
#include <cstdint>
#include <vector>

#include "scene/NiGeometry.h"
#include "scene/NiMath.h"
#include "scene/NiPointer.h"
#include "world/GameObject.h"

namespace zov::game {

class EmitterDef;

// One particle. Its position is in the emitter node's space; a negative age is the time
// left before its birth.
struct EmitterParticle {
  ni::NiPoint3 position;
  ni::NiPoint3 spawnOrigin;  // the emitter's world position at birth (pieces turned along their path)
  ni::NiPoint3 velocity;
  ni::NiPoint3 spinAxis;
  float spinSpeed = 0.0f;  // radians per second
  float age = 0.0f;
  float lifetime = 0.0f;

  // Moves by the velocity before the step, then pulls toward -y by gravity and damps.
  void Integrate(float dt, float gravity, float damping) {
    position = position + velocity * dt;
    velocity.x *= damping;
    velocity.y = (velocity.y - gravity * dt) * damping;
    velocity.z *= damping;
  }
};

// A particle emitter object: particles born after a random delay fly from the emitter's
// origin inside a cone around the emission direction, fall, slow down and die. The
// particles move only in drawn frames (PostUpdate), by the tick time gathered since the
// last one. Spawners may change the copied parameters, the emitting flag and the spawn
// nodes right after the spawn.
class EmitterInstance : public GameObject {
 public:
  // Copies the definition's live parameters; the amount is held to 0..65535.
  EmitterInstance(LevelData* level, EmitterDef* def);
  // Stops the loop voice.
  ~EmitterInstance() override;

  // Sizes and initialises the particles (all waiting) and makes the flash.
  void Init() override;
  // Gathers the frame time; false (delete me) once every particle is dead.
  bool Update() override;

  void InitParticle(std::uint32_t i);
  // A random spin axis and speed; with rebirth the particle is first initialised again.
  void InitParticleSpin(std::uint32_t i, bool rebirth);
  // A looping 3D voice of the sample at the emitter's position, replacing the previous one.
  // The minimum distance is left to the sound layer when minRadius is exactly -1.
  void PlayLoopSound(std::uint32_t sample, float maxRadius, float minRadius);

  EmitterDef& Definition() const;

  float VelocityMin, VelocityMax;
  float LifetimeMin, LifetimeMax;
  float SpreadMin, SpreadMax;
  float EmitTimeMin, EmitTimeMax;
  std::uint32_t Amount;
  float Friction;
  float Gravity;
  std::uint8_t Infinite;
  float Damage;
  float DamageDistance;
  ni::NiPoint3 Direction;
  ni::NiPoint3 AxisU;
  ni::NiPoint3 AxisV;
  float InverseAmount = 0.0f;
  std::vector<EmitterParticle> Particles;
  ni::NiPointer<ni::NiParticles> Flash;
  std::uint8_t Emitting = 1;
  std::uint8_t Finished = 0;
  float FrameTime = 0.0f;  // tick time since the last drawn frame
  std::uint32_t LoopSound = 0;
  // Particles are born at node A, or at a random point between B and A when both are set.
  ni::NiPointer<ni::NiAVObject> SpawnNodeA;
  ni::NiPointer<ni::NiAVObject> SpawnNodeB;
};

// A particle geometry of n vertices at the origin: colours 0, sizes 1, all active.
ni::NiPointer<ni::NiParticles> MakeParticles(std::uint32_t n);

// e^(-friction * dt): the velocity kept over a step.
float DecayFactor(float friction, float dt);

}  // namespace zov::game
