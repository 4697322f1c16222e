#pragma once
// A level for the dialogue and event tests: LevelData with a text database, a recording
// sound and a recording HUD.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "audio/GameSound.h"
#include "gamedata/TextDatabase.h"
#include "hud/DialogueDisplay.h"
#include "hud/Hud.h"
#include "scene/NiVKTObjects.h"
#include "tests/fixtures/LdbBuilder.h"
#include "tests/fixtures/MessageHud.h"
#include "tests/fixtures/RecordingGameSound.h"
#include "world/LevelData.h"

namespace zov::game::testing {

// Records the calls the dialogue makes as lines of text; one speech voice plays at a time.
class RecordingSound : public fixtures::RecordingGameSound {
 public:
  RecordingSound() { lastHandle = 100; }
  SampleHandle LoadSound(const std::string&, bool) override { return ++lastHandle; }
  SampleHandle LoadSoundFromFileObject(const ni::NiVKTFileObject& file) override {
    if (file.file.empty()) return 0;
    log.push_back("load file " + file.name);
    return ++lastHandle;
  }
  VoiceId PlaySpeech(SampleHandle sample, bool) override {
    log.push_back("speech " + std::to_string(sample));
    current = ++lastVoice;
    return current;
  }
  bool IsPlaying(VoiceId voice) override { return voice != 0 && voice == current; }
  void PlayResume(VoiceId voice, bool) override {
    log.push_back("resume " + std::to_string(voice));
    current = voice;
  }
  void StopSound(VoiceId voice) override {
    log.push_back("stop " + std::to_string(voice));
    if (voice == current) current = 0;
  }
  void PauseSound(VoiceId voice) override {
    log.push_back("pause " + std::to_string(voice));
    if (voice == current) current = 0;
  }

  VoiceId current = 0;  // the voice that plays
};

// LevelData "TestLv" with the display, the sound and the HUD above.
struct DialogueTestLevel {
  DialogueTestLevel() {
    level.Name = "TestLv";
    level.Sound = &sound;
    level.Text = &text;
    level.DialogueRef = display;
    level.HudRef = hud;
  }
  ~DialogueTestLevel() {
    level.Sound = nullptr;  // the level's teardown must not call a sound that is gone
    level.SoundDirIds.clear();
  }

  // Loads a text table into the database and lists it as a level table.
  app::TextTable* AddTable(const std::string& name, const fixtures::LdbBuilder& builder) {
    std::vector<std::uint8_t> bytes = builder.Build();
    app::TextTable* table = text.LoadFromMemory(bytes.data(), bytes.size(), name);
    std::string upper = name;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    level.TextDatabases[upper] = table;
    level.TextDatabaseNames.push_back(upper);
    return table;
  }
  void AddLipSyncFile(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    ni::NiPointer<ni::NiVKTFileObject> file = new ni::NiVKTFileObject;
    file->name = name;
    file->file = bytes;
    level.LipSyncFiles.emplace_back(name, file);
  }

  static std::shared_ptr<fixtures::MessageHud> MakeHud() {
    auto hud = std::make_shared<fixtures::MessageHud>();
    hud->RecordGameElements();
    return hud;
  }

  RecordingSound sound;
  app::TextDatabase text;
  std::shared_ptr<DialogueDisplay> display = std::make_shared<DialogueDisplay>();
  std::shared_ptr<fixtures::MessageHud> hud = MakeHud();
  LevelData level;
};

}  // namespace zov::game::testing
