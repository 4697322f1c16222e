#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <vector>

#include "audio/I3DL2Source.h"
#include "audio/MixBinVolume.h"

namespace zov::audio {

// The eight audio tables the game keeps in default.xbe, by NTSC-U virtual address.
struct XbeAudioTables {
  static constexpr std::uint32_t kHrtfGridAddress = 0x262960, kHrtfGridBytes = 3782;
  static constexpr std::uint32_t kHrtfRecordsAddress = 0x2513A0, kHrtfRecordsBytes = 71104;
  static constexpr std::uint32_t kFallbackHrtfAddress = 0x263A38, kHrtfRecordBytes = 32;
  static constexpr std::uint32_t kEarTableAAddress = 0x2510C0, kEarTableBAddress = 0x251178, kEarTableBytes = 180;
  static constexpr std::uint32_t kReflectionsAddress = 0x263A68, kReflectionsBytes = 80;
  static constexpr std::uint32_t kDiffusionAddress = 0x263AB8, kDiffusionBytes = 32;
  static constexpr std::uint32_t kReverbDelaysAddress = 0x263AE8, kReverbDelaysBytes = 32;
  static constexpr unsigned kHrtfRecordCount = 2222;

  std::vector<std::uint16_t> hrtfGrid;     // 61 azimuth rows (0-180 by 3) x 31 elevations (-90-90 by 6)
  std::vector<std::uint8_t> hrtfRecords;   // 2222 records of 32 bytes
  std::vector<std::uint8_t> fallbackHrtf;  // one record of 32 bytes
  std::vector<float> earA;                 // 45 floats by degree
  std::vector<float> earB;
  std::vector<float> reflections;   // 20
  std::vector<float> diffusion;     // 8
  std::vector<float> reverbDelays;  // 8, seconds
};

// The game's I3DL2 listener values (millibels, seconds, percent, Hz).
struct I3DL2Listener {
  std::int32_t room = -1000;
  std::int32_t roomHF = -100;
  float roomRolloffFactor = 0.0f;
  float decayTime = 1.49f;
  float decayHFRatio = 0.83f;
  std::int32_t reflections = -2602;
  float reflectionsDelay = 0.007f;
  std::int32_t reverb = 200;
  float reverbDelay = 0.011f;
  float diffusion = 100.0f;
  float density = 100.0f;
  float hfReference = 5000.0f;
};

struct Ds3dVector {
  float x = 0, y = 0, z = 0;
};

// The listener record and its context.
struct Ds3dListener {
  Ds3dVector position;
  Ds3dVector velocity;
  Ds3dVector front{0, 0, 1};
  Ds3dVector top{0, 1, 0};
  float distanceFactor = 1.0f;
  float rolloffFactor = 1.0f;
  float dopplerFactor = 1.0f;
  Ds3dVector right{1, 0, 0};
  std::uint8_t surround = 0;
};

// The game's 3D buffer record.
struct Ds3dBufferParams {
  static constexpr std::uint32_t kModeNormal = 0, kModeHeadRelative = 1, kModeDisabled = 2;
  std::uint32_t size = 76;
  Ds3dVector position;
  Ds3dVector velocity;
  std::uint32_t insideConeAngle = 360;
  std::uint32_t outsideConeAngle = 360;
  Ds3dVector coneOrientation{0, 0, 1};
  std::int32_t coneOutsideVolume = 0;
  float minDistance = 1.0f;
  float maxDistance = 1.0e9f;
  std::uint32_t mode = kModeNormal;
  float distanceFactor = 1.0f;
  float rolloffFactor = 1.0f;
  float dopplerFactor = 1.0f;
};

// What the voice driver writes into a voice's VP registers.
struct VoiceRegisterSet {
  std::uint32_t hardwareVoiceCount = 1;
  std::uint32_t volumeA[3] = {};
  std::uint32_t volumeB[3] = {};
  std::uint32_t volumeC[3] = {};
  std::uint8_t mixbins[8] = {};
  std::uint32_t pitch = 0;
  std::int32_t directHF = 0;
  std::int32_t roomHF = 0;
  std::uint32_t misc = 0;
  std::uint32_t filter = 0;
  std::int32_t hrtf[2] = {-1, -1};
  float azimuth = 0;
  float elevation = 0;
};

// One voice of the model.
struct Ds3dVoice {
  std::uint32_t flags = 0;
  std::uint32_t sampleRate = 0;
  std::int32_t pitch = 0;        // 4096 per octave relative to 48000 Hz
  std::int32_t volume = 0;       // the set volume less the headroom, mB
  std::int32_t headroom = 600;
  std::uint32_t mixbinCount = 0;
  std::uint8_t mixbinList[8] = {};
  std::int32_t mixbinVolumes[32] = {};
  std::uint16_t channels = 1;
  std::uint8_t is3d = 0;
  Ds3dBufferParams params;
  I3DL2Source source;
  std::vector<float> rolloffCurve;
  std::uint32_t changes = 0x1FF;
  std::uint8_t active = 0;
  // Computed 3D state.
  Ds3dVector direction;
  float distance = 0;
  float azimuth = 0;
  float elevation = 0;
  float coneAngle = 0;
  std::int32_t distanceAttenuation = 0;
  std::int32_t coneAttenuation = 0;
  std::int32_t frontGain = 0;
  std::int32_t rearGain = 0;
  std::int32_t sideGain = 0;
  std::int32_t centreGain = 0;
  std::int32_t dopplerPitch = 0;
  std::int32_t hrtf[2] = {-1, -1};
  std::uint32_t centre = 0;
  // I3DL2 results.
  std::int32_t directLevel = 0;
  std::int32_t roomLevel = 0;
  std::int32_t directHFCoefficient = 0;
  std::int32_t roomHFCoefficient = 0;
  VoiceRegisterSet registers;
};

// Change bits of voices and the listener.
enum Ds3dChange : std::uint32_t {
  kDs3dPosition = 0x01,
  kDs3dAngles = 0x02,
  kDs3dDistanceAttenuation = 0x04,
  kDs3dConeAngle = 0x08,
  kDs3dConeAttenuation = 0x10,
  kDs3dFrontRear = 0x20,
  kDs3dSide = 0x40,
  kDs3dDoppler = 0x80,
  kDs3dI3DL2Source = 0x100,
  kDs3dI3DL2Listener = 0x200,
  kDs3dOrientation = 0x400,
};

// Creation flags that matter to the model.
inline constexpr std::uint32_t kVoiceFlag3d = 0x10;
inline constexpr std::uint32_t kVoiceFlagsNoPitch = 0x182000;  // no pitch, no headroom
inline constexpr std::uint32_t kVoiceFlagMuteAtMax = 0x20000;

// The words of the reverb parameter image: a leading word, the effects image's reverb state
// block (70 words) and the 66 words the DSP receives.
inline constexpr unsigned kReverbImageWords = 137;
inline constexpr unsigned kReverbStateBytes = 280;
inline constexpr unsigned kReverbParameterWords = 66;
inline constexpr unsigned kReverbParameterStart = 71;

// The listener and voice parameters in the form of the game's DirectSound 3D model, turned
// into voice register sets and the reverb's DSP parameters. Game thread only.
class Ds3dModel {
 public:
  // Refers to `tables` (not owned); with none it uses an empty set of its own.
  explicit Ds3dModel(const XbeAudioTables* tables = nullptr);

