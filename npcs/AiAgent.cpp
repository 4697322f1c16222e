// The agent's tick, its modes, its senses (sight and hearing) and its profile.
#include "npcs/AiAgent.h"

#include <algorithm>
#include <cmath>

#include "base/CaseInsensitiveCompare.h"
#include "characters/Player.h"
#include "npcs/AiGroup.h"
#include "npcs/GenericNpc.h"
#include "scene/NiBsp.h"
#include "world/DefLibrary.h"
#include "world/LevelData.h"

namespace zov::game {

namespace {

float BoundCenterOf(const Character& c) { return c.characterDef != nullptr ? c.characterDef->boundCenter : 0.0f; }

ni::NiPoint3 RaisedPosition(Character& c) {
  ni::NiPoint3 p = c.GetTranslate();
  p.y += BoundCenterOf(c);
  return p;
}

}  // namespace

AiAgent::AiAgent(LevelData& level, Character& owner) : level(&level), owner(&owner) {
  if (owner.DefRef != nullptr && owner.DefRef->IsKind(DefKind::Player)) {
    playerOwner = static_cast<Player*>(&owner);
    // The players are what agents may choose as targets.
    if (std::find(level.AiTargets.begin(), level.AiTargets.end(), &owner) == level.AiTargets.end()) {
      level.AiTargets.push_back(&owner);
    }
  } else {
    npcOwner = static_cast<GenericNpc*>(&owner);
  }
  current.kind = AiCommandKind::Done;
  level.AiAgents.insert(level.AiAgents.begin(), this);
}

AiAgent::~AiAgent() {
  if (group != nullptr) group->RemoveMember(this);
  if (level != nullptr) {
    auto& agents = level->AiAgents;
    agents.erase(std::remove(agents.begin(), agents.end(), this), agents.end());
    if (playerOwner != nullptr) {
      auto& targets = level->AiTargets;
      targets.erase(std::remove(targets.begin(), targets.end(), owner), targets.end());
    }
  }
}

Character* AiAgent::Target() const {
  const std::shared_ptr<Character* const> held = target_.lock();
  return held ? *held : nullptr;
}

void AiAgent::SetTarget(Character* character) {
  target_ = character != nullptr ? std::weak_ptr<Character* const>(character->liveLink)
                                 : std::weak_ptr<Character* const>();
}

void AiAgent::Update(float dt) {
  if (!active || level == nullptr || !level->AiActive || owner == nullptr || owner->Frozen) return;
  elapsed += dt;

  eye = owner->GetTranslate();
  eye.y += BoundCenterOf(*owner) + 1.0f;
  const ni::NiMatrix3 r = owner->rotation;
  forward = r.GetColumn(0);
  up = r.GetColumn(1);
  side = r.GetColumn(2);

  if (npcOwner != nullptr) ResetRequests();
  if (PreUpdate()) {
    reloadTimer = reloadTimer > 0.0f ? reloadTimer - elapsed : 0.0f;
    switch (mode) {
      case AiMode::Calm: {
        thinking = true;
        if (FindTarget() != nullptr) break;
        if (current.kind == AiCommandKind::None) {
          current = lists[0].Current();  // an interrupted command starts over
        } else if (current.kind == AiCommandKind::Done) {
          TakeNext(lists[0]);
        }
        if (InvestigateNoise()) {
          current = AiCommand{};
          current.kind = AiCommandKind::None;
        } else {
          Process();
        }
        break;
      }
      case AiMode::Engage: {
        thinking = true;
        ResetRequests();
        ClearNoises();
        if (current.kind == AiCommandKind::Done || current.kind == AiCommandKind::None) TakeNext(lists[1]);
        if (current.kind == AiCommandKind::Done) {
          lists[1].Reset();
          if (Character* t = Target()) {
            Attack(t);
          } else {
            Calm();
          }
          break;
        }
        if (profile.melee != 0) {
          Character* c = Target();
          if (c == nullptr) c = FindTarget();
          if (c == nullptr) c = level->Player;
          if (c != nullptr) {
            const ni::NiPoint3 d = RaisedPosition(*c) - eye;
            if (profile.meleeRange * 5.0f >= d.Dot(d)) {
              Attack(c);
              break;
            }
          }
        }
        Process();
        break;
      }
      case AiMode::Attack:
        UpdateAttack();
        break;
    }
  }
  elapsed = 0.0f;
}

void AiAgent::Engage(Character* target) {
  mode = AiMode::Engage;
  SetTarget(target);
  if (target != nullptr) lastTargetPosition = target->GetTranslate();
  current = AiCommand{};
  current.kind = AiCommandKind::None;
  thinkTime = pauseTime = 0.0f;
  ResetRequests();
  lists[1].index = -1;
  if (npcOwner != nullptr) {
    if (npcOwner->animationTable[104] != nullptr) npcOwner->alertRequest = true;
    if (npcOwner->characterDef != nullptr) {
      npcOwner->characterDef->ingameEvents.FireEvent(9, {target, nullptr}, npcOwner->MakeIngameEventContext());
    }
    npcOwner->unalerted = false;
  }
}

void AiAgent::Calm() {
  mode = AiMode::Calm;
  SetTarget(nullptr);
  current = AiCommand{};
  current.kind = AiCommandKind::None;
  ResetRequests();
}

void AiAgent::Attack(Character* target) {
  SetTarget(target);
  mode = AiMode::Attack;
  if (target != nullptr) lastTargetPosition = target->GetTranslate();
  current = AiCommand{};
  current.kind = AiCommandKind::None;
  attackPhaseTimer = 0.0f;
  loseTargetTimer = profile.loseTargetTime;
  thinkTime = pauseTime = 0.0f;
  if (npcOwner != nullptr) npcOwner->unalerted = false;
  ResetRequests();
  lists[2].index = -1;
}

void AiAgent::SetProfile(const AiProfile& p) {
  AiProfile::Assign(profile, p);
  reloadTimer = profile.reloadTime;
  if (profile.directWalk == 0 && owner != nullptr && owner->InstanceName &&
      EqualsIgnoreCase(*owner->InstanceName, "crocodile")) {
    profile.directWalk = 1;
  }
  if (level != nullptr) level->JunkbotDef = level->Defs != nullptr ? level->Defs->Find("junkbot") : nullptr;
}

Character* AiAgent::FindTarget() {
  if (playerOwner != nullptr || profile.autoTarget == 0 || level->PlayerHidden) return nullptr;
  for (std::size_t i = 0; i < level->AiTargets.size(); ++i) {
    Character* c = level->AiTargets[i];
    if (c == nullptr || !(c->health > 0.0f) || !CanSee(RaisedPosition(*c))) continue;
    if (mode == AiMode::Calm) {
      Engage(c);
    } else if (mode == AiMode::Engage) {
      Attack(c);
    } else {
      SetTarget(c);
    }
    return c;
  }
  return nullptr;
}

bool AiAgent::CanSee(const ni::NiPoint3& point) {
  if (seenValid && point == seenPoint && eye == seenEye) return seenResult;
  seenValid = true;
  seenPoint = point;
  seenEye = eye;
  const ni::NiPoint3 d = point - eye;
  const float d2 = d.Dot(d);
  bool result = false;
  if (!(d2 <= profile.sightRangeSq)) {
    result = false;
  } else if (d2 == 0.0f) {
    result = true;  // the eye sees itself: no direction to test
  } else {
    float length = std::sqrt(d2);
    const ni::NiPoint3 dir = d * (1.0f / length);
    if (mode != AiMode::Attack && 1.0f - forward.Dot(dir) > profile.viewCone) {
      result = false;
    } else if (profile.omniscient != 0) {
      result = true;
    } else {
      result = !ni::NiBsp::RayCast(eye, dir, length, 0, ni::NiBsp::kRayStatic | ni::NiBsp::kRayMeshes).IsHit();
    }
  }
  seenResult = result;
  return result;
}

void AiAgent::ResetRequests() {
  arrivalPrecision = 5.0f;
  if (owner != nullptr) {
    owner->moveInput = {};
    owner->attackRequest0 = owner->attackRequest1 = false;
  }
  if (npcOwner != nullptr) {
    npcOwner->gestureRequestA = npcOwner->gestureRequestB = false;
    npcOwner->steeringWord = 0.0f;
  }
  if (playerOwner != nullptr) {
    playerOwner->jumpRequest = false;
    playerOwner->lookInputX = playerOwner->lookInputY = 0.0f;
  }
  if (animating && current.kind != AiCommandKind::WaitForAnimation) animating = false;
}

// --- Hearing ---

void AiAgent::AlertAgents(LevelData& level, const ni::NiPoint3& point, float strength) {
  if (!level.AiActive) return;
  for (AiAgent* agent : level.AiAgents) {
    if (agent == nullptr || !agent->active || agent->mode == AiMode::Engage || agent->mode == AiMode::Attack) continue;
    const ni::NiPoint3 d = agent->eye - point;
    const float d2 = d.Dot(d);
    const float range2 = agent->profile.hearingRangeSq;
    if (!(d2 <= range2)) continue;
    // At hearing range 0 the noise is at the ear: heard with strength 0, not 0/0.
    const float heard = range2 > 0.0f ? (1.0f - d2 / range2) * strength : 0.0f;
    agent->HearNoise(point, heard);
  }
}

void AiAgent::HearNoise(const ni::NiPoint3& point, float strength) {
  int nearest = -1;
  float best = 225.0f;
  for (int i = 0; i < noiseCount; ++i) {
    const ni::NiPoint3 d = noises[static_cast<std::size_t>(i)].position - point;
    const float d2 = d.Dot(d);
    if (d2 <= best) {
      best = d2;
      nearest = i;
    }
  }
  if (nearest >= 0) {
    NoiseSlot& slot = noises[static_cast<std::size_t>(nearest)];
    slot.strength += strength;
    slot.position = point;
    return;
  }
  if (noiseCount < NoiseSlotCount) {
    noises[static_cast<std::size_t>(noiseCount++)] = {strength, point, false};
    return;
  }
  int weakest = -1;
  for (int i = 0; i < noiseCount; ++i) {
    const float s = noises[static_cast<std::size_t>(i)].strength;
    if (s <= strength && (weakest < 0 || s <= noises[static_cast<std::size_t>(weakest)].strength)) weakest = i;
  }
  if (weakest >= 0) noises[static_cast<std::size_t>(weakest)] = {strength, point, false};
}

bool AiAgent::InvestigateNoise() {
  if (playerOwner != nullptr) return false;
  const float a = elapsed * 0.05f;
  for (int i = 0; i < noiseCount;) {
    NoiseSlot& slot = noises[static_cast<std::size_t>(i)];
    const ni::NiPoint3 d = eye - slot.position;
    if (d.Dot(d) < 225.0f) slot.strength -= 10.0f * a;
    if (!slot.taken) slot.strength -= a;
    if (slot.strength < 0.0f) {
      // The slot moving into this place is not decayed in this tick.
      std::copy(noises.begin() + i + 1, noises.begin() + noiseCount, noises.begin() + i);
      --noiseCount;
    }
    ++i;
  }
  const float threshold = static_cast<float>(profile.noiseThreshold) * 0.01f;
  int strongest = -1;
  for (int i = 0; i < noiseCount; ++i) {
    NoiseSlot& slot = noises[static_cast<std::size_t>(i)];
    slot.taken = false;
    if (slot.strength >= threshold &&
        (strongest < 0 || slot.strength >= noises[static_cast<std::size_t>(strongest)].strength)) {
      strongest = i;
    }
  }
  if (strongest < 0) return false;
  NoiseSlot& followed = noises[static_cast<std::size_t>(strongest)];
  followed.taken = true;
  if (guard) {
    TurnToward(followed.position);
  } else {
    MoveTo(followed.position);
  }
  return true;
}

void AiAgent::OnDamaged(float amount, Character* attacker) {
  damageTaken += amount;
  if (attacker == nullptr || attacker == owner || playerOwner != nullptr || profile.autoTarget == 0) return;
  const bool listed = std::find(level->AiTargets.begin(), level->AiTargets.end(), attacker) != level->AiTargets.end();
  if (mode != AiMode::Engage && mode != AiMode::Attack && listed) {
    Engage(attacker);
  } else if (profile.retaliates != 0) {
    Attack(attacker);
  }
}

}  // namespace zov::game
