#include "audio/sound/SoundSample.h"

#include <algorithm>
#include <cstring>

namespace zov::sound {
namespace {

std::uint16_t ReadU16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
std::uint32_t ReadU32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
void PutU16(std::vector<std::uint8_t>& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void PutU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void PutWave(std::vector<std::uint8_t>& out, const WaveFormat& f) {
  PutU16(out, f.formatTag);
  PutU16(out, f.channels);
  PutU32(out, f.samplesPerSec);
  PutU32(out, f.avgBytesPerSec);
  PutU16(out, f.blockAlign);
  PutU16(out, f.bitsPerSample);
  PutU16(out, f.size);
}

// 0.3 s of sound in whole blocks. Computed in 64 bits: a damaged record must not wrap
// into a small packet.
std::uint64_t PacketBytes(const WaveFormat& f) {
  std::uint64_t packet = static_cast<std::uint64_t>(f.blockAlign) * f.samplesPerSec * 3 / 10;
  if (f.blockAlign != 0) packet -= packet % f.blockAlign;
  return packet;
}

}  // namespace

bool SoundSample::ParseWav(const std::uint8_t* bytes, std::size_t length, bool streamedLoad) {
  if (bytes == nullptr || length < 12 || std::memcmp(bytes, "RIFF", 4) != 0 || std::memcmp(bytes + 8, "WAVE", 4) != 0) {
    return false;
  }
  wave = {};
  adpcm = {};
  xboxAdpcm = 0;
  if (length < 20) return false;

  // Offsets and sizes are 64-bit, so a chunk size near 4 GiB cannot wrap the walk back
  // into bytes already read.
  const std::uint64_t fileLength = length;
  std::uint64_t c = 12;
  bool haveData = false;
  std::uint64_t keptOffset = 0;
  std::uint64_t keptBytes = 0;
  std::uint64_t packet = 0;
  for (;;) {
    const std::uint8_t* header = bytes + c;
    const std::uint64_t d = ReadU32(header + 4);
    const std::uint64_t body = c + 8;
    const bool inside = body + d <= fileLength;
    if (std::memcmp(header, "data", 4) == 0) {
      haveData = true;
      dataOffset = static_cast<std::uint32_t>(body);
      dataBytes = static_cast<std::uint32_t>(d);
      if (streamedLoad && d >= wave.avgBytesPerSec) {
        packet = PacketBytes(wave);
        const std::uint64_t buffer = 10 * packet;
        if (body + buffer > fileLength) return false;
        keptOffset = body;
        keptBytes = buffer;
      } else {
        packet = xboxAdpcm ? PacketBytes(adpcm.wave) : PacketBytes(wave);
        if (!inside) return false;
        // A voice streams even data kept whole through ten packets: they must fit the
        // largest buffer, as the ten packets a longer file keeps must.
        if (streamedLoad && 10 * packet > kMaxBufferBytes) return false;
        keptOffset = body;
        keptBytes = d;
      }
    } else if (std::memcmp(header, "fmt ", 4) == 0 && d >= 16) {
      // A format record is never read beyond the file.
      if (!inside) return false;
      wave = {};
      const std::uint8_t* f = bytes + body;
      wave.formatTag = ReadU16(f);
      wave.channels = ReadU16(f + 2);
      wave.samplesPerSec = ReadU32(f + 4);
      wave.avgBytesPerSec = ReadU32(f + 8);
      wave.blockAlign = ReadU16(f + 12);
      wave.bitsPerSample = ReadU16(f + 14);
      wave.size = 18;
      if (wave.formatTag == kXboxAdpcmTag) {
        adpcm.wave.formatTag = kXboxAdpcmTag;
        adpcm.wave.channels = wave.channels;
        adpcm.wave.samplesPerSec = wave.samplesPerSec;
        adpcm.wave.blockAlign = static_cast<std::uint16_t>(36 * wave.channels);
        adpcm.wave.avgBytesPerSec =
            static_cast<std::uint32_t>(static_cast<std::uint64_t>(wave.samplesPerSec) * adpcm.wave.blockAlign / 64);
        adpcm.wave.bitsPerSample = 4;
        adpcm.wave.size = 2;
        adpcm.samplesPerBlock = 64;
        xboxAdpcm = 1;
      }
    }
    // Any other chunk is skipped. One that runs past the end (a cut LIST chunk) ends the
    // walk, as does a chunk that leaves no room for another header.
    if (fileLength < c + d + 16) break;
    c = body + d;
  }

  if (!haveData || keptBytes < 4 || keptBytes > kMaxBufferBytes) return false;
  data.assign(bytes + keptOffset, bytes + keptOffset + keptBytes);
  bufferBytes = static_cast<std::uint32_t>(keptBytes);
  packetBytes = static_cast<std::uint32_t>(std::min<std::uint64_t>(packet, UINT32_MAX));
  mono = (xboxAdpcm ? adpcm.wave.channels : wave.channels) < 2;
  sampleRate = wave.samplesPerSec;
  streamed = streamedLoad;
  parsed = 1;
  return true;
}

std::vector<std::uint8_t> SoundSample::WaveFormatBytes() const {
  std::vector<std::uint8_t> out;
  out.reserve(18);
  PutWave(out, wave);
  return out;
}

std::vector<std::uint8_t> SoundSample::AdpcmFormatBytes() const {
  std::vector<std::uint8_t> out;
  out.reserve(20);
  PutWave(out, adpcm.wave);
  PutU16(out, adpcm.samplesPerBlock);
  return out;
}

}  // namespace zov::sound
