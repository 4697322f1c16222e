#pragma once
#include <cstdint>

#include "scene/NiPointer.h"
#include "world/GameObject.h"
#include "world/LMSource.h"

namespace zov::game {

class SpriteEmitterDef;

// One explosion: a clone of its kind's mesh turned toward the camera, and for the ground
// kinds three spark bursts, a fading flash light, a camera shake and a short shock-wave
// ring. Its age is its clock; it ends at its duration.
class Explosion : public GameObject {
 public:
  using GameObject::GameObject;
  ~Explosion() override;

  // Builds the explosion by its kind; nothing when the mesh is already there.
  void Init() override;
  bool Update() override;
  // Faces the meshes toward the camera about the vertical axis and plays their animation.
  bool PostUpdate() override;

  // Clones the template under the explosion's node, unhidden, at the origin and scale.
  void AddMesh(ni::NiPointer<ni::NiAVObject>& slot, ni::NiNode* templateNode, float scale);

  float Duration = 0.0f;  // seconds
  ni::NiPointer<ni::NiAVObject> Mesh;
  ni::NiPointer<ni::NiAVObject> ShockWave;
  std::int32_t Kind = 0;
  SpriteEmitterDef* FastSparks = nullptr;  // owned by the level's library
  SpriteEmitterDef* MediumSparks = nullptr;
  SpriteEmitterDef* SlowSparks = nullptr;
  ni::NiPointer<LMSource> Light;
};

}  // namespace zov::game