  // Reads the eight tables from the bytes of default.xbe; on failure `tables` keeps what it held.
  static bool LoadXbeTables(XbeAudioTables& tables, const std::vector<std::uint8_t>& xbe);

  // The effects image's 280-byte reverb state block; no recalculation happens here.
  void SetEffectsI3DL2Block(const std::uint8_t* block);

  void SetListenerPosition(float x, float y, float z, bool deferred);
  void SetListenerVelocity(float x, float y, float z, bool deferred);
  void SetListenerOrientation(float fx, float fy, float fz, float tx, float ty, float tz, bool deferred);
  void SetI3DL2Listener(const I3DL2Listener& values, bool deferred);
  // The backend sets the three factors in the record directly and then marks the change.
  Ds3dListener& Listener() { return listener_; }
  void SetSurround(bool surround) { listener_.surround = surround ? 1 : 0; }
  void MarkListenerChanged(std::uint32_t bits, bool deferred);
  void CommitDeferred();

  std::uint32_t CreateVoice(std::uint32_t flags, std::uint16_t channels, std::uint32_t sampleRate);
  void DestroyVoice(std::uint32_t id);
  void ActivateVoice(std::uint32_t id);
  void DeactivateVoice(std::uint32_t id);
  bool IsVoiceActive(std::uint32_t id) const;
  const VoiceRegisterSet* GetVoiceRegisters(std::uint32_t id) const;
  const Ds3dVoice* Voice(std::uint32_t id) const;

