// The patrol guard: hurt only by the player's two special attacks, slowing as it closes in,
// blowing up through its animation, with a move loop that fades in and out.
#include <algorithm>
#include <cmath>

#include "audio/GameSound.h"
#include "base/CaseInsensitiveCompare.h"
#include "base/GameGlobals.h"
#include "characters/CharacterAnimation.h"
#include "characters/Player.h"
#include "npcs/NpcKinds.h"
#include "world/LevelData.h"

namespace zov::game {
namespace {

bool GuardHurtBySpecialAttack(const Character& c) { return c.IsAnimationPlaying(210) || c.IsAnimationPlaying(211); }

}  // namespace

void PatrolGuard::CreateModel() {
  // The large guard's model is solid until it blows up (its explosion clears the flag): a
  // model made for it after that, its corpse's, stands in no collision.
  if (variant == 0 && !model && health > 0.0f) hasModelCollision = true;
  if (body && hasModelCollision) body->excludeOwnerModel = true;
  Character::CreateModel();
}

void PatrolGuard::TakeDamage(float amount, Character* attacker) {
  if (attacker == nullptr || !attacker->DefRef->IsKind(DefKind::Player) || !GuardHurtBySpecialAttack(*attacker)) return;
  if (variant == 0) {
    GenericNpc::TakeDamage(amount, attacker);
    return;
  }
  const ni::NiPoint3 foot = GetTranslate();
  const float before = health;
  GenericNpc::TakeDamage(amount, attacker);
  if (health != before) PlayKindSoundAt(109, foot);
}

// A touch of the large guard is a blow of its whole health, which only the player's special
// attacks turn into damage.
void PatrolGuard::OnContact(Character* other, float, bool) {
  if (IsAnimationPlaying(201)) return;
  if (variant == 0 && IsLevelCharacter(other)) TakeDamage(maxHealth, other);
}

void PatrolGuard::OnAnimationEvent(float time, const char* key) {
  GenericNpc::OnAnimationEvent(time, key);
  if (key == nullptr || !EqualsIgnoreCase(key, "morph:explosion")) return;
  if (Level != nullptr && InstanceName) Level->CreateExplosionAt(InstanceName->c_str(), 0);
  const ni::NiPoint3 foot = GetTranslate();
  if (variant == 1) {
    HitSweep("center", 5.0f, 2, false);
    PlayKindSoundAt(111, foot);
  } else {
    HitSweep("center", 12.0f, 2, false);
    PlayKindSoundAt(110, foot);
    RemoveModelCollision();
    hasModelCollision = false;
  }
}

void PatrolGuard::ApplyMovement(const ni::NiPoint3& move, const ni::NiMatrix3& rotationArg) {
  if (body) {
    const float half = variant == 1 ? 1.5f : 9.0f;
    body->halfExtents = {half, boundHeight, half};
  }
  // Two volume units a second: half a second from silent to full and back.
  const float fadeStep = 2.0f * TickLength;
  auto setVolume = [&](float volume) {
    moveLoopVolume = std::clamp(volume, 0.0f, 1.0f);
    if (Level != nullptr && Level->Sound != nullptr) Level->Sound->SetVolume(kindLoopVoice, moveLoopVolume);
  };
  if (unalerted || IsAnimationPlaying(196) || IsAnimationPlaying(207)) {
    StopAndClearSound(&kindLoopVoice);
  } else if (IsAnimationPlaying(206) && IsSoundPlaying(kindLoopVoice)) {
    if (moveLoopVolume > 0.0f) setVolume(moveLoopVolume - fadeStep);
  } else if (IsSoundPlaying(kindLoopVoice)) {
    if (moveLoopVolume < 1.0f) setVolume(moveLoopVolume + fadeStep);
  }
  if (!unalerted && !IsAnimationPlaying(196)) {
    float f = 1.0f;
    if (Level != nullptr && Level->Player != nullptr) {
      const ni::NiPoint3 a = Level->Player->GetTranslate();
      const ni::NiPoint3 b = GetTranslate();
      const float e = std::hypot(a.x - b.x, a.z - b.z);
      const float stop = variant == 1 ? 1.0f : 5.0f;
      f = e < stop ? 0.0f : std::min(e * 0.05f, 1.0f);
    }
    SetRotate(rotationArg);
    if (body) body->velocity = body->velocity + ni::NiPoint3{move.x * f, 0.0f, move.z * f};
  }
  if (body) {
    body->integrateWhenHeld = true;
    body->held = false;
  }
}

void PatrolGuard::UpdateAnimation(float) {
  if (!model) return;
  const bool dropped = TakeHealthChange();
  auto plays = [&](int index) { return IsAnimationPlaying(index); };
  auto startLoop = [&](int event) {
    const std::uint32_t voice = PlaySoundEvent(event, nullptr, kLoop, 0, Node.Get());
    SetSoundRadius(voice, NpcDef().soundRadius);
    return voice;
  };
  // The loop starts silent; the movement fades it in. A patrol started again (after being
  // hurt) replaces the loop it started before, which would otherwise play on unheld. It is
  // the kind's loop: the NPC's own move loop stops whenever the NPC is not walking or
  // running, which the guard's patrol animations are not.
  auto startPatrolLoop = [&] {
    StopAndClearSound(&kindLoopVoice);
    kindLoopVoice = startLoop(variant == 1 ? 112 : 106);
    moveLoopVolume = 0.0f;
    if (Level != nullptr && Level->Sound != nullptr) Level->Sound->SetVolume(kindLoopVoice, 0.0f);
  };
  if (health <= 0.0f) {
    StopSound(&kindVoice, false);  // the idle loop
    if (plays(201)) {
      if (finished) PlayOnce(77);
    } else if (dropped) {
      PlayOnce(201);
    }
  } else if (dropped || (plays(201) && !finished)) {
    if (!plays(201)) {
      PlayOnce(201, false);
      SetSequenceFrequency(animationTable[201], 3.0f);
    }
  } else if (Frozen) {
    PlayLooping(196, true);
  } else if (unalerted) {
    if ((plays(206) && finished) || plays(207)) {
      PlayLooping(207, true);
    } else {
      if (!plays(206)) PlayOnce(206);
      if (!IsSoundPlaying(kindVoice)) kindVoice = startLoop(113);
    }
  } else if ((plays(194) && finished) || plays(195)) {
    PlayLooping(195);
    // The sounds stop the loop while the camera is beyond half the guard's range; it comes
    // back, fading in again, once the camera is near while the guard still patrols.
    if (!IsSoundPlaying(kindLoopVoice) && distanceToCamera <= drawDistance * 0.5f) startPatrolLoop();
  } else if (!plays(194)) {
    PlayOnce(194);
    startPatrolLoop();
    StopSound(&kindVoice, false);
  }
  SuppressAutomaticChoice();
  // The small guard's touch hurts the player in bursts: the ticks whose tenth-second count
  // of the clock is a multiple of 5.
  if (variant == 1 && plays(195) && body && (body->contactFlags & phys::kCharTouchedBody) != 0 &&
      static_cast<int>(clock * 10.0f) % 5 == 0 && Level != nullptr && Level->Player != nullptr) {
    Player* player = Level->Player;
    const bool touchedPlayer = body->lastContact != nullptr && player->body.get() == body->lastContact;
    if (touchedPlayer && IsLevelCharacter(player) && !GuardHurtBySpecialAttack(*player)) player->TakeDamage(5.0f, this);
  }
  AdvanceAnimation();
}

}  // namespace zov::game
