/*
 * Builds the level's animations from declaration nodes and steps them in two passes. Update moves
 * the times and counts morph keys; UpdateVisibility then culls, wraps or clamps the times and
 * poses the targets. Advanced hands an animation from the first pass to the second, and Culled
 * tells the first pass to let its time stand still.
 */
#include "world/LevelAnimations.h"

#include <cmath>
#include <cstdlib>

#include "base/CaseInsensitiveCompare.h"
#include "scene/NiAVObject.h"
#include "scene/NiExtraData.h"
#include "scene/NiKeyframeManager.h"
#include "scene/NiNode.h"
#include "scene/NiSequence.h"

namespace zov::game {

namespace {

float SampleTime(float time) { return time > 0.0001f ? time - 0.0001f : time; }

}  // namespace

LevelAnimations::LevelAnimations() : Counters(&GetMorphKeyCounters()) {}

LevelAnimation* LevelAnimations::Add(ni::NiNode* declaration) {
  Animations.push_back(std::make_unique<LevelAnimation>());
  LevelAnimation* animation = Animations.back().get();
  if (declaration == nullptr) return animation;
  animation->Name = declaration->name;
  // The first extra data holds the mode and those after it hold "name,length" pairs: "open,2.5"
  // becomes the entry "open" of 2.5 seconds. Texts without a comma are skipped, and a length that
  // is no number reads as 0.
  const auto* mode = dynamic_cast<const ni::NiStringExtraData*>(declaration->extraData.Get());
  if (mode == nullptr) return animation;
  if (EqualsIgnoreCase(mode->text, "Auto")) animation->Auto = true;
  for (const ni::NiExtraData* data = mode->next.Get(); data != nullptr; data = data->next.Get()) {
    const auto* text = dynamic_cast<const ni::NiStringExtraData*>(data);
    if (text == nullptr) continue;
    const std::size_t comma = text->text.find(',');
    if (comma == std::string::npos) continue;
    const std::string number = text->text.substr(comma + 1);
    animation->AddSequence(text->text.substr(0, comma), std::strtof(number.c_str(), nullptr));
  }
  // There is no target yet, so this only sets the playing state; Update creates the manager once a
  // target is bound.
  if (animation->Auto) animation->Play(nullptr, true, false);
  return animation;
}

LevelAnimation* LevelAnimations::Find(const std::string& name) const {
  for (const auto& animation : Animations) {
    if (EqualsIgnoreCase(animation->Name, name)) return animation.get();
  }
  return nullptr;
}

void LevelAnimations::Update(float dt) {
  for (const auto& owned : Animations) {
    LevelAnimation& a = *owned;
    if (a.Current == -1 || a.Culled) continue;
    LevelAnimation::SequenceEntry& entry = *a.Sequences[static_cast<std::size_t>(a.Current)];
    if (a.Target && !a.Manager) {
      a.CreateManager();
      // The current entry has no sequence to show on this target, so playback is given up.
      if (!entry.Sequence) {
        a.Current = -1;
        continue;
      }
      a.ActivateEntry(entry);
      if (!a.Playing) {
        // A paused animation is posed once on its new target, as the second pass may not reach it.
        a.UpdateTarget(SampleTime(a.Time), false);
        continue;
      }
    }
    if (!a.Playing) continue;
    const float old = a.Time;
    a.Advanced = true;
    a.Time += a.Reverse ? -dt : dt;
    // The time goes in before UpdateVisibility wraps it, so the two values lie one step apart.
    if (entry.Sequence) LevelAnimation::CountMorphKeys(entry.Sequence.Get(), old, a.Time, *Counters);
  }
}

void LevelAnimations::UpdateVisibility(const View* view) {
  for (const auto& owned : Animations) {
    LevelAnimation& a = *owned;
    if (!a.Advanced || a.Current == -1) continue;
    const bool wasCulled = a.Culled;
    a.Culled = false;
    bool culledNow = false;
    if (a.Auto && a.Target && view != nullptr) {
      const ni::NiBoundingSphere& bound = a.Target->worldBound;
      const ni::NiPoint3 d = bound.center - view->position;
      const float reach = bound.radius + 80.0f;
      // With a radius of 10, the target is culled when its centre is more than 10 behind the view
      // or more than 90 away.
      if (d.Dot(view->direction) < -bound.radius || d.Dot(d) > reach * reach) {
        // Update skips culled animations and so cannot mark them; keeping the mark here gets them
        // tested again in the next pass.
        a.Advanced = true;
        a.Culled = true;
        culledNow = true;
        // A newly culled animation still falls through once for a last pose; one that was culled
        // before stops here.
        if (wasCulled) continue;
      }
    }
    a.Advanced = culledNow;
    const float length = a.GetLength();
    if (length < 0.0f) {
      a.Playing = false;
      continue;
    }
    if (a.Loop && length != 0.0f) {
      // One remainder when the time is more than a pass out; the same result as taking
      // the length off pass by pass, without a loop that never ends for a tiny length.
      if (a.Time >= 2.0f * length || a.Time < -length) a.Time = std::fmod(a.Time, length);
      while (a.Time >= length) a.Time -= length;
      while (a.Time < 0.0f) a.Time += length;
    } else if (a.Reverse) {
      if (a.Time < 0.0f) {
        a.Time = 0.0f;
        a.Playing = false;
      }
    } else if (a.Time >= length) {
      a.Time = length;
      a.Playing = false;
    }
    if (a.Target) a.UpdateTarget(SampleTime(a.Time), true);
  }
}

void LevelAnimations::UnbindStage(Stage* stage) {
  for (const auto& owned : Animations) {
    LevelAnimation& a = *owned;
    // The null test matters because unbound animations have a null owner and would all match.
    if (a.OwnerStage != stage || stage == nullptr) continue;
    for (const auto& entry : a.Sequences) {
      if (entry->Sequence && a.Manager) a.Manager->RemoveSequence(entry->Sequence.Get());
      // Names and lengths stay, so a stage loaded later can supply the sequences again. Current
      // and Playing stay as well, and the time runs on without a target.
      entry->Sequence = nullptr;
    }
    a.OwnerStage = nullptr;
    a.Target = nullptr;
    a.Manager = nullptr;
  }
}

void LevelAnimations::Clear() { Animations.clear(); }

}  // namespace zov::game
