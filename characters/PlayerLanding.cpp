// Landings (fall damage, Krosso's slam, the landing animations), Krosso's spin-flame step,
// Yssel's wind and dodge turn, the ledge grab, and the smoke and splash of footsteps.
#include <algorithm>
#include <cmath>

#include "base/GameGlobals.h"
#include "base/ReportNotPorted.h"
#include "characters/CharacterDef.h"
#include "characters/Footsteps.h"
#include "characters/Player.h"
#include "effects/EffectDefs.h"
#include "effects/EmitterDef.h"
#include "effects/Impact.h"
#include "scene/NiBsp.h"
#include "scene/NiCamera.h"
#include "shell/Pad.h"
#include "world/Camera.h"
#include "world/DefLibrary.h"
#include "world/DefScene.h"
#include "world/LevelData.h"
#include "world/Stage.h"

namespace zov::game {
namespace {

// Material indices of the level's material table that raise smoke or a splash.
constexpr int kSmokeMetal = 1;
constexpr int kSmokeWood = 3;
constexpr int kSmokeSewage = 5;
constexpr int kSmokeOil = 6;
constexpr int kSmokeWater = 7;
constexpr int kSmokeGravel = 8;
constexpr int kSmokeMud = 9;
constexpr int kSmokeSand = 10;

// The smoke colour of a material under Krosso's slam: false for the materials that raise
// none. A footstep on oil smokes too, like gravel.
bool SmokeColour(int material, ni::NiColorA& colour) {
  switch (material) {
    case kSmokeSewage: colour = {0.3f, 0.12f, 0.9f, 1.0f}; return true;
    case kSmokeGravel: colour = {0.3f, 0.12f, 0.12f, 1.0f}; return true;
    case kSmokeMud: colour = {0.5f, 0.4f, 0.12f, 1.0f}; return true;
    case kSmokeSand: colour = {0.65f, 0.52f, 0.266f, 1.0f}; return true;
    default: return false;
  }
}

}  // namespace

// Only the next spawn reads the live block: the spawn puts the definition's own settings back.
void Player::SpawnSmokePuff(SpriteEmitterDef& smoke, const ni::NiColorA* colour, const ni::NiPoint3& at,
                            const ni::NiPoint3& direction, bool small) {
  if (Level == nullptr) return;
  EmitterBlock& puff = smoke.Live;
  puff.velocityMin = 0.0f;
  puff.velocityMax = small ? 1.5f : 3.0f;
  puff.lifetimeMin = 0.5f;
  puff.lifetimeMax = 0.8f;
  puff.spreadMin = 0.0f;
  puff.spreadMax = 0.5f;
  puff.emitTimeMin = 0.0f;
  puff.emitTimeMax = 0.1f;
  puff.amount = small ? 3 : 6;
  puff.friction = 0.5f;
  puff.gravity = -6.0f;  // the smoke rises
  puff.continuous = 0;
  puff.infinite = 0;
  puff.damage = 0.0f;
  puff.damageDistance = 0.0f;
  SpriteBlock& look = smoke.LiveSprite;
  look.additive = 0;
  look.sizeBirth = 0.3f;
  look.sizeDeath = small ? 0.8f : 1.5f;
  look.alphaBirth = 0.7f;
  look.alphaDeath = 0.0f;
  if (colour != nullptr) {
    look.firstColor = *colour;
    look.secondColor = *colour;
  }
  look.twinkle = 0;
  smoke.SpawnEffect(*Level, at, direction);
}

int Player::FirstContactMaterial() const {
  if (body == nullptr || Level == nullptr) return -1;
  const std::uint32_t flags = body->contactFlagBytes[0];
  if (flags == phys::CharBody::kEmptySlot) return -1;
  return static_cast<int>(Level->MaterialIds[flags & 3]);
}

void Player::PunchPuff() {
  if (Level == nullptr || Level->Defs == nullptr) return;
  ni::NiPoint3 at = GetTranslate();
  at.y += 0.25f;
  const ni::NiPoint3 forward = rotation.GetColumn(0);
  const int surface = FirstContactMaterial();
  if (surface >= 1 && surface <= 3) {
    if (Def* particles = Level->Defs->Find("Punch_Particles")) particles->SpawnEffect(*Level, at, forward);
    return;
  }
  Def* smoke = Level->Defs->Find("effect_smoke");
  if (smoke == nullptr) return;
  auto* sprites = dynamic_cast<SpriteEmitterDef*>(smoke);
  if (sprites == nullptr) {
    ReportNotPorted("Krosso vfD8: a non-sprite effect_smoke");
    return;
  }
  ni::NiColorA colour{0.3f, 0.12f, 0.12f, 1.0f};
  if (surface == kSmokeSewage || surface == kSmokeMud || surface == kSmokeSand) SmokeColour(surface, colour);
  SpawnSmokePuff(*sprites, &colour, at, forward);
}

void Player::AlertAi() {
  if (Level != nullptr) Level->AlertAiAgents(GetTranslate(), 1.0f);
}

void Player::Land(float fallDepth, float speed, float sneakWalkMid, float forward, float side, const ni::NiPoint3& where) {
  landingHold = 0;
  const int kind = WeaponKind();
  if (fallDepth > 40.0f || Plays(102)) {  // fatal fall
    TakeDamage(55555.0f, nullptr);
    if (health <= 0.0f) deathKind = 7;
    AlertAi();
    ShakeCamera();
    rumble.Add(0.9f, 0.9f, 0.2f, 1);
    PlayEvent(78, &where);
    return;
  }
  if (characterType == 3 && (Plays(210) || Plays(209))) {  // the slam
    const ni::NiPoint3 point{where.x, where.y + 0.5f, where.z};
    const ni::NiPoint3 forward = rotation.GetColumn(0);
    DefLibrary* defs = Level != nullptr ? Level->Defs : nullptr;
    ni::NiColorA colour;
    if (defs != nullptr && SmokeColour(FirstContactMaterial(), colour)) {
      if (Def* smoke = defs->Find("effect_smoke")) {
        if (auto* sprites = dynamic_cast<SpriteEmitterDef*>(smoke)) {
          SpawnSmokePuff(*sprites, &colour, point, forward);
        } else {
          ReportNotPorted("Player: Krosso's charge-punch smoke with a non-sprite effect_smoke");
        }
      }
    }
    PlayEvent(67, &point);
    if (defs != nullptr) {
      if (Def* particles = defs->Find("Punch_Particles")) particles->SpawnEffect(*Level, point, {0.0f, 1.0f, 0.0f});
      if (Def* wave = defs->Find("Krosso_Shockwave")) {
        GameObject* spawned = wave->Spawn(*Level, Level, point, ni::NiMatrix3::Identity(), "kroswave");
        if (auto* impact = dynamic_cast<Impact*>(spawned)) impact->SetScale(2.0f);
      }
    }
    Play(211, true);
    SpawnHitEffect(1);
    if (fallDepth > 21.0f) TakeDamage(25.0f, nullptr);
    AlertAi();
    ShakeCamera();
    PlayEvent(50, &point);
    rumble.Add(0.5f, 0.5f, 0.3f, 0);
    return;
  }
  if (fallDepth > 21.0f) {  // hard landing
    TakeDamage(25.0f, nullptr);
    rumble.Add(0.5f, 0.5f, 0.3f, 0);
    int index = Has(101) ? 101 : 29;
    if (Has(101) && (kind == 2 || kind == 4)) index = 127;
    if (Has(101) && kind == 3) index = 161;
    Play(index, true);
    AlertAi();
    ShakeCamera();
    PlayEvent(50, &where);
    return;
  }
  if (speed >= sneakWalkMid) {
    const bool fromRun = Plays(156) || Plays(122) || Plays(31);
    if (kind == 2 || kind == 4) {
      Play(fromRun ? 123 : 126, true);
    } else if (kind == 3) {
      Play(fromRun ? 157 : 160, true);
    } else if (forward > 0.5f) {
      Play(Plays(31) ? 32 : 35, true);
    } else if (std::fabs(side) > 0.5f) {
      Play(29, true);
      landingHold = 1;
    } else {
      Play(29, true);
    }
  } else {
    if (Plays(29) || Plays(120) || Plays(154)) return;
    Play(kind == 2 || kind == 4 ? 120 : kind == 3 ? 154 : 29, true);
  }
  AlertAi();
  PlayEvent(50, &where);
}

void Player::UpdateSpinFlame(ni::NiPoint3& move) {
  ni::NiPoint3 base{lastVelocity.x * 0.95f, 0.0f, lastVelocity.z * 0.95f};
  ni::NiPoint3 push;
  ni::NiAVObject* chest = model ? FindObjectByName(model.Get(), "K_ChestFrame") : nullptr;
  if (chest != nullptr) {
    ni::NiPoint3 axis = chest->world.rotation.GetColumn(0);
    axis.y = 0.0f;
    ni::NiPoint3::Normalize(axis);
    push = axis * 2.5f;
  } else {
    ReportNotPorted("Krosso vfF8: SPINFLAME_loop without a K_ChestFrame bone (stale stack, 0x00080C87)");
    base = {lastVelocity.x, 0.0f, lastVelocity.z};
  }
  move = move * 0.25f + base + push;
  const float length = std::sqrt(move.Dot(move));
  if (length > 30.0f) move = move * (30.0f / length);
  for (int i = 0; i < RumbleTable::kSlots; ++i) {
    if (rumble.remaining[i] != 0.0f) continue;
    rumble.strengthA[i] = rumble.strengthB[i] = 0.5f;
    rumble.remaining[i] = 0.3f;
    rumble.inverseDuration[i] = 3.3333333f;
    rumble.shape[i] = 0;
    break;
  }
  const float t = clock - overlayStart;
  for (float mark : {0.5f, 1.0f, 1.5f, 2.0f, 2.5f, 3.0f}) {
    if (t >= mark && t - TickLength < mark) hitList.clear();
  }
}

void Player::UpdateYsselControls(ni::NiMatrix3& facing) {
  if (!controllable) return;
  const bool grounded = body && body->grounded;
  if (attackInput0 > 0.1f && attackInput1 > 0.1f && !Plays(181) && grounded && chargeLevel >= 1.0f) {  // wind, one whole charge
    RemoveImpactEffects();
    chargeAttackRequest = 1;
    runKickRequest = jumpKickRequest = 0;
    attackRequest0 = attackRequest1 = false;
    attackInput0 = attackInput1 = 0.0f;
    chargeLevel -= 1.0f;
    ++windAttackCount;
    PlayEvent(59);
    if (Def* wind = Level != nullptr && Level->Defs != nullptr ? Level->Defs->Find("Yssel_Wind") : nullptr) {
      GameObject* spawned = wind->Spawn(*Level, &inventory, GetTranslate(), rotation, "RHOUSE");
      if (auto* impact = dynamic_cast<Impact*>(spawned)) {
        StickImpact(*impact, Node.Get());
        impact->SetScale(1.0f);
        impact->SetTranslate({0.0f, 6.0f, 0.0f});
      }
    }
  }
  Camera* camera = Level != nullptr ? Level->CameraRef.get() : nullptr;
  ni::NiCamera* view = camera != nullptr ? camera->GetNiCamera() : nullptr;
  if (pad == nullptr || !pad->IsHeld(9) || Plays(94) || Plays(95) || Plays(96) || Plays(97) || !grounded ||
      !interruptible || (body->contactFlags & phys::kCharClimbable) != 0 || camera == nullptr) {
    return;
  }
  if (std::fabs(moveInput.y) > 0.5f || std::fabs(moveInput.x) > 0.5f) {
    ni::NiPoint3 viewAxis;
    ni::NiPoint3 sideAxis;
    if (view != nullptr) {
      viewAxis = view->world.rotation.GetColumn(0);
      sideAxis = view->world.rotation.GetColumn(2);
    }
    viewAxis.y = sideAxis.y = 0.0f;
    ni::NiPoint3::Normalize(viewAxis);
    ni::NiPoint3::Normalize(sideAxis);
    ni::NiPoint3 d = viewAxis * moveInput.y + sideAxis * moveInput.x;
    d.y = 0.0f;
    ni::NiPoint3::Normalize(d);
    // The turn goes into the facing the movement update carries and sets at its end.
    const float f = facing.GetColumn(0).Dot(d);
    const float s = facing.GetColumn(2).Dot(d);
    const ni::NiPoint3 up{0.0f, 1.0f, 0.0f};
    auto face = [&](const ni::NiPoint3& first, const ni::NiPoint3& third) {
      facing.SetColumn(0, first);
      facing.SetColumn(1, up);
      facing.SetColumn(2, third);
      attackTimer = 0.0f;
    };
    if (f > 0.5f) {
      face(d, {-d.z, 0.0f, d.x});
      dodgeForward = 1;
    } else if (f < -0.5f) {
      face(-d, {d.z, 0.0f, -d.x});
      dodgeBack = 1;
    } else if (s > 0.5f) {
      face({d.z, 0.0f, -d.x}, d);
      dodgeRight = 1;
    } else if (s < -0.5f) {
      face({-d.z, 0.0f, d.x}, -d);
      dodgeLeft = 1;
    }
  }
  moveInput = {};
}

void Player::UpdateLedge(ni::NiPoint3& move, ni::NiMatrix3& facing) {
  const float tick = TickLength;
  const float radius = currentWeapon != nullptr ? 4.0f : 3.0f;
  ledgeSearchTimer += tick;
  auto clear = [&] { ledgeClimbUp = ledgeCatch = ledgeHang = 0; };
  if (health <= 0.0f || onLadder != 0 || ledgeSearchTimer < 1.0f || IsPlayingAny(kNoClimbAnimations)) {
    clear();
    return;
  }
  if (ledgeClimbUp != 0) {
    ledgeCatch = 0;
    ledgeHang = 1;
    move = {};
    return;
  }
  ledgeSearchTimer = 1.0f;
  if (Level == nullptr || !body) return;
  const CharacterDef& def = *characterDef;
  // What every edge compares with; the search ends as soon as an edge moves the player.
  ni::NiPoint3 dir = moveDirection;
  const float dirLength = std::sqrt(dir.Dot(dir));
  dir = dirLength > 1e-6f ? dir * (1.0f / dirLength) : ni::NiPoint3{};
  const float r = characterType >= 1 && characterType <= 3 ? 2.0f : 0.0f;
  const float d = def.ledgeGrabDistance;
  const ni::NiPoint3 foot = GetTranslate();
  const float top = foot.y + 9.0f;
  for (const EdgeSet& set : Level->EdgeSets) {
    for (const Edge& edge : set.Edges) {
      if (!edge.Valid || edge.P0 == edge.P1) continue;
      if (body->velocity.y > 0.0f) continue;
      const float hi = std::max(edge.P0.y, edge.P1.y);
      const float lo = std::min(edge.P0.y, edge.P1.y);
      if (!((hi >= top + r || hi >= top - d) && (lo <= top + r || lo <= top - d))) continue;
      const float ex = edge.P1.x - edge.P0.x;
      const float ez = edge.P1.z - edge.P0.z;
      const float lengthSquared = std::fabs(ex * ex + ez * ez);
      if (lengthSquared == 0.0f) continue;  // a vertical edge has no horizontal extent
      const float t = ((foot.x - edge.P0.x) * ex + (foot.z - edge.P0.z) * ez) / lengthSquared;
      if (!(t >= 0.0f && t <= 1.0f)) continue;
      const ni::NiPoint3 c{edge.P0.x + t * ex, 0.0f, edge.P0.z + t * ez};
      ni::NiPoint3 n{foot.x - c.x, 0.0f, foot.z - c.z};
      const float distance = std::sqrt(n.Dot(n));
      n = distance >= 1e-6f ? n * (1.0f / distance) : ni::NiPoint3{};
      if (distance > radius) continue;
      const float f = dir.Dot(n);
      ni::NiMatrix3 hang;
      hang.SetColumn(0, -n);
      hang.SetColumn(1, {0.0f, 1.0f, 0.0f});
      hang.SetColumn(2, {n.z, 0.0f, -n.x});
      facing = hang;
      ni::NiPoint3 point{c.x, hi - def.ledgeGrabHeight, c.z};
      if (characterType == 2) {
        point = {c.x + 0.5f * n.x, hi - 9.6f, c.z + 0.5f * n.z};
      } else if (characterType == 3) {
        point = {c.x + 1.2f * n.x, hi - def.ledgeGrabHeight, c.z + 1.2f * n.z};
      } else if (characterType == 1) {
        point = {c.x + n.x, hi - def.ledgeGrabHeight, c.z + n.z};
      }
      const ni::NiPoint3 eye = GetTargetPoint();
      const float g = std::fabs(eye.y - lo - 0.1f);
      if (g < 10.0f) {
        float reach = g;
        if (ni::NiBsp::RayCast(eye, {0.0f, 1.0f, 0.0f}, reach, 0, 3).IsHit()) continue;
      }
      if (jumpRequest && ledgeHang != 0) {  // jumping off
        body->velocity = {10.0f * n.x, 2.0f, 10.0f * n.z};
        jumpRequest = false;
        clear();
        ledgeSearchTimer = 0.0f;
        facing = hang;
        continue;
      }
      if (f < -0.5f) {  // towards the wall
        if (ledgeHang == 0) {
          ledgeClimbTime = 0.0f;
          ledgeCatch = 1;
          ledgeClimbUp = 0;
        }
        ledgeHang = 1;
        ledgeDropTime = 0.0f;
        ledgeClimbTime += tick;
        if (ledgeClimbTime > 0.2f && (!Plays(36) || finished)) {
          ledgeClimbUp = 1;
          ledgeCatch = 0;
        }
      } else {
        ledgeClimbTime = 0.0f;
        if (f <= 0.5f) {
          ledgeDropTime = 0.0f;
        } else {
          if (ledgeHang == 0) continue;
          ledgeDropTime += tick;
          if (ledgeDropTime > 0.2f) {  // let go
            ledgeCatch = ledgeHang = 0;
            ledgeSearchTimer = 0.0f;
            body->velocity.y = -25.0f;
          }
        }
      }
      if (ledgeHang != 0) {
        if (ledgeClimbUp == 0) SetTranslate(point);
        move = {};
        return;
      }
    }
  }
  ledgeDropTime = 0.0f;
  clear();
}

void Player::SpawnFootstepSmoke(int surface, bool side) {
  if (Level == nullptr) return;
  const ni::NiPoint3 foot = GetTranslate();
  const float g = side ? 1.0f : -1.0f;
  ni::NiPoint3 point = foot - rotation.GetColumn(2) * g;
  point.y += 0.2f;
  DefLibrary* defs = Level->Defs;
  if (characterType == 4) {
    if (surface != kSmokeWater) {
      rumble.Add(0.4f, 0.4f, 0.15f, 3);
      return;
    }
    auto* splash = defs != nullptr ? dynamic_cast<SplashDef*>(defs->Find("Water_Splash")) : nullptr;
    if (splash == nullptr) return;
    ni::NiPoint3 direction{0.0f, 1.0f, 0.0f};
    GameObject* spawned = splash->SpawnFacingForward(*Level, Level->CurrentStage, foot, direction, "Splashive");
    // A splash scales its node as an impact does.
    if (spawned != nullptr && spawned->Node) spawned->Node->local.scale = 2.0f;
    return;
  }
  if (characterType != 3) return;
  const bool grounded = body && body->grounded;
  if (!grounded && !Plays(44) && !Plays(45)) return;
  Def* smoke = defs != nullptr ? defs->Find("effect_smoke") : nullptr;
  if (smoke == nullptr) return;
  ni::NiColorA colour;
  switch (surface) {
    case kSmokeMetal: PlayEvent(46, &point); return;
    case kSmokeWood: PlayEvent(49, &point); return;
    case kSmokeGravel:
    case kSmokeSand: PlayEvent(45, &point); break;
    case kSmokeSewage:
    case kSmokeOil:
    case kSmokeMud: PlayFootstepSound(Level, static_cast<std::uint32_t>(surface), point); break;
    default: PlayFootstepSound(Level, static_cast<std::uint32_t>(surface), point); return;
  }
  if (surface == kSmokeOil) {
    colour = {0.3f, 0.12f, 0.12f, 1.0f};
  } else {
    SmokeColour(surface, colour);
  }
  if (auto* sprites = dynamic_cast<SpriteEmitterDef*>(smoke)) {
    SpawnSmokePuff(*sprites, &colour, point, {0.0f, 1.0f, 0.0f});
  } else {
    ReportNotPorted("Player: Krosso's footstep smoke with a non-sprite effect_smoke");
  }
}

}  // namespace zov::game
