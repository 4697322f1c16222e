#include "effects/Laser.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <numbers>

#include "audio/GameSound.h"
#include "base/CaseInsensitiveCompare.h"
#include "base/GameGlobals.h"
#include "base/ReportNotPorted.h"
#include "characters/Character.h"
#include "characters/CharacterDef.h"
#include "characters/Player.h"
#include "effects/Destructable.h"
#include "effects/EffectDefs.h"
#include "effects/EmitterDef.h"
#include "effects/Impact.h"
#include "effects/MarkInstance.h"
#include "effects/ProjectileDef.h"
#include "scene/NiGeometry.h"
#include "scene/NiGeometryData.h"
#include "scene/NiRenderStateProperties.h"
#include "scene/NiTexturingProperty.h"
#include "script/ScriptTriggers.h"
#include "script/TriggerVolume.h"
#include "world/CharBody.h"
#include "world/CollisionBox.h"
#include "world/DefLibrary.h"
#include "world/LMSource.h"
#include "world/LevelData.h"
#include "world/LightManager.h"
#include "world/Physic.h"
#include "world/PhysObject.h"

namespace zov::game {

namespace {

struct BeamProperties {
  ni::NiPointer<ni::NiZBufferProperty> zBuffer;
  ni::NiPointer<ni::NiAlphaProperty> alpha;
  ni::NiPointer<ni::NiVertexColorProperty> vertexColor;
};

// Made once and shared by every beam.
const BeamProperties& GetBeamProperties() {
  static const BeamProperties shared = [] {
    BeamProperties p;
    p.zBuffer = ni::NiNew<ni::NiZBufferProperty>();
    p.zBuffer->flags = 1;  // test on, write off
    p.zBuffer->testFunction = 3;
    p.alpha = ni::NiNew<ni::NiAlphaProperty>();
    p.alpha->flags = 13;  // blend on: source alpha onto one; no alpha test
    p.vertexColor = ni::NiNew<ni::NiVertexColorProperty>();
    p.vertexColor->sourceMode = 0;
    p.vertexColor->lightingMode = 0;
    return p;
  }();
  return shared;
}

ni::NiPointer<ni::NiMaterialProperty> MakeMaterial(float red, float green, float blue, float alpha) {
  ni::NiPointer<ni::NiMaterialProperty> material = ni::NiNew<ni::NiMaterialProperty>();
  material->ambient = {0.5f, 0.5f, 0.5f};
  material->diffuse = {0.5f, 0.5f, 0.5f};
  material->specular = {0.0f, 0.0f, 0.0f};
  material->emissive = {red, green, blue};
  material->shininess = 4.0f;
  material->alpha = alpha;
  return material;
}

struct NamedImpact {
  const char* shot;
  const char* impact;
  float scale;
  bool npc;  // also for volume and body hits
};

constexpr NamedImpact kNamedImpacts[] = {
    {"Pistol-Laser", "Pistol_Impact", 1.0f, false},
    {"Shotgun-Laser", "Shotgun_Impact", 1.0f, false},
    {"Tommy-Laser", "Tommygun_Impact", 1.0f, false},
    {"RailLaser", "Shotgun_Impact", 1.0f, false},
    {"Tank_Laser_shot", "Tank_Impact", 1.0f, true},
    {"Orlam_Laser", "Orlam_Impact", 0.5f, true},
    {"Destructor_Laser", "Destructor_Impact", 0.7f, true},
};

bool IsSplashSurface(int type) { return type >= 4 && type <= 6; }

std::uint32_t MaterialOf(const ni::NiBsp::RayHit& hit) {
  if (hit.meshHit != nullptr) return hit.meshHit->flags & 0xFF;
  if (hit.triangle != nullptr) return hit.triangle->flags & 0xFF;
  return 0;
}

}  // namespace

float LaserDamageFactor(float distance) {
  return std::clamp(1.1235294f - 0.0041176472f * distance, 0.3f, 1.0f);
}

ni::NiPoint3 ImpactDirection(const ni::NiPoint3& normal, const ni::NiPoint3& direction) {
  ni::NiPoint3 e = direction - normal * (2.0f * normal.Dot(direction)) + normal;
  ni::NiPoint3::Normalize(e);
  return e;
}

ni::NiPointer<ni::NiNode> CreateLaserBeam(const LaserDef& def, const float colour[4], float length, float boundRadius,
                                          ni::NiPointer<ni::NiMaterialProperty>* beamMaterial,
                                          ni::NiPointer<ni::NiMaterialProperty>* glowMaterial) {
  ni::NiPointer<ni::NiTriStripsData> data = ni::NiNew<ni::NiTriStripsData>();
  data->vertexCount = 12;
  data->vertices.resize(12);
  data->textureSetCount = 1;
  data->textureCoords.resize(12);
  data->triangleCount = 12;
  const float radius = def.BeamRadius;
  for (int j = 0; j < 3; ++j) {
    const float a = static_cast<float>(j) * std::numbers::pi_v<float> * 2.0f / 3.0f;
    const float h = std::sin(a) * radius;
    const float f = std::cos(a) * radius;
    const ni::NiPoint3 corners[4] = {{0.0f, h, f}, {length, h, f}, {0.0f, -h, -f}, {length, -h, -f}};
    const ni::NiTexCoord uv[4] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 1.0f}};
    for (int k = 0; k < 4; ++k) {
      data->vertices[static_cast<std::size_t>(4 * j + k)] = corners[k];
      data->textureCoords[static_cast<std::size_t>(4 * j + k)] = uv[k];
    }
    data->stripLengths.push_back(6);
    const auto base = static_cast<std::uint16_t>(4 * j);
    for (std::uint16_t index : {base, static_cast<std::uint16_t>(base + 1), static_cast<std::uint16_t>(base + 2),
                                static_cast<std::uint16_t>(base + 3), base, static_cast<std::uint16_t>(base + 1)}) {
      data->stripIndices.push_back(index);
    }
  }
  data->modelBound = {{0.0f, 0.0f, 0.0f}, boundRadius};

  ni::NiPointer<ni::NiTriStrips> beam = ni::NiNew<ni::NiTriStrips>();
  beam->data = data;
  ni::NiPointer<ni::NiObject> glowClone = ni::NiObject::CreateClone(beam.Get());
  ni::NiPointer<ni::NiTriStrips> glow = dynamic_cast<ni::NiTriStrips*>(glowClone.Get());

  const BeamProperties& shared = GetBeamProperties();
  ni::NiPointer<ni::NiMaterialProperty> beamMat = MakeMaterial(colour[0], colour[1], colour[2], colour[3]);
  ni::NiPointer<ni::NiMaterialProperty> glowMat = MakeMaterial(1.0f, 1.0f, 1.0f, 0.3f);
  beam->AttachProperty(beamMat.Get());
  beam->AttachProperty(shared.alpha.Get());
  if (def.BeamTexture) beam->AttachProperty(def.BeamTexture.Get());
  beam->AttachProperty(shared.zBuffer.Get());
  beam->AttachProperty(shared.vertexColor.Get());
  ni::NiPointer<ni::NiNode> node = ni::NiNew<ni::NiNode>();
  node->AttachChild(beam.Get());
  if (glow) {
    glow->AttachProperty(glowMat.Get());
    glow->AttachProperty(shared.zBuffer.Get());
    if (def.GlowTexture) glow->AttachProperty(def.GlowTexture.Get());
    glow->AttachProperty(shared.alpha.Get());
    glow->AttachProperty(shared.vertexColor.Get());
    node->AttachChild(glow.Get());
  }
  if (beamMaterial != nullptr) *beamMaterial = beamMat;
  if (glowMaterial != nullptr) *glowMaterial = glowMat;
  return node;
}

