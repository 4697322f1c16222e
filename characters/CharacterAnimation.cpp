// Character animation: the main sequence with the definition's transitions, the overlay,
// the two-sequence mix, the per-tick step with text keys and sound events, and root motion.
#include "characters/CharacterAnimation.h"

#include <algorithm>
#include <cmath>

#include "characters/SoundEvents.h"
#include "base/CaseInsensitiveCompare.h"
#include "base/GameGlobals.h"
#include "base/ReportNotPorted.h"
#include "characters/Character.h"
#include "characters/CharacterDef.h"
#include "characters/ChickenWalker.h"
#include "characters/Player.h"
#include "characters/PhysicController.h"
#include "scene/NiExtraData.h"
#include "scene/NiKeyframeManager.h"
#include "scene/NiNode.h"
#include "scene/NiSequence.h"
#include "scene/NiSingleDataController.h"
#include "scene/NiUVController.h"
#include "world/LevelData.h"

namespace zov::game {
namespace {

// Passed to IsPlayingAny by IsOutOfAction and counted there only together with `finished`, so the
// character is still in action while one of these runs.
constexpr int kOutOfActionOnceFinished[] = {77, 78, 79, 80, 81, 102, 103, 198, 216};

// 1 / frequency, or 0 for a controller that does not advance: its keys all sit at 0.
float InverseFrequency(float frequency) {
  // The quotient is taken before the test: a frequency of 0 gives infinity here, and the next line
  // turns that into 0, as it does an inverse too large for a float. Frequency 2 gives 0.5, so a
  // key at 3 is reached after 1.5 seconds.
  const float inverse = 1.0f / frequency;
  return frequency != 0.0f && std::isfinite(inverse) ? inverse : 0.0f;
}

// Whether a sequence that has played `elapsed` seconds has run its whole length. Without a
// reference controller it never finishes; with one of no length it finishes at once.
bool HasRunThrough(const ni::NiSequence* sequence, float elapsed) {
  if (sequence == nullptr || sequence->GetReferenceController() == nullptr) return false;
  const float duration = GetSequenceDuration(sequence);
  // GetSequenceDuration also returns 0 for a reference controller of frequency 0, so such a
  // sequence counts as run through at the first check. A negative length does the same.
  if (duration <= 0.0f) return true;
  return elapsed / duration >= 1.0f;
}

}  // namespace

// ---- Sequence helpers ----

float GetSequenceDuration(const ni::NiSequence* sequence) {
  const ni::NiTimeController* reference = sequence != nullptr ? sequence->GetReferenceController() : nullptr;
  if (reference == nullptr || reference->frequency == 0.0f) return 0.0f;
  // Keys running from 0 to 3 at frequency 1.5 last 2 seconds.
  const float duration = (reference->endTime - reference->beginTime) / reference->frequency;
  return std::isfinite(duration) ? duration : 0.0f;
}

// The mode is written into the controllers themselves, so it stays with the sequence until the
// next play sets it again.
void SetSequenceLooping(ni::NiSequence* sequence, bool loop) {
  if (sequence == nullptr) return;
  for (ni::NiSequence::Entry& entry : sequence->entries) {
    auto* controller = dynamic_cast<ni::NiTimeController*>(entry.controller.Get());
    if (controller == nullptr) continue;
    const std::uint16_t mode = loop ? ni::NiTimeController::kLoop : ni::NiTimeController::kClamp;
    // The cycle mode sits in bits 1 and 2 of the flags: the mask 0x6 clears both, the shifted mode
    // fills them, and the other bits keep their state.
    controller->flags = static_cast<std::uint16_t>((controller->flags & ~0x6u) | (mode << 1));
  }
}

void SetSequenceFrequency(ni::NiSequence* sequence, float frequency) {
  if (sequence == nullptr) return;
  // The reference need not be a keyframe controller, in which case the loop below would pass it
  // over. It has to change too, as GetSequenceDuration measures the sequence by it.
  if (ni::NiTimeController* reference = sequence->GetReferenceController()) reference->frequency = frequency;
  for (ni::NiSequence::Entry& entry : sequence->entries) {
    if (auto* keyframe = dynamic_cast<ni::NiKeyframeController*>(entry.controller.Get())) keyframe->frequency = frequency;
  }
}

// Null gives false, as a dynamic_cast of null is null, so ApplyRootMotion can pass a reference
// controller without testing it first.
bool IsAnimatedController(const ni::NiTimeController* controller) {
  return dynamic_cast<const ni::NiKeyframeController*>(controller) != nullptr ||
         dynamic_cast<const ni::NiVisController*>(controller) != nullptr ||
         dynamic_cast<const ni::NiUVController*>(controller) != nullptr;
}

// ---- Character ----

void Character::Activate(ni::NiSequence* sequence, std::int8_t priority) {
  // The main sequence is started with priority 0 and the overlay with 1.
  ni::NiSequence::Activate(keyframeManager.Get(), sequence, priority);
}

void Character::Deactivate(ni::NiSequence* sequence) { ni::NiSequence::Deactivate(keyframeManager.Get(), sequence); }

// EndRootMotion switches the controller off and clears rootMotionJustBegun but leaves
// rootMotionWasActive alone, so this can still be true straight after it.
bool Character::IsRootMotionRunning() const {
  return (physicController && physicController->IsActive()) || rootMotionWasActive || rootMotionJustBegun;
}

// Brings a blend or a mix to its end and leaves a plain state. PlayAnimation calls it before
// starting a sequence, AdvanceAnimation when the blend time is over, and CrossFadeAnimation when
// the player's weight jumps.
void Character::FinishTransition() {
  if (blendPending) {
    // EndBlend needs the same pair that StartBlend was given, so previousSequence may only be
    // overwritten after it. The new sequence then has to be activated on its own to go on playing.
    keyframeManager->EndBlend(previousSequence, currentSequence);
    previousSequence = currentSequence;
    blendPending = false;
    Activate(currentSequence, 0);
  }
  if (mixActive) {
    keyframeManager->EndMix(currentSequence, mixSequence);
    previousSequence = currentSequence;
    // Neither half of a mix carries on alone. With currentSequence null, PlayAnimation starts its
    // sequence without looking for a transition.
    currentSequence = nullptr;
    mixActive = false;
  }
  mixSequence = nullptr;
}

// Takes whatever plays as the main animation off the manager. Unlike FinishTransition it does not
// activate the current sequence again after a blend, and it leaves currentSequence set: the
// callers must replace or clear it.
void Character::EndCurrent() {
  if (blendPending) {
    keyframeManager->EndBlend(previousSequence, currentSequence);
    previousSequence = currentSequence;
    blendPending = false;
  } else if (mixActive) {
    keyframeManager->EndMix(currentSequence, mixSequence);
    previousSequence = currentSequence;
    mixActive = false;
  } else if (currentSequence != nullptr && keyframeManager) {
    // Only this case tests the manager, because blendPending and mixActive are set by functions
    // that return early without one.
    Deactivate(currentSequence);
  }
}

// With nothing left playing nothing holds the character: a once-played sequence cut short
// would otherwise refuse every later play, as it never runs through.
void Character::StopAnimation() {
  if (physicController) EndRootMotion();
  // Has to run before the pointers are cleared, as it hands currentSequence and mixSequence to the
  // manager.
  EndCurrent();
  mixSequence = nullptr;
  currentSequence = nullptr;
  interruptible = true;
}

// Starts a main sequence, through the definition's transition where one applies. Without `force`
// it is refused while the running animation is not interruptible. `clamp` plays the sequence once,
// and a null sequence stops the animation.
void Character::PlayAnimation(ni::NiSequence* sequence, bool clamp, bool interruptibleArg, bool force, float startTime) {
  if (!keyframeManager || (!interruptible && !force)) return;
  // Asking again for the running sequence changes nothing, so callers may repeat the request every
  // tick. Once it is finished, StopAnimation clears currentSequence and the sequence starts afresh
  // without a transition.
  if (sequence == currentSequence) {
    if (!finished) return;
    StopAnimation();
  }
  // AdvanceAnimation spawns a hit effect on every tick while this is set, so the next animation
  // must not inherit it.
  attackSweeping = false;
  ni::NiSequence* old = currentSequence;
  if (sequence == nullptr) {
    StopAnimation();
  } else {
    FinishTransition();
    // Read again because FinishTransition sets currentSequence to null when it ends a mix.
    old = currentSequence;
    SetSequenceLooping(sequence, !clamp);
    const float now = clock;
    if (currentSequence == nullptr) {
      blendPending = false;
      // Sequence time is clock + timeOffset. At clock 20 with startTime 0.5 the offset is -19.5,
      // so the sequence stands at 0.5 now, and animationStart below becomes 19.5.
      sequence->timeOffset = startTime - now;
      Activate(sequence, 0);
    } else {
      CharacterAnimation* entryCur = FindAnimationEntry(currentSequence);
      CharacterAnimation* entryNew = characterDef->FindAnimationEntry(sequence);
      const std::string& targetName = entryNew != nullptr ? entryNew->sequence->name : sequence->name;
      const AnimationTransition* transition = nullptr;
      if (entryCur != nullptr) {
        // Time and sync key are looked up by sequence name, which also works when the new sequence
        // has no entry. The kind is looked up by entry further down and stays 0, a switch at once,
        // without one.
        for (const AnimationTransition& t : entryCur->transitions) {
          if (t.target != nullptr && t.target->sequence && t.target->sequence->name == targetName) {
            transition = &t;
            break;
          }
        }
      }
      transitionTime = transition != nullptr ? transition->time : 0.0f;
      sequence->timeOffset = startTime - now;
      Deactivate(currentSequence);
      // The key name counts only for a transition that char.cfg gave; the default ones blend
      // without synchronisation.
      const std::string* syncKey = transition != nullptr && transition->set ? &transition->blendSequence : nullptr;
      std::int32_t kind = 0;
      if (entryCur != nullptr && entryNew != nullptr) {
        for (const AnimationTransition& t : entryCur->transitions) {
          if (t.target == entryNew) {
            kind = t.kind;
            break;
          }
        }
      }
      // The change ends the root motion of the animation it replaces; one begun this tick
      // for the animation now starting is that animation's own. Either way it switches at once.
      bool rootMotionEnded = false;
      if (IsRootMotionRunning()) {
        kind = 0;
        rootMotionEnded = true;
        // The exact comparison works because BeginRootMotion stores an unchanged copy of clock,
        // which is equal only within the same tick.
        const bool begunForThis = rootMotionJustBegun && rootMotionBegunAt == clock;
        if (!begunForThis) EndRootMotion();
      }
      // A player who is held by a grabber or is jumping switches at once, whatever the transition
      // says.
      if (characterDef->IsKind(DefKind::Player) && (GetGrabber() != nullptr || IsJumping())) kind = 0;
      // Only character types 1 to 4 can blend; type 0 or 5 switches at once.
      bool immediate = characterType < 1 || characterType > 4;
      if (!immediate) {
        // Sequences with different numbers of entries are not blended; kind 0 leads to the plain
        // switch below.
        if (sequence->entries.size() != currentSequence->entries.size()) kind = 0;
        // currentSequence is still the old one here, so this asks whether slot 215 is being left,
        // or plays as the overlay.
        if (IsAnimationPlaying(215)) immediate = true;
      }
      if (!immediate && kind == 2) {
        ReportNotPorted("Character::PlayAnimation: morph transitions (0x000365F0)");
        immediate = true;
      }
      if (!immediate && kind == 1) {
        std::string key;
        // A blendSequence of "step" becomes the key "morph:step". An empty one or "none" leaves
        // the key empty, and StartBlend then gets null.
        if (syncKey != nullptr && !syncKey->empty() && *syncKey != "none") key = "morph:" + *syncKey;
        keyframeManager->StartBlend(currentSequence, sequence, key.empty() ? nullptr : key.c_str(), now,
                                    now + transitionTime, 0);
        // From now on AdvanceAnimation watches the time and calls FinishTransition. A blend of
        // 0.25 seconds begun at clock 10 with startTime 0 ends in the first tick whose clock is
        // past 10.25.
        blendPending = true;
      } else {
        sequence->timeOffset = startTime - now;
        Activate(sequence, 0);
        // The old root motion is gone, so the node tree is updated within this tick to take up the
        // new sequence at once.
        if (rootMotionEnded) Node->UpdateDownward(clock, true);
      }
    }
    interruptible = interruptibleArg;
    animationStart = now - startTime;
  }
  // Assigned last, since the code above reads currentSequence as the animation being left. A
  // pending blend needs this pair for EndBlend.
  previousSequence = old;
  currentSequence = sequence;
  finished = false;
  looping = !clamp;
}

// Starts a sequence at once with no transition. It does not ask whether the running animation is
// interruptible, but it is refused while an overlay plays.
void Character::StartAnimation(ni::NiSequence* sequence, bool loop) {
  if (!keyframeManager || overlaySequence != nullptr) return;
  if (sequence == nullptr) {
    blendPending = false;
    keyframeManager->DeactivateAll();
    currentSequence = nullptr;
    overlaySequence = nullptr;
  } else {
    if (physicController) EndRootMotion();
    EndCurrent();
    mixSequence = nullptr;
    SetSequenceLooping(sequence, loop);
    transitionTime = 0.1f;
    sequence->timeOffset = -clock;
    Activate(sequence, 0);
    animationStart = clock;
    finished = false;
    // Holds off PlayAnimation calls without `force` until AdvanceAnimation finds that the sequence
    // has run its length once.
    interruptible = false;
    blendPending = false;
    currentSequence = sequence;
    looping = loop;
  }
  previousSequence = nullptr;
}

// Plays a second sequence over the main one, whose state is left untouched. Null ends the overlay,
// and asking for the sequence already set does not restart it, even when it has finished.
void Character::PlayOverlay(ni::NiSequence* sequence, bool loop) {
  if (!keyframeManager) return;
  if (sequence == nullptr) {
    if (overlaySequence != nullptr) Deactivate(overlaySequence);
    overlaySequence = nullptr;
    return;
  }
  if (sequence == overlaySequence) return;
  if (overlaySequence != nullptr) Deactivate(overlaySequence);
  SetSequenceLooping(sequence, loop);
  // Sequence time is clock + timeOffset, so the overlay begins at 0 in this tick.
  sequence->timeOffset = -clock;
  Activate(sequence, 1);
  overlayStart = clock;
  overlaySequence = sequence;
  overlayFinished = false;
}

// Clearing the pointer also lets StartAnimation work again, which refuses while it is set.
void Character::StopOverlay() {
  if (overlaySequence != nullptr && keyframeManager) Deactivate(overlaySequence);
  overlaySequence = nullptr;
}

// Plays two looping sequences mixed by `weight`. Called again with the same pair it only adjusts
// frequency and weight; a new pair builds a new mix.
void Character::CrossFadeAnimation(ni::NiSequence* a, ni::NiSequence* b, float weight) {
  if (!keyframeManager || a == nullptr || b == nullptr) return;
  const float now = clock;
  auto setFrequencies = [&] {
    const CharacterAnimation* ea = characterDef->FindAnimationEntry(a);
    const CharacterAnimation* eb = characterDef->FindAnimationEntry(b);
    if (ea == nullptr || eb == nullptr) return;
    // Both sequences get one frequency between their own, so their key times advance at the same
    // rate: 1.0 and 2.0 at weight 0.25 give 1.25. If either has no entry, both keep the frequency
    // they have.
    const float f = ea->frequency + (eb->frequency - ea->frequency) * weight;
    SetSequenceFrequency(a, f);
    SetSequenceFrequency(b, f);
  };
  const bool player = characterDef->IsKind(DefKind::Player);
  // For the player a jump in weight of 0.5 or more, such as 0.2 to 0.8, ends the mix.
  // FinishTransition leaves currentSequence null, so the next test fails and the mix is built
  // anew; 0.2 to 0.6 only changes the weight.
  if (player && a == currentSequence && b == mixSequence &&
      std::fabs(keyframeManager->GetMixWeight() - weight) >= 0.5f) {
    FinishTransition();
  }
  if (a == currentSequence && b == mixSequence) {
    setFrequencies();
    keyframeManager->SetMixWeight(weight);
  } else {
    SetSequenceLooping(a, true);
    SetSequenceLooping(b, true);
    // These offsets start both at 0 and stand unless SyncToTextKey finds a text in common.
    a->timeOffset = -now;
    b->timeOffset = -now;
    setFrequencies();
    // Must come after setFrequencies, as the sync uses the target's frequency, and before
    // StopAnimation, which clears the currentSequence it reads from.
    if (mixActive) {
      SyncToTextKey(currentSequence, a);
      SyncToTextKey(currentSequence, b);
    }
    // Asked before StopAnimation, which ends the root motion.
    const bool rootMotionRan = IsRootMotionRunning();
    StopAnimation();
    // Only the player without root motion gets the linked mix, which is given an end time 0.15
    // seconds ahead. After root motion the nodes are updated at once.
    if (!player || rootMotionRan) {
      keyframeManager->StartMix(a, b, weight);
      if (rootMotionRan) Node->UpdateDownward(now, true);
    } else {
      keyframeManager->StartLinkedMix(a, b, weight, now + 0.15f);
    }
    currentSequence = a;
    mixSequence = b;
  }
  mixActive = true;
}

// Sets the target's time from the source's when the two share a text key. The shared text is only
// the condition: the first match decides, and the times of the keys themselves are not used.
void Character::SyncToTextKey(ni::NiSequence* source, ni::NiSequence* target) {
  if (source == nullptr || target == nullptr || !source->textKeys || !target->textKeys) return;
  const auto& sourceKeys = source->textKeys->keys;
  const auto& targetKeys = target->textKeys->keys;
  if (sourceKeys.empty() || targetKeys.empty()) return;
  for (const auto& sourceKey : sourceKeys) {
    for (const auto& targetKey : targetKeys) {
      if (sourceKey.text != targetKey.text) continue;
      float f = clock + source->timeOffset;
      if (ni::NiTimeController* reference = source->GetReferenceController()) {
        // The source's position in seconds: a currentTime of 3 at frequency 1.5 gives 2. Without a
        // reference controller the offset from the clock stands in.
        f = reference->currentTime * InverseFrequency(reference->frequency);
        reference->phase += TickLength;
      }
      if (ni::NiTimeController* reference = target->GetReferenceController()) {
        target->timeOffset = reference->frequency * f - clock;
      }
      return;
    }
  }
}

// The step for one tick: text keys first, then sounds, then the end of a blend and the finished
// flags. A tick in which SeekAnimationToKey has already set the time skips all of it.
void Character::AdvanceAnimation() {
  if (!model || !keyframeManager) return;
  if (!animationAdvanced) {
    // Without a body the value 255 is masked to 3, so the last of the four indices is used; the
    // mask keeps the index within 0 to 3.
    const std::uint32_t contact = body ? body->contactFlagBytes[0] : 255u;
    const std::uint32_t surface = Level != nullptr ? Level->MaterialIds[contact & 3] : 0;
    if (attackSweeping) SpawnHitEffect(1);
    // An event handler may play another animation, so the lines below read currentSequence and
    // overlaySequence again instead of keeping them from before.
    DispatchTextKeys(currentSequence);
    DispatchTextKeys(overlaySequence);
    const ni::NiPoint3 p = GetTranslate();
    const bool loud = IsOnGround() || IsAnimationPlaying(44) || IsAnimationPlaying(45);
    SoundEvents::Play(characterDef, surface, p, currentSequence, clock - animationStart, loud, Level);
    SoundEvents::Play(characterDef, surface, p, overlaySequence, clock - overlayStart, true, Level);
    if (blendPending && clock > animationStart + transitionTime) FinishTransition();
    // `looping` is not asked, so a looping sequence of 2 seconds also becomes finished and
    // interruptible after its first 2 seconds, though it plays on. A further PlayAnimation with it
    // then restarts it.
    if (HasRunThrough(currentSequence, clock - animationStart)) {
      interruptible = true;
      finished = true;
    }
    if (HasRunThrough(overlaySequence, clock - overlayStart)) overlayFinished = true;
  }
  // Cleared on every call, so one seek suppresses a single step.
  animationAdvanced = false;
}

void Character::DispatchTextKeys(ni::NiSequence* sequence) {
  if (sequence == nullptr || !sequence->textKeys || sequence->textKeys->keys.empty()) return;
  const ni::NiTimeController* reference = sequence->GetReferenceController();
  if (reference == nullptr) return;
  // Turns key times into seconds: at frequency 1.5 a key at 3 lies 2 seconds into the sequence.
  const float scale = InverseFrequency(reference->frequency);
  const float duration = GetSequenceDuration(sequence);
  const bool loop = reference->GetCycleType() == ni::NiTimeController::kLoop;
  // The clock at which the sequence's time is 0. For a sequence played once with offset -10, a key
  // 2 seconds in is due in the tick that contains clock 12.
  const float base = -sequence->timeOffset;
  // A copy: the handler may play another animation, which can change the keys' owner.
  const ni::NiPointer<ni::NiTextKeyExtraData> keys = sequence->textKeys;
  for (const ni::NiTextKeyExtraData::TextKey& key : keys->keys) {
    const float k = key.time * scale;
    if (IsKeyTimeCrossed(k, clock, base, duration, loop)) OnAnimationEvent(base + k, key.text.c_str());
  }
}

// With a key, moves the sequence to a time reckoned from that key; with null, holds the animation
// back by one tick. Either way AdvanceAnimation's next step is skipped.
void Character::SeekAnimationToKey(const char* key, float time) {
  if (!keyframeManager) return;
  // Remains the target when the key is not found: a time of 0.25 then seeks to -0.75, before the
  // sequence's start.
  float target = time - 1.0f;
  if (key != nullptr && currentSequence != nullptr && currentSequence->textKeys) {
    for (const auto& textKey : currentSequence->textKeys->keys) {
      if (EqualsIgnoreCase(textKey.text, key)) {
        const ni::NiTimeController* reference = currentSequence->GetReferenceController();
        target = time + textKey.time * (reference != nullptr ? reference->frequency : 0.0f);
        break;
      }
    }
  }
  animationStart += TickLength;
  transitionTime += TickLength;
  // During a blend the key is not used: the previous sequence is held back here and the current
  // one at the end, so the two keep their distance in time.
  if (blendPending) {
    if (previousSequence != nullptr) previousSequence->timeOffset -= TickLength;
  } else if (mixActive) {
    if (key != nullptr) {
      // Both halves of the mix get the same time. With clock 20 and target 1.5 the offset is -18.5
      // and animationStart 18.5, so the elapsed time agrees with the sequence's.
      currentSequence->timeOffset = target - clock;
      if (mixSequence != nullptr) mixSequence->timeOffset = target - clock;
      animationStart = clock - target;
      animationAdvanced = true;
      return;
    }
    if (mixSequence != nullptr) mixSequence->timeOffset -= TickLength;
  } else {
    if (currentSequence == nullptr) {
      animationAdvanced = true;
      return;
    }
    if (key != nullptr) {
      currentSequence->timeOffset = target - clock;
      animationStart = clock - target;
      animationAdvanced = true;
      return;
    }
  }
  // The clock moves on by a tick and the offset goes back by one, so their sum, the sequence's
  // time, stands still.
  if (currentSequence != nullptr) currentSequence->timeOffset -= TickLength;
  animationAdvanced = true;
}

// True for the main sequence or the overlay in this slot, also after it has finished. The second
// half of a mix is not considered.
bool Character::IsAnimationPlaying(int index) const {
  if (index < 0 || index > 255) return false;
  const ni::NiSequence* slot = animationTable[index];
  // The null test is needed: an empty slot would otherwise equal a currentSequence or
  // overlaySequence that is null.
  return slot != nullptr && (slot == currentSequence || slot == overlaySequence);
}

bool Character::IsSequencePlaying(const char* name) const {
  if (!model || name == nullptr) return false;
  for (const ni::NiSequence* sequence : sequences) {
    // The first sequence of that name decides; a later one with the same name is not looked at.
    if (sequence->name == name) return sequence == currentSequence || sequence == overlaySequence;
  }
  return false;
}

// Besides an active walker, it is the animation that counts: one of the listed slots once
// finished, or slot 82 after 1.5 seconds. Health alone counts only for type 11.
bool Character::IsOutOfAction() const {
  if (const auto* player = dynamic_cast<const Player*>(this); player != nullptr && player->walker != nullptr &&
                                                              player->walker->active) {
    return true;
  }
  if (finished && IsPlayingAny(kOutOfActionOnceFinished)) return true;
  if (IsAnimationPlaying(82) && clock - animationStart > 1.5f) return true;
  return characterType == 11 && health <= 0.0f;
}

ni::NiSequence* Character::FindSequence(const char* name) const {
  if (!model || name == nullptr) return nullptr;
  for (ni::NiSequence* sequence : sequences) {
    if (sequence->name == name) return sequence;
  }
  return nullptr;
}

CharacterAnimation* Character::FindAnimationEntry(ni::NiSequence* sequence) const {
  return sequence != nullptr ? characterDef->FindAnimationEntry(sequence) : nullptr;
}

// The results in the two locals are not read. `object` only has its flags computed, while the
// update runs from the character's own Node.
void Character::UpdateNodeAt(float time, ni::NiAVObject* object) {
  if (object != nullptr) {
    bool selective = false;
    bool rigid = true;
    object->ComputeSelectiveFlags(selective, false, rigid);
  }
  Node->UpdateSelective(time);
}

// ---- Root motion ----

void Character::BeginRootMotion() {
  if (!physicController || physicController->rootNode == nullptr) return;
  physicController->SetActive(true);
  physicController->keepVertical = false;
  rootMotionJustBegun = true;
  rootMotionBegunAt = clock;
  // The parent's world rotation and scale are read below, so they have to be brought up to this
  // tick first.
  Node->UpdateDownward(clock, true);
  ni::NiAVObject* root = physicController->rootNode;
  const ni::NiNode* parent = root->GetParent();
  // The parent's position is left out on purpose: only changes of this offset are used, and the
  // character's own travel must not count as movement of the root bone.
  rootOffset = parent != nullptr ? (parent->world.rotation * root->local.translation) * parent->world.scale
                                 : root->local.translation;
}

// Can be called when no root motion runs. rootOffset and rootHeight keep their last values; a new
// start sets them again.
void Character::EndRootMotion() {
  if (!physicController) return;
  physicController->SetActive(false);
  rootMotionJustBegun = false;
  rootMotionVertical = false;
}

namespace {

// For both lists ApplyRootMotion drops the vertical movement; the second also widens the body to
// the model's bounding radius.
constexpr int kRootKeepsHeight[] = {94, 95, 96, 97, 180, 183};
constexpr int kRootKeepsHeightWide[] = {77, 78, 79, 80};

// The root bone's offset in world space as its parent places it.
ni::NiPoint3 RootWorldOffset(const ni::NiAVObject* root) {
  const ni::NiNode* parent = root->GetParent();
  if (parent == nullptr) return root->local.translation;
  return (parent->world.rotation * root->local.translation) * parent->world.scale;
}

// The controller of the sequence's first entry aimed at this target name.
ni::NiTimeController* FindBoneController(const ni::NiSequence* sequence, const std::string& name) {
  // The first entry with the name settles it: if its controller is no time controller the result
  // is null, even if a later entry would fit.
  for (const ni::NiSequence::Entry& entry : sequence->entries) {
    if (entry.targetName == name) return dynamic_cast<ni::NiTimeController*>(entry.controller.Get());
  }
  return nullptr;
}

}  // namespace

// Turns the root bone's movement since the last call into movement of the character. It evaluates
// the bone at the current sequence time, compares its offset with rootOffset and adds the
// difference to position or velocity.
void Character::ApplyRootMotion() {
  if (!physicController || !physicController->IsActive()) return;
  ni::NiAVObject* root = physicController->rootNode;
  if (root == nullptr) {
    rootMotionJustBegun = false;
    return;
  }
  ni::NiPointer<ni::NiAVObject> keep(root);
  bool referenceMissing = false;
  if (currentSequence != nullptr && !finished) {
    ni::NiTimeController* reference = currentSequence->GetReferenceController();
    if (!IsAnimatedController(reference)) reference = nullptr;
    // Remembered for the end of the function: without a usable reference rootMotionJustBegun stays
    // set, so the first tick that has one still takes its starting offset.
    referenceMissing = reference == nullptr;
    ni::NiTimeController* bone = FindBoneController(currentSequence, root->name);
    if (reference != nullptr && bone != nullptr) {
      // Only the root bone is evaluated: its controller runs alone on the root node, which
      // has no world update here, so the bone's subtree stays where it is. Everything the
      // evaluation touches of the controller is put back afterwards.
      ni::NiObjectNET* savedTarget = bone->target;
      // Saved before SetActive and Update, which change the controller's flags and times.
      const std::uint16_t savedFlags = bone->flags;
      const bool savedForce = bone->forceSample;
      const float savedTimes[4] = {bone->firstUpdateTime, bone->lastUpdateTime, bone->accumulatedTime,
                                   bone->currentTime};
      bone->target = root;
      bone->SetActive(true);
      bone->forceSample = true;
      // The time is held at the end below; a looping controller would fold the end back
      // to its start.
      bone->flags = static_cast<std::uint16_t>((bone->flags & ~0x6u) | (ni::NiTimeController::kClamp << 1));

      const float duration = (reference->endTime - reference->beginTime) / reference->frequency;
      float t = clock + currentSequence->timeOffset;
      if (IsAnimationPlaying(46)) {
        // With a duration of 2 and a time of 2.3, slot 46 is held at 1.999, slot 41 at 1.9 and the
        // others at 2.
        t = std::min(t, duration - 0.001f);
      } else if (IsAnimationPlaying(41)) {
        t = std::min(t, duration - 0.1f);
      } else {
        t = std::min(t, duration);
      }
      bone->Update(t);

      const ni::NiPoint3 o = RootWorldOffset(root);
      // The first tick only sets the starting point, so delta is 0 and the character does not jump
      // by the bone's whole offset.
      if (rootMotionJustBegun) {
        rootOffset = o;
        rootHeight = 0.0f;
      }
      ni::NiPoint3 delta = o - rootOffset;
      rootOffset = o;

      const float scale = Node->local.scale;
      // Here the body's height follows the root up to `limit`. With a limit of 1, a root at 0.6
      // gives height 0.6 and no vertical movement; at 1.2 the height stays 1 and the vertical part
      // of delta moves the character.
      if (IsAnimationPlaying(182)) {
        rootHeight = o.y;
        rootMotionVertical = true;
        const float limit = characterDef->boundHeight * scale;
        if (o.y < limit) {
          delta.y = 0.0f;
        } else {
          rootHeight = limit;
        }
        if (!rootMotionJustBegun) {
          if (body) body->halfExtents.y = rootHeight;
        } else {
          delta.y = 0.0f;
          const float half = body ? body->halfExtents.y : 0.0f;
          ni::NiPoint3 foot = GetTranslate();
          // Keeps y minus the half extent where it was: shrinking from 0.9 to 0.6 lowers y by 0.3.
          // It needs the old extent, so the new one is set afterwards.
          foot.y += rootHeight - half;
          SetTranslate(foot);
          if (body) body->halfExtents.y = rootHeight;
        }
      } else if (IsPlayingAny(kRootKeepsHeight) || characterType == 4) {
        rootMotionVertical = true;
        physicController->keepVertical = true;
        delta.y = 0.0f;
      } else if (IsPlayingAny(kRootKeepsHeightWide)) {
        rootMotionVertical = true;
        if (model && body) body->halfExtents.x = body->halfExtents.z = model->worldBound.radius;
        physicController->keepVertical = true;
        delta.y = 0.0f;
      } else {
        rootHeight = characterDef->boundHeight * scale;
        // Vertical root motion is kept only for a body without vertical gravity; otherwise gravity
        // decides the height.
        if (!body || body->gravity.y != 0.0f) delta.y = 0.0f;
      }

      if (characterType == 7 || rootMotionAbsolute) {
        SetTranslate(GetTranslate() + delta);
      } else if (body) {
        // Added to the velocity the body already has. Divided by the tick's length, the step is
        // covered within one tick: 0.05 in a tick of 0.02 seconds is a speed of 2.5.
        body->velocity = body->velocity + delta * (1.0f / TickLength);
      }

      bone->target = savedTarget;
      bone->flags = savedFlags;
      bone->forceSample = savedForce;
      bone->firstUpdateTime = savedTimes[0];
      bone->lastUpdateTime = savedTimes[1];
      bone->accumulatedTime = savedTimes[2];
      bone->currentTime = savedTimes[3];
    }
  }
  if (!referenceMissing) rootMotionJustBegun = false;
}

}  // namespace zov::game
