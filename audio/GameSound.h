#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "scene/NiAVObject.h"
#include "scene/NiMath.h"
#include "scene/NiPointer.h"

namespace zov::ni {
class NiVKTFileObject;
}

namespace zov::sound {

// Where a sound that follows a target plays: filled by the caller's function, zeroed before.
struct SoundTarget {
  const void* owner = nullptr;           // identity used to stop every sound of an owner
  ni::NiPointer<ni::NiAVObject> node;    // followed when set
  ni::NiPoint3 position;                 // used when there is no node
};

// The game's sound interface: loaded samples by handle, playing voices by instance id, the
// gains of the three sound categories and the 3D listener. Handles and ids are never 0 when
// valid; 0 means "none" everywhere, and unknown ones are ignored.
class GameSound {
 public:
  using SampleHandle = std::uint32_t;
  using VoiceId = std::uint32_t;
  // The function of PlaySoundOnTarget fills the target and answers whether to play.
  using TargetFunction = std::function<bool(SoundTarget&)>;
  // The function of StopAllOnTarget names the owner whose sounds stop (null: none).
  using OwnerFunction = std::function<const void*()>;

  static constexpr std::uint32_t kEffects = 0;
  static constexpr std::uint32_t kSpeech = 1;
  static constexpr std::uint32_t kMusic = 2;

  virtual ~GameSound() = default;

  // Samples.
  virtual SampleHandle LoadSound(const std::string& name, bool streamed) = 0;
  virtual SampleHandle LoadSoundFromFileObject(const ni::NiVKTFileObject& file) = 0;
  virtual void UnloadSound(SampleHandle sample) = 0;
  virtual bool IsSamplePlaying(SampleHandle sample) = 0;
  virtual float GetSoundLength(SampleHandle sample) = 0;  // seconds

  // Starting voices; each answers the new instance id or 0.
  virtual VoiceId PlaySound(SampleHandle sample, bool loop) = 0;   // effects category
  virtual VoiceId PlayMusic(SampleHandle sample, bool loop) = 0;   // music category
  virtual VoiceId PlaySpeech(SampleHandle sample, bool loop) = 0;  // speech category
  // A 3D voice at a fixed point; refused while the sample already has 8 voices.
  virtual VoiceId PlaySoundAt(SampleHandle sample, const ni::NiPoint3& position, bool loop) = 0;
  // A 3D voice that follows the node's world position.
  virtual VoiceId PlaySoundOn(SampleHandle sample, ni::NiAVObject* node, bool loop) = 0;
  // `target` is not used: the function supplies everything.
  virtual VoiceId PlaySoundOnTarget(SampleHandle sample, const void* target, bool loop,
                                    TargetFunction function) = 0;

  // Voices by instance id.
  virtual bool IsPlaying(VoiceId voice) = 0;
  virtual void PlayResume(VoiceId voice, bool loop) = 0;
  virtual void StopSound(VoiceId voice) = 0;
  virtual void PauseSound(VoiceId voice) = 0;
  virtual void SetPitch(VoiceId voice, float ratio) = 0;
  virtual void SetPan(VoiceId voice, float pan) = 0;
  virtual float GetVolume(VoiceId voice) = 0;
  virtual void SetVolume(VoiceId voice, float volume) = 0;
  virtual void SetRadius(VoiceId voice, float distance) = 0;
  virtual void SetMinRadius(VoiceId voice, float distance) = 0;
  virtual void SetFade(VoiceId voice, float fade) = 0;

  // Groups.
  virtual void StopAllSounds() = 0;
  virtual void StopSample(SampleHandle sample) = 0;
  virtual void StopAllOfOwner(const void* owner) = 0;
  virtual void StopAllOnTarget(const void* target, OwnerFunction function) = 0;
  virtual void PauseAll() = 0;
  virtual void ResumeAll() = 0;

  // Listener and mixing.
  virtual void SetReverb(const char* presetName) = 0;
  virtual void UnloadAll() = 0;
  virtual void SetListenerNode(ni::NiAVObject* node) = 0;
  virtual float GetCategoryVolume(std::uint32_t category) = 0;
  virtual void SetCategoryVolume(std::uint32_t category, float gain) = 0;
  // Once per game tick. Null position: the origin; null rotation: identity.
  virtual void Update(const ni::NiPoint3* position, const ni::NiMatrix3* rotation) = 0;
};

}  // namespace zov::sound
