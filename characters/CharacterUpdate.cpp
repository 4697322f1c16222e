// The character's two-phase tick, the visibility pass, surface reactions and standing.
#include <algorithm>
#include <cfloat>
#include <cmath>

#include "base/CaseInsensitiveCompare.h"
#include "base/GameGlobals.h"
#include "base/Random.h"
#include "base/ReportNotPorted.h"
#include "characters/Character.h"
#include "characters/CharacterDef.h"
#include "characters/GenericNPCDef.h"
#include "effects/Destructable.h"
#include "effects/EffectDefs.h"
#include "effects/Impact.h"
#include "scene/NiBsp.h"
#include "scene/NiNode.h"
#include "scene/NiOutline.h"
#include "scene/NiGeometry.h"
#include "scene/NiRenderStateProperties.h"
#include "world/Camera.h"
#include "world/CollisionBox.h"
#include "world/DefLibrary.h"
#include "world/LevelData.h"
#include "world/Stage.h"
#include "effects/Ripple.h"

namespace zov::game {
namespace {

bool KeepsModel(std::uint32_t type) { return type == 11 || type == 12 || type == 14; }

bool IsPlayerDef(const CharacterDef* def) { return def->IsKind(DefKind::Player); }

const ni::NiPoint3 kDown{0.0f, -1.0f, 0.0f};

// Material indices of the level's material table.
enum Material : std::uint32_t {
  kMetal = 1,
  kLava = 4,
  kSewage = 5,
  kOil = 6,
  kWater = 7,
  kMud = 9,
  kSand = 10,
};

const char* SplashName(std::uint32_t material) {
  switch (material) {
    case kLava: return "Lava_Splash";
    case kSewage: return "Slime_Splash";
    case kOil: return "Oil_Splash";
    case kWater: return "Water_Splash";
    case kMud: return "Mud_Splash";
    default: return nullptr;
  }
}

// The level character whose body this is, among the players and the counted generic NPCs
// (any character when `anyKind`), and only while that body still pushes characters.
Character* FindStandingTarget(LevelData* level, const phys::PhysObject* body, bool anyKind) {
  if (level == nullptr || body == nullptr) return nullptr;
  for (Character* other : level->Characters) {
    if (other->body.get() != body) continue;
    if (!anyKind) {
      const bool player = other->characterDef->IsKind(DefKind::Player);
      const auto* npc = dynamic_cast<const GenericNPCDef*>(other->characterDef);
      if (!player && (npc == nullptr || !npc->countedEnemy)) continue;
    }
    if (other->body->excludeOwnerModel && other->body->active) continue;
    return other;
  }
  return nullptr;
}

// The level character whose node is the object or its nearest such ancestor.
Character* FindCharacterAbove(LevelData* level, ni::NiAVObject* object) {
  for (ni::NiAVObject* node = object; node != nullptr; node = node->GetParent()) {
    for (Character* other : level->Characters) {
      if (other->Node.Get() == node) return other;
    }
  }
  return nullptr;
}

void SetLightColour(ni::NiLight& light, const ni::NiColor& colour) {
  light.ambient = light.diffuse = light.specular = colour;
  light.revision++;
}

}  // namespace

// ---- Phase 0: before the physics step ----

bool Character::UpdateBeforePhysics(float dt) {
  if (body) lastVelocity = body->velocity;
  clock += dt;
  UpdateTimers(dt);

  ni::NiPoint3 eye;
  if (Level != nullptr && Level->CameraRef) eye = Level->CameraRef->GetPosition();
  const ni::NiPoint3 d = eye - GetTranslate();
  // The measured distance, also beyond the draw distance: there it is out of range, so the
  // body sleeps and the model goes (the visibility pass alone leaves drawDistance - 1).
  distanceToCamera = std::sqrt(d.Dot(d));

  EarnVisibilityCredit();

  if (body) {
    const float scale = Node->local.scale;
    body->halfExtents = ni::NiPoint3{characterDef->boundWidth, boundHeight, characterDef->boundDepth} * scale;
    if (health <= 0.0f) {
      body->skipRayTest = true;
      if (!IsPlayerDef(characterDef)) body->excludeOwnerModel = true;
      RemoveImpactEffects();
    } else if (!hasModelCollision) {
      body->skipRayTest = false;
      // A ride holding the body apart set the flag once, on entry; its leave clears it.
      if (!RideHoldsBodyApart()) body->excludeOwnerModel = false;
    }
  }

  if ((health <= 0.0f && IsOutOfAction()) || distanceToCamera > drawDistance || Frozen) {
    // A dead body keeps falling until it lands.
    if (body && (health > 0.0f || IsOnGround())) body->SetActive(false);
  } else {
    fade = 0.0f;
    if (body) {
      body->SetActive(true);
      if (characterType == 7) body->held = true;
    }
  }

  rootMotionWasActive = physicController && physicController->IsActive();
  UpdateMovement(dt);
  ApplyRootMotion();
  return true;
}

void Character::EarnVisibilityCredit() {
  float lod = distanceToCamera * 0.04f;
  if (lod < 1.0f || IsPlayerDef(characterDef) || KeepsModel(characterType)) lod = 1.0f;
  visibilityCredit += 1.0f / lod;
}

void Character::UpdateTimers(float dt) {
  if (clock > 6000.0f) ReportNotPorted("Character::UpdateTimers: the 6000 s time base fold");
  controllableTime = controllable ? controllableTime + dt : 0.0f;
  if (health > 0.0f) {
    fade = 0.0f;
  } else if (!IsPlayerDef(characterDef)) {
    fade = std::min(fade + dt, 1.0f);
    if (!DecomposeCorpses) fade = 0.0f;
  }
}

// ---- Phase 1: after the physics step ----

bool Character::UpdateAfterPhysics(float dt) {
  if (!(IsPlayerDef(characterDef) && GetGrabber() != nullptr)) {
    if (!(characterType == 4 && IsRideStarting())) UpdateSurfaceReactions();
    const ni::NiPoint3 p = GetTranslate();
    const ni::NiPoint3& placed = Node->local.translation;
    const bool moved = p.x != placed.x || p.y != placed.y || p.z != placed.z;
    if (moved) UpdateRoom();
    UpdateNodeTransform();
    // Before the camera follows and the stages stream: what follows the character goes with
    // it into another stage's room, or would go with the stage it left.
    if (moved) CarryStuckImpacts();
  }
  auto stepLightToAmbient = [this] {
    if (Light && Level != nullptr) SetLightColour(*Light, StepColourTowards(Light->ambient, TickLength, Level->AmbientColor));
  };
  if ((health <= 0.0f && IsOutOfAction()) || distanceToCamera > drawDistance) {
    if (health <= 0.0f) stepLightToAmbient();
    return !removeRequested;
  }
  UpdateStanding();
  animationUpdated = true;
  UpdateAnimation(dt);
  UpdateSounds();
  for (GameObject* object = inventory.NextObject(nullptr); object != nullptr;) {
    GameObject* next = inventory.NextObject(object);
    // A pickup taken in this tick ran with its stage.
    if (object->TakesTickTurn() && !object->Update()) delete object;
    object = next;
  }
  if (Node->culledFrames != 0) return !removeRequested;
  if (health > 0.0f) {
    UpdateLight();
  } else {
    stepLightToAmbient();
  }
  return !removeRequested;
}

// ---- Visibility ----

bool Character::ShouldReleaseCharacterModel() {
  if (!IsPlayerDef(characterDef) && !KeepsModel(characterType) && distanceToCamera > drawDistance - 1.0f) return true;
  return fade >= 1.0f;
}

void Character::UpdateVisibility() {
  if (ShouldReleaseModel()) {
    ReleaseModel();
  } else {
    CreateModel();
  }
  const bool player = IsPlayerDef(characterDef);
  const bool culled = !player && Node->culledFrames != 0;
  if (visibilityCredit >= 1.0f) {
    if (!player && !KeepsModel(characterType) && fade > 0.0f) {
      ni::NiAlphaProperty* alphaProperty = nullptr;
      for (const ni::NiPointer<ni::NiProperty>& property : Node->properties) {
        if ((alphaProperty = dynamic_cast<ni::NiAlphaProperty*>(property.Get())) != nullptr) break;
      }
      if (alphaProperty == nullptr) {
        ni::NiPointer<ni::NiAlphaProperty> created = ni::NiNew<ni::NiAlphaProperty>();
        created->flags = 236;
        alphaProperty = created.Get();
        Node->properties.insert(Node->properties.begin(), ni::NiPointer<ni::NiProperty>(created.Get()));
        Node->UpdateProperties();
      }
      // Blending on, and the renderer's unsorted list.
      alphaProperty->flags = static_cast<std::uint16_t>((alphaProperty->flags & 0xFE01) | 0x2001);
      const float b = 1.0f - fade;
      if (Light && Light->dimmer > b) {
        if (Light->dimmer > 0.0f) {
          Light->dimmer = b;
          Light->revision++;
        }
        if (Light->dimmer < 0.0f) {
          Light->dimmer = 0.0f;
          Light->revision++;
        }
      }
      if (alpha != b) {
        alpha = b;
        ni::NiOutline::SetFadeBelow(Node.Get(), b);
      }
    }
    Node->UpdateDownward(clock, true);
    visibilityCredit = 0.0f;
    for (GameObject* object = inventory.NextObject(nullptr); object != nullptr;) {
      GameObject* next = inventory.NextObject(object);
      if (object->DefRef->IsKind(DefKind::Impact) && !object->PostUpdate()) delete object;
      object = next;
    }
  } else if (!culled && !IsIdle()) {
    Node->UpdateDownward(clock, true);
  } else {
    Node->UpdateWorldTransform();
    Node->UpdateWorldBound();
  }
  distanceToCamera = drawDistance - 1.0f;
}

// ---- Surfaces ----

void Character::SetDeathKindBySurface(std::uint32_t flags) {
  if (Level == nullptr) return;
  struct Rule {
    int index;
    std::uint32_t kind;
  };
  static constexpr Rule kRules[] = {{0, 14}, {1, 15}, {2, 11}, {4, 12}, {3, 13}, {12, 21},
                                    {5, 18}, {6, 19}, {10, 17}, {9, 17}};
  for (const Rule& rule : kRules) {
    if (static_cast<std::int32_t>(flags) == Level->DamageTypeIds[rule.index]) {
      deathKind = rule.kind;
      return;
    }
  }
}

void Character::UpdateSurfaceReactions() {
  if (!body || Level == nullptr) return;
  const bool player = IsPlayerDef(characterDef);
  bool inLiquid = false;
  bool contactDone = false;
  for (int i = 0; i < phys::CharBody::kContactSlots; ++i) {
    const std::uint32_t e = body->contactFlagBytes[i];
    if (e == phys::CharBody::kEmptySlot) break;
    const phys::TriangleRef& contact = body->contactSlots[i];
    const std::uint32_t m = Level->MaterialIds[e & 3];

    if (player && e == 0x80 && !contactDone) {
      contactDone = true;
      ni::NiPoint3 origin = GetTranslate();
      origin.y += 3.0f;
      float distance = 20.0f;
      const ni::NiBsp::RayHit hit = ni::NiBsp::RayCast(origin, kDown, distance, 0, ni::NiBsp::kRayMeshes);
      if (hit.meshHit != nullptr && (hit.meshHit->flags & 0xFF) == 0x80) {
        if (Character* other = FindCharacterAbove(Level, ni::NiBsp::LastHitShape)) {
          other->OnContact(this, 0.0f, false);
          break;  // the contact ends this tick's pass
        }
      }
    }

    if (player && (e & 4) != 0 && clock - GetLastSurfaceDamageTime() > 1.0f) {
      if (health > 0.0f) {
        const ni::NiPoint3 p = GetTranslate();
        if (characterType == 3 && Level->Defs != nullptr) {
          if (Def* sparks = Level->Defs->Find("effect_sparks")) sparks->SpawnEffect(*Level, p, {0.0f, 1.0f, 0.0f});
        }
        const bool everyTwoSeconds = static_cast<std::int32_t>(e) == Level->DamageTypeIds[7];
        if (!(everyTwoSeconds && clock - GetLastSurfaceDamageTime() <= 2.0f)) {
          TakeDamage(Level->MaterialDamage, this);
          SetLastSurfaceDamageTime(clock);
          if (Level->CameraRef) {
            if (m == kSewage) {
              Level->CameraRef->StartFade(0.0f, 0.8f, 0.0f, 0.5f, 0.1f, 0.2f, 0.2f);
            } else if (m == kLava) {
              Level->CameraRef->StartFade(0.8f, 0.7f, 0.0f, 0.5f, 0.1f, 0.2f, 0.2f);
            } else {
              Level->CameraRef->StartFade(0.8f, 0.0f, 0.0f, 0.5f, 0.1f, 0.2f, 0.2f);
            }
          }
          AddRumble(0.5f, 0.5f, 0.3f, 0);
          if (health <= 0.0f) {
            deathKind = 9;
            SetDeathKindBySurface(e);
          }
          if (everyTwoSeconds) OnSpecialSurfaceDamage();
          if (static_cast<std::int32_t>(e) == Level->DamageTypeIds[8]) PlayRandomSound(127, p);
        }
      }
    } else {
      const bool deadly = (e & 8) != 0 || (!player && (e & 0x44) == 0x44);
      if (!player && (e & 0x44) == 0x44 && (e & 0x80) != 0) continue;
      if (deadly && health > 0.0f) {
        const ni::NiPoint3 p = GetTranslate();
        if (player) {
          TakeDamage(health, this);
          float r = 0.8f, g = 0.0f, b = 0.0f, out = 0.5f;
          int sound = -1;
          if (m == kLava) {
            r = 0.0f, g = 0.8f, b = 0.8f, sound = 73;
          } else if (m == kSewage || m == kWater || m == kMud) {
            r = 0.0f, g = 0.8f, b = 0.0f, sound = 74;
          } else if (m == kSand) {
            sound = 75, out = 0.2f;
          }
          if (Level->CameraRef) Level->CameraRef->StartFade(r, g, b, 0.5f, 0.1f, 0.2f, out);
          if (sound >= 0) PlayRandomSound(sound, p);
          AddRumble(0.5f, 0.5f, 0.5f, 0);
        } else {
          TakeDamage(health, this);
          if (health > 0.0f && characterType != 11) health = 0.0f;
          if (characterDef->IsKind(DefKind::GenericNpc)) {
            int sound = -1;
            if (m == kLava) {
              sound = 73;
            } else if (m == kSewage || m == kWater || m == kMud) {
              sound = 74;
            } else if (m == kSand) {
              sound = 75;
            }
            if (sound >= 0) {
              const std::uint32_t voice = PlayRandomSound(sound, p);
              if (voice != 0) {
                const auto* npc = dynamic_cast<const GenericNPCDef*>(characterDef);
                if (npc != nullptr) {
                  SetSoundRadius(voice, npc->soundRadius);
                } else {
                  ReportNotPorted("Character 0x00038E1C: D+0x198 of a definition without the field");
                }
              }
            }
          }
        }
        if (health <= 0.0f) {
          deathKind = 9;
          SetDeathKindBySurface(e);
        }
      }
    }

    // Liquids.
    const char* splash = SplashName(m);
    if ((e & 0x80) != 0 || splash == nullptr || (contact.bsp == nullptr && contact.table == 0)) continue;
    {
      const ni::NiPoint3 p = GetTranslate();
      const ni::NiPoint3 n = contact.GetNormal();
      const ni::NiPoint3 v = *contact.GetVertex(0);
      const float s = (p - v).Dot(n);
      ni::NiPoint3 q{p.x, p.y - s, p.z};
      const float h = boundHeight + boundCenter;  // top minus foot
      float distance = h + 0.1f;
      const ni::NiBsp::RayHit hit = ni::NiBsp::RayCast(ni::NiPoint3{q.x, q.y + h, q.z}, kDown, distance, 0,
                                                       ni::NiBsp::kRayStatic | ni::NiBsp::kRayMeshes);
      const bool sameTriangle = contact.table == 0 && contact.bsp != nullptr && hit.bsp == contact.bsp &&
                                hit.triangle == &contact.bsp->triangles[contact.index];
      if (!sameTriangle) continue;
      if (!splashSpawned) {
        if (Level->Defs != nullptr) {
          if (auto* splashDef = dynamic_cast<SplashDef*>(Level->Defs->Find(splash))) {
            ni::NiPoint3 direction = n;
            GameObject* spawned =
                splashDef->SpawnFacingForward(*Level, Level->CurrentStage, q, direction, "Splashive");
            if (auto* impact = dynamic_cast<Impact*>(spawned)) impact->SetScale(1.0f);
          }
          if (m == kLava) {
            if (Def* smoke = Level->Defs->Find("effect_Smoke_L")) smoke->SpawnEffect(*Level, q, n);
          }
        }
        splashSpawned = true;
      }
      inLiquid = true;
      if (lastVelocity.Dot(lastVelocity) > 6.25f) rippleTimer -= TickLength;
      if (rippleTimer < 0.0f) {
        q.y += 0.5f;
        Def* def = Level->Defs != nullptr ? Level->Defs->Find("Character_Ripple") : nullptr;
        if (def == nullptr) {
          const char* texture = "Ripple_white_circle.tga";
          if (EqualsIgnoreCase(Level->Name, "Level1-2")) {
            texture = "Sewer_ripple_g_5.tga";
          } else if (EqualsIgnoreCase(std::string_view(Level->Name).substr(0, 7), "Level3-")) {
            texture = "Ripple_lava_circle.tga";
          }
          def = CreateRippleDef(*Level, "Character_Ripple", texture, 0.1f);
        }
        auto* ripple = def != nullptr && def->IsKind(DefKind::Ripple) ? dynamic_cast<RippleDef*>(def) : nullptr;
        if (ripple != nullptr) {
          ripple->SpawnRipple(*Level, Level->CurrentStage, q, ni::NiMatrix3(), 1.0f, 3.0f, 3.0f, 10.0f, 10.0f, FLT_MAX);
        }
        rippleTimer = 0.8f + 0.4f * (static_cast<float>(Random()) / 32767.0f);
      }
    }
  }
  if (!inLiquid) {
    splashSpawned = false;
    rippleTimer = 0.0f;
  }
  if (player && IsOnGround()) {
    groundNormal = {0.0f, 1.0f, 0.0f};
    if (body->touchingBox) {
      if (const auto* box = dynamic_cast<const phys::CollisionBox*>(body->lastContact)) {
        groundNormal = {box->rotation.m[0][1], box->rotation.m[1][1], box->rotation.m[2][1]};
      }
    }
    groundPoint = GetTranslate();
  }
}

void Character::UpdateStanding() {
  if (!body) return;
  const ni::NiPoint3 foot = GetTranslate();
  auto* otherBody = dynamic_cast<phys::CharBody*>(body->lastContact);
  if (!body->touchingBox && otherBody != nullptr && foot.y + 1.0f >= otherBody->position.y + otherBody->halfExtents.y) {
    if (FindStandingTarget(Level, otherBody, false) != nullptr) {
      // A zero extent (a dead body's) gives the plain push along x.
      const float hx = otherBody->halfExtents.x;
      const float hz = otherBody->halfExtents.z;
      float fx = 1.0f, fz = 0.0f;
      if (hx != 0.0f && hz != 0.0f) {
        const float dx = foot.x - otherBody->position.x;
        const float dz = foot.z - otherBody->position.z;
        fx = dx >= 0.0f ? (hx - dx) / hx + 0.1f : -((hx + dx) / hx) - 0.1f;
        fz = dz >= 0.0f ? (hz - dz) / hz + 0.1f : -((hz + dz) / hz) - 0.1f;
        if (fx * fx + fz * fz < 1.0f) {
          fx = 1.0f;
          fz = 0.0f;
        }
      }
      body->velocity.x += 75.0f * fx;
      body->velocity.z += 75.0f * fz;
      otherBody->velocity.x = 0.0f;
      otherBody->velocity.z = 0.0f;
    }
  }
  if (characterType == 3 && IsAnimationPlaying(210)) {
    bool hit = false;
    if (body->touchingBox) {
      // The stomp breaks the destructable whose box it landed on.
      if (Level != nullptr && Level->CurrentStage != nullptr && body->lastContact != nullptr) {
        for (GameObject* object = Level->CurrentStage->NextObject(nullptr); object != nullptr;
             object = Level->CurrentStage->NextObject(object)) {
          if (!object->DefRef->IsKind(DefKind::Destructable) || body->lastContact->owner != object) continue;
          if (GetTargetPoint().y > object->GetTranslate().y) {
            static_cast<Destructable*>(object)->ApplyDamage(100.0f);
            hit = true;
          }
          break;
        }
      }
    } else if (Character* other = FindStandingTarget(Level, body->lastContact, true)) {
      if (GetTargetPoint().y > other->GetTranslate().y) {
        other->Kill(this);
        hit = true;
      }
    }
    if (hit) body->velocity.y = lastVelocity.y;
  }
}

ni::NiNode* Character::UpdateNodeTransform() {
  if (IsPlayerDef(characterDef) && model) {
    const ni::NiMatrix3& current = Node->local.rotation;
    ni::NiPoint3 up{current.m[0][1], current.m[1][1], current.m[2][1]};
    const bool slope = IsOnGround() && groundNormal.y > 0.75f;
    const ni::NiPoint3 target = slope ? groundNormal : ni::NiPoint3{0.0f, 1.0f, 0.0f};
    up = up + (target - up) * 0.2f;
    ni::NiPoint3::Normalize(up);
    const ni::NiPoint3 right{rotation.m[0][0], rotation.m[1][0], rotation.m[2][0]};
    const ni::NiPoint3 f = ni::NiPoint3::NormalizedCross(up, right);
    const ni::NiPoint3 r = ni::NiPoint3::NormalizedCross(up, f);
    ni::NiMatrix3& m = Node->local.rotation;
    m.m[0][0] = -r.x, m.m[1][0] = -r.y, m.m[2][0] = -r.z;
    m.m[0][1] = up.x, m.m[1][1] = up.y, m.m[2][1] = up.z;
    m.m[0][2] = -f.x, m.m[1][2] = -f.y, m.m[2][2] = -f.z;
    ni::NiPoint3 p = GetTranslate();
    if (slope && groundPoint.y >= p.y - 2.0f && p.y > groundPoint.y) p.y = groundPoint.y;
    Node->local.translation = p;
  } else {
    Node->local.translation = GetTranslate();
    Node->local.rotation = rotation;
  }
  return Node.Get();
}

// ---- Light ----

void Character::UpdateCharacterLight() {
  if (!Light) return;
  SetLightColour(*Light, Level != nullptr ? StepColourTowards(Light->ambient, TickLength, Level->AmbientColor)
                                          : Light->ambient);
  ni::NiPoint3 origin = Node->world.translation;
  origin.y += 2.0f;
  float distance = 30.0f;
  const ni::NiBsp::RayHit hit =
      ni::NiBsp::RayCast(origin, kDown, distance, 0, ni::NiBsp::kRayStatic | ni::NiBsp::kRayMeshes);
  if (hit.IsHit()) {
    Light->revision++;
    Light->dimmer = Light->dimmer * 0.95f + 0.05f;
    Light->UpdateDownward(0.0f, true);
  }
}

ni::NiColor StepColourTowards(const ni::NiColor& current, float step, const ni::NiColor& target) {
  const float limit = 2.0f * step;
  auto toward = [limit](float from, float to) {
    if (from < to) return std::min(from + limit, to);
    return std::max(from - limit, to);
  };
  return {toward(current.r, target.r), toward(current.g, target.g), toward(current.b, target.b)};
}

}  // namespace zov::game
