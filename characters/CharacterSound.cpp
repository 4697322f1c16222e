// Sound events and dialogue lines of a character.
#include "audio/GameSound.h"
#include "base/Random.h"
#include "characters/Character.h"
#include "characters/CharacterDef.h"
#include "hud/Dialogue.h"
#include "hud/DialogueBuilder.h"
#include "world/DialoguePresenter.h"
#include "world/LevelData.h"

namespace zov::game {
namespace {

sound::GameSound* LevelSound(LevelData* level) { return level != nullptr ? level->GetSound() : nullptr; }

}  // namespace

std::uint32_t Character::PlaySoundEvent(int kind, const ni::NiPoint3* point, std::uint32_t flags, int variant,
                                        ni::NiAVObject* node) {
  int count = 0;
  for (const CharacterDef::SoundEvent& event : characterDef->soundEvents) count += event.eventId == kind ? 1 : 0;
  if (count == 0) return 0;
  if ((flags & 0x2) != 0) variant = Random() % count;
  // A negative variant names no entry either.
  if (variant < 0 || variant >= count) return 0;
  const CharacterDef::SoundEvent* chosen = nullptr;
  for (const CharacterDef::SoundEvent& event : characterDef->soundEvents) {
    if (event.eventId != kind) continue;
    if (variant-- == 0) {
      chosen = &event;
      break;
    }
  }
  sound::GameSound* sound = LevelSound(Level);
  if (sound == nullptr) return 0;
  const bool loop = (flags & 0x4) != 0;
  if (node != nullptr) return sound->PlaySoundOn(chosen->sound, node, loop);
  if (point != nullptr) return sound->PlaySoundAt(chosen->sound, *point, loop);
  return sound->PlaySound(chosen->sound, loop);
}

std::uint32_t Character::PlayRandomSound(int kind, const ni::NiPoint3& p) {
  int count = 0;
  for (const CharacterDef::SoundEvent& event : characterDef->soundEvents) count += event.eventId == kind ? 1 : 0;
  if (count == 0) return 0;
  return PlaySoundEvent(kind, &p, 0, Random() % count, nullptr);
}

void Character::StopAndClearSound(std::uint32_t* voice) {
  if (voice == nullptr || !IsSoundPlaying(*voice)) return;
  LevelSound(Level)->StopSound(*voice);
  *voice = 0;
}

void Character::StopSound(std::uint32_t* voice, bool clear) {
  if (voice == nullptr || !IsSoundPlaying(*voice)) return;
  LevelSound(Level)->StopSound(*voice);
  if (clear) *voice = 0;
}

bool Character::IsSoundPlaying(std::uint32_t voice) {
  sound::GameSound* sound = LevelSound(Level);
  return voice != 0 && sound != nullptr && sound->IsPlaying(voice);
}

void Character::SetSoundRadius(std::uint32_t voice, float radius) {
  if (sound::GameSound* sound = LevelSound(Level)) sound->SetRadius(voice, radius);
}

float Character::PlayDialogue(const char* key, const char* database, int priority) {
  if (Level == nullptr || Level->Text == nullptr || key == nullptr) return 0.0f;
  const app::TextTable* table =
      database != nullptr ? Level->FindTextDb(database) : Level->FindTextDbWithKey(Level->Text, key);
  if (table == nullptr) return 0.0f;
  DialogueBuilder builder(Level, Level->Text, table);
  builder.Begin();
  builder.BeginGroup(0.0f);
  builder.AddLipTrack(&lipSync, key);
  builder.AddSoundTrack(key);
  builder.EndGroup(-1.0f);
  ni::NiPointer<Dialogue> dialogue = builder.Finish();
  if (!dialogue) return 0.0f;
  dialogue->priority = priority;
  if (Level->DialogueRef) Level->DialogueRef->Play(dialogue.Get());
  return dialogue->length;
}

}  // namespace zov::game
