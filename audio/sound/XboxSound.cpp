/*
 * Answers the game's sound calls by turning the numbers it holds into engine objects. Sample calls
 * go through the handle maps, and voice calls ask the engine for the id and do nothing, or answer
 * 0 or false, when it is not found. Loading enters a sample in two maps that mirror each other,
 * and unloading clears both before the engine lets the sample go. Voice setters only change
 * fields, which reach the backend once Update runs the engine.
 */
#include "audio/sound/XboxSound.h"

#include <algorithm>
#include <cmath>

#include "audio/sound/SoundSample.h"
#include "audio/sound/SoundVoice.h"
#include "base/CaseInsensitiveCompare.h"
#include "scene/NiVKTObjects.h"

namespace zov::sound {

XboxSound::XboxSound(SoundBackend* backend, FileReader reader)
    : engine_(std::make_unique<SoundEngine>(backend)), reader_(std::move(reader)) {}

XboxSound::~XboxSound() {
  // The maps hold plain pointers to the engine's samples, so they are emptied before the engine
  // goes.
  listener_ = nullptr;
  handleToSample_.clear();
  sampleToHandle_.clear();
  reader_ = nullptr;
  engine_.reset();
}

// A sample registered twice keeps its handle: the first two samples get 1 and 2, and loading the
// first again answers 1. A null sample gives 0, which stands for no sample.
GameSound::SampleHandle XboxSound::Register(SoundSample* sample) {
  if (sample == nullptr) return 0;
  auto found = sampleToHandle_.find(sample);
  if (found != sampleToHandle_.end()) return found->second;
  const std::uint32_t handle = nextHandle_++;
  handleToSample_[handle] = sample;
  sampleToHandle_[sample] = handle;
  return handle;
}

void XboxSound::Forget(SoundSample* sample) {
  auto found = sampleToHandle_.find(sample);
  if (found == sampleToHandle_.end()) return;
  const std::uint32_t handle = found->second;
  sampleToHandle_.erase(found);
  std::erase_if(handleToSample_, [handle](const auto& entry) { return entry.first == handle; });
}

SoundSample* XboxSound::Loaded(SampleHandle handle) const {
  auto found = handleToSample_.find(handle);
  // The map entry alone is not enough: the pointer is handed out only if the engine still has that
  // sample, so callers can dereference what they get.
  if (found == handleToSample_.end() || !engine_->HasSample(found->second)) return nullptr;
  return found->second;
}

GameSound::SampleHandle XboxSound::LoadSound(const std::string& name, bool streamed) {
  return Register(engine_->FindOrLoad(name, streamed, reader_));
}

GameSound::SampleHandle XboxSound::LoadSoundFromFileObject(const ni::NiVKTFileObject& file) {
  return Register(engine_->LoadFromMemory(file.name, file.file));
}

void XboxSound::UnloadSound(SampleHandle handle) {
  auto found = handleToSample_.find(handle);
  if (found == handleToSample_.end()) return;
  SoundSample* sample = found->second;
  // Both maps drop the sample before the engine does. An entry left in sampleToHandle_ could give
  // the old handle to a new sample placed at the same address.
  Forget(sample);
  engine_->UnloadSample(sample);
}

bool XboxSound::IsSamplePlaying(SampleHandle handle) {
  SoundSample* sample = Loaded(handle);
  // Looks at the sample's voice list, where a paused voice stays until it is destroyed, so a
  // paused sound counts as playing.
  return sample != nullptr && !sample->voices.empty();
}

float XboxSound::GetSoundLength(SampleHandle handle) {
  const SoundSample* sample = Loaded(handle);
  if (sample == nullptr) return 0.0f;
  const std::uint32_t r = sample->sampleRate;
  const std::uint32_t b = sample->wave.bitsPerSample;
  const std::uint32_t c = sample->wave.channels;
  // A format with a zero rate, width or channel count has no length rather than a
  // division by zero.
  if (sample->xboxAdpcm) {
    // Worked out in floats because 4 / 8 is 0 in integers: 44100 Hz, 4 bits and one channel give
    // 22050 bytes a second.
    const float divisor = static_cast<float>(r) * static_cast<float>(b) * 0.125f * static_cast<float>(c);
    return divisor > 0.0f ? static_cast<float>(sample->dataBytes) / divisor : 0.0f;
  }
  // 16-bit stereo at 44100 Hz gives 2 * 44100 * 2 = 176400, so 352800 data bytes last 2 seconds.
  // dataBytes is the size of the whole data chunk, so a streamed sample is measured in full.
  const std::uint32_t divisor = (b / 8) * r * c;
  return divisor != 0 ? static_cast<float>(sample->dataBytes) / static_cast<float>(divisor) : 0.0f;
}

GameSound::VoiceId XboxSound::PlaySound(SampleHandle handle, bool loop) {
  return engine_->Play2D(Loaded(handle), loop, kEffects);
}

GameSound::VoiceId XboxSound::PlayMusic(SampleHandle handle, bool loop) {
  return engine_->Play2D(Loaded(handle), loop, kMusic);
}

GameSound::VoiceId XboxSound::PlaySpeech(SampleHandle handle, bool loop) {
  return engine_->Play2D(Loaded(handle), loop, kSpeech);
}

GameSound::VoiceId XboxSound::PlaySoundAt(SampleHandle handle, const ni::NiPoint3& position, bool loop) {
  return engine_->PlayAt(Loaded(handle), position, loop);
}

GameSound::VoiceId XboxSound::PlaySoundOn(SampleHandle handle, ni::NiAVObject* node, bool loop) {
  return engine_->PlayOn(Loaded(handle), node, loop);
}

GameSound::VoiceId XboxSound::PlaySoundOnTarget(SampleHandle handle, const void*, bool loop, TargetFunction function) {
  SoundSample* sample = Loaded(handle);
  // The callback is run only for a loaded sample; when it returns false nothing is played and the
  // answer is 0.
  if (sample == nullptr || !function) return 0;
  SoundTarget target;
  if (!function(target)) return 0;
  return engine_->PlayOnTarget(sample, target.owner, target.node.Get(), target.position, loop);
}

bool XboxSound::IsPlaying(VoiceId voice) { return engine_->FindVoice(voice) != nullptr; }

void XboxSound::PlayResume(VoiceId id, bool loop) {
  if (SoundVoice* voice = engine_->FindVoice(id)) voice->PlayResume(loop);
}

void XboxSound::StopSound(VoiceId id) {
  if (SoundVoice* voice = engine_->FindVoice(id)) voice->Stop();
}

void XboxSound::PauseSound(VoiceId id) {
  if (SoundVoice* voice = engine_->FindVoice(id)) voice->Pause();
}

// Values that are not numbers are ignored: they would reach the backend as integers.
void XboxSound::SetPitch(VoiceId id, float ratio) {
  SoundVoice* voice = engine_->FindVoice(id);
  if (voice != nullptr && !std::isnan(ratio)) voice->pitch = std::clamp(ratio, 0.0f, 4.0f);
}

void XboxSound::SetPan(VoiceId id, float pan) {
  SoundVoice* voice = engine_->FindVoice(id);
  // Pan is not clamped, so infinities have to be refused here as well as NaN.
  if (voice != nullptr && std::isfinite(pan)) voice->pan = pan;
}

float XboxSound::GetVolume(VoiceId id) {
  const SoundVoice* voice = engine_->FindVoice(id);
  return voice != nullptr ? voice->volume : 0.0f;
}

void XboxSound::SetVolume(VoiceId id, float volume) {
  SoundVoice* voice = engine_->FindVoice(id);
  if (voice != nullptr && !std::isnan(volume)) voice->volume = std::clamp(volume, 0.0f, 1.0f);
}

// Keeps maxDistance at or above minDistance. To go from 5 and 80 to 100 and 200, call this one
// first; in the other order SetMinRadius cuts the 100 to 80.
void XboxSound::SetRadius(VoiceId id, float distance) {
  SoundVoice* voice = engine_->FindVoice(id);
  if (voice != nullptr && !std::isnan(distance)) voice->maxDistance = std::max(voice->minDistance, distance);
}

void XboxSound::SetMinRadius(VoiceId id, float distance) {
  SoundVoice* voice = engine_->FindVoice(id);
  if (voice != nullptr && !std::isnan(distance)) voice->minDistance = std::min(voice->maxDistance, distance);
}

void XboxSound::SetFade(VoiceId id, float fade) {
  if (SoundVoice* voice = engine_->FindVoice(id)) voice->fade = fade;
}

void XboxSound::StopAllSounds() { engine_->StopAll(); }

void XboxSound::StopSample(SampleHandle handle) { engine_->StopSample(Loaded(handle)); }

void XboxSound::StopAllOfOwner(const void* owner) { engine_->StopAllOfOwner(owner); }

void XboxSound::StopAllOnTarget(const void*, OwnerFunction function) {
  if (!function) return;
  // Null is also the owner of voices that have none, so a null answer stops nothing.
  if (const void* owner = function()) StopAllOfOwner(owner);
}

void XboxSound::PauseAll() { engine_->PauseAll(); }

void XboxSound::ResumeAll() { engine_->ResumeAll(); }

void XboxSound::SetReverb(const char* presetName) {
  static const char* const kPresets[] = {"PADDED ROOM", "SMALL ROOM", "LARGE ROOM", "LARGE HALL", "OPERA"};
  if (presetName == nullptr) return;
  // The position in kPresets is the environment number, so the order of the names matters: "large
  // hall" selects 3. An unknown name leaves the environment as it was.
  for (std::uint32_t i = 0; i < 5; ++i) {
    if (CaseInsensitiveCompare(presetName, kPresets[i]) == 0) {
      engine_->SetEnvironment(i);
      return;
    }
  }
}

void XboxSound::UnloadAll() {
  // nextHandle_ is not reset, so handles from before the unload do not name samples loaded later.
  handleToSample_.clear();
  sampleToHandle_.clear();
  engine_->UnloadAll();
}

void XboxSound::SetListenerNode(ni::NiAVObject* node) { listener_ = node; }

float XboxSound::GetCategoryVolume(std::uint32_t category) { return engine_->GetCategoryGain(category); }

void XboxSound::SetCategoryVolume(std::uint32_t category, float gain) { engine_->SetCategoryGain(category, gain); }

void XboxSound::Update(const ni::NiPoint3* position, const ni::NiMatrix3* rotation) {
  engine_->Update(position, rotation);
}

}  // namespace zov::sound