  // 3D voices only; others ignore them.
  void SetPosition(std::uint32_t id, float x, float y, float z, bool deferred);
  void SetVelocity(std::uint32_t id, float x, float y, float z, bool deferred);
  void SetI3DL2Source(std::uint32_t id, const I3DL2Source& source, bool deferred);
  void SetMaxDistance(std::uint32_t id, float distance, bool deferred);
  void SetMinDistance(std::uint32_t id, float distance, bool deferred);
  void SetRolloffCurve(std::uint32_t id, const float* points, std::uint32_t count, bool deferred);
  // Every voice, applied at once.
  void SetFrequency(std::uint32_t id, std::uint32_t hz);
  void SetVolume(std::uint32_t id, std::int32_t millibels);
  void SetMixBins(std::uint32_t id, const MixBinVolume* pairs, std::uint32_t count);

  // Recalculates an active voice from its change bits; returns the bits it handled.
  std::uint32_t RefreshVoice(Ds3dVoice& voice);

  const XbeAudioTables& Tables() const { return *tables_; }
  const I3DL2Listener& I3DL2() const { return i3dl2_; }
  std::uint32_t PendingChanges() const { return pending_; }
  std::int32_t ReverbGeneration() const { return reverbGeneration_; }
  // W[0..136]; the DSP's 66 words start at W[71].
  const std::uint32_t* ReverbImage() const { return reverbImage_.data(); }
  const std::uint32_t* ReverbParameters() const { return reverbImage_.data() + kReverbParameterStart; }

  // Fills W[71..136] of `image` and rewrites the delay-line lengths in W[44..70].
  static void ComputeReverbParameters(const I3DL2Listener& values, std::uint32_t* image,
                                      const XbeAudioTables& tables);

 private:
  Ds3dVoice* Find(std::uint32_t id);
  Ds3dVoice* Find3d(std::uint32_t id);
  void Changed3d(Ds3dVoice& voice, std::uint32_t bits, bool deferred);
  void Compute3d(Ds3dVoice& voice);
  void ComputeMixBinVolumes(Ds3dVoice& voice) const;
  void UpdatePitchWord(Ds3dVoice& voice) const;
  static void PackMixBins(Ds3dVoice& voice);

  XbeAudioTables ownTables_;
  const XbeAudioTables* tables_;
  Ds3dListener listener_;
  I3DL2Listener i3dl2_;
  std::uint32_t pending_ = 0;
  std::array<std::uint32_t, kReverbImageWords> reverbImage_{};
  std::array<std::uint8_t, kReverbStateBytes> effectsBlock_{};
  std::uint8_t effectsBlockPresent_ = 0;
  std::int32_t reverbGeneration_ = 0;
  std::map<std::uint32_t, Ds3dVoice> voices_;
  std::uint32_t nextId_ = 1;
};

// 4096 per octave relative to 48000 Hz. 0 Hz (a format without a rate) gives the lowest pitch.
std::int32_t PitchFromFrequency(std::uint32_t hz);
std::int32_t MillibelsFromGain(float gain);
float GainFromMillibels(float millibels);
// The 16.16 coefficient of a one-pole low-pass that lowers high frequencies by `hfLevel` mB.
std::int32_t OnePoleCoefficient(std::int32_t hfLevel, float reference, float rate);
// Picks the HRTF record pair of a direction from the index grid (1891 entries, else base 0).
void SelectHrtfIndices(const std::vector<std::uint16_t>& grid, bool surround, float azimuth, float elevation,
                       std::int32_t out[2]);
// Copies `length` bytes at virtual address `address` of an XBE image; false when no section holds them.
bool ReadXbeRange(const std::vector<std::uint8_t>& xbe, std::uint32_t address, std::uint32_t length,
                  std::uint8_t* out);
// The effects image's 280-byte I3DL2 reverb state block.
bool ReadI3DL2EffectBlock(const std::vector<std::uint8_t>& image, std::uint8_t* out);

// The five environments the game selects by name (index 0-4; any other gives 0).
I3DL2Listener GetReverbPreset(std::uint32_t index);
struct ShelfResult {
  float coefficient;
  float gain;
};
ShelfResult ShelfFilter(float level, float hfLevel, float reference, float rate);

}  // namespace zov::audio
