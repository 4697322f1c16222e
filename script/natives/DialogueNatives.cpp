// Dialogue, speech, event and language natives: characters speak lines, the level plays and
// cancels one-line dialogues, the Player's death event fires, and scripts ask the language.
#include "base/CaseInsensitiveCompare.h"
#include "characters/Character.h"
#include "characters/CharacterDef.h"
#include "characters/Player.h"
#include "gamedata/TextDatabase.h"
#include "hud/Dialogue.h"
#include "hud/DialogueBuilder.h"
#include "hud/LipSyncController.h"
#include "script/NativeArgs.h"
#include "script/Natives.h"
#include "script/TriggerManager.h"
#include "script/natives/NativeContext.h"
#include "script/natives/NativeFamilies.h"
#include "world/LevelData.h"

namespace zov::script::natives {

// A named namespace of its own keeps the file's helpers apart in unity builds.
namespace dialogue_natives {
namespace {

using game::Character;
using game::LevelData;

// The character a target names (a kind-5 entry), or null.
Character* CharacterOf(NativeContext& context, std::uint32_t nameAddr) {
  game::Trigger* entry = ResolveTarget(context, nameAddr);
  if (entry == nullptr || entry->kind != 5 || entry->bound == nullptr) return nullptr;
  return dynamic_cast<Character*>(static_cast<game::GameObject*>(entry->bound));
}

bool IsLanguage(NativeContext& context, const NativeInfo&, std::uint32_t address) {
  NativeArgs args(address);
  LevelData* level = context.level;
  const char* language = args.String(0);
  args.ReturnBool(level != nullptr && level->Text != nullptr && language != nullptr &&
                  EqualsIgnoreCase(level->Text->CurrentLanguage(), language));
  return true;
}

// ZsCharacterSay (146: target, line, priority; 147: target, line, file, priority).
bool CharacterSay(NativeContext& context, const NativeInfo& row, std::uint32_t address) {
  NativeArgs args(address);
  const bool withFile = row.index == 147;
  Character* character = CharacterOf(context, args.Word(0));
  const char* line = args.String(1);
  const char* file = withFile ? args.String(2) : nullptr;
  const std::int32_t priority = args.Int(withFile ? 3 : 2);
  float length = 0.0f;
  if (character != nullptr && (!withFile || file != nullptr)) length = character->PlayDialogue(line, file, priority);
  args.ReturnFloat(length);
  return true;
}

bool IsSpeaking(NativeContext& context, const NativeInfo&, std::uint32_t address) {
  NativeArgs args(address);
  const Character* character = CharacterOf(context, args.Word(0));
  args.ReturnBool(character != nullptr && character->lipSync.state == game::LipSyncController::kPlaying);
  return true;
}

// ZsPlayDialogue (149: key, priority; 150: key, text database or 0, priority): a one-line
// dialogue of the key's sound, as long as its longest track. A dialogue the display refuses
// still answers its length.
bool PlayDialogue(NativeContext& context, const NativeInfo& row, std::uint32_t address) {
  NativeArgs args(address);
  LevelData* level = context.level;
  const bool withDatabase = row.index == 150;
  const char* key = args.String(0);
  const std::uint32_t databaseAddr = withDatabase ? args.Word(1) : 0;
  const char* database = databaseAddr != 0 ? args.String(1) : nullptr;
  const std::int32_t priority = args.Int(withDatabase ? 2 : 1);
  float length = 0.0f;
  if (level != nullptr && level->Text != nullptr && key != nullptr && (databaseAddr == 0 || database != nullptr)) {
    const game::app::TextTable* table =
        database != nullptr ? level->FindTextDb(database) : level->FindTextDbWithKey(level->Text, key);
    if (table != nullptr) {
      game::DialogueBuilder builder(level, level->Text, table);
      builder.Begin();
      builder.BeginGroup(0.0f);
      builder.AddSoundTrack(key);
      builder.EndGroup(-1.0f);
      if (ni::NiPointer<game::Dialogue> dialogue = builder.Finish()) {
        dialogue->priority = priority;
        if (level->DialogueRef) level->DialogueRef->Play(dialogue.Get());
        length = dialogue->length;
      }
    }
  }
  args.ReturnFloat(length);
  return true;
}

bool CancelAll(NativeContext& context, const NativeInfo&, std::uint32_t) {
  LevelData* level = context.level;
  if (level != nullptr && level->DialogueRef) level->DialogueRef->Stop();
  return true;
}

// The killer is handed over once; one that has left the level since goes as no one, so the
// event never reads a character that is gone.
bool PlayerKilledEvent(NativeContext& context, const NativeInfo&, std::uint32_t) {
  LevelData* level = context.level;
  game::Player* player = level != nullptr ? level->Player : nullptr;
  if (player == nullptr) return true;
  Character* killer = player->killer;
  player->killer = nullptr;
  if (killer != nullptr && !player->IsLiveCharacter(killer)) killer = nullptr;
  auto* def = dynamic_cast<game::CharacterDef*>(player->DefRef);
  if (def == nullptr) return true;
  game::IngameEventTarget target;
  target.other = killer;
  def->ingameEvents.FireEvent(1, target, player->MakeIngameEventContext());
  return true;
}

constexpr NativeEntry kEntries[] = {
    {0, 145, IsLanguage},   {0, 146, CharacterSay}, {0, 147, CharacterSay}, {0, 148, IsSpeaking},
    {0, 149, PlayDialogue}, {0, 150, PlayDialogue}, {0, 151, CancelAll},    {0, 152, PlayerKilledEvent},
};

}  // namespace
}  // namespace dialogue_natives

std::span<const NativeEntry> DialogueNatives() { return dialogue_natives::kEntries; }

}  // namespace zov::script::natives
