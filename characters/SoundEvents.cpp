#include "characters/SoundEvents.h"

#include "audio/GameSound.h"
#include "audio/sound/SoundEventTable.h"
#include "base/Random.h"
#include "base/ReportNotPorted.h"
#include "characters/CharacterAnimation.h"
#include "characters/CharacterDef.h"
#include "characters/Footsteps.h"
#include "scene/NiSequence.h"
#include "scene/NiTimeController.h"
#include "world/LevelData.h"

namespace zov::game {

void SoundEvents::Play(const CharacterDef* def, std::uint32_t surface, const ni::NiPoint3& position,
                       ni::NiSequence* sequence, float time, bool footstepsAllowed, LevelData* level) {
  if (sequence == nullptr || def == nullptr) return;
  CharacterAnimation* entry = def->FindAnimationEntry(sequence);
  if (entry == nullptr || entry->events.empty()) return;
  const ni::NiTimeController* c = sequence->GetController(sequence->referenceIndex);
  if (c == nullptr) return;
  const float frequency = c->frequency;
  const bool looping = (c->flags & 0x6) == 0;
  const float duration = (c->endTime - c->beginTime) / frequency;

  for (AnimationEvent& key : entry->events) {
    if (!IsKeyTimeCrossed(key.time / frequency, time, 0.0f, duration, looping) || key.eventId < 0) continue;
    sound::GameSound* sound = level != nullptr ? level->GetSound() : nullptr;
    const SoundEventTable* table = level != nullptr ? level->SoundEvents.get() : nullptr;
    const SoundEventTable::Event* event = table != nullptr ? table->At(key.eventId) : nullptr;
    std::uint32_t id = 0;
    if (event == nullptr) {
      id = 0;
    } else if (event->footstep && event->is3D) {
      if (footstepsAllowed) PlayFootstepSound(level, surface, position);
    } else if (event->handles.empty()) {
      ReportNotPorted("SoundEvents::Play with an empty event (division by zero in the original)");
    } else if (sound != nullptr) {
      const auto r = static_cast<std::uint32_t>(Random());
      const std::uint32_t handle = event->handles[r % event->handles.size()];
      id = event->is3D ? sound->PlaySoundAt(handle, position, false) : sound->PlaySound(handle, false);
    }
    key.lastInstanceId = id;
  }
}

}  // namespace zov::game
