#include "audio/Ds3dModel.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

namespace zov::audio {

namespace {

std::uint32_t Le32(const std::vector<std::uint8_t>& b, std::uint64_t at) {
  if (at + 4 > b.size()) return 0;
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

float Dot(const Ds3dVector& a, const Ds3dVector& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
float Length(const Ds3dVector& a) { return std::sqrt(Dot(a, a)); }

// The octant approximation of atan2 in degrees, for non-negative y and x.
float ApproxAtan(float y, float x) {
  if (x == 0 && y == 0) return 0;
  if (x > y) return 45.0f * y / x;
  return 90.0f - 45.0f * x / y;
}

std::int32_t Trunc(double v) {
  if (!(v > -2147483648.0)) return INT32_MIN;
  if (v >= 2147483647.0) return INT32_MAX;
  return static_cast<std::int32_t>(v);
}

std::int32_t ClampMb(std::int32_t v) { return std::clamp(v, -10000, 0); }

const Ds3dListener kHeadRelativeListener{};

template <typename T>
bool ReadTable(const std::vector<std::uint8_t>& xbe, std::uint32_t address, std::uint32_t bytes, std::vector<T>& out) {
  std::vector<std::uint8_t> raw(bytes);
  if (!ReadXbeRange(xbe, address, bytes, raw.data())) return false;
  out.resize(bytes / sizeof(T));
  std::memcpy(out.data(), raw.data(), out.size() * sizeof(T));
  return true;
}

}  // namespace

std::int32_t PitchFromFrequency(std::uint32_t hz) {
  if (hz == 48000) return 0;
  if (hz == 0) return -32767;  // log2(0) has no value: the lowest pitch the word holds
  const float octaves = std::log2(static_cast<float>(hz) / 48000.0f);
  return static_cast<std::int32_t>(std::lrint(octaves * 4096.0f));
}

float GainFromMillibels(float millibels) {
  return std::exp2((millibels * 0.0005f) * static_cast<float>(std::log2(10.0)));
}

std::int32_t MillibelsFromGain(float gain) {
  if (gain <= 0) return -10000;
  if (gain < 1) return Trunc(static_cast<float>(2000.0 * std::log10(gain)));
  return 0;
}

std::int32_t OnePoleCoefficient(std::int32_t hfLevel, float reference, float rate) {
  if (hfLevel == 0) return 0;
  const double c = std::cos(2.0 * M_PI * reference / rate);
  const double g = GainFromMillibels(2.0f * static_cast<float>(hfLevel));
  const double m = ((1 - c * g) - std::sqrt(std::max(0.0, 2 * (1 - c) * g - (1 - c * c) * g * g))) / (1 - g);
  if (m >= 1) return 0xFFFF;
  return Trunc(m * 65536.0);
}

void SelectHrtfIndices(const std::vector<std::uint16_t>& grid, bool surround, float azimuth, float elevation,
                       std::int32_t out[2]) {
  const std::int32_t e = Trunc(elevation + (elevation >= 0 ? 3.0f : -3.0f)) / 6 * 6;
  const float absAz = std::fabs(azimuth);
  std::int32_t a;
  const std::int32_t absE = e < 0 ? -e : e;
  if (absE == 90) {
    a = 0;
  } else if (absE < 36) {
    a = Trunc(absAz + 1.5f) / 3 * 3;
  } else if (absE < 66) {
    a = Trunc(absAz + 3.0f) / 6 * 6;
  } else {
    a = Trunc(absAz + 6.0f) / 12 * 12;
  }
  if (surround && a > 90) a = 180 - a;
  std::int32_t base = 0;
  if (grid.size() * 2 == XbeAudioTables::kHrtfGridBytes) {
    std::int32_t row = a / 3;
    std::int32_t column = (e + 90) / 6;
    if (row >= 61 || row < 0) row = 0;
    if (column >= 31 || column < 0) column = 0;
    base = grid[row * 31 + column];
  }
  out[0] = azimuth < 0 ? base + 1 : base;
  out[1] = azimuth < 0 ? base : base + 1;
}

bool ReadXbeRange(const std::vector<std::uint8_t>& xbe, std::uint32_t address, std::uint32_t length,
                  std::uint8_t* out) {
  if (xbe.size() < 512 || std::memcmp(xbe.data(), "XBEH", 4) != 0) return false;
  const std::uint32_t base = Le32(xbe, 0x104);
  const std::uint32_t count = Le32(xbe, 0x11C);
  const std::int64_t headers = static_cast<std::int64_t>(Le32(xbe, 0x120)) - base;
  // All arithmetic in 64 bits: a section's fields are outside input.
  // Headers before the file's start read as zeros and hold nothing: start at the first inside.
  const std::uint64_t first = headers < 0 ? static_cast<std::uint64_t>(-headers + 55) / 56 : 0;
  for (std::uint64_t i = first; i < count; ++i) {
    const std::int64_t h = headers + static_cast<std::int64_t>(56 * i);
    if (h >= static_cast<std::int64_t>(xbe.size())) break;  // every later header reads as zeros
    if (h < 0) continue;
    const std::uint64_t va = Le32(xbe, h + 4), vsize = Le32(xbe, h + 8);
    const std::uint64_t raw = Le32(xbe, h + 12), rawSize = Le32(xbe, h + 16);
    if (address < va || va + vsize < std::uint64_t{address} + length) continue;
    if (rawSize < length + (address - va)) continue;
    if (raw + rawSize > xbe.size()) continue;
    if (length) std::memcpy(out, xbe.data() + raw + (address - va), length);
    return true;
  }
  return false;
}

bool ReadI3DL2EffectBlock(const std::vector<std::uint8_t>& image, std::uint8_t* out) {
  if (image.size() < 0x6200 || Le32(image, 0x6110) == 0) return false;
  const std::uint64_t at = Le32(image, 0x6120);
  if (at + kReverbStateBytes > image.size()) return false;
  std::memcpy(out, image.data() + at, kReverbStateBytes);
  return true;
}

Ds3dModel::Ds3dModel(const XbeAudioTables* tables) : tables_(tables ? tables : &ownTables_) {}

bool Ds3dModel::LoadXbeTables(XbeAudioTables& tables, const std::vector<std::uint8_t>& xbe) {
  if (xbe.size() < 512 || std::memcmp(xbe.data(), "XBEH", 4) != 0) return false;
  XbeAudioTables t;
  using T = XbeAudioTables;
  if (!ReadTable(xbe, T::kHrtfGridAddress, T::kHrtfGridBytes, t.hrtfGrid) ||
      !ReadTable(xbe, T::kHrtfRecordsAddress, T::kHrtfRecordsBytes, t.hrtfRecords) ||
      !ReadTable(xbe, T::kFallbackHrtfAddress, T::kHrtfRecordBytes, t.fallbackHrtf) ||
      !ReadTable(xbe, T::kEarTableAAddress, T::kEarTableBytes, t.earA) ||
      !ReadTable(xbe, T::kEarTableBAddress, T::kEarTableBytes, t.earB) ||
      !ReadTable(xbe, T::kReflectionsAddress, T::kReflectionsBytes, t.reflections) ||
      !ReadTable(xbe, T::kDiffusionAddress, T::kDiffusionBytes, t.diffusion) ||
      !ReadTable(xbe, T::kReverbDelaysAddress, T::kReverbDelaysBytes, t.reverbDelays)) {
    return false;
  }
  tables = std::move(t);
  return true;
}

void Ds3dModel::SetEffectsI3DL2Block(const std::uint8_t* block) {
  std::memcpy(effectsBlock_.data(), block, kReverbStateBytes);
  effectsBlockPresent_ = 1;
}

void Ds3dModel::SetListenerPosition(float x, float y, float z, bool deferred) {
  listener_.position = {x, y, z};
  MarkListenerChanged(0x1FF, deferred);
}

void Ds3dModel::SetListenerVelocity(float x, float y, float z, bool deferred) {
  listener_.velocity = {x, y, z};
  MarkListenerChanged(kDs3dDoppler, deferred);
}

void Ds3dModel::SetListenerOrientation(float fx, float fy, float fz, float tx, float ty, float tz, bool deferred) {
  listener_.front = {fx, fy, fz};
  listener_.top = {tx, ty, tz};
  MarkListenerChanged(0x466, deferred);
}

void Ds3dModel::SetI3DL2Listener(const I3DL2Listener& values, bool deferred) {
  i3dl2_ = values;
  MarkListenerChanged(kDs3dI3DL2Listener | kDs3dI3DL2Source, deferred);
}

void Ds3dModel::MarkListenerChanged(std::uint32_t bits, bool deferred) {
  pending_ |= bits;
  if (!deferred) CommitDeferred();
}

void Ds3dModel::CommitDeferred() {
  if (pending_ & kDs3dOrientation) {
    const Ds3dVector& t = listener_.top;
    const Ds3dVector& f = listener_.front;
    listener_.right = {t.y * f.z - t.z * f.y, t.z * f.x - t.x * f.z, t.x * f.y - t.y * f.x};
  }
  if ((pending_ & kDs3dI3DL2Listener) && effectsBlockPresent_) {
    std::memcpy(&reverbImage_[1], effectsBlock_.data(), kReverbStateBytes);
    reverbImage_[0] = 0;
    ComputeReverbParameters(i3dl2_, reverbImage_.data(), *tables_);
    reverbImage_[1 + 4] |= 4;
    ++reverbGeneration_;
  }
  for (auto& [id, voice] : voices_) {
    if (!voice.is3d) continue;
    voice.changes |= pending_;
    voice.changes &= ~RefreshVoice(voice);
  }
  pending_ = 0;
}

std::uint32_t Ds3dModel::CreateVoice(std::uint32_t flags, std::uint16_t channels, std::uint32_t sampleRate) {
  Ds3dVoice v;
  v.flags = flags;
  v.sampleRate = sampleRate;
  v.pitch = PitchFromFrequency(sampleRate);
  v.headroom = (flags & (kVoiceFlag3d | kVoiceFlagsNoPitch)) ? 0 : 600;
  v.volume = -v.headroom;
  v.channels = channels;
  v.is3d = (flags & kVoiceFlag3d) ? 1 : 0;
  v.registers.hardwareVoiceCount = (channels >= 1 ? (channels - 1u) / 2u : 0u) + 1u;
  static constexpr std::uint8_t k3dBins[] = {6, 8, 7, 9, 10};
  static constexpr std::uint8_t k2dBins[] = {0, 1};
  const std::uint8_t* bins = v.is3d ? k3dBins : k2dBins;
  v.mixbinCount = v.is3d ? 5 : 2;
  for (std::uint32_t i = 0; i < v.mixbinCount; ++i) v.mixbinList[i] = bins[i];
  const std::uint32_t id = nextId_++;
  Ds3dVoice& voice = voices_.emplace(id, std::move(v)).first->second;
  PackMixBins(voice);
  ComputeMixBinVolumes(voice);
  UpdatePitchWord(voice);
  return id;
}

void Ds3dModel::DestroyVoice(std::uint32_t id) { voices_.erase(id); }

Ds3dVoice* Ds3dModel::Find(std::uint32_t id) {
  const auto it = voices_.find(id);
  return it == voices_.end() ? nullptr : &it->second;
}

Ds3dVoice* Ds3dModel::Find3d(std::uint32_t id) {
  Ds3dVoice* v = Find(id);
  return v && v->is3d ? v : nullptr;
}

const Ds3dVoice* Ds3dModel::Voice(std::uint32_t id) const {
  const auto it = voices_.find(id);
  return it == voices_.end() ? nullptr : &it->second;
}

void Ds3dModel::ActivateVoice(std::uint32_t id) {
  Ds3dVoice* v = Find(id);
  if (!v || v->active) return;
  v->active = 1;
  if (v->is3d) v->changes &= ~RefreshVoice(*v);
}

void Ds3dModel::DeactivateVoice(std::uint32_t id) {
  if (Ds3dVoice* v = Find(id)) v->active = 0;
}

bool Ds3dModel::IsVoiceActive(std::uint32_t id) const {
  const Ds3dVoice* v = Voice(id);
  return v && v->active;
}

const VoiceRegisterSet* Ds3dModel::GetVoiceRegisters(std::uint32_t id) const {
  const Ds3dVoice* v = Voice(id);
  return v ? &v->registers : nullptr;
}

void Ds3dModel::Changed3d(Ds3dVoice& voice, std::uint32_t bits, bool deferred) {
  voice.changes |= bits;
  if (deferred) return;
  voice.changes |= pending_;
  voice.changes &= ~RefreshVoice(voice);
}

void Ds3dModel::SetPosition(std::uint32_t id, float x, float y, float z, bool deferred) {
  if (Ds3dVoice* v = Find3d(id)) {
    v->params.position = {x, y, z};
    Changed3d(*v, 0x1FF, deferred);
  }
}

void Ds3dModel::SetVelocity(std::uint32_t id, float x, float y, float z, bool deferred) {
  if (Ds3dVoice* v = Find3d(id)) {
    v->params.velocity = {x, y, z};
    Changed3d(*v, kDs3dDoppler, deferred);
  }
}

void Ds3dModel::SetI3DL2Source(std::uint32_t id, const I3DL2Source& source, bool deferred) {
  if (Ds3dVoice* v = Find3d(id)) {
    v->source = source;
    Changed3d(*v, kDs3dI3DL2Source, deferred);
  }
}

void Ds3dModel::SetMaxDistance(std::uint32_t id, float distance, bool deferred) {
  if (Ds3dVoice* v = Find3d(id)) {
    v->params.maxDistance = distance;
    Changed3d(*v, kDs3dDistanceAttenuation, deferred);
  }
}

void Ds3dModel::SetMinDistance(std::uint32_t id, float distance, bool deferred) {
  if (Ds3dVoice* v = Find3d(id)) {
    v->params.minDistance = distance;
    Changed3d(*v, kDs3dDistanceAttenuation, deferred);
  }
}

void Ds3dModel::SetRolloffCurve(std::uint32_t id, const float* points, std::uint32_t count, bool deferred) {
  if (Ds3dVoice* v = Find3d(id)) {
    v->rolloffCurve.assign(points, points + (points ? count : 0));
    Changed3d(*v, kDs3dDistanceAttenuation, deferred);
  }
}

void Ds3dModel::SetFrequency(std::uint32_t id, std::uint32_t hz) {
  if (Ds3dVoice* v = Find(id)) {
    v->pitch = PitchFromFrequency(hz == 0 ? v->sampleRate : hz);
    UpdatePitchWord(*v);
  }
}

void Ds3dModel::SetVolume(std::uint32_t id, std::int32_t millibels) {
  if (Ds3dVoice* v = Find(id)) {
    v->volume = millibels - v->headroom;
    ComputeMixBinVolumes(*v);
  }
}

void Ds3dModel::SetMixBins(std::uint32_t id, const MixBinVolume* pairs, std::uint32_t count) {
  Ds3dVoice* v = Find(id);
  if (!v) return;
  v->mixbinCount = 0;
  for (std::uint32_t i = 0; pairs && i < count && v->mixbinCount < 8; ++i) {
    v->mixbinList[v->mixbinCount++] = static_cast<std::uint8_t>(pairs[i].mixbin);
    v->mixbinVolumes[pairs[i].mixbin & 31] = pairs[i].volume;
  }
  PackMixBins(*v);
  ComputeMixBinVolumes(*v);
}

void Ds3dModel::PackMixBins(Ds3dVoice& voice) {
  std::uint8_t* slots = voice.registers.mixbins;
  std::uint32_t filled = 0;
  for (; filled < voice.mixbinCount && filled < 8; ++filled) slots[filled] = voice.mixbinList[filled];
  for (; filled < 8; ++filled) {
    std::uint8_t candidate = 0;
    while (std::find(slots, slots + filled, candidate) != slots + filled) ++candidate;
    slots[filled] = candidate;
  }
  if (voice.is3d) voice.centre = slots[4] == 2 ? 1 : 0;
}

void Ds3dModel::UpdatePitchWord(Ds3dVoice& voice) const {
  if (voice.flags & kVoiceFlagsNoPitch) {
    voice.registers.pitch = 0;
    return;
  }
  std::int64_t p = voice.pitch;
  if (voice.is3d && voice.params.mode != Ds3dBufferParams::kModeDisabled) p += voice.dopplerPitch;
  p = std::clamp<std::int64_t>(p, -32767, 8191);
  voice.registers.pitch = static_cast<std::uint32_t>(static_cast<std::uint16_t>(p)) << 16;
}

void Ds3dModel::ComputeMixBinVolumes(Ds3dVoice& voice) const {
  std::int32_t extra[32] = {};
  if (voice.is3d && voice.params.mode != Ds3dBufferParams::kModeDisabled) {
    const std::int32_t base = voice.distanceAttenuation + voice.coneAttenuation;
    for (std::int32_t& e : extra) e = base;
    extra[6] = extra[7] = std::min(0, base + voice.sideGain + voice.frontGain + voice.directLevel);
    extra[8] = extra[9] = std::min(0, base + voice.rearGain + voice.directLevel);
    extra[2] = voice.centre ? std::min(0, base + voice.frontGain + voice.centreGain + voice.directLevel) : base;
    extra[10] = std::min(0, base + voice.roomLevel);
  }
  VoiceRegisterSet& r = voice.registers;
  const std::uint32_t count = std::min<std::uint32_t>(r.hardwareVoiceCount, 3);
  const std::uint32_t perVoice = voice.mixbinCount / std::max<std::uint32_t>(1, r.hardwareVoiceCount);
  for (std::uint32_t i = 0; i < count; ++i) {
    std::uint32_t s[8];
    for (std::uint32_t k = 0; k < 8; ++k) {
      if (perVoice * i <= k && k < perVoice * (i + 1)) {
        const std::uint32_t bin = r.mixbins[k] & 31;
        const std::int64_t t = -(static_cast<std::int64_t>(voice.mixbinVolumes[bin]) + voice.volume) - extra[bin];
        const std::uint32_t scaled = static_cast<std::uint32_t>(t * 64);
        s[k] = std::min<std::uint32_t>(0xFFF, scaled / 100);
      } else {
        s[k] = 0xFFF;
      }
    }
    r.volumeA[i] = s[1] << 20 | (s[7] & 0xF) << 16 | s[0] << 4 | (s[6] & 0xF);
    r.volumeB[i] = s[3] << 20 | ((s[7] >> 4) & 0xF) << 16 | s[2] << 4 | ((s[6] >> 4) & 0xF);
    r.volumeC[i] = s[5] << 20 | ((s[7] >> 8) & 0xF) << 16 | s[4] << 4 | ((s[6] >> 8) & 0xF);
  }
}

void Ds3dModel::Compute3d(Ds3dVoice& v) {
  const Ds3dListener& L = listener_;
  const bool headRelative = v.params.mode == Ds3dBufferParams::kModeHeadRelative;
  // Position.
  Ds3dVector rel = v.params.position;
  if (!headRelative) rel = {rel.x - L.position.x, rel.y - L.position.y, rel.z - L.position.z};
  if (rel.x == 0 && rel.y == 0 && rel.z == 0) {
    v.direction = {};
    v.distance = 0;
  } else if (rel.x == FLT_MAX || rel.y == FLT_MAX || rel.z == FLT_MAX) {
    v.distance = 3.4028235e38f;
    v.direction = rel;
  } else {
    v.distance = Length(rel);
    v.direction = {rel.x / v.distance, rel.y / v.distance, rel.z / v.distance};
  }
  // Angles.
  const Ds3dListener& basis = headRelative ? kHeadRelativeListener : L;
  const float f = Dot(basis.front, v.direction);
  const float r = Dot(basis.right, v.direction);
  const float u = Dot(basis.top, v.direction);
  if (v.distance == 0) {
    v.azimuth = v.elevation = 0;
  } else {
    v.elevation = ApproxAtan(std::fabs(u), std::sqrt(f * f + r * r));
    if (u < 0) v.elevation = -v.elevation;
    v.azimuth = ApproxAtan(std::fabs(r), std::fabs(f));
    if (f < 0) v.azimuth = 180.0f - v.azimuth;
    if (r < 0) v.azimuth = -v.azimuth;
  }
  SelectHrtfIndices(tables_->hrtfGrid, L.surround != 0, v.azimuth, v.elevation, v.hrtf);
  // Distance attenuation.
  const float minD = v.params.minDistance, maxD = v.params.maxDistance;
  if (v.distance <= minD) {
    v.distanceAttenuation = 0;
  } else if ((v.flags & kVoiceFlagMuteAtMax) && v.distance >= maxD) {
    v.distanceAttenuation = -10000;
  } else if (!v.rolloffCurve.empty()) {
    const std::int64_t n = static_cast<std::int64_t>(v.rolloffCurve.size());
    const float step = (maxD - minD) / static_cast<float>(n);
    const float d = std::min(v.distance, maxD) - minD;
    std::int64_t i = step > 0 ? static_cast<std::int64_t>(std::min(d / step, static_cast<float>(n))) : n - 1;
    i = std::clamp<std::int64_t>(i, 0, n - 1);
    const float g0 = i == 0 ? 1.0f : v.rolloffCurve[i - 1];
    const float gain = step > 0 ? g0 + (d - static_cast<float>(i) * step) / step * (v.rolloffCurve[i] - g0)
                                : v.rolloffCurve[i];
    v.distanceAttenuation = MillibelsFromGain(gain);
  } else {
    const float x = L.rolloffFactor * v.params.rolloffFactor * (std::min(v.distance, maxD) / minD - 1.0f);
    v.distanceAttenuation = x >= 0 ? Trunc(-2000.0 * std::log10(static_cast<double>(x) + 1.0)) : 0;
  }
  // Cone angle: twice the angle between the cone axis and the way to the listener.
  const Ds3dVector& o = v.params.coneOrientation;
  const Ds3dVector& dir = v.direction;
  const float S = Length({o.x + dir.x, o.y + dir.y, o.z + dir.z});
  const float D = Length({o.x - dir.x, o.y - dir.y, o.z - dir.z});
  if (S == 0 && D == 0) {
    v.coneAngle = 0;
  } else if (D > S) {
    v.coneAngle = 4.0f * 45.0f * S / D;
  } else {
    v.coneAngle = 4.0f * (90.0f - 45.0f * D / S);
  }
  // Cone attenuation.
  const std::uint32_t inside = v.params.insideConeAngle, outside = v.params.outsideConeAngle;
  if (v.coneAngle <= static_cast<float>(inside)) {
    v.coneAttenuation = 0;
  } else if (inside < outside && v.coneAngle >= static_cast<float>(outside)) {
    v.coneAttenuation = v.params.coneOutsideVolume;
  } else {
    const std::uint32_t span = std::max<std::uint32_t>(1, outside - inside);
    v.coneAttenuation = Trunc((static_cast<double>(v.coneAngle) - inside) * v.params.coneOutsideVolume / span);
  }
  // Front and rear gains.
  if (L.surround) {
    float k = (1.0f - std::fabs(v.elevation) / 90.0f) * (std::fabs(v.azimuth) / 90.0f - 1.0f) + 1.0f - 0.5f;
    k = std::clamp(k, 0.0f, 1.0f);
    const float s = L.distanceFactor * v.params.distanceFactor * v.distance;
    if (s < 0.5f) k = ((k - 0.5f) * s + 1.0f) / 2.0f;
    auto level = [](float g) -> std::int32_t {
      if (g <= 0) return -10000;
      if (g >= 1) return 0;
      return Trunc(1000.0 * std::log10(g));
    };
    v.frontGain = level(1.0f - k);
    v.rearGain = level(k);
  } else {
    v.frontGain = 0;
    v.rearGain = -10000;
  }
  // Side and centre gains.
  const std::vector<float>& A = tables_->earA;
  const std::vector<float>& B = tables_->earB;
  v.sideGain = 0;
  v.centreGain = -10000;
  if (v.centre && A.size() == 45 && B.size() == 45) {
    const std::int32_t a = Trunc(std::fabs(v.azimuth)), e = Trunc(std::fabs(v.elevation));
    if (a <= 44 && e <= 44) {
      v.centreGain = ClampMb(MillibelsFromGain(A[a] * A[e]));
      v.sideGain = ClampMb(MillibelsFromGain(1.0f - B[a] * B[e]));
    }
  }
  // Doppler.
  Ds3dVector vel = v.params.velocity;
  if (!headRelative) vel = {vel.x - L.velocity.x, vel.y - L.velocity.y, vel.z - L.velocity.z};
  const float x = L.distanceFactor * v.params.distanceFactor * Dot(vel, dir) * v.params.dopplerFactor * L.dopplerFactor;
  if (x == 0) {
    v.dopplerPitch = 0;
  } else if (x >= 342.0f) {
    v.dopplerPitch = -32767;
  } else if (x <= -342.0f) {
    v.dopplerPitch = 4096;
  } else {
    v.dopplerPitch = static_cast<std::int32_t>(std::lrint(4096.0 * std::log2(1.0 - x / 342.0)));
  }
}

std::uint32_t Ds3dModel::RefreshVoice(Ds3dVoice& v) {
  if (!v.active || v.changes == 0) return 0;
  const bool disabled = v.params.mode == Ds3dBufferParams::kModeDisabled;
  bool hfChanged = false;
  if (!disabled) {
    if (v.changes & 0xFF) Compute3d(v);
    if (v.changes & kDs3dI3DL2Source) {
      const I3DL2Listener& I = i3dl2_;
      const I3DL2Source& S = v.source;
      const float occlusionLF = S.occlusionLFRatio * static_cast<float>(S.occlusion);
      v.directLevel = Trunc(S.obstructionLFRatio * static_cast<float>(S.obstruction) + occlusionLF) + S.direct;
      const float R = I.roomRolloffFactor * v.distance * S.roomRolloffFactor;
      const float roomRolloff = R > 1 ? static_cast<float>(Trunc(2000.0 * std::log10(R))) : 0.0f;
      v.roomLevel = S.room + Trunc(occlusionLF + roomRolloff);
      const float occlusionHF = (1.0f - S.occlusionLFRatio) * static_cast<float>(S.occlusion);
      const std::int32_t directHF = ClampMb(
          Trunc((1.0f - S.obstructionLFRatio) * static_cast<float>(S.obstruction) + occlusionHF) + S.directHF);
      const std::int32_t roomHF = ClampMb(Trunc(occlusionHF) + S.roomHF);
      const std::int32_t dc = OnePoleCoefficient(directHF, I.hfReference, 48000.0f);
      const std::int32_t rc = OnePoleCoefficient(roomHF, I.hfReference, 48000.0f);
      hfChanged = dc != v.directHFCoefficient || rc != v.roomHFCoefficient;
      v.directHFCoefficient = dc;
      v.roomHFCoefficient = rc;
    }
  }
  VoiceRegisterSet& r = v.registers;
  r.hrtf[0] = disabled ? -2 : v.hrtf[0];
  r.hrtf[1] = disabled ? -2 : v.hrtf[1];
  r.azimuth = v.azimuth;
  r.elevation = v.elevation;
  r.directHF = v.directHFCoefficient;
  r.roomHF = v.roomHFCoefficient;
  ComputeMixBinVolumes(v);
  UpdatePitchWord(v);
  if (hfChanged) {
    if (!(r.misc & 0x30000)) r.misc |= 0x30000;
    r.filter = disabled ? 0
                        : (static_cast<std::uint32_t>(v.centre ? v.directHFCoefficient : v.roomHFCoefficient) << 16) |
                              (static_cast<std::uint32_t>(v.directHFCoefficient) & 0xFFFF);
  }
  return v.changes;
}

}  // namespace zov::audio
