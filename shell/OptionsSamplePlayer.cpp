/*
 * Plays random sample sounds from a menu folder chosen by the current language. The constructor
 * builds all the paths once, so a later language change does not alter them. Effects and speech
 * run as two separate chains, each with a playing sample, a preloaded next one and the last pick.
 */
#include "shell/OptionsSamplePlayer.h"

#include <cstdio>

#include "base/Random.h"
#include "gamedata/TextDatabase.h"
#include "shell/App.h"

namespace zov::game::app {

namespace {

constexpr const char* kSpeechNames[OptionsSamplePlayer::kSpeechCount] = {
    "6dz1-01", "6fr7-01", "6fr7-02", "6fr7-03", "6pf1-01", "6zb1-01", "6zb1-02", "6zb1-03",
};

}  // namespace

OptionsSamplePlayer::OptionsSamplePlayer(App* app) : app(app) {
  // The language falls back to "English" when there is no app or no text database.
  std::string language = app != nullptr && app->textDatabase ? app->textDatabase->CurrentLanguage() : "English";
  std::string base = "sounds/localized/" + language + "/menu/";
  for (int n = 0; n < kEffectCount; ++n) {
    char number[12];
    std::snprintf(number, sizeof number, "%02d", n + 1);
    effectPaths[n] = base + "sfx/6fr8-" + number + ".wav";
  }
  for (int n = 0; n < kSpeechCount; ++n) speechPaths[n] = base + "voice/" + kSpeechNames[n] + ".wav";
}

// The pick becomes the one to avoid next, so that no sample plays twice in a row.
int OptionsSamplePlayer::PickEffect() {
  int pick;
  do {
    pick = Random() % kEffectCount;
  } while (pick == lastEffect);
  lastEffect = pick;
  return pick;
}

int OptionsSamplePlayer::PickSpeech() {
  int pick;
  do {
    // The mask yields 0..7 and so relies on kSpeechCount being 8; another count needs another way
    // to pick.
    pick = Random() & 7;
  } while (pick == lastSpeech);
  lastSpeech = pick;
  return pick;
}

// The old sample is unloaded only once its voice has stopped. Then the preloaded one moves up and
// a new one is loaded behind it. As nextEffectSample starts at 0, the first call hands handle 0 to
// PlaySound, and the first sample it loads is played by the second call.
bool OptionsSamplePlayer::PlayEffect() {
  sound::GameSound* sound = app->sound;
  if (sound == nullptr || sound->IsPlaying(effectInstance)) return false;
  sound->UnloadSound(effectSample);
  effectSample = nextEffectSample;
  nextEffectSample = sound->LoadSound(effectPaths[PickEffect()], false);
  effectInstance = sound->PlaySound(effectSample, false);
  return true;
}

bool OptionsSamplePlayer::PlaySpeech() {
  sound::GameSound* sound = app->sound;
  if (sound == nullptr || sound->IsPlaying(speechInstance)) return false;
  sound->UnloadSound(speechSample);
  speechSample = nextSpeechSample;
  nextSpeechSample = sound->LoadSound(speechPaths[PickSpeech()], false);
  speechInstance = sound->PlaySpeech(speechSample, false);
  return true;
}

bool OptionsSamplePlayer::IsEffectPlaying() { return app->sound != nullptr && app->sound->IsPlaying(effectInstance); }

bool OptionsSamplePlayer::IsSpeechPlaying() { return app->sound != nullptr && app->sound->IsPlaying(speechInstance); }

}  // namespace zov::game::app
