#pragma once
#include <cstdint>
#include <vector>

#include "scene/NiAVObject.h"
#include "scene/NiMath.h"
#include "scene/NiPointer.h"

namespace zov::sound {

class SoundBackend;
class SoundEngine;
class SoundSample;

// One playing instance of a sample. Game calls only mark it; the engine's per-tick update
// turns its state into backend calls.
class SoundVoice {
 public:
  static constexpr std::uint32_t kPacketCount = 10;
  static constexpr std::uint32_t kPacketPending = 0x8000000A;

  SoundVoice(SoundEngine* engine, SoundSample* sample, std::uint32_t id);
  ~SoundVoice();
  SoundVoice(const SoundVoice&) = delete;
  SoundVoice& operator=(const SoundVoice&) = delete;

  // A paused voice resumes where it was (with its stored loop flag); any other restarts
  // from the beginning as a 2D voice.
  void PlayResume(bool loop);
  // The same as a 3D voice at a fixed point, or following a node.
  void StartAt(const ni::NiPoint3& point, bool loop);
  void StartOn(ni::NiAVObject* target, bool loop);
  // Stops at once; the next update removes the voice.
  void Stop();
  // Pauses (kept position) without finishing.
  void Pause();
  void Update(SoundBackend& backend);
  void RefillStream(SoundBackend& backend);
  // Stops, gives back the backend voices and leaves the sample's and the engine's lists.
  // The caller frees the voice.
  void Destroy();

  SoundEngine* engine;
  SoundSample* sample;
  std::uint32_t id;
  const void* owner = nullptr;
  ni::NiPointer<ni::NiAVObject> node;
  ni::NiPoint3 position;
  std::uint8_t startPending = 0;
  std::uint8_t is3D = 0;
  std::uint8_t paused = 0;
  std::uint8_t finished = 0;
  std::uint8_t loop = 0;
  float volume = 1.0f;
  float pan = 0.0f;
  float pitch = 1.0f;
  float minDistance;
  float maxDistance;
  float fade = 0.0f;
  std::uint32_t fadeWords[2] = {};
  std::uint32_t category = 0;
  std::uint32_t bufferVoice = 0;
  std::uint32_t streamVoice = 0;
  std::vector<std::uint8_t> packetBuffer;
  std::uint32_t packetBytes = 0;
  std::uint32_t packetStatus[kPacketCount] = {};
  std::uint32_t readPosition = 0;
  std::uint8_t hasSource = 0;

 private:
  SoundBackend* Backend() const;
  // The backend voice that carries this voice's parameters: its stream voice when the
  // sample is streamed, else its buffer voice.
  std::uint32_t KindVoice() const;
  void ResumePaused();
  // Gives back the backend voices of an earlier start before a restart sets up new ones.
  void ReleaseBackendVoices();
  void ApplySourcePoint(SoundBackend& backend, std::uint32_t voice);
};

}  // namespace zov::sound
