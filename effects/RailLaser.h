#pragma once
#include "effects/Laser.h"
#include "scene/NiPointer.h"
#include "scene/NiRenderStateProperties.h"

namespace zov::game {

// The rail gun's instant shot: resolved along its line when spawned, damaging what it hit
// on its first frame and fading out within 0.3 s.
class RailLaser : public Laser {
 public:
  using Laser::Laser;
  ~RailLaser() override;

  void Init() override;
  // False once older than 0.3 s.
  bool Update() override;
  bool PostUpdate() override;

  ni::NiPointer<ni::NiMaterialProperty> beamMaterial;
  ni::NiPointer<ni::NiMaterialProperty> glowMaterial;
  // The object whose body the line hit, until it is damaged. It may be deleted before
  // that, so it is used only while its Def still lists it.
  GameObject* hitObject = nullptr;
  Def* hitObjectDef = nullptr;

 private:
  bool HitObjectAlive() const;
};

}  // namespace zov::game
