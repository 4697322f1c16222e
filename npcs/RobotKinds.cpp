// The robots' animation machines: the SpinBot's spin, flip and flip-back, the Junkbot's
// swing and the Junkbot2's jump, and the junk damage both Junkbots share.
#include "npcs/RobotKinds.h"

#include "base/CaseInsensitiveCompare.h"
#include "base/GameGlobals.h"
#include "npcs/NpcShots.h"
#include "scene/NiBsp.h"
#include "world/DefScene.h"
#include "world/LevelData.h"
#include "world/Stage.h"

namespace zov::game {
namespace {

constexpr std::uint32_t kRobotLoop = 0x4;
// The turn the flip gives the SpinBot against the attacker's facing: not quite a quarter.
constexpr float kSpinBotFlipTurn = 1.57285f;
// The countdown of these seconds begins once the flip animation has finished, and a tick with a
// hit does not count, so the SpinBot stays down for at least the flip's length plus 3 seconds.
constexpr float kSpinBotFlipSeconds = 3.0f;
// After an attack a Junkbot idles in 202 this long.
constexpr float kJunkbotAlertSeconds = 5.0f;

// Null when the NPC has no owner, its owner is not a stage, or the stage has no BSP; the blades'
// switch then does nothing.
ni::NiBsp* RobotStageBsp(GenericNpc& npc) {
  if (npc.OwnerRef == nullptr || !npc.OwnerRef->IsKind(2)) return nullptr;
  auto* stage = dynamic_cast<Stage*>(npc.OwnerRef);
  return stage != nullptr ? stage->Bsp.Get() : nullptr;
}

// The blades and spikes leave the level's BSP world while the SpinBot lies flipped.
void SetSpinBotBladesSolid(GenericNpc& npc, bool solid) {
  ni::NiBsp* bsp = RobotStageBsp(npc);
  if (bsp == nullptr || !npc.model) return;
  struct Mesh {
    const char* name;
    std::uint16_t flags;
  };
  // Each mesh goes back in with its own flags, and one the model lacks is skipped without stopping
  // the other.
  for (const Mesh mesh : {Mesh{"Spikes", 6}, Mesh{"blades", 198}}) {
    ni::NiAVObject* node = FindObjectByName(npc.model.Get(), mesh.name);
    if (node == nullptr) continue;
    if (solid) {
      bsp->AddMeshes(node, mesh.flags);
    } else {
      bsp->RemoveMeshes(node);
    }
  }
}

// A finished animation counts as not playing here, so the callers start it again.
bool JunkbotPlaysUnfinished(const Character& c, int index) { return c.IsAnimationPlaying(index) && !c.finished; }

}  // namespace

// ---- SpinBot ----

void SpinBot::CreateModel() {
  // Read before the base call, which fills in the model; afterwards a new model could not be told
  // from one that was already there.
  const bool made = !model;
  // A dead SpinBot's model stands in no collision, also when its corpse's model is made again.
  if (made) hasModelCollision = health > 0.0f;
  if (body) body->excludeOwnerModel = true;
  Character::CreateModel();
  if (made) KeepBladesOutWhileFlipped();
}

// The blades can only be taken out through the owning stage's BSP. A model made before the NPC had
// its stage got no such step in CreateModel, so it is repeated here.
void SpinBot::OnAttach() {
  GenericNpc::OnAttach();
  KeepBladesOutWhileFlipped();
}

// The flip timer runs from the hit until flip_back starts, so a model made or attached in between
// must not bring its blades back into the world.
void SpinBot::KeepBladesOutWhileFlipped() {
  if (hasModelCollision && flipTimer > 0.0f) SetSpinBotBladesSolid(*this, false);
}

void SpinBot::TakeDamage(float, Character* attacker) {
  if (attacker == nullptr || attacker->characterDef == nullptr || !attacker->characterDef->IsKind(DefKind::Player)) {
    return;
  }
  // Once down, the SpinBot dies only from a player in animation 210 or 211, whose blow is made as
  // large as its remaining health. Other hits by the player do no damage but still hold it down
  // for the tick.
  if (flipRequest || IsSequencePlaying("flip")) {
    if (attacker->IsAnimationPlaying(210) || attacker->IsAnimationPlaying(211)) GenericNpc::TakeDamage(health, attacker);
    hitWhileFlipped = true;
    return;
  }
  // A flip needs the bot in 207 and the player in 184. The spin sound is stopped here because
  // stopSpin leaves it alone while 207 is still the current animation, as it is when the request
  // is taken up.
  if (IsAnimationPlaying(207) && attacker->IsAnimationPlaying(184)) {
    StopAndClearSound(&kindVoice);
    SetRotate(attacker->GetRotate() * RotationY(kSpinBotFlipTurn));
    flipRequest = true;
    flipTimer = kSpinBotFlipSeconds;
  }
}

// A touch goes the same way as a hit, so a player who runs into the spinning bot while in
// animation 184 flips it.
void SpinBot::OnContact(Character* other, float amount, bool) {
  if (IsLevelCharacter(other)) TakeDamage(amount, other);
}

void SpinBot::OnAnimationEvent(float time, const char* key) {
  GenericNpc::OnAnimationEvent(time, key);
  if (key == nullptr || !EqualsIgnoreCase(key, "morph:explode")) return;
  if (Level != nullptr && InstanceName) Level->CreateExplosionAt(InstanceName->c_str(), 0);
}

void SpinBot::ApplyMovement(const ni::NiPoint3& move, const ni::NiMatrix3& rotationArg) {
  // Cleared before the early return, since a flipped bot takes that return; a hit left standing
  // would stop the flip countdown for good.
  hitWhileFlipped = false;
  if (IsSequencePlaying("flip") || flipTimer != 0.0f) return;
  ApplyMovementUnrestricted(move, rotationArg);
}

void SpinBot::UpdateAnimation(float) {
  if (!model) return;
  TakeHealthChange();
  // The spin loop belongs to 207 alone.
  auto stopSpin = [&] {
    if (IsSoundPlaying(kindVoice) && !IsAnimationPlaying(207)) StopAndClearSound(&kindVoice);
  };
  auto playNamed = [&](const char* name, bool loop) {
    PlayAnimation(FindSequence(name), !loop, loop, !loop, 0.0f);
  };
  // The order of these branches is the priority: death, a new flip, the flip running or held by a
  // hit, the countdown and flip_back, and only then frozen, unalerted and active.
  if (health <= 0.0f) {
    StopAndClearSound(&kindVoice);
    // 77 marks the death as handled, so the animation starts and the collision is removed once,
    // not on every dead tick.
    if (!IsAnimationPlaying(77)) {
      PlayOnce(77);
      RemoveModelCollision();
      hasModelCollision = false;
    }
  } else if (flipRequest) {
    stopSpin();
    playNamed("flip", false);
    SetSpinBotBladesSolid(*this, false);
    flipRequest = false;
  } else if ((IsSequencePlaying("flip") && !finished) || hitWhileFlipped) {
    // The timer is left untouched here: with 1.2 seconds remaining, a tick with a hit still leaves
    // 1.2.
    flipRequest = false;
  } else if (flipTimer > 0.0f || (IsSequencePlaying("flip_back") && !finished)) {
    // While flip_back plays, the timer goes from 0 to just below and is set back to 0, so
    // ApplyMovement, which tests for a timer other than 0, lets the bot move again.
    flipTimer -= TickLength;
    if (flipTimer <= 0.0f) {
      flipTimer = 0.0f;
      if (!IsSequencePlaying("flip_back")) {
        stopSpin();
        playNamed("flip_back", false);
        // The blades are solid again from the start of flip_back, not from its end.
        SetSpinBotBladesSolid(*this, true);
      }
      flipRequest = false;
    }
  } else if (Frozen) {
    PlayLooping(196, true);
    AdvanceAnimation();
    return;
  } else if (unalerted) {
    // This is where 207 is started, so it is an unalerted SpinBot that can be flipped.
    PlayLooping(207, true);
    if (!IsSoundPlaying(kindVoice)) {
      kindVoice = PlaySoundEvent(113, nullptr, kRobotLoop, 0, Node.Get());
      SetSoundRadius(kindVoice, NpcDef().soundRadius);
    }
    AdvanceAnimation();
    return;
  } else {
    stopSpin();
    // go_active plays through once and active follows it; while go_active is unfinished neither
    // branch acts.
    if (!IsSequencePlaying("active") && !IsSequencePlaying("go_active")) {
      playNamed("go_active", false);
    } else if (!IsSequencePlaying("go_active") || finished) {
      PlayAnimation(FindSequence("active"), false, true, false, 0.0f);
    }
  }
  SuppressAutomaticChoice();
  AdvanceAnimation();
}

// ---- Junkbot and Junkbot2 ----

namespace {

// The kind damage path without its guard for the dead, bursting in the air on a lethal blow.
void TakeJunkDamage(GenericNpc& npc, float amount, Character* attacker) {
  // Compared before the health is lowered: with 15 left, a blow of 20 or of 15 bursts, one of 10
  // does not.
  if (amount >= npc.health) {
    if (npc.Level != nullptr && npc.InstanceName) npc.Level->CreateAirExplosion(npc.InstanceName->c_str());
    npc.HitSweep("center", 7.5f, 2, false);
  }
  // The qualified call goes past the overrides; a plain one would come back into this function
  // through the Junkbot's own TakeDamage.
  npc.Character::TakeDamage(amount, attacker);
  if (amount > 0.0f) {
    const ni::NiPoint3 foot = npc.GetTranslate();
    if (npc.health > 0.0f) {
      npc.PlayKindSoundAt(2, foot);
    } else {
      if (npc.IsSoundPlaying(npc.idleLoopVoice)) npc.StopSound(&npc.idleLoopVoice, false);
      // Blows on a dead Junkbot still get here, so the stored voice keeps the death sound from
      // starting again.
      if (npc.deathVoice == 0) npc.deathVoice = npc.PlayKindSoundAt(0, foot);
    }
  }
  if (npc.aiAgent && npc.IsLevelCharacter(attacker)) npc.aiAgent->OnDamaged(amount, attacker);
}

// Root motion runs through the landing and fall animations; otherwise gravity pulls.
void ApplyJunkRootMotion(GenericNpc& npc) {
  npc.rootMotionAbsolute = false;
  // UpdateAnimation begins the root motion with these animations and this ends it, when they
  // finish or another one plays. The fall speed is zeroed meanwhile, so that gravity adds nothing
  // to the animation's own height.
  if (npc.IsAnimationPlaying(197) || npc.IsAnimationPlaying(198) || npc.IsAnimationPlaying(199) ||
      npc.IsAnimationPlaying(200)) {
    if (npc.body) npc.body->velocity.y = 0.0f;
    if (npc.finished) npc.EndRootMotion();
  } else {
    npc.EndRootMotion();
    if (npc.body) npc.body->gravity = {0.0f, -100.0f, 0.0f};
  }
}

}  // namespace

void Junkbot::TakeDamage(float amount, Character* attacker) { TakeJunkDamage(*this, amount, attacker); }

void Junkbot2::TakeDamage(float amount, Character* attacker) { TakeJunkDamage(*this, amount, attacker); }

void Junkbot::ApplyMovement(const ni::NiPoint3& move, const ni::NiMatrix3& rotationArg) {
  ApplyJunkRootMotion(*this);
  ApplyMovementUnrestricted(move, rotationArg);
}

void Junkbot2::ApplyMovement(const ni::NiPoint3& move, const ni::NiMatrix3& rotationArg) {
  ApplyJunkRootMotion(*this);
  // In the other animations, such as the jump's 204 and 197, the requested move and turn are
  // dropped.
  if (IsAnimationPlaying(0) || IsAnimationPlaying(202) || IsAnimationPlaying(203)) {
    ApplyMovementUnrestricted(move, rotationArg);
  }
}

void Junkbot::UpdateAnimation(float) {
  if (!model) return;
  TakeHealthChange();
  if (health <= 0.0f) {
    if (!IsAnimationPlaying(198)) {
      PlayOnce(198);
      BeginRootMotion();
    }
    SuppressAutomaticChoice();
    AdvanceAnimation();
    return;
  }
  if (!gestureRequestA) {
    // A running animation is left to its end, so a swing completes even if its request is
    // withdrawn halfway.
    if ((finished || currentSequence == nullptr) && AutomaticChoiceAllowed()) {
      // With the last attack at 40 seconds, a clock of 43 picks 202 and one of 46 picks 0.
      if (clock - lastAttackTime < kJunkbotAlertSeconds && animationTable[202] != nullptr) {
        if (!JunkbotPlaysUnfinished(*this, 202)) PlayLooping(202, true);
      } else if (!JunkbotPlaysUnfinished(*this, 0)) {
        PlayLooping(0);
      }
    }
    AdvanceAnimation();
    return;
  }
  // Renewed on every tick of the request, so the alert time counts from its end. A request still
  // held when 193 finishes starts another swing with its sound.
  lastAttackTime = clock;
  if (!JunkbotPlaysUnfinished(*this, 193)) {
    PlayOnce(193, false);
    PlayKindSoundAt(10, GetTranslate());
  }
  SuppressAutomaticChoice();
  AdvanceAnimation();
}

void Junkbot2::UpdateAnimation(float) {
  if (!model) return;
  const bool dropped = TakeHealthChange();
  const bool dead = health <= 0.0f;
  auto fall = [&] {
    if (!IsAnimationPlaying(198)) {
      PlayOnce(198);
      BeginRootMotion();
    }
    SuppressAutomaticChoice();
  };
  // The jump runs over many ticks: 204 first, then 197 once requested, then 199 if health dropped
  // during 197 or 200 if not. From there it waits in 203, jumps again, or leaves through 205 on
  // gestureRequestA.
  if (jumpSequence) {
    lastAttackTime = clock;
    if (dead) {
      fall();
    } else if (!IsAnimationPlaying(204) || finished) {
      if (IsAnimationPlaying(197)) {
        if (finished) {
          PlayOnce(hitDuringJump ? (dead ? 198 : 199) : 200, false);
          BeginRootMotion();
          SuppressAutomaticChoice();
        }
        if (dropped) hitDuringJump = true;
      } else if (gestureRequestA) {
        if (finished) {
          if (!IsAnimationPlaying(205)) PlayOnce(205, false);
          jumpSequence = false;
          SuppressAutomaticChoice();
        }
      } else if (attackRequest0 && (IsAnimationPlaying(203) || finished)) {
        if (!IsAnimationPlaying(197)) {
          PlayOnce(197, false);
          BeginRootMotion();
          hitDuringJump = false;
          PlayKindSoundAt(11, GetTranslate());
        }
        SuppressAutomaticChoice();
      }
    } else {
      SuppressAutomaticChoice();
    }
    // Reached with nothing chosen above and the current animation over, the Junkbot2 waits in 203,
    // still within the jump sequence.
    if (!AutomaticChoiceAllowed() || !finished) {
      AdvanceAnimation();
      return;
    }
    PlayOnce(203, false);
    AdvanceAnimation();
    return;
  }
  if (dead) {
    fall();
    AdvanceAnimation();
    return;
  }
  if (attackRequest0) {
    // A closing 205 must finish before a new jump can begin; until then the request just waits.
    if (!IsAnimationPlaying(205) || finished) {
      PlayOnce(204, false);
      jumpSequence = true;
      SuppressAutomaticChoice();
      AdvanceAnimation();
      return;
    }
    if (currentSequence != nullptr) {
      AdvanceAnimation();
      return;
    }
  } else if (currentSequence != nullptr && !finished) {
    AdvanceAnimation();
    return;
  }
  if (!AutomaticChoiceAllowed()) {
    AdvanceAnimation();
    return;
  }
  // lastAttackTime was renewed throughout the jump sequence, so these seconds count from its last
  // tick.
  if (clock - lastAttackTime < kJunkbotAlertSeconds && animationTable[202] != nullptr) {
    if (!JunkbotPlaysUnfinished(*this, 202)) PlayLooping(202, true);
  } else if (!JunkbotPlaysUnfinished(*this, 0)) {
    PlayLooping(0);
  }
  AdvanceAnimation();
}

}  // namespace zov::game
