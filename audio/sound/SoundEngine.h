#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "scene/NiAVObject.h"
#include "scene/NiMath.h"

namespace zov::sound {

class SoundBackend;
class SoundSample;
class SoundVoice;

// Owns the loaded samples and their voices, the category gains and the rolloff curve of
// 3D voices. Once per game tick Update turns every voice's state into backend calls.
class SoundEngine {
 public:
  using FileReader = std::function<bool(const std::string&, std::vector<std::uint8_t>&)>;
  static constexpr std::uint32_t kMaxVoicesAtPoint = 8;

  // With a backend: starts it and sets the listener defaults. The backend is not owned.
  explicit SoundEngine(SoundBackend* backend);
  ~SoundEngine();
  SoundEngine(const SoundEngine&) = delete;
  SoundEngine& operator=(const SoundEngine&) = delete;

  // A loaded sample whose name equals `name` on all but its last 3 characters (ignoring
  // ASCII case) is reused; else the reader reads the file. Null on failure.
  SoundSample* FindOrLoad(const std::string& name, bool streamed, const FileReader& reader);
  SoundSample* LoadFromMemory(const std::string& name, const std::vector<std::uint8_t>& bytes);
  bool HasSample(const SoundSample* sample) const;
  void UnloadSample(SoundSample* sample);
  void UnloadAll();

  std::uint32_t Play2D(SoundSample* sample, bool loop, std::uint32_t category);
  std::uint32_t PlayAt(SoundSample* sample, const ni::NiPoint3& position, bool loop);
  std::uint32_t PlayOn(SoundSample* sample, ni::NiAVObject* node, bool loop);
  std::uint32_t PlayOnTarget(SoundSample* sample, const void* owner, ni::NiAVObject* node,
                             const ni::NiPoint3& position, bool loop);

  SoundVoice* FindVoice(std::uint32_t id) const;
  void StopAll();
  void StopSample(SoundSample* sample);
  void StopAllOfOwner(const void* owner);
  void PauseAll();
  void ResumeAll();
  void SetEnvironment(std::uint32_t index);
  void Update(const ni::NiPoint3* position, const ni::NiMatrix3* rotation);

  float GetCategoryGain(std::uint32_t category) const { return category <= 2 ? gains_[category] : 1.0f; }
  void SetCategoryGain(std::uint32_t category, float gain);

  SoundBackend* Backend() const { return backend_; }
  const std::vector<SoundSample*>& Samples() const { return samples_; }
  const std::vector<SoundVoice*>& Voices() const { return voices_; }
  const std::vector<std::uint32_t>& PausedIds() const { return pausedIds_; }
  const float* RolloffCurve() const { return curve_; }

  // Instance ids: one process-wide counter; after 0xFFFFFFFF comes 100.
  static std::uint32_t NextInstanceId();
  static void SetNextInstanceId(std::uint32_t next);

 private:
  friend class SoundVoice;
  SoundVoice* NewVoice(SoundSample* sample);
  void RemoveVoice(SoundVoice* voice);

  SoundBackend* backend_;
  std::vector<SoundSample*> samples_;
  std::vector<SoundVoice*> voices_;
  std::vector<std::uint32_t> pausedIds_;
  float gains_[3] = {1.0f, 1.0f, 1.0f};
  float curve_[6] = {};
};

}  // namespace zov::sound
