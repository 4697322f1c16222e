// Level-animation natives: the level's doors, lifts and machines by name.
#include "script/NativeArgs.h"
#include "script/Natives.h"
#include "script/natives/NativeContext.h"
#include "script/natives/NativeFamilies.h"
#include "world/LevelAnimation.h"
#include "world/LevelAnimations.h"
#include "world/LevelData.h"

namespace zov::script::natives {
namespace level_animation_rows {
namespace {

// The level animation named by argument 0; null without level animations or a name.
game::LevelAnimation* FindAnimationArg(NativeContext& context, const NativeArgs& args) {
  game::LevelData* level = context.level;
  if (level == nullptr || level->Animations == nullptr || args.Word(0) == 0) return nullptr;
  const char* name = args.String(0);
  return name != nullptr ? level->Animations->Find(name) : nullptr;
}

// The sequence name of argument i: null (the first sequence) for the address 0.
const char* SequenceArg(const NativeArgs& args, int i) { return args.Word(i) != 0 ? args.String(i) : nullptr; }

// ZsPlayAnimation, ZsPlayAnimationReverse and ZsPlayLoopAnimation (anim, seq [, reverse]) -> 0.
bool PlayAnimation(NativeContext& context, const NativeInfo& row, std::uint32_t address) {
  NativeArgs args(address);
  if (game::LevelAnimation* animation = FindAnimationArg(context, args)) {
    const bool reverse = row.index == 220 && args.Bool(2);
    animation->Play(SequenceArg(args, 1), row.index == 221, reverse);
  }
  args.ReturnInt(0);
  return true;
}

// ZsStopAnimation, ZsPauseAnimation, ZsResumeAnimation, ZsFFEnd and ZsRWStart (anim [, reverse]) -> 0.
bool ControlAnimation(NativeContext& context, const NativeInfo& row, std::uint32_t address) {
  NativeArgs args(address);
  if (game::LevelAnimation* animation = FindAnimationArg(context, args)) {
    switch (row.index) {
      case 223: animation->Stop(); break;
      case 224: animation->Pause(); break;
      case 225: animation->Resume(args.Bool(1)); break;
      case 229: animation->SkipToEnd(); break;
      default: animation->Rewind(); break;
    }
  }
  args.ReturnInt(0);
  return true;
}

// ZsFFEndSequence and ZsRWStartSequence (anim, seq): that sequence at its end or its start.
bool JumpInSequence(NativeContext& context, const NativeInfo& row, std::uint32_t address) {
  NativeArgs args(address);
  game::LevelAnimation* animation = FindAnimationArg(context, args);
  if (animation == nullptr) return true;
  animation->Play(SequenceArg(args, 1), false, false);
  if (row.index == 230) animation->SkipToEnd();
  else animation->Rewind();
  return true;
}

// ZsCurrAnimationLength (anim) -> float: -1 while nothing plays.
bool CurrAnimationLength(NativeContext& context, const NativeInfo&, std::uint32_t address) {
  NativeArgs args(address);
  game::LevelAnimation* animation = FindAnimationArg(context, args);
  args.ReturnFloat(animation != nullptr ? animation->GetLength() : 0.0f);
  return true;
}

// ZsAnimationLength (anim, seq) -> float.
bool AnimationLength(NativeContext& context, const NativeInfo&, std::uint32_t address) {
  NativeArgs args(address);
  game::LevelAnimation* animation = FindAnimationArg(context, args);
  const char* name = args.Word(1) != 0 ? args.String(1) : nullptr;
  game::LevelAnimation::SequenceEntry* entry =
      animation != nullptr && name != nullptr ? animation->FindSequence(name) : nullptr;
  args.ReturnFloat(entry != nullptr ? entry->Length : 0.0f);
  return true;
}

// ZsAnimationPos (anim) -> float: seconds into the current sequence.
bool AnimationPos(NativeContext& context, const NativeInfo&, std::uint32_t address) {
  NativeArgs args(address);
  game::LevelAnimation* animation = FindAnimationArg(context, args);
  args.ReturnFloat(animation != nullptr ? animation->Time : 0.0f);
  return true;
}

constexpr NativeEntry kEntries[] = {
    {0, 219, PlayAnimation},
    {0, 220, PlayAnimation},
    {0, 221, PlayAnimation},
    {0, 223, ControlAnimation},
    {0, 224, ControlAnimation},
    {0, 225, ControlAnimation},
    {0, 226, CurrAnimationLength},
    {0, 227, AnimationLength},
    {0, 228, AnimationPos},
    {0, 229, ControlAnimation},
    {0, 230, JumpInSequence},
    {0, 231, ControlAnimation},
    {0, 232, JumpInSequence},
};

}  // namespace
}  // namespace level_animation_rows

std::span<const NativeEntry> LevelAnimationNatives() { return level_animation_rows::kEntries; }

}  // namespace zov::script::natives
