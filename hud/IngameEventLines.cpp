/*
 * Loads the lines of in-game events from a stream and plays them as dialogues or HUD hints. A
 * DialogueLine builds its dialogue in Load, whereas a RandomLine only remembers key and table
 * there and builds in Prepare, or later in OnFileLoaded when a voice file has to be fetched first.
 * Play hands the finished dialogue to the level. Dialogue and random lines are counted together,
 * and the default table name they share is cleared when the last of them is destroyed.
 */
#include "hud/IngameEventLines.h"

#include <cstdio>
#include <string_view>

#include "base/CaseInsensitiveCompare.h"
#include "gamedata/TextDatabase.h"
#include "hud/DialogueBuilder.h"
#include "hud/DialogueDisplay.h"
#include "hud/FileCursor.h"
#include "hud/Hud.h"
#include "hud/IngameVoiceQueue.h"
#include "scene/NiVKTObjects.h"
#include "world/LevelData.h"

namespace zov::game {

namespace {

// A static inside the function is created on first use, so it does not depend on the
// initialization order of other files.
std::optional<std::string>& DefaultTable() {
  static std::optional<std::string> name;
  return name;
}

int& LineCount() {
  static int count = 0;
  return count;
}

void AddLine() { ++LineCount(); }

void DropLine() {
  if (--LineCount() == 0) DefaultTable().reset();
}

// The fields that dialogue and random lines share.
struct DialogueLineFields {
  std::optional<std::string> include;
  std::optional<std::string> exclude;
  std::optional<std::string> key;
  std::optional<std::string> table;
  std::uint32_t priority = 0;

