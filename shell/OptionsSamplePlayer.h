#pragma once
#include "audio/GameSound.h"

#include <string>

namespace zov::game::app {

class App;

// Plays random menu effect and speech samples while the player sets the volumes. Each Play
// plays the sample loaded by the call before and loads the next one.
class OptionsSamplePlayer {
 public:
  static constexpr int kEffectCount = 10;
  static constexpr int kSpeechCount = 8;

  explicit OptionsSamplePlayer(App* app);

  int PickEffect();
  int PickSpeech();
  // False while the previous sample still plays.
  bool PlayEffect();
  bool PlaySpeech();
  bool IsEffectPlaying();
  bool IsSpeechPlaying();

  App* app;
  std::string effectPaths[kEffectCount];
  std::string speechPaths[kSpeechCount];
  int lastEffect = 0;
  int lastSpeech = 0;
  sound::GameSound::SampleHandle effectSample = 0;
  sound::GameSound::SampleHandle speechSample = 0;
  sound::GameSound::VoiceId effectInstance = 0;
  sound::GameSound::VoiceId speechInstance = 0;
  sound::GameSound::SampleHandle nextEffectSample = 0;
  sound::GameSound::SampleHandle nextSpeechSample = 0;
};

}  // namespace zov::game::app