Laser::Laser(LevelData* level, LaserDef* def) : Projectile(level, def) {}

Laser::~Laser() = default;

LaserDef& Laser::GetLaserDef() const { return static_cast<LaserDef&>(*DefRef); }

void Laser::Init() {
  const LaserDef& def = GetLaserDef();
  beamLength = def.BeamLength;
  damage = def.LaserDamage;
  spin = def.Spin != 0.0f ? 1 : 0;
  if (def.Scene) {
    ni::NiPointer<ni::NiObject> clone = ni::NiObject::CreateClone(def.Scene.Get());
    model = dynamic_cast<ni::NiNode*>(clone.Get());
  } else {
    model = CreateLaserBeam(def, colour, beamLength, 10.0f, nullptr, nullptr);
  }
  if (model) {
    Node->AttachChild(model.Get());
    model->flags &= static_cast<std::uint16_t>(~ni::NiAVObject::kAppCulled);
  }
  Node->UpdateEffects();
  Node->UpdateProperties();
  Node->UpdateDownward(0.0f, true);

  CopyFlight();
  direction = Node->world.rotation.GetColumn(0);
  velocity = direction * speed;
  start = Node->local.translation;

  hitDistance = 1000.0f;
  const ni::NiBsp::RayHit hit = ni::NiBsp::RayCast(start, direction, hitDistance, 0, 1);
  hitNormal = hit.IsHit() ? ni::NiBsp::GetHitNormal(hit) : -direction;
  volumeDistance = hitDistance;
  triggerVolume = nullptr;

  if (Level != nullptr && Level->LightManagerRef) {
    ni::NiPointer<LMSource> light;
    Level->LightManagerRef->AddSource(light, *Level, {0.0f, 0.0f, 0.0f}, {colour[0], colour[1], colour[2]}, 30.0f, 8,
                                      false);
    if (light) Node->AttachChild(light.Get());
  }
}