  // The order of the reads is the order in the stream. Both Load methods read the whole set before
  // they reject a line, so the cursor ends up past these fields either way.
  void Read(FileCursor& in) {
    include = in.String();
    exclude = in.String();
    key = in.String();
    table = in.String();
    priority = in.U32();
  }
};

// Compares the names between semicolons, ignoring case but not trimming spaces. For "L1;L2" it
// tests positions 0 to 2 and 3 to 5, then start is 6 and the loop ends. An empty list is compared
// once, as an empty name.
bool ListHasName(const std::string& list, const std::string& name) {
  std::size_t start = 0;
  while (start <= list.size()) {
    std::size_t end = list.find(';', start);
    if (end == std::string::npos) end = list.size();
    if (EqualsIgnoreCase(std::string_view(list).substr(start, end - start), name)) return true;
    start = end + 1;
  }
  return false;
}

// Whether the line is used on the context's level: with an include list only there,
// else with an exclude list everywhere but there.
bool UsedOnLevel(const DialogueLineFields& fields, const IngameEventContext& context) {
  const std::string& level = context.level->Name;
  // An include list decides alone; an exclude list beside it is not looked at.
  if (fields.include) return ListHasName(*fields.include, level);
  if (fields.exclude) return !ListHasName(*fields.exclude, level);
  return true;
}

// The table that holds the line's key: the named one (or the default), else any level
// table that holds it. Null when the key is in none.
const app::TextTable* FindLineTable(const DialogueLineFields& fields, const IngameEventContext& context) {
  if (!fields.key) return nullptr;
  std::optional<std::string> name = fields.table ? fields.table : IngameEventDefaultTable();
  if (name) {
    const app::TextTable* table = context.level->FindTextDb(name->c_str());
    // Once a table is named, the search does not go on to other tables, whether that table is
    // missing or just lacks the key.
    if (table == nullptr) return nullptr;
    const app::TextEntry* entry =
        context.text != nullptr ? context.text->FindEntry(fields.key->c_str(), table) : table->FindEntry(fields.key->c_str());
    return entry != nullptr ? table : nullptr;
  }
  return context.level->FindTextDbWithKey(context.text, fields.key->c_str());
}

}  // namespace

const std::optional<std::string>& IngameEventDefaultTable() { return DefaultTable(); }
void SetIngameEventDefaultTable(std::optional<std::string> name) { DefaultTable() = std::move(name); }
int IngameEventLineCount() { return LineCount(); }

bool IngameEventLine::Prepare(const IngameEventContext&) { return true; }

// Returns false as long as no dialogue has been built or the level has nothing to play it with.
bool DialogueLineBase::Play(const IngameEventContext& context) {
  if (!dialogue_ || context.level == nullptr || !context.level->DialogueRef) return false;
  return context.level->DialogueRef->Play(dialogue_.Get());
}

DialogueLine::DialogueLine(LipSyncController* controller) : controller_(controller) { AddLine(); }

DialogueLine::~DialogueLine() {
  dialogue_ = nullptr;
  DropLine();
}

// False means the line has no use here: wrong level, key not found, or no dialogue built. A table
// from FindLineTable implies that the key is set, which the track calls below rely on.
bool DialogueLine::Load(FileCursor& in, const IngameEventContext& context) {
  DialogueLineFields fields;
  fields.Read(in);
  if (context.level == nullptr || !UsedOnLevel(fields, context)) return false;
  const app::TextTable* table = FindLineTable(fields, context);
  if (table == nullptr) return false;

  DialogueBuilder builder(context.level, context.text, table);
  builder.Begin();
  builder.BeginGroup(0.0f);
  if (controller_ != nullptr) builder.AddLipTrack(controller_, fields.key->c_str());
  builder.AddSoundTrack(fields.key->c_str());
  builder.EndGroup(-1.0f);
  dialogue_ = builder.Finish();
  if (!dialogue_) return false;
  dialogue_->priority = static_cast<std::int32_t>(fields.priority);
  return true;
}

// self_ is a shared cell holding the pointer to this line. The end callback of a dialogue keeps a
// copy of the cell, and the destructor clears it, so a callback that runs later finds null instead
// of a dead line.
RandomLine::RandomLine(LipSyncController* controller)
    : controller_(controller), self_(std::make_shared<RandomLine*>(this)) {
  AddLine();
}

RandomLine::~RandomLine() {
  *self_ = nullptr;
  // The queue was given a plain pointer to this line in Prepare, so it has to be taken out before
  // the line goes.
  IngameVoiceQueue::Get().Remove(this);
  dialogue_ = nullptr;
  voice_ = nullptr;
  DropLine();
}

bool RandomLine::Load(FileCursor& in, const IngameEventContext& context) {
  DialogueLineFields fields;
  fields.Read(in);
  if (context.level == nullptr || !UsedOnLevel(fields, context) || !fields.key) return false;
  // Only a pointer is stored, so the table must live as long as the line can still build a
  // dialogue.
  table_ = FindLineTable(fields, context);
  if (table_ == nullptr) return false;
  key_ = *fields.key;
  priority_ = fields.priority;
  return true;
}

// Without a recorded sound the dialogue is built at once, with no sound track. Otherwise the voice
// file is queued and there is no dialogue until OnFileLoaded; true then means only that loading
// was requested.
bool RandomLine::Prepare(const IngameEventContext& context) {
  const char* sound = context.text != nullptr ? context.text->LookupSound(key_.c_str(), nullptr) : nullptr;
  if (sound == nullptr || *sound == '\0') {
    Build(context, nullptr);
    return true;
  }
  // The file arrives after this call has returned, so the context is kept for OnFileLoaded.
  context_ = context;
  dialogue_ = nullptr;
  char path[512];
  // Language "en" and sound "hi01" give Sounds\Localized\en\hi01.wav. A path longer than 511
  // characters is cut off.
  std::snprintf(path, sizeof(path), "%s\\%s\\%s.wav", "Sounds\\Localized", context.text->CurrentLanguage().c_str(),
                sound);
  if (!context.fileExists || !context.fileExists(path)) return false;
  IngameVoiceQueue::Get().Push(path, this);
  return true;
}

// Builds the dialogue around an optional voice file. The file is held in voice_ while the dialogue
// exists and is let go again if the build fails.
void RandomLine::Build(const IngameEventContext& context, ni::NiVKTFileObject* file) {
  voice_ = file;
  DialogueBuilder builder(context.level, context.text, table_);
  builder.Begin();
  builder.BeginGroup(0.0f);
  if (controller_ != nullptr) builder.AddLipTrack(controller_, key_.c_str());
  if (file != nullptr) builder.AddSoundTrackFromFile(file);
  builder.EndGroup(-1.0f);
  dialogue_ = builder.Finish();
  if (!dialogue_) {
    voice_ = nullptr;
    return;
  }
  dialogue_->priority = static_cast<std::int32_t>(priority_);
  // When the dialogue ends the line drops it and its voice, so it needs a new Prepare before it
  // can play again.
  dialogue_->onEnd = [self = self_](Dialogue&) {
    if (RandomLine* line = *self) {
      line->dialogue_ = nullptr;
      line->voice_ = nullptr;
    }
  };
}

void RandomLine::OnFileLoaded(ni::NiVKTFileObject* file) {
  if (context_) Build(*context_, file);
}

// Undoes Prepare, including a load still waiting in the queue. Key and table stay, so the line can
// be prepared again.
void RandomLine::Release() {
  IngameVoiceQueue::Get().Remove(this);
  dialogue_ = nullptr;
  voice_ = nullptr;
}

bool HintLine::Load(FileCursor& in, const IngameEventContext&) {
  text = in.String();
  second = in.String();
  return true;
}

bool HintLine::Play(const IngameEventContext& context) {
  if (context.level != nullptr && context.level->HudRef) {
    const char* first = text ? text->c_str() : nullptr;
    // The hint must be added before its time is set, because HudInfo ignores a number for a key it
    // does not hold. It stays for 4 seconds.
    context.level->HudRef->SendString("info", "add", first);
    context.level->HudRef->SendNumber("info", first, 4.0f);
  }
  return true;
}

}  // namespace zov::game
