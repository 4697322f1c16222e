/*
 * Keeps the loaded samples and the voices playing them, and drives the backend from their state. A
 * Play call makes a voice, enters it both in its sample's list and in the engine's, and returns
 * its id, or 0 when nothing was started. Update then sends the listener, lets each voice send its
 * own settings, deletes the finished ones and commits everything deferred. Pausing remembers ids
 * rather than pointers, so a voice that goes in the meantime is simply not found.
 */
#include "audio/sound/SoundEngine.h"

#include <algorithm>

#include "audio/sound/SoundBackend.h"
#include "audio/sound/SoundSample.h"
#include "audio/sound/SoundVoice.h"
#include "base/CaseInsensitiveCompare.h"

namespace zov::sound {
namespace {

std::uint32_t g_nextInstanceId = 1;

}  // namespace

std::uint32_t SoundEngine::NextInstanceId() {
  const std::uint32_t id = g_nextInstanceId++;
  // The Play calls return 0 for no voice and FindVoice rejects it, so the counter must not hand it
  // out after wrapping.
  if (g_nextInstanceId == 0) g_nextInstanceId = 100;
  return id;
}

void SoundEngine::SetNextInstanceId(std::uint32_t next) { g_nextInstanceId = next; }

SoundEngine::SoundEngine(SoundBackend* backend) : backend_(backend) {
  // Without a backend the rolloff curve stays all zero and Update returns at once, but samples can
  // still be loaded.
  if (backend_ == nullptr) return;
  backend_->Start();
  backend_->Prepare();
  backend_->SetDopplerFactor(2.0f, false);
  // The settings from here on are deferred: they wait for a CommitDeferredSettings, which Update
  // issues at its end.
  backend_->SetDistanceFactor(0.2f, true);
  backend_->SetRolloffFactor(1.0f, true);
  backend_->SetListenerPosition(0.0f, 0.0f, 0.0f, true);
  backend_->SetEnvironment(0, true);
  static const float kCurve[6] = {1.0f, 0.9f, 0.8f, 0.5f, 0.25f, 0.0f};
  std::copy(std::begin(kCurve), std::end(kCurve), curve_);
}

SoundEngine::~SoundEngine() { UnloadAll(); }

SoundSample* SoundEngine::FindOrLoad(const std::string& name, bool streamed, const FileReader& reader) {
  // Also keeps the unsigned subtraction below from wrapping on a short name.
  if (name.size() <= 3) return nullptr;
  const std::size_t stem = name.size() - 3;
  for (SoundSample* sample : samples_) {
    // The stored name only has to begin with the stem: "door.wav" gives the 5 characters "door.",
    // which "DOOR.abc" matches too. The streamed flag is not compared, so a sample loaded the
    // other way is returned as it is.
    if (sample->name.size() >= stem && EqualsIgnoreCase(std::string_view(name).substr(0, stem),
                                                        std::string_view(sample->name).substr(0, stem))) {
      return sample;
    }
  }
  if (!reader) return nullptr;
  std::vector<std::uint8_t> bytes;
  if (!reader(name, bytes)) return nullptr;
  auto* sample = new SoundSample;
  sample->streamed = streamed;
  if (!sample->ParseWav(bytes.data(), bytes.size(), streamed)) {
    delete sample;
    return nullptr;
  }
  sample->name = name;
  // A streamed sample keeps the file's bytes; the move must come after ParseWav has read them.
  if (streamed) sample->wholeFile = std::move(bytes);
  samples_.push_back(sample);
  return sample;
}

// Does not look for a sample of the same name: loading one twice lists both, and FindOrLoad then
// returns the earlier.
SoundSample* SoundEngine::LoadFromMemory(const std::string& name, const std::vector<std::uint8_t>& bytes) {
  auto* sample = new SoundSample;
  if (!sample->ParseWav(bytes.data(), bytes.size(), false)) {
    delete sample;
    return nullptr;
  }
  sample->name = name;
  samples_.push_back(sample);
  return sample;
}

// Compares addresses without reading the sample, so the Play calls can turn down a null or
// unlisted pointer by returning 0.
bool SoundEngine::HasSample(const SoundSample* sample) const {
  return sample != nullptr && std::find(samples_.begin(), samples_.end(), sample) != samples_.end();
}

void SoundEngine::UnloadSample(SoundSample* sample) {
  if (!HasSample(sample)) return;
  // Destroy takes the voice out of this list, which is what lets the loop end; the sample may only
  // be deleted once no voice refers to it.
  while (!sample->voices.empty()) {
    SoundVoice* voice = sample->voices.front();
    voice->Destroy();
    delete voice;
  }
  samples_.erase(std::find(samples_.begin(), samples_.end(), sample));
  delete sample;
}

void SoundEngine::UnloadAll() {
  while (!samples_.empty()) UnloadSample(samples_.front());
}

SoundVoice* SoundEngine::NewVoice(SoundSample* sample) {
  auto* voice = new SoundVoice(this, sample, NextInstanceId());
  // Both lists point to the same voice; RemoveVoice clears the engine's side only.
  sample->voices.push_back(voice);
  voices_.push_back(voice);
  return voice;
}

// A voice that goes (its sample unloaded while a level reloads under the end-of-level screen,
// say) leaves the paused list with it: nothing that is not there stays listed to resume.
void SoundEngine::RemoveVoice(SoundVoice* voice) {
  voices_.erase(std::remove(voices_.begin(), voices_.end(), voice), voices_.end());
  pausedIds_.erase(std::remove(pausedIds_.begin(), pausedIds_.end(), voice->id), pausedIds_.end());
}

std::uint32_t SoundEngine::Play2D(SoundSample* sample, bool loop, std::uint32_t category) {
  if (!HasSample(sample)) return 0;
  SoundVoice* voice = NewVoice(sample);
  voice->PlayResume(loop);
  voice->category = category;
  return voice->id;
}

std::uint32_t SoundEngine::PlayAt(SoundSample* sample, const ni::NiPoint3& position, bool loop) {
  // The limit counts all voices of the sample, those on nodes and 2D ones included: with 7 an
  // eighth starts, with 8 the call returns 0.
  if (!HasSample(sample) || sample->voices.size() >= kMaxVoicesAtPoint) return 0;
  SoundVoice* voice = NewVoice(sample);
  voice->StartAt(position, loop);
  return voice->id;
}

std::uint32_t SoundEngine::PlayOn(SoundSample* sample, ni::NiAVObject* node, bool loop) {
  if (!HasSample(sample)) return 0;
  SoundVoice* voice = NewVoice(sample);
  voice->StartOn(node, loop);
  return voice->id;
}

std::uint32_t SoundEngine::PlayOnTarget(SoundSample* sample, const void* owner, ni::NiAVObject* node,
                                        const ni::NiPoint3& position, bool loop) {
  if (!HasSample(sample)) return 0;
  SoundVoice* voice;
  // A voice on a node is not held to the limit; only the fallback to a fixed position is.
  if (node != nullptr) {
    voice = NewVoice(sample);
    voice->StartOn(node, loop);
  } else {
    if (sample->voices.size() >= kMaxVoicesAtPoint) return 0;
    voice = NewVoice(sample);
    voice->StartAt(position, loop);
  }
  voice->category = 0;
  // The owner is only compared by address, in StopAllOfOwner.
  voice->owner = owner;
  return voice->id;
}

SoundVoice* SoundEngine::FindVoice(std::uint32_t id) const {
  if (id == 0) return nullptr;
  for (SoundVoice* voice : voices_) {
    if (voice->id == id) return voice;
  }
  return nullptr;
}

// Every voice ends, so none is left to resume: a level left from the pause menu leaves no
// paused id behind for the next resume.
void SoundEngine::StopAll() {
  for (SoundSample* sample : samples_) StopSample(sample);
  pausedIds_.clear();
}

void SoundEngine::StopSample(SoundSample* sample) {
  if (sample == nullptr) return;
  // Works on a copy, so the loop holds even if stopping a voice changes the sample's list.
  const std::vector<SoundVoice*> voices = sample->voices;
  for (SoundVoice* voice : voices) voice->Stop();
}

void SoundEngine::StopAllOfOwner(const void* owner) {
  for (SoundSample* sample : samples_) {
    const std::vector<SoundVoice*> voices = sample->voices;
    for (SoundVoice* voice : voices) {
      if (voice->owner == owner) voice->Stop();
    }
  }
}

// A second PauseAll before the ResumeAll (a movie that failed to open keeps the sound
// paused, then the next one pauses it again) lists no voice twice: each resumes once.
void SoundEngine::PauseAll() {
  for (SoundSample* sample : samples_) {
    for (SoundVoice* voice : sample->voices) {
      voice->Pause();
      if (std::find(pausedIds_.begin(), pausedIds_.end(), voice->id) == pausedIds_.end()) {
        pausedIds_.push_back(voice->id);
      }
    }
  }
}

// Only a voice that is still paused resumes where it stopped; one that plays again by now
// plays on rather than starting over.
void SoundEngine::ResumeAll() {
  for (std::uint32_t id : pausedIds_) {
    SoundVoice* voice = FindVoice(id);
    if (voice == nullptr || !voice->paused) continue;
    // A 3D voice with a node starts on it again, one without a node at its stored position.
    if (voice->is3D && voice->node) {
      voice->StartOn(voice->node.Get(), voice->loop != 0);
    } else if (voice->is3D) {
      voice->StartAt(voice->position, voice->loop != 0);
    } else {
      voice->PlayResume(voice->loop != 0);
    }
  }
  pausedIds_.clear();
}

void SoundEngine::SetEnvironment(std::uint32_t index) {
  if (backend_ != nullptr && index <= 4) backend_->SetEnvironment(index, true);
}

void SoundEngine::SetCategoryGain(std::uint32_t category, float gain) {
  // The self-comparison fails only for NaN, which would otherwise spread into every level computed
  // from the gain. Categories above 2 have no slot and are ignored.
  if (category <= 2 && gain == gain) gains_[category] = gain;
}

void SoundEngine::Update(const ni::NiPoint3* position, const ni::NiMatrix3* rotation) {
  if (backend_ == nullptr) return;
  const ni::NiPoint3 p = position ? *position : ni::NiPoint3{};
  const ni::NiMatrix3 r = rotation ? *rotation : ni::NiMatrix3::Identity();
  backend_->SetListenerPosition(p.x, p.y, p.z, true);
  backend_->SetListenerVelocity(0.0f, 0.0f, 0.0f, true);
  // Front is the negated first column of the rotation and top its second column. The identity used
  // for a missing rotation gives front (-1, 0, 0) and top (0, 1, 0).
  backend_->SetListenerOrientation(-r.m[0][0], -r.m[1][0], -r.m[2][0], r.m[0][1], r.m[1][1], r.m[2][1], true);

  for (std::size_t si = 0; si < samples_.size(); ++si) {
    SoundSample* sample = samples_[si];
    // The index advances only past a voice that stays. With A, B, C and B finished, index 1 is
    // visited again and now holds C.
    for (std::size_t vi = 0; vi < sample->voices.size();) {
      SoundVoice* voice = sample->voices[vi];
      voice->Update(*backend_);
      if (voice->finished) {
        voice->Destroy();  // the next voice moves into this place
        delete voice;
      } else {
        ++vi;
      }
    }
  }
  // Comes after the loop so that listener and voice changes of one tick take effect together.
  backend_->CommitDeferredSettings();
  backend_->Update();
}

}  // namespace zov::sound
