#pragma once
#include <cstdint>

#include "effects/Projectile.h"
#include "scene/NiMath.h"
#include "scene/NiNode.h"
#include "scene/NiPointer.h"
#include "scene/NiRenderStateProperties.h"
#include "script/TriggerVolumeLink.h"

namespace zov::ni {
class NiAVObject;
class NiMaterialProperty;
class NiNode;
}  // namespace zov::ni

namespace zov::game {

class LaserDef;

// A bolt of light: a beam of fixed length whose head runs straight from its start at the
// def's speed. Its first hit ends it: a health volume, a level mesh, a body or the level
// geometry, with the damage, push and impact effects of that hit.
class Laser : public Projectile {
 public:
  Laser(LevelData* level, LaserDef* def);
  ~Laser() override;

  // Builds the beam, finds the level hit on the line and adds the light.
  void Init() override;
  // False once done; else gathers the step time.
  bool Update() override;
  bool PostUpdate() override;

  // The first frame's search for the health volume on the line.
  void FindTriggerVolume();
  // A character struck on a contact-sensitive mesh feels the shot.
  void NotifyHitNpc(ni::NiAVObject* node, std::uint32_t material);
  LaserDef& GetLaserDef() const;

  float colour[4] = {1.0f, 0.0f, 0.0f, 1.0f};
  float beamLength = 0.0f;
  std::uint8_t spin = 0;
  std::uint8_t triggerSearchPending = 1;
  ni::NiPoint3 start;
  ni::NiPoint3 direction;
  ni::NiPoint3 hitNormal;
  float hitDistance = 1000.0f;  // to the level geometry found at Init
  float damage = 0.0f;
  TriggerVolumeLink triggerVolume;  // the script may delete it while the bolt flies
  float volumeDistance = 0.0f;
  std::uint8_t done = 0;
  float stepTime = 0.0f;  // seconds since the last frame

 protected:
  // Spawns the named impact of the shot's instance name; `npcRowsOnly` for volume and body hits.
  void SpawnNamedImpact(const ni::NiPoint3& point, const ni::NiPoint3& normal, bool npcRowsOnly);
  // The level's surface type (a material index 0 to 10) of a hit's material byte.
  int SurfaceType(std::uint32_t material) const;
  // The voice of the def's impact sound at the point.
  void PlayImpactSound(const ni::NiPoint3& point);
};

// The beam model of a laser: three crossed blades and a glow copy sharing their data, with
// the laser's materials; the materials are handed back when asked for.
ni::NiPointer<ni::NiNode> CreateLaserBeam(const LaserDef& def, const float colour[4], float length, float boundRadius,
                                          ni::NiPointer<ni::NiMaterialProperty>* beamMaterial,
                                          ni::NiPointer<ni::NiMaterialProperty>* glowMaterial);
// 1.0 up to 30 units travelled, falling linearly to 0.3 at 200.
float LaserDamageFactor(float distance);
// The effect direction at a hit: the travel reflected about the normal, plus the normal.
ni::NiPoint3 ImpactDirection(const ni::NiPoint3& normal, const ni::NiPoint3& direction);

}  // namespace zov::game
