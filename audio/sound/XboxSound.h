/*
 * Gives the game its sound interface through numbers rather than pointers. Load calls answer a
 * sample handle, play calls take one and answer a voice id, and later changes to the playing sound
 * take that id. Update has to be called regularly, since it runs the engine that carries those
 * changes to the backend.
 */
#pragma once
#include <cstdint>
#include <map>
#include <memory>

#include "audio/GameSound.h"
#include "audio/sound/SoundEngine.h"

namespace zov::sound {

class SoundBackend;
class SoundSample;

// The game's sound: a registry of sample handles over the sound engine, which drives the
// backend. Handles are never reused within a run.
class XboxSound : public GameSound {
 public:
  using FileReader = SoundEngine::FileReader;

  // Builds the engine over the backend (which starts it). The backend is not owned.
  XboxSound(SoundBackend* backend, FileReader reader);
  ~XboxSound() override;

  SampleHandle LoadSound(const std::string& name, bool streamed) override;
  SampleHandle LoadSoundFromFileObject(const ni::NiVKTFileObject& file) override;
  void UnloadSound(SampleHandle sample) override;
  bool IsSamplePlaying(SampleHandle sample) override;
  // In seconds; 0 for a handle that is not loaded.
  float GetSoundLength(SampleHandle sample) override;
  VoiceId PlaySound(SampleHandle sample, bool loop) override;
  VoiceId PlayMusic(SampleHandle sample, bool loop) override;
  VoiceId PlaySpeech(SampleHandle sample, bool loop) override;
  VoiceId PlaySoundAt(SampleHandle sample, const ni::NiPoint3& position, bool loop) override;
  VoiceId PlaySoundOn(SampleHandle sample, ni::NiAVObject* node, bool loop) override;
  // The function fills in the owner, node and position to play on; the target pointer itself is
  // not used.
  VoiceId PlaySoundOnTarget(SampleHandle sample, const void* target, bool loop, TargetFunction function) override;
  bool IsPlaying(VoiceId voice) override;
  void PlayResume(VoiceId voice, bool loop) override;
  void StopSound(VoiceId voice) override;
  void PauseSound(VoiceId voice) override;
  void SetPitch(VoiceId voice, float ratio) override;
  // Has an effect on 2D voices only: a negative pan eases the attenuation of bin 0, a positive one
  // that of bin 1.
  void SetPan(VoiceId voice, float pan) override;
  float GetVolume(VoiceId voice) override;
  void SetVolume(VoiceId voice, float volume) override;
  void SetRadius(VoiceId voice, float distance) override;
  void SetMinRadius(VoiceId voice, float distance) override;
  void SetFade(VoiceId voice, float fade) override;
  void StopAllSounds() override;
  void StopSample(SampleHandle sample) override;
  void StopAllOfOwner(const void* owner) override;
  void StopAllOnTarget(const void* target, OwnerFunction function) override;
  void PauseAll() override;
  void ResumeAll() override;
  void SetReverb(const char* presetName) override;
  void UnloadAll() override;
  void SetListenerNode(ni::NiAVObject* node) override;
  float GetCategoryVolume(std::uint32_t category) override;
  void SetCategoryVolume(std::uint32_t category, float gain) override;
  void Update(const ni::NiPoint3* position, const ni::NiMatrix3* rotation) override;

  // The reference is good only as long as this object lives.
  SoundEngine& Engine() { return *engine_; }
  // Whether the handle names a sample that is still loaded.
  bool IsLoaded(SampleHandle sample) const { return Loaded(sample) != nullptr; }
  ni::NiAVObject* ListenerNode() const { return listener_.Get(); }

 private:
  SampleHandle Register(SoundSample* sample);
  void Forget(SoundSample* sample);
  // The loaded sample a handle names, or null.
  SoundSample* Loaded(SampleHandle handle) const;

  std::unique_ptr<SoundEngine> engine_;
  FileReader reader_;
  // Plain pointers, not owned; Loaded checks them against the engine before they are used.
  std::map<std::uint32_t, SoundSample*> handleToSample_;
  // The inverse of handleToSample_. Register, Forget and UnloadAll change both together, so that
  // one sample has one handle.
  std::map<const SoundSample*, std::uint32_t> sampleToHandle_;
  // Starts at 1, which leaves 0 to mean no sample.
  std::uint32_t nextHandle_ = 1;
  // A counted reference, so the node stays alive while it is the listener.
  ni::NiPointer<ni::NiAVObject> listener_;
};

}  // namespace zov::sound
