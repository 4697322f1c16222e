#pragma once
#include <cstdint>

namespace zov::ni {
class NiVKTFileObject;
}

namespace zov::sound {

// The game's sound interface: loaded samples by handle, playing voices by id, and the gains
// of the three sound categories.
class GameSound {
 public:
  using SampleHandle = std::uint32_t;  // 0: none
  using VoiceId = int;

  enum Category { kEffects = 0, kSpeech = 1, kMusic = 2 };

  virtual ~GameSound() = default;
  virtual SampleHandle LoadSound(const char* name, bool streamed) = 0;
  virtual SampleHandle LoadSoundFromFileObject(const ni::NiVKTFileObject& file) = 0;
  virtual void UnloadSound(SampleHandle sample) = 0;
  virtual VoiceId PlaySound(SampleHandle sample, bool loop) = 0;   // effects category
  virtual VoiceId PlaySpeech(SampleHandle sample, bool loop) = 0;  // speech category
  virtual bool IsPlaying(VoiceId voice) = 0;
  virtual void PlayResume(VoiceId voice, bool loop) = 0;
  virtual void StopSound(VoiceId voice) = 0;
  virtual void PauseSound(VoiceId voice) = 0;
  virtual void PauseAll() = 0;
  virtual void ResumeAll() = 0;
  virtual void SetCategoryVolume(int category, float gain) = 0;
  // Stops every voice whose recorded owner is that pointer.
  virtual void StopAllOfOwner(const void* owner) = 0;
};

}  // namespace zov::sound
