/*
 * Carries one playing sound from the game's calls to the backend. Unless the voice is paused, the
 * start methods give back old backend voices, record what to play and set startPending. The next
 * Update creates the buffer or stream voice and starts it, then each run sends position,
 * frequency, volume and panning again. Streamed samples are also fed from the whole file, packet
 * by packet. While paused or finished is set, Update returns at once, so a pending start waits out
 * a pause.
 */
#include "audio/sound/SoundVoice.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "audio/sound/SoundBackend.h"
#include "audio/sound/SoundEngine.h"
#include "audio/sound/SoundSample.h"

namespace zov::sound {
namespace {

constexpr std::uint32_t kFlags2D = 0x100;
constexpr std::uint32_t kFlags3D = 0x60110;
constexpr std::uint32_t kStreamFlags3D = 0x60010;
// Destroy asks the backend this often whether a stopped voice still plays, then goes on.
constexpr int kStopPolls = 1000;

// Float to int32 rounding toward zero, saturating at the range ends (NaN gives 0).
std::int32_t TruncInt32(double v) {
  if (!(v == v)) return 0;
  if (v >= 2147483647.0) return INT32_MAX;
  if (v <= -2147483648.0) return INT32_MIN;
  return static_cast<std::int32_t>(v);
}

std::uint32_t TruncUint32(double v) {
  // Written as a negation so that NaN, which fails the comparison, gives 0 along with negative
  // values.
  if (!(v > 0.0)) return 0;
  if (v >= 4294967295.0) return UINT32_MAX;
  return static_cast<std::uint32_t>(v);
}

}  // namespace

SoundVoice::SoundVoice(SoundEngine* engine, SoundSample* sample, std::uint32_t id)
    : engine(engine), sample(sample), id(id), minDistance(sample->minDistance), maxDistance(sample->maxDistance) {}

SoundVoice::~SoundVoice() = default;

SoundBackend* SoundVoice::Backend() const { return engine->Backend(); }

std::uint32_t SoundVoice::KindVoice() const { return sample->streamed ? streamVoice : bufferVoice; }

void SoundVoice::ResumePaused() {
  paused = 0;
  SoundBackend* b = Backend();
  if (b == nullptr) return;
  if (sample->streamed) {
    b->Pause(streamVoice, 0);
  } else {
    b->Play(bufferVoice, loop != 0);
  }
}

// The backend voices go first, since submitted packets point into packetBuffer and packetStatus;
// after that the statuses can be cleared and the next start can refill the buffer. With
// readPosition at 0 a streamed restart begins at the first data byte.
void SoundVoice::ReleaseBackendVoices() {
  SoundBackend* b = Backend();
  if (b != nullptr) {
    if (bufferVoice != 0) b->DestroyVoice(bufferVoice);
    if (streamVoice != 0) b->DestroyVoice(streamVoice);
  }
  bufferVoice = 0;
  streamVoice = 0;
  hasSource = 0;
  readPosition = 0;
  std::fill(std::begin(packetStatus), std::end(packetStatus), 0u);
}

void SoundVoice::PlayResume(bool loopFlag) {
  if (paused) {
    ResumePaused();
    return;
  }
  ReleaseBackendVoices();
  is3D = 0;
  loop = loopFlag;
  node = nullptr;
  startPending = 1;
}

void SoundVoice::StartAt(const ni::NiPoint3& point, bool loopFlag) {
  if (paused) {
    ResumePaused();
    return;
  }
  ReleaseBackendVoices();
  is3D = 1;
  loop = loopFlag;
  node = nullptr;
  position = point;
  startPending = 1;
}

void SoundVoice::StartOn(ni::NiAVObject* target, bool loopFlag) {
  if (paused) {
    ResumePaused();
    return;
  }
  ReleaseBackendVoices();
  is3D = 1;
  loop = loopFlag;
  // A null target leaves node empty, and ApplySourcePoint then falls back to the stored position.
  node = target;
  startPending = 1;
}

void SoundVoice::Pause() {
  paused = 1;
  SoundBackend* b = Backend();
  if (b == nullptr) return;
  if (sample->streamed) {
    b->Pause(streamVoice, 1);
  } else if (bufferVoice != 0) {
    // The sample data stays attached, unlike in Stop, so ResumePaused can play the same buffer
    // voice again.
    b->Stop(bufferVoice);
  }
}

void SoundVoice::Stop() {
  paused = 1;
  SoundBackend* b = Backend();
  if (b != nullptr) {
    if (sample->streamed) {
      b->Pause(streamVoice, 1);
    } else {
      b->Stop(bufferVoice);
    }
    if (bufferVoice != 0) b->SetBufferData(bufferVoice, nullptr, 0);
  }
  paused = 0;
  finished = 1;
}

void SoundVoice::ApplySourcePoint(SoundBackend& b, std::uint32_t voice) {
  const ni::NiPoint3 p = node ? node->world.translation : position;
  b.SetPosition(voice, p.x, p.y, p.z, true);
  b.SetVelocity(voice, 0.0f, 0.0f, 0.0f, true);
  b.SetMinDistance(voice, minDistance, true);
  b.SetMaxDistance(voice, maxDistance, true);
}

void SoundVoice::Update(SoundBackend& b) {
  SoundSample& s = *sample;
  if (paused || finished || !s.parsed) return;

  if (startPending) {
    const bool spatial = s.mono && is3D;
    if (s.streamed) {
      streamVoice = b.CreateStreamVoice(spatial ? kStreamFlags3D : 0, kPacketCount, s.WaveFormatBytes());
      packetBytes = s.packetBytes;
      // Makes room for ten whole packets even when the sample keeps less: with 1000-byte packets
      // and 4000 kept bytes this gives 10000, the size RefillStream insists on.
      packetBuffer.assign(std::max<std::uint64_t>(s.bufferBytes, std::uint64_t{kPacketCount} * packetBytes), 0);
      hasSource = !s.wholeFile.empty();
    } else {
      bufferVoice = b.CreateVoice(spatial ? kFlags3D : kFlags2D, s.xboxAdpcm ? s.AdpcmFormatBytes() : s.WaveFormatBytes());
      b.SetBufferData(bufferVoice, s.data.data(), s.bufferBytes);
    }
    if (spatial) {
      static const MixBinVolume kSpatialBins[6] = {{6, 0}, {8, 0}, {7, 0}, {9, 0}, {10, 0}, {3, 0}};
      b.SetMixBins(KindVoice(), kSpatialBins, 6);
      b.SetRolloffCurve(KindVoice(), engine->RolloffCurve(), 6, false);
    }
    // Only mono samples can be placed in space. Any other ends here before it is played, and
    // Destroy gives back the backend voice just created.
    if (is3D && !s.mono) {
      finished = 1;
      return;
    }
    // The source is placed before Play, so the sound does not begin at some other point.
    if (is3D && !s.streamed) {
      ApplySourcePoint(b, bufferVoice);
      b.Play(bufferVoice, loop != 0);
    } else if (s.streamed) {
      b.Pause(streamVoice, 0);
    } else {
      b.Play(bufferVoice, loop != 0);
    }
  }

  if (is3D) ApplySourcePoint(b, KindVoice());

  const float gain = engine->GetCategoryGain(category);
  const float c = volume * gain;
  std::int32_t mB;
  // Between 0 and 1 the attenuation is linear in the product: volume 0.5 with gain 0.5 gives 0.25
  // and so -750. Zero, negative and NaN products drop to -10000.
  if (c > 1.0f) {
    mB = 0;
  } else if (c <= 0.0f || !(c == c)) {
    mB = -10000;
  } else {
    mB = TruncInt32((1.0f - c) * -1000.0f);
  }
  b.SetFrequency(KindVoice(), TruncUint32(static_cast<double>(s.sampleRate) * pitch));
  b.SetVolume(KindVoice(), mB);

  if (is3D) {
    I3DL2Source source;
    source.room = -600;
    source.occlusionLFRatio = 0.0f;
    b.SetI3DL2Source(bufferVoice, source, true);
  } else {
    // Panning eases the attenuation of one side: with mB at -500 and pan at -0.5, bin 0 gets -250
    // and bin 1 keeps -500.
    const MixBinVolume bins[2] = {{0, TruncInt32(std::min(1.0f, 1.0f + pan) * static_cast<float>(mB))},
                                  {1, TruncInt32(std::min(1.0f, 1.0f - pan) * static_cast<float>(mB))}};
    b.SetMixBins(KindVoice(), bins, 2);
  }

  // startPending is still set during the update that starts the voice, so this test can end it
  // only from the following update on. Streamed voices do not end here; they go on refilling until
  // stopped.
  if (!s.streamed && !b.IsPlaying(bufferVoice) && !paused && !startPending) {
    finished = 1;
  } else {
    startPending = 0;
    if (hasSource) RefillStream(b);
  }
}

void SoundVoice::RefillStream(SoundBackend& b) {
  const SoundSample& s = *sample;
  const std::uint64_t S = s.dataBytes;
  const std::uint64_t O = s.dataOffset;
  const std::uint64_t P = packetBytes;
  const std::uint64_t fileLength = s.wholeFile.size();
  if (packetBuffer.size() < kPacketCount * P) return;
  for (std::uint32_t i = 0; i < kPacketCount; ++i) {
    if (packetStatus[i] == kPacketPending) continue;
    std::uint8_t* dst = packetBuffer.data() + i * P;
    std::uint64_t n = P;
    const std::uint64_t pos = readPosition;
    // The last packet of the data is padded with zeros: with S 1000, P 300 and pos 900, n is 100,
    // the other 200 bytes are cleared and readPosition wraps to 0, so the next packet begins the
    // sound again.
    if (pos + P > S) {
      n = S - pos;
      std::memset(dst + n, 0, P - n);
    }
    if (O + pos < fileLength) {
      const std::uint64_t copy = std::min(n, fileLength - (O + pos));
      std::memcpy(dst, s.wholeFile.data() + O + pos, copy);
    }
    readPosition = S == 0 ? 0 : static_cast<std::uint32_t>((pos + n) % S);
    // The address of the slot's status goes with the packet; while it reads pending, later refills
    // leave the slot's bytes alone.
    b.SubmitStreamPacket(streamVoice, dst, static_cast<std::uint32_t>(P), &packetStatus[i]);
  }
}

// Needs the sample and the engine alive, as it unhooks the voice from both. The sample's list
// holds plain pointers, so this must run before the voice is freed. packetBuffer is released after
// DestroyVoice because submitted packets point into it.
void SoundVoice::Destroy() {
  SoundBackend* b = Backend();
  paused = 1;
  if (b != nullptr) {
    if (sample->streamed) {
      b->Pause(streamVoice, 1);
    } else {
      b->Stop(bufferVoice);
    }
    if (bufferVoice != 0) b->SetBufferData(bufferVoice, nullptr, 0);
  }
  paused = 0;
  finished = 1;
  if (b != nullptr) {
    // A backend that never reports the voice stopped must not hang the game.
    for (int poll = 0; bufferVoice != 0 && poll < kStopPolls && b->IsPlaying(bufferVoice); ++poll) {
    }
  }
  hasSource = 0;
  if (b != nullptr) {
    if (bufferVoice != 0) b->DestroyVoice(bufferVoice);
    if (streamVoice != 0) b->DestroyVoice(streamVoice);
  }
  bufferVoice = 0;
  streamVoice = 0;
  auto& own = sample->voices;
  own.erase(std::remove(own.begin(), own.end(), this), own.end());
  engine->RemoveVoice(this);
  packetBuffer.clear();
  packetBuffer.shrink_to_fit();
  node = nullptr;
}

}  // namespace zov::sound