bool Laser::Update() {
  if (done != 0) return false;
  stepTime += TickLength;
  Age += TickLength;
  return true;
}

void Laser::FindTriggerVolume() {
  if (Level == nullptr || !Level->ScriptTriggersRef) return;
  std::vector<TriggerVolume*> volumes;
  Level->ScriptTriggersRef->ListHealthVolumes(volumes);
  const VolumeSide side = GetVolumeSide();
  for (TriggerVolume* volume : volumes) {
    if (!(volume->health > 0.0f)) continue;
    if (!side.MayDamage(*volume)) continue;
    if (volume->Contains(start, 0.0f)) {
      triggerVolume = volume;
      volumeDistance = 0.0f;
      return;
    }
    if (volume->IntersectRay(start, direction, volumeDistance)) triggerVolume = volume;
  }
}

int Laser::SurfaceType(std::uint32_t material) const {
  return Level != nullptr ? static_cast<int>(Level->MaterialIds[material & 3]) : 0;
}

void Laser::PlayImpactSound(const ni::NiPoint3& point) {
  if (Level != nullptr && Level->Sound != nullptr) Level->Sound->PlaySoundAt(GetLaserDef().ImpactSound, point, false);
}

void Laser::SpawnNamedImpact(const ni::NiPoint3& point, const ni::NiPoint3& normal, bool npcRowsOnly) {
  if (!InstanceName || Level == nullptr || Level->Defs == nullptr) return;
  for (const NamedImpact& row : kNamedImpacts) {
    if (npcRowsOnly && !row.npc) continue;
    if (!EqualsIgnoreCase(*InstanceName, row.shot)) continue;
    auto* def = dynamic_cast<ImpactDef*>(Level->Defs->Find(row.impact));
    if (def == nullptr) return;
    GameObject* object = def->SpawnFacing(*Level, Level, point, normal, "Impressive");
    if (auto* impact = dynamic_cast<Impact*>(object)) impact->SetScale(row.scale);
    return;
  }
}

void Laser::NotifyHitNpc(ni::NiAVObject* node, std::uint32_t material) {
  if (Level == nullptr || node == nullptr) return;
  auto* character = dynamic_cast<Character*>(Level->FindObjectByNode(node));
  if (character == nullptr || (character->characterType != 10 && character->characterType != 14)) return;
  if (material != 128) return;
  character->OnContact(ShooterInLevel() ? shooter : nullptr, 100.0f, true);
}

