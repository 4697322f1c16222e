// Character and character-animation natives: health, scale, damage, the character's own
// sequences, the Player's control lock and the lever, button and wheel moves.
#include <cmath>

#include "base/GameGlobals.h"
#include "base/ReportNotPorted.h"
#include "characters/Character.h"
#include "characters/CharacterAnimation.h"
#include "characters/CharacterDef.h"
#include "characters/Player.h"
#include "characters/RideShared.h"
#include "script/NativeArgs.h"
#include "script/Natives.h"
#include "script/TriggerManager.h"
#include "script/natives/NativeContext.h"
#include "script/natives/NativeFamilies.h"
#include "shell/Pad.h"
#include "world/LevelAnimation.h"
#include "world/LevelAnimations.h"
#include "world/LevelData.h"

namespace zov::script::natives {
namespace character_rows {
namespace {

bool IsPlayerCharacter(const game::Character& character) {
  return character.characterDef != nullptr && character.characterDef->IsKind(game::DefKind::Player);
}

// The six climb and hold states; the ledge hold first.
bool IsClimbing(const game::Player& p) {
  return p.ledgeHang != 0 || p.onLadder != 0 || p.ledgeClimbUp != 0 || p.ledgeCatch != 0 || p.ladderTopExit != 0 ||
         p.ladderFromTop != 0;
}

// ZsReleaseCharacterFromHold (target): the Player lets go of the ledge it hangs from, as it
// lets go itself: without the pause of the ledge search, a Player still pushing at the wall
// would catch the ledge again on the next tick.
bool ReleaseFromHold(NativeContext& context, const NativeInfo&, std::uint32_t address) {
  game::Character* character = ResolveCharacter(context, NativeArgs(address).Word(0));
  if (character == nullptr || !IsPlayerCharacter(*character)) return true;
  if (auto* player = dynamic_cast<game::Player*>(character); player != nullptr && player->ledgeHang != 0) {
    player->ledgeHang = player->ledgeCatch = player->ledgeClimbUp = 0;
    player->ledgeSearchTimer = 0.0f;
  }
  return true;
}

// ZsCharacterIsClimbing (target) -> bool: false for anyone but the Player.
bool IsCharacterClimbing(NativeContext& context, const NativeInfo&, std::uint32_t address) {
  NativeArgs args(address);
  game::Character* character = ResolveCharacter(context, args.Word(0));
  auto* player = character != nullptr && IsPlayerCharacter(*character) ? dynamic_cast<game::Player*>(character) : nullptr;
  args.ReturnBool(player != nullptr && IsClimbing(*player));
  return true;
}

bool SetHealth(NativeContext& context, const NativeInfo&, std::uint32_t address) {
  NativeArgs args(address);
  if (game::Character* character = ResolveCharacter(context, args.Word(0))) character->health = args.Float(1);
  return true;
}

bool GetHealth(NativeContext& context, const NativeInfo&, std::uint32_t address) {
  NativeArgs args(address);
  game::Character* character = ResolveCharacter(context, args.Word(0));
  args.ReturnFloat(character != nullptr ? character->health : 0.0f);
  return true;
}

// ZsSetScaleCharacter (target, scale): held to 0.3 .. 20. A NaN scale would make the bound
// centre and the node's scale NaN for good, so it is ignored.
bool SetScale(NativeContext& context, const NativeInfo&, std::uint32_t address) {
  NativeArgs args(address);
  game::Character* character = ResolveCharacter(context, args.Word(0));
  const float s = args.Float(1);
  if (character == nullptr || !character->Node || std::isnan(s)) return true;
  character->SetScale(s < 0.3f ? 0.3f : std::fmin(s, 20.0f));
  return true;
}

bool Damage(NativeContext& context, const NativeInfo&, std::uint32_t address) {
  NativeArgs args(address);
  if (game::Character* character = ResolveCharacter(context, args.Word(0))) {
    character->TakeDamage(args.Float(1), nullptr);
  }
  return true;
}

// ZsCharacterAnimate, ZsCharacterAnimateLoop and ZsCharacterAnimateSpeed (target, sequence
// [, loop [, speed]]).
bool Animate(NativeContext& context, const NativeInfo& row, std::uint32_t address) {
  NativeArgs args(address);
  const bool loop = row.index != 114 && args.Bool(2);
  const float speed = row.index == 116 ? args.Float(3) : 1.0f;
  game::Character* character = ResolveCharacter(context, args.Word(0));
  const char* name = args.Word(1) != 0 ? args.String(1) : nullptr;
  if (character == nullptr || name == nullptr) return true;
  ni::NiSequence* sequence = character->FindSequence(name);
  if (sequence == nullptr) return true;
  // Started a tick back, so the first step already shows the sequence's first frame.
  character->PlayAnimation(sequence, !loop, false, true, -game::TickLength);
  if (speed != 1.0f) {
    if (game::CharacterAnimation* entry = character->FindAnimationEntry(sequence)) {
      game::SetSequenceFrequency(sequence, entry->frequency * speed);
    }
  }
  return true;
}

// ZsCharacterIsAnimating (target, sequence) -> bool.
bool IsAnimating(NativeContext& context, const NativeInfo&, std::uint32_t address) {
  NativeArgs args(address);
  game::Character* character = ResolveCharacter(context, args.Word(0));
  const char* name = args.Word(1) != 0 ? args.String(1) : nullptr;
  args.ReturnBool(character != nullptr && name != nullptr && character->IsSequencePlaying(name) &&
                  !character->finished);
  return true;
}

// ZsCharacterAnimLength (target, sequence) -> seconds.
bool AnimLength(NativeContext& context, const NativeInfo&, std::uint32_t address) {
  NativeArgs args(address);
  game::Character* character = ResolveCharacter(context, args.Word(0));
  const char* name = args.Word(1) != 0 ? args.String(1) : nullptr;
  const ni::NiSequence* sequence = character != nullptr && name != nullptr ? character->FindSequence(name) : nullptr;
  args.ReturnFloat(game::GetSequenceDuration(sequence));
  return true;
}

bool CurrAnimLength(NativeContext& context, const NativeInfo&, std::uint32_t address) {
  NativeArgs args(address);
  game::Character* character = ResolveCharacter(context, args.Word(0));
  args.ReturnFloat(character != nullptr ? game::GetSequenceDuration(character->currentSequence) : 0.0f);
  return true;
}

// ZsCharacterControllable (target, on [, keepLock]): for the Player the level's input lock
// follows, and the jump and action presses that ended the scene are swallowed.
bool Controllable(NativeContext& context, const NativeInfo& row, std::uint32_t address) {
  NativeArgs args(address);
  game::Character* character = ResolveCharacter(context, args.Word(0));
  game::LevelData* level = context.level;
  if (character == nullptr || level == nullptr) return true;
  const bool on = args.Bool(1);
  character->HoldControl(game::Character::kControlOffByLevel, !on);
  if (!IsPlayerCharacter(*character)) return true;
  level->PlayerLocked = !on;
  if (row.index == 121 && !args.Bool(2)) level->PlayerLocked = false;
  if (input::Pad* pad = game::LevelPad(level)) {
    pad->Consume(10);
    pad->Consume(7);
  }
  return true;
}

// ZsPullLever, ZsPushButton and ZsTurnWheel (target, level animation, sequence): the
// character's own move, and the level animation's sequence with it; the Player interacts
// until the move ends.
bool UseMachine(NativeContext& context, const NativeInfo& row, std::uint32_t address) {
  NativeArgs args(address);
  game::Character* character = ResolveCharacter(context, args.Word(0));
  const char* sequenceName = args.Word(2) != 0 ? args.String(2) : nullptr;
  if (character == nullptr || sequenceName == nullptr) return true;
  const char* move = game::Player::kInteractionMoves[row.index == 123 ? 0 : row.index == 124 ? 1 : 2];
  ni::NiSequence* sequence = character->FindSequence(move);
  if (sequence == nullptr) return true;
  character->PlayAnimation(sequence, true, false, true, 0.0f);
  game::LevelData* level = context.level;
  const char* animationName = args.Word(1) != 0 ? args.String(1) : nullptr;
  if (level != nullptr && level->Animations != nullptr && animationName != nullptr) {
    if (game::LevelAnimation* animation = level->Animations->Find(animationName)) {
      animation->Play(sequenceName, false, false);
    }
  }
  if (auto* player = dynamic_cast<game::Player*>(character)) {
    // Held in the interaction while the move plays: the Player's movement, controls, view,
    // grab and attacks all wait for its end.
    player->interacting = 1;
  } else {
    ReportNotPorted("ZsPullLever / ZsPushButton / ZsTurnWheel on a non-player (+0xB8E is past the object)");
  }
  return true;
}

bool DoneDying(NativeContext& context, const NativeInfo&, std::uint32_t address) {
  NativeArgs args(address);
  game::Character* character = ResolveCharacter(context, args.Word(0));
  args.ReturnBool(character != nullptr && character->IsOutOfAction());
  return true;
}

bool IsOnGround(NativeContext& context, const NativeInfo&, std::uint32_t address) {
  NativeArgs args(address);
  game::Character* character = ResolveCharacter(context, args.Word(0));
  args.ReturnBool(character != nullptr && character->IsOnGround());
  return true;
}

// ZsCharIsDead (target) -> bool: a loaded character by its health, one of a stage not
// loaded by the dead bit (0x10) of its instance's flags. Instance ids start at 1.
bool IsDead(NativeContext& context, const NativeInfo&, std::uint32_t address) {
  NativeArgs args(address);
  game::LevelData* level = context.level;
  game::Trigger* entry = ResolveTarget(context, args.Word(0));
  bool dead = false;
  if (level != nullptr && entry != nullptr && entry->kind == 5) {
    if (entry->bound != nullptr) {
      auto* character = dynamic_cast<game::Character*>(static_cast<game::GameObject*>(entry->bound));
      dead = character != nullptr && character->health <= 0.0f;
    } else if (entry->id >= 1 && static_cast<std::size_t>(entry->id) < level->InstanceFlags.size()) {
      dead = (level->InstanceFlags[static_cast<std::size_t>(entry->id)] & 0x10) != 0;
    }
  }
  args.ReturnBool(dead);
  return true;
}

// ZsPlayerIsRolling () -> bool: one of the four roll animations plays.
bool PlayerIsRolling(NativeContext& context, const NativeInfo&, std::uint32_t address) {
  NativeArgs args(address);
  game::LevelData* level = context.level;
  bool rolling = false;
  if (level != nullptr && level->Player != nullptr) {
    for (int index : {97, 94, 95, 96}) rolling = rolling || level->Player->IsAnimationPlaying(index);
  }
  args.ReturnBool(rolling);
  return true;
}

constexpr NativeEntry kEntries[] = {
    {0, 106, ReleaseFromHold},
    {0, 107, IsCharacterClimbing},
    {0, 109, SetHealth},
    {0, 110, GetHealth},
    {0, 111, SetScale},
    {0, 112, Damage},
    {0, 114, Animate},
    {0, 115, Animate},
    {0, 116, Animate},
    {0, 117, IsAnimating},
    {0, 118, AnimLength},
    {0, 119, CurrAnimLength},
    {0, 120, Controllable},
    {0, 121, Controllable},
    {0, 123, UseMachine},
    {0, 124, UseMachine},
    {0, 125, UseMachine},
    {0, 128, DoneDying},
    {0, 156, IsOnGround},
    {0, 157, IsDead},
    {0, 159, PlayerIsRolling},
};

}  // namespace
}  // namespace character_rows

std::span<const NativeEntry> CharacterNatives() { return character_rows::kEntries; }

}  // namespace zov::script::natives
