#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zov::sound {

class SoundVoice;

// The WAVE format record as the backend takes it (18 bytes little-endian).
struct WaveFormat {
  std::uint16_t formatTag = 0;
  std::uint16_t channels = 0;
  std::uint32_t samplesPerSec = 0;
  std::uint32_t avgBytesPerSec = 0;
  std::uint16_t blockAlign = 0;
  std::uint16_t bitsPerSample = 0;
  std::uint16_t size = 0;
};

// The Xbox ADPCM format record (20 bytes): the WAVE record and the samples per block.
struct XboxAdpcmFormat {
  WaveFormat wave;
  std::uint16_t samplesPerBlock = 0;
};

// One loaded sound: its parsed WAV format and the data the voices play. A streamed sample
// keeps only the first ten packets as its buffer and the whole file for refills.
class SoundSample {
 public:
  static constexpr std::uint16_t kXboxAdpcmTag = 0x69;
  static constexpr std::uint32_t kMaxBufferBytes = 0x0FFFFFFF;

  // Reads a RIFF WAVE file. False (nothing kept) for a file that is not RIFF/WAVE, lacks a
  // data chunk, keeps fewer than 4 or more than 0x0FFFFFFF bytes, or is damaged: a chunk
  // that runs past the end of the file. A streamed sample only needs its first ten packets
  // inside the file; its ten packets are never more than 0x0FFFFFFF bytes.
  bool ParseWav(const std::uint8_t* bytes, std::size_t length, bool streamed);

  // The format vectors handed to the backend.
  std::vector<std::uint8_t> WaveFormatBytes() const;
  std::vector<std::uint8_t> AdpcmFormatBytes() const;

  std::string name;
  std::uint8_t parsed = 0;
  std::uint8_t mono = 0;
  std::uint8_t streamed = 0;
  std::uint32_t bufferBytes = 0;
  std::uint32_t dataBytes = 0;
  std::uint32_t sampleRate = 0;
  std::uint32_t dataOffset = 0;
  std::uint32_t packetBytes = 0;
  static constexpr float minDistance = 5.0f;
  static constexpr float maxDistance = 80.0f;
  std::uint8_t xboxAdpcm = 0;
  WaveFormat wave;
  XboxAdpcmFormat adpcm;
  std::vector<std::uint8_t> data;
  std::vector<SoundVoice*> voices;
  std::vector<std::uint8_t> wholeFile;
};

}  // namespace zov::sound
