#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "hud/Dialogue.h"
#include "hud/IngameEventTable.h"
#include "scene/NiPointer.h"

namespace zov::ni {
class NiVKTFileObject;
}
namespace zov::game::app {
class TextTable;
}

namespace zov::game {

class FileCursor;

// One line of an in-game event: spoken (a dialogue) or shown (a HUD hint).
class IngameEventLine {
 public:
  virtual ~IngameEventLine() = default;
  // Reads the line's fields; false drops the line (not for this level, or unusable).
  virtual bool Load(FileCursor& in, const IngameEventContext& context) = 0;
  // Readies the line when it is picked; false drops it.
  virtual bool Prepare(const IngameEventContext& context);
  virtual bool Play(const IngameEventContext& context) = 0;
  virtual void Release() {}
  // A voice file asked for by Prepare arrived.
  virtual void OnFileLoaded(ni::NiVKTFileObject*) {}
};

// A line that plays a prepared dialogue on the level's display.
class DialogueLineBase : public IngameEventLine {
 public:
  bool Play(const IngameEventContext& context) override;
  Dialogue* GetDialogue() const { return dialogue_.Get(); }

 protected:
  ni::NiPointer<Dialogue> dialogue_;
};

// A dialogue built once, at load.
class DialogueLine : public DialogueLineBase {
 public:
  explicit DialogueLine(LipSyncController* controller);
  ~DialogueLine() override;
  bool Load(FileCursor& in, const IngameEventContext& context) override;

 private:
  LipSyncController* controller_;
};

// A line of a random event: its voice file is fetched from the disc when it is picked,
// and the dialogue is built when the file arrives.
class RandomLine : public DialogueLineBase {
 public:
  explicit RandomLine(LipSyncController* controller);
  ~RandomLine() override;
  bool Load(FileCursor& in, const IngameEventContext& context) override;
  bool Prepare(const IngameEventContext& context) override;
  void Release() override;
  void OnFileLoaded(ni::NiVKTFileObject* file) override;
  // Builds the dialogue with the voice file, or without a voice when the file is null.
  void Build(const IngameEventContext& context, ni::NiVKTFileObject* file);

  const std::string& Key() const { return key_; }
  ni::NiVKTFileObject* VoiceFile() const { return voice_.Get(); }

 private:
  std::string key_;
  const app::TextTable* table_ = nullptr;
  std::uint32_t priority_ = 3;
  LipSyncController* controller_;
  std::optional<IngameEventContext> context_;
  ni::NiPointer<ni::NiVKTFileObject> voice_;
  // Held by the dialogue's end callback; cleared when the line dies.
  std::shared_ptr<RandomLine*> self_;
};

// Sends its first text to the HUD's info element.
class HintLine : public IngameEventLine {
 public:
  bool Load(FileCursor& in, const IngameEventContext& context) override;
  bool Play(const IngameEventContext& context) override;

  std::optional<std::string> text;
  std::optional<std::string> second;
};

// The text table that lines naming none use; set by each event file's load, cleared when
// the last dialogue or random line goes.
const std::optional<std::string>& IngameEventDefaultTable();
void SetIngameEventDefaultTable(std::optional<std::string> name);
// Dialogue and random lines alive.
int IngameEventLineCount();

}  // namespace zov::game