bool Laser::PostUpdate() {
  if (triggerSearchPending != 0) {
    FindTriggerVolume();
    triggerSearchPending = 0;
  }
  if (done != 0 || Age < 0.0f) return true;
  const LaserDef& def = GetLaserDef();
  const float t = Age * speed;
  if (t > def.Range) {
    done = 1;
    return true;
  }

  if (TriggerVolume* volume = triggerVolume.Get(); volume != nullptr && t + beamLength > volumeDistance) {
    volume->health = std::max(0.0f, volume->health - damage);
    hitNormal = -direction;
    const ni::NiPoint3 point = Node->local.translation + direction * (beamLength + t - volumeDistance);
    SpawnNamedImpact(point, hitNormal, true);
    done = 1;
    PlayImpactSound(point);
    return true;
  }

  const ni::NiPoint3 n = Node->local.translation;
  float s = stepTime * speed + beamLength;
  ni::NiPoint3 h = start + direction * t;
  bool meshHit = false;
  bool solidMesh = false;
  int meshSurface = 0;
  {
    const ni::NiBsp::RayHit hit = ni::NiBsp::RayCast(n, direction, s, 0, ni::NiBsp::kRayMeshes);
    if (hit.IsHit()) {
      meshHit = true;
      hitNormal = ni::NiBsp::GetHitNormal(hit);
      h = n + direction * s;
      const std::uint32_t material = MaterialOf(hit);
      if (ni::NiBsp::LastHitShape != nullptr) NotifyHitNpc(ni::NiBsp::LastHitShape, material);
      meshSurface = SurfaceType(material);
      if (IsSplashSurface(meshSurface)) {
        Level->SpawnSplash("Shoot_Splash", h, direction);
      } else {
        solidMesh = true;
      }
    }
  }

  if (Level->PhysicRef) {
    float reach = s;
    phys::PhysObject* body = Level->PhysicRef->RayCast(ShooterBody(), n, direction, &reach, false);
    auto* object = body != nullptr ? static_cast<GameObject*>(body->owner) : nullptr;
    if (object != nullptr && !(shooter != nullptr && object == static_cast<GameObject*>(shooter))) {
      h = n + direction * reach;
      hitNormal = -direction;
      if (def.SparkEmitter != nullptr) def.SparkEmitter->SpawnEffect(*Level, h, ImpactDirection(hitNormal, direction));
      Level->AlertAiAgents(h, 1.0f);
      if (def.Falloff != 0.0f) damage *= LaserDamageFactor(speed * Age);
      if (object->DefRef->IsKind(DefKind::Character)) {
        auto* victim = static_cast<Character*>(object);
        if (ShooterInLevel()) {
          shooter->DealDamage(victim, damage);
        } else {
          victim->TakeDamage(damage, nullptr);
        }
        if (victim->CanBeHit() && victim->body) {
          const float impulse = std::min(damage, 250.0f);
          float up = std::clamp((2.0f * direction.y + 0.25f) * impulse, 0.0f, 1.0f);
          if (victim->DefRef->IsKind(DefKind::Player)) up = 0.0f;
          ni::NiPoint3& v = victim->body->velocity;
          v = {0.75f * v.x + 2.0f * direction.x * impulse, 0.75f * v.y + up, 0.75f * v.z + 2.0f * direction.z * impulse};
        }
      } else if (object->DefRef->IsKind(DefKind::Destructable)) {
        if (auto* destructable = dynamic_cast<Destructable*>(object)) destructable->ApplyDamage(damage);
        PlayImpactSound(h);
      } else if (object->DefRef->IsKind(0x80)) {
        if (auto* box = dynamic_cast<phys::CollisionBox*>(body)) box->ApplyImpulseAt(h, direction * 1000.0f);
        PlayImpactSound(h);
      }
      if (def.CameraShake != 0.0f) SpawnImpactExplosion(h);
      SpawnNamedImpact(h, hitNormal, true);
      done = 1;
      return true;
    }
  }

  if (t + beamLength > hitDistance || meshHit) {
    if (!meshHit) h = start + direction * hitDistance;
    const ni::NiPoint3 e = ImpactDirection(hitNormal, direction);
    float reach = s;
    const ni::NiBsp::RayHit level = ni::NiBsp::RayCast(n, direction, reach, 0, ni::NiBsp::kRayStatic);
    bool surfaceKnown = false;
    int surface = 0;
    if (level.IsHit()) {
      surface = SurfaceType(MaterialOf(level));
      surfaceKnown = true;
    } else if (solidMesh) {
      surface = meshSurface;
      surfaceKnown = true;
    }
    if (surfaceKnown) {
      if (Level->Defs != nullptr) {
        if (Def* wall = Level->Defs->Find(surface == 1 ? "effect_metal" : "effect_generic")) {
          wall->SpawnEffect(*Level, h, e);
        }
        if (Def* smoke = Level->Defs->Find("effect_smoke")) smoke->SpawnEffect(*Level, h, e);
      }
      if (!meshHit && def.ScorchKind != 1) {
        if (IsSplashSurface(surface)) {
          Level->SpawnSplash("Shoot_Splash", h, direction);
        } else if (auto* marks = dynamic_cast<MarkInstance*>(Level->MarkEffect.get())) {
          marks->AddMarkOnSurface(def.ScorchKind, h, hitNormal);
        }
      }
      if (!IsSplashSurface(surface)) SpawnNamedImpact(h - direction * 0.02f, hitNormal, false);
    }
    if (def.CameraShake != 0.0f) SpawnImpactExplosion(h);
    if (def.Shock != 0.0f && hitNormal.y > 0.87654f) ReportNotPorted("Laser: the LaserShock impact (D+0x88 vf14)");
    done = 1;
    PlayImpactSound(h);
    return true;
  }

  if (spin != 0 && model) {
    const float b = 5.0f * Age;
    ni::NiMatrix3& r = model->local.rotation;
    r.m[0][0] = 1.0f, r.m[0][1] = 0.0f, r.m[0][2] = 0.0f;
    r.m[1][0] = 0.0f, r.m[1][1] = std::cos(b), r.m[1][2] = std::sin(b);
    r.m[2][0] = 0.0f, r.m[2][1] = -std::sin(b), r.m[2][2] = std::cos(b);
  }
  Node->local.translation = h;
  Node->UpdateDownward(Age, true);
  UpdateRoom();  // as a shell: drawn with the room it flies in
  if (def.Ripple != nullptr && model) {
    def.Ripple->Colour = {colour[0], colour[1], colour[2]};
    def.Ripple->Blend = 1;
    // The ring lies across the beam with its drawn face (+y) turned back along the beam,
    // to the one who fired and whoever watches from behind: a quarter turn of the
    // beam's frame that takes +y to -x, the beam running along +x.
    const float c = -std::numbers::pi_v<float> / 2.0f;
    ni::NiMatrix3 roll;
    roll.m[0][0] = std::cos(c), roll.m[0][1] = std::sin(c), roll.m[0][2] = 0.0f;
    roll.m[1][0] = -std::sin(c), roll.m[1][1] = std::cos(c), roll.m[1][2] = 0.0f;
    roll.m[2][0] = 0.0f, roll.m[2][1] = 0.0f, roll.m[2][2] = 1.0f;
    def.Ripple->SpawnRipple(*Level, OwnerRef, model->world.translation + direction * 2.0f,
                            model->world.rotation * roll, def.RippleSize, 0.5f, 0.5f, def.RippleTime, def.RippleTime,
                            FLT_MAX);
  }
  if (trailTimer > -100.0f) {
    trailTimer += stepTime;
    const bool cannon = def.Name.rfind("Cannon_", 0) == 0;
    if (cannon && trailTimer > 0.33f) {
      SpawnTrail(def.TrailEffect);
      trailTimer = 0.0f;
    } else if (trailTimer > 0.5f) {
      SpawnTrail(Level->Defs != nullptr ? Level->Defs->Find("effect_firetrail") : nullptr);
      trailTimer = 0.0f;
    }
  }
  lastAge = Age;
  stepTime = 0.0f;
  return true;
}

GameObject* LaserDef::SpawnFiredBy(Character* shooter, LevelData& level, Owner* owner, const ni::NiPoint3& position,
                                   const ni::NiMatrix3& rotation, const char* instanceName) {
  GameObject* shot = Spawn(level, owner, position, rotation, instanceName);
  if (auto* projectile = dynamic_cast<Projectile*>(shot); projectile != nullptr && shooter != nullptr) {
    projectile->shooter = shooter;
  }
  return shot;
}

GameObject* LaserDef::SpawnProjectile(LevelData& level, Owner* owner, const ni::NiPoint3& position,
                                      const ni::NiMatrix3& rotation, int blastMode, const char* instanceName) {
  auto* laser = new Laser(&level, this);
  laser->Place(owner, instanceName, position, rotation);
  laser->blastMode = blastMode;
  std::copy(Colour, Colour + 4, laser->colour);
  laser->Init();
  return laser;
}

}  // namespace zov::game
