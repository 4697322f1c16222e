#pragma once
// What the course hears and reads of the game's answers: the voices the sound engine plays
// and the samples it holds, and the hints laid out in the HUD's text. Each reads the
// program's outputs, never the object that decided to answer.
#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>
#include <vector>

#include "audio/sound/SoundEngine.h"
#include "audio/sound/SoundSample.h"
#include "audio/sound/SoundVoice.h"
#include "audio/sound/XboxSound.h"
#include "hud/Hud.h"
#include "hud/HudInfo.h"
#include "hud/TextObject.h"
#include "shell/App.h"
#include "world/LevelData.h"

namespace zov::testing {

inline bool NameHolds(std::string_view name, std::string_view part) {
  auto lower = [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); };
  return std::search(name.begin(), name.end(), part.begin(), part.end(),
                     [&](char a, char b) { return lower(a) == lower(b); }) != name.end();
}

inline sound::SoundEngine* CourseSoundEngine(game::app::App& app) {
  auto* sound = dynamic_cast<sound::XboxSound*>(app.sound);
  return sound != nullptr ? &sound->Engine() : nullptr;
}

// The voices playing now whose sample's name holds `part` (ignoring case).
inline std::vector<const sound::SoundVoice*> VoicesOf(game::app::App& app, std::string_view part) {
  std::vector<const sound::SoundVoice*> found;
  if (sound::SoundEngine* engine = CourseSoundEngine(app)) {
    for (const sound::SoundVoice* voice : engine->Voices()) {
      if (voice->sample != nullptr && !voice->finished && NameHolds(voice->sample->name, part)) found.push_back(voice);
    }
  }
  return found;
}

inline bool Sounding(game::app::App& app, std::string_view part) { return !VoicesOf(app, part).empty(); }

// Whether the engine holds a loaded sample whose name holds `part`.
inline bool HoldsSample(game::app::App& app, std::string_view part) {
  sound::SoundEngine* engine = CourseSoundEngine(app);
  if (engine == nullptr) return false;
  return std::any_of(engine->Samples().begin(), engine->Samples().end(),
                     [&](const sound::SoundSample* s) { return NameHolds(s->name, part); });
}

// The samples of the voices playing now, for failure texts.
inline std::string VoicesNow(game::app::App& app) {
  std::string names;
  if (sound::SoundEngine* engine = CourseSoundEngine(app)) {
    for (const sound::SoundVoice* voice : engine->Voices()) {
      names += (names.empty() ? "" : ", ") + (voice->sample != nullptr ? voice->sample->name : std::string("?"));
    }
  }
  return "voices playing: " + (names.empty() ? std::string("none") : names);
}

// The hint of that text key as the level's HUD lays it out: its text when the info
// element's text object holds its string, else empty.
inline std::u16string HintShown(game::app::App& app, const char* textKey) {
  game::LevelData* level = app.GetCurrentLevelData();
  auto* info = level != nullptr && level->HudRef ? dynamic_cast<game::HudInfo*>(level->HudRef->FindElement("info"))
                                                 : nullptr;
  if (info == nullptr || !info->textObject) return {};
  for (const auto& hint : info->hints) {
    if (hint->textKey != textKey || hint->stringId == 0) continue;
    for (const auto& string : info->textObject->strings) {
      if (string.id == hint->stringId && string.shape) return hint->text;
    }
  }
  return {};
}

}  // namespace zov::testing
