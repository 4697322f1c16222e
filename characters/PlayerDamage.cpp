// The player's side of combat: being hit, the blows it lands, the trigger volumes it
// damages and the death it shows for each way of dying.
#include <algorithm>
#include <cmath>

#include "base/CaseInsensitiveCompare.h"
#include "base/ReportNotPorted.h"
#include "characters/CharacterAnimation.h"
#include "characters/CharacterDef.h"
#include "characters/Cannon.h"
#include "characters/ChickenWalker.h"
#include "characters/Player.h"
#include "characters/ViewFile.h"
#include "effects/Destructable.h"
#include "effects/Impact.h"
#include "script/TriggerVolume.h"
#include "world/DefLibrary.h"
#include "world/LevelData.h"
#include "world/Stage.h"
#include "world/StageRecords.h"

namespace zov::game {

namespace {

// Settles blows in both directions: what the player loses, what he deals, and how his death looks.
// TakePlayerDamage lowers his health through Character::TakeDamage and resets deathKind on a fatal
// blow; ChooseDeathAnimation turns deathKind into a pose, a waypoint and an effect. ApplyPlayerHit
// and OnPlayerSweepHit read their damage from the animation entry of the sequence being played, so
// the current animation decides how hard he hits. Effects spawned by a death stay listed in
// deathEffects until EndDeathEffects ends them.
constexpr float kInvulnerable = Player::kInvulnerableHealth;

// Matches the definition's name without regard to case; it selects the separate hit events for
// skeletons in ApplyPlayerHit.
bool IsSkeleton(const GameObject& target) {
  return EqualsIgnoreCase(target.DefRef->Name, "skel_hth") || EqualsIgnoreCase(target.DefRef->Name, "skel_ranged");
}

}  // namespace

// Only compares addresses and never reads through the pointer, so a character already gone from
// the level's list can be passed in and gives false.
bool Player::IsLiveCharacter(const Character* character) const {
  if (character == nullptr || Level == nullptr) return false;
  const auto& all = Level->Characters;
  return std::find(all.begin(), all.end(), character) != all.end();
}

bool Player::PlayerCanBeHit() {
  // Inside the walker or at a mounted gun the ride takes the blows.
  if (walker != nullptr && walker->IsActive()) return false;
  if (cannon != nullptr && cannon->IsMounted()) return false;
  if (characterType == 2 && Plays(180)) return false;
  return characterType != 7 && health > 0.0f;
}

void Player::TakePlayerDamage(float amount, Character* attacker) {
  if (Level != nullptr && Level->PlayerLocked) return;
  // The immune animations below stop only blows from a listed character. Damage with a null or
  // departed attacker still goes through.
  const bool byCharacter = IsLiveCharacter(attacker);
  if (byCharacter && characterType == 3 && (Plays(210) || Plays(188) || Plays(187) || Plays(189))) return;
  if (byCharacter && characterType == 2 && Plays(181)) return;
  if (characterType == 1 && walker != nullptr && walker->IsActive()) {
    walker->OnHit(attacker);
    // Health still drops inside the walker, but the rumble, the death handling and hitFacing below
    // are skipped.
    Character::TakeDamage(amount, attacker);
    return;
  }
  const float before = health;
  Character::TakeDamage(amount, attacker);
  if (amount > 10.0f) rumble.Add(0.5f, 0.5f, 0.3f, 0);
  if (health <= 0.0f) {
    // A body hit again keeps how it died (the deadly fall's pose, which the camera reads).
    if (before > 0.0f) {
      ++deaths;
      // A killing blow always leaves 0 here, so code that wants another kind must set it after the
      // damage call, as ApplyPlayerHit does for its victims.
      deathKind = 0;
    }
    EquipWeapon(nullptr);
    // The death stops the flame: its loop goes with it, its fire with the dead tick's clean-up.
    // A blow he lives through leaves the flame burning, and its voice with it.
    StopOverlay();
    StopAndClearSound(&spinFlameSound);
    if (viewFile) {
      viewFile->shown = false;
      viewFile->time = 0.0f;
    }
    // Stops a dead body from rising further; a fall keeps its speed.
    if (body && body->velocity.y > 0.0f) body->velocity.y = 0.0f;
  }
  if (byCharacter) {
    ni::NiPoint3 side = rotation.GetColumn(2);
    ni::NiPoint3::Normalize(side);
    ni::NiPoint3 toAttacker = attacker->GetTranslate() - GetTranslate();
    ni::NiPoint3::Normalize(toAttacker);
    // Near 1 when the attacker is on the side of column 2, near -1 on the opposite side, and 0
    // straight ahead or behind. An attacker at offset (3, 0, 4) with side (0, 0, 1) gives 0.8.
    hitFacing = side.Dot(toAttacker);
  }
}

void Player::DealPlayerDamage(Character* target, float amount) {
  if (amount > 0.0f && IsLiveCharacter(target)) target->TakeDamage(amount, this);
}

// An overlay decides the blow only with a weapon in hand or for type 3; otherwise the full-body
// sequence does. The result can be tested against null, as ApplyPlayerHit does.
CharacterAnimation* Player::AttackEntry() const {
  const bool overlay = overlaySequence != nullptr && (currentWeapon != nullptr || characterType == 3);
  return FindAnimationEntry(overlay ? overlaySequence : currentSequence);
}

// Applies one landed blow. Flag 4 wins over flag 2, and neither deals damage: the first only
// knocks back, the second only pushes. Without both, damage, push, death kind and hit event
// follow.
void Player::ApplyPlayerHit(GameObject* target, const ni::NiPoint3& direction, std::uint32_t flags) {
  const CharacterAnimation* entry = AttackEntry();
  float damage = entry != nullptr && entry->hasDamage ? entry->damage : 0.0f;
  const bool punch = IsContactAttackAnimation(entry);
  const bool kick = !punch && IsKickAnimation(entry);
  if (punch) {
    // Counted before the null test, so contact without a target object still counts as a punch or
    // kick, though not in hitCount.
    ++punchHits;
  } else if (kick) {
    ++kickHits;
  }
  if (target == nullptr) return;

  if (target->DefRef->IsKind(DefKind::Character)) {
    auto* victim = dynamic_cast<Character*>(target);
    if (victim == nullptr) return;
    if ((flags & 4) != 0) {
      victim->Knockback();
    } else if ((flags & 2) != 0) {
      if (victim->CanBeHit() && victim->body) victim->body->velocity = victim->body->velocity + direction * 10.0f;
    } else {
      const bool flame = Plays(188) || (Has(188) && overlaySequence == animationTable[188]);
      // The flame deals exactly the health that is left, except to a victim whose health equals
      // the invulnerable value, who takes 0.
      if (flame) damage = victim->health == kInvulnerable ? 0.0f : victim->health;
      bool pushed = false;
      // Asked before the damage, since a fatal blow can change the answer: PlayerCanBeHit, for
      // one, refuses at zero health. pushed remembers the result for the turn below.
      if (victim->CanBeHit() && victim->body) {
        // The push is five times the damage within 5 to 300: damage 0.5 gives 5, 20 gives 100 and
        // 80 gives 300.
        victim->body->velocity = victim->body->velocity + direction * std::clamp(damage * 5.0f, 5.0f, 300.0f);
        pushed = true;
      }
      victim->TakeDamage(damage, this);
      if (victim->health <= 0.0f) {
        victim->deathKind = 0;
        if (pushed) FaceTowardPoint(*victim, GetTranslate());
      }
      // Set after TakeDamage and the 0 above so that neither overwrites these kinds. They are
      // written even if the victim survives.
      if (characterType == 3) {
        if (flame) {
          victim->deathKind = 2;
        } else if (Plays(210) || Plays(211)) {
          victim->deathKind = 3;
        } else if (Plays(184)) {
          rumble.Add(0.5f, 0.5f, 0.2f, 0);
          victim->deathKind = 2;
        }
      }
      const bool skeleton = IsSkeleton(*victim);
      PlayEventAtFoot(punch ? (skeleton ? 40 : 39) : kick ? (skeleton ? 44 : 43) : 36);
    }
  } else if (target->DefRef->IsKind(DefKind::Destructable)) {
    if (auto* destructable = dynamic_cast<Destructable*>(target)) {
      destructable->Explode();
    } else {
      ReportNotPorted("Player::ApplyHit: vf68 of a 0x40 object");
    }
  }

  const int kind = WeaponKind();
  const bool special = (characterType == 1 && IsWeaponSecondAttackOverlay()) ||
                       (characterType == 2 && (Plays(173) || Plays(174) || Plays(175) || Plays(176) || Plays(177) ||
                                               Plays(178) || Plays(180))) ||
                       (characterType == 3 && (Plays(209) || Plays(210) || Plays(211) || Plays(184)));
  // The conditional picks which counter to raise, so a blow counts in one of the two, never both.
  // Pushes and knockbacks count as well.
  ++(special ? specialHitCount : hitCount);
  if (characterType == 1 && kind == 0) {
    rumble.Add(0.6f, 0.6f, 0.3f, 0);
  } else if (characterType == 2) {
    // Looks at the full-body sequence again because entry may have come from an overlay.
    const CharacterAnimation* current = FindAnimationEntry(currentSequence);
    if (IsContactAttackAnimation(current) || IsKickAnimation(current)) rumble.Add(0.4f, 0.4f, 0.3f, 0);
  } else if (characterType == 3 && (Plays(185) || Plays(186))) {
    rumble.Add(0.6f, 0.6f, 0.3f, 0);
  }
}

void Player::OnPlayerSweepHit(TriggerVolume* volume) {
  if (volume == nullptr) return;
  // Unlike in AttackEntry, an overlay counts here only with a weapon in hand, even for type 3.
  ni::NiSequence* sequence = currentWeapon != nullptr && overlaySequence != nullptr ? overlaySequence : currentSequence;
  const CharacterAnimation* entry = FindAnimationEntry(sequence);
  float damage = entry != nullptr && entry->hasDamage ? entry->damage : 0.0f;
  if (Plays(188) || (Has(188) && overlaySequence == animationTable[188])) {
    // The flame takes the whole volume and hits it again on its next pass.
    damage = volume->health;
    auto found = std::find(hitList.begin(), hitList.end(), static_cast<const void*>(volume));
    if (found != hitList.end()) {
      // Taking the volume off the list allows the next hit. The last entry is popped, but one
      // further forward is only nulled, so the others keep their places: removing B from A, B, C
      // leaves A, null, C.
      if (found + 1 == hitList.end()) {
        hitList.pop_back();
      } else {
        *found = nullptr;
      }
    }
  }
  volume->health = std::max(0.0f, volume->health - damage);
}

// ---- Deaths ----

Waypoint* Player::FindWaypoint(const char* name) const {
  // Stages are searched in order and the first match wins. Null means no such waypoint, and the
  // deaths below then play where the player stands.
  if (Level == nullptr || name == nullptr) return nullptr;
  for (const auto& stage : Level->Stages) {
    if (!stage) continue;
    if (Waypoint* found = stage->FindWaypoint(name)) return found;
  }
  return nullptr;
}

void Player::SpawnDeathEffect(const char* name, bool hide) {
  // Hiding comes before the lookup, so the model disappears even if the effect cannot be spawned.
  // For type 3 the hidden flag also tells ChooseDeathAnimation that the death was already shown.
  if (hide && model) model->flags = static_cast<std::uint16_t>(model->flags | ni::NiAVObject::kAppCulled);
  if (Level == nullptr || Level->Defs == nullptr) return;
  Def* def = Level->Defs->Find(name);
  if (def == nullptr) return;
  if (!def->IsKind(DefKind::Impact)) {
    ReportNotPorted("Player: a Krosso death effect that is not an ImpactDef");
    return;
  }
  auto* impact = dynamic_cast<Impact*>(def->SpawnFacing(*Level, &inventory, GetTranslate(), rotation.GetColumn(0), nullptr));
  if (impact == nullptr) return;
  impact->Hold = 1;
  impact->SetAmbientLight(Level->ShadeEffect.Get());
  // Keeps the definition and node rather than the impact itself, so EndDeathEffects simply finds
  // no match if the instance has left the definition's list.
  deathEffects.push_back({def, impact->Node});
}

void Player::EndDeathEffects() {
  for (const DeathEffect& effect : deathEffects) {
    for (GameObject* object = effect.def->FirstInstance; object != nullptr; object = object->NextInstance) {
      // The cast holds because SpawnDeathEffect lists nothing but Impact objects.
      if (object->Node == effect.node) static_cast<Impact*>(object)->End();
    }
  }
  deathEffects.clear();
}

void Player::PlayGrindDeath(const char* waypointName, const char* effectName) {
  if (const Waypoint* waypoint = FindWaypoint(waypointName)) {
    // The heading turns about the vertical axis: 0 faces along x, and a quarter turn makes column
    // 0 (0, 0, 1).
    const float h = waypoint->Heading;
    ni::NiMatrix3 facing;
    facing.m[0][0] = std::cos(h), facing.m[0][1] = 0.0f, facing.m[0][2] = -std::sin(h);
    facing.m[1][0] = 0.0f, facing.m[1][1] = 1.0f, facing.m[1][2] = 0.0f;
    facing.m[2][0] = std::sin(h), facing.m[2][1] = 0.0f, facing.m[2][2] = std::cos(h);
    SetRotate(facing);
    SetTranslate(waypoint->Position);
  }
  Play(77, true, true);
  if (model) model->flags = static_cast<std::uint16_t>(model->flags | ni::NiAVObject::kAppCulled);
  PlayEventAtFoot(76);
  // Spawned after the move, so the effect appears at the waypoint. hide is false because the model
  // was hidden just above.
  SpawnDeathEffect(effectName, false);
}

// Can be called repeatedly for the same death: a death animation already playing, or a hidden type
// 3 model, ends it early, so effects are not spawned twice.
void Player::ChooseDeathAnimation() {
  if (body && (body->contactFlags & phys::kCharClimbable) != 0 && Has(82)) {
    if (!Plays(82)) Play(82);
    return;
  }
  for (int index : {77, 78, 79, 80, 81}) {
    if (Plays(index)) return;
  }
  if (characterType == 3 && model && (model->flags & ni::NiAVObject::kAppCulled) != 0) return;
  const bool krosso = characterType == 3;
  switch (deathKind) {
    case 7:
    case 8:
      if (krosso) {
        SpawnDeathEffect("Krosso_Explode", true);
      } else {
        // The fall ends in the pose's last frame at once: the whole sequence's time, every bone,
        // starts at its end. Its controllers keep no offset, so a later play starts at its first.
        Play(77, true, true);
        if (currentSequence != nullptr && IsAnimationPlaying(77)) {
          // Makes clock plus offset land just short of the end: with length 2 and clock 10 the
          // offset is -8.0001, giving time 1.9999.
          currentSequence->timeOffset = AnimationLength(77) - 0.0001f - clock;
        }
      }
      break;
    case 11:
      ExitFirstPersonView();
      Play(77, true, true);
      PlayEventAtFoot(102);
      break;
    case 12: {
      ExitFirstPersonView();
      if (const Waypoint* waypoint = FindWaypoint("krossoCrush")) {
        const ni::NiPoint3 foot = GetTranslate();
        // Lines the body up with the waypoint in x and y but keeps its own z; case 21 keeps x and
        // y and takes z instead. The effect, spawned later, uses the new position.
        SetTranslate({waypoint->Position.x, waypoint->Position.y, foot.z});
      }
      Play(77, true, true);
      SpawnDeathEffect("Krosso_Crush_Side", true);
      break;
    }
    case 13:
      ExitFirstPersonView();
      Play(77, true, true);
      SpawnDeathEffect("Krosso_Crush_Top", true);
      break;
    case 14:
      PlayGrindDeath("krossoGrind1", "Krosso_Grinded");
      break;
    case 15:
      PlayGrindDeath("krossoGrind2", "Krosso_Second_Grinded");
      break;
    case 16:
      Play(77, true, true);
      SpawnDeathEffect("Krosso_Explode", true);
      break;
    case 21:
      if (const Waypoint* waypoint = FindWaypoint("ysselCrush")) {
        const ni::NiPoint3 foot = GetTranslate();
        SetTranslate({foot.x, foot.y, waypoint->Position.z});
      }
      Play(77, true, true);
      break;
    default:
      Play(77, true, true);
      break;
  }
}

}  // namespace zov::game
