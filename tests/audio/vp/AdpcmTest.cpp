#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "audio/vp/VpVoiceEngine.h"
#include "tests/fixtures/AdpcmEncoder.h"
#include "tests/fixtures/TempDir.h"
#include "tests/fixtures/WavBuilder.h"

extern char** environ;

namespace {

using zov::audio::vp::DecodeAdpcmBlock;
using zov::fixtures::AdpcmChannelCodes;
using zov::fixtures::PackAdpcmBlock;

std::vector<std::uint32_t> Words(const std::vector<std::uint8_t>& bytes) {
  std::vector<std::uint32_t> words(bytes.size() / 4);
  for (std::size_t i = 0; i < words.size(); ++i) {
    words[i] = bytes[4 * i] | bytes[4 * i + 1] << 8 | bytes[4 * i + 2] << 16 | std::uint32_t{bytes[4 * i + 3]} << 24;
  }
  return words;
}

AdpcmChannelCodes Channel(std::int16_t first, std::uint8_t index, std::initializer_list<std::uint8_t> codes,
                          std::uint8_t fill = 0) {
  AdpcmChannelCodes c;
  c.first = first;
  c.step_index = index;
  c.codes.fill(fill);
  std::copy(codes.begin(), codes.end(), c.codes.begin());
  return c;
}

std::vector<std::int16_t> DecodeMono(const AdpcmChannelCodes& channel) {
  const std::vector<std::uint32_t> words = Words(PackAdpcmBlock({channel}));
  std::vector<std::int16_t> out(65, 0x5A5A);
  DecodeAdpcmBlock(words.data(), out.data(), 1);
  return out;
}

TEST(AdpcmTest, DecodesCodesByShiftsAndAdds) {
  // Worked by hand from the step and index tables: steps 7, 16, 34, 73, 66, 60, 130, 118, 143, 130.
  std::vector<std::int16_t> out = DecodeMono(Channel(0, 0, {7, 7, 7, 0, 8, 15, 3, 12, 0, 0}));
  EXPECT_EQ(std::vector<std::int16_t>(out.begin(), out.begin() + 11),
            (std::vector<std::int16_t>{0, 11, 41, 104, 113, 105, -7, 106, -26, -9, 7}));
  EXPECT_EQ(out[64], 0x5A5A);  // 64 samples: the last code is not used

  // The 64th code changes nothing; the 63rd is the last one heard.
  AdpcmChannelCodes c = Channel(100, 10, {}, 4);
  const std::vector<std::int16_t> base = DecodeMono(c);
  c.codes[63] = 7;
  EXPECT_EQ(DecodeMono(c), base);
  c.codes[62] = 12;
  EXPECT_NE(DecodeMono(c)[63], base[63]);
  EXPECT_EQ(DecodeMono(c)[62], base[62]);
}

TEST(AdpcmTest, ClampsSamplesAndStepIndex) {
  // Index 120 acts as 88 (step 32767); the sums clamp at both ends.
  EXPECT_EQ(DecodeMono(Channel(32000, 120, {7, 15, 15})), DecodeMono(Channel(32000, 88, {7, 15, 15})));
  std::vector<std::int16_t> out = DecodeMono(Channel(32000, 120, {7, 15, 15}));
  EXPECT_EQ(out[1], 32767);  // 32000 + 61436
  EXPECT_EQ(out[2], 32767 - 61436);
  EXPECT_EQ(out[3], -32768);
  out = DecodeMono(Channel(-32768, 0, {8, 8}));
  EXPECT_EQ(out[1], -32768);
  // Code 0 at index 0 stays at index 0 (step 7): +0 each time.
  out = DecodeMono(Channel(5, 0, {0, 0, 0}));
  EXPECT_EQ(out[3], 5);
}

TEST(AdpcmTest, StereoBlocksInterleaveByChannel) {
  const AdpcmChannelCodes left = Channel(-100, 20, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11});
  const AdpcmChannelCodes right = Channel(300, 5, {15, 14, 13, 12, 11, 10, 9});
  const std::vector<std::uint8_t> block = PackAdpcmBlock({left, right});
  ASSERT_EQ(block.size(), 72u);
  const std::vector<std::uint32_t> words = Words(block);
  std::vector<std::int16_t> stereo(128);
  for (unsigned c = 0; c < 2; ++c) DecodeAdpcmBlock(words.data() + c, stereo.data() + c, 2);
  const std::vector<std::int16_t> l = DecodeMono(left), r = DecodeMono(right);
  for (unsigned i = 0; i < 64; ++i) {
    ASSERT_EQ(stereo[2 * i], l[i]) << i;
    ASSERT_EQ(stereo[2 * i + 1], r[i]) << i;
  }
}

// Runs a program with arguments, without a shell; returns its exit status or -1.
int RunProgram(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// An independent decoder reads our blocks as IMA ADPCM. It expands nibbles by multiplying
// where ours shifts and adds, so its samples drift from ours within a block by rounding, but
// every block restarts from its header, so the difference never builds up across blocks.
TEST(AdpcmTest, IndependentDecoderAgreesWithinRounding) {
  constexpr unsigned kChannels = 2, kBlocks = 60;
  std::vector<std::int16_t> signal;
  std::uint32_t noise = 12345;
  for (unsigned i = 0; i < kBlocks * 64; ++i) {
    for (unsigned c = 0; c < kChannels; ++c) {
      noise = noise * 1103515245 + 12345;
      const double tone = std::sin(i * (0.01 + 0.03 * c)) * 20000 + std::sin(i * 0.31) * 6000;
      signal.push_back(static_cast<std::int16_t>(tone + static_cast<int>((noise >> 16) % 2001) - 1000));
    }
  }
  zov::fixtures::AdpcmEncoder encoder(kChannels);
  const std::vector<std::uint8_t> blocks = encoder.Encode(signal);

  zov::fixtures::TempDir dir;
  zov::fixtures::WriteFile(dir / "in.wav", zov::fixtures::WavBuilder::XboxAdpcm(kChannels, 48000, blocks));
  const int status = RunProgram({"ffmpeg", "-nostdin", "-v", "error", "-y", "-i", (dir / "in.wav").string(), "-f", "s16le",
                          "-c:a", "pcm_s16le", (dir / "out.raw").string()});
  if (status < 0) GTEST_SKIP() << "ffmpeg is not installed";
  ASSERT_EQ(status, 0);
  const std::vector<unsigned char> raw = zov::fixtures::ReadFileBytes(dir / "out.raw");
  // The independent decoder uses all 64 codes: 65 samples per channel and block.
  ASSERT_EQ(raw.size(), kBlocks * 65 * kChannels * 2);

  const std::vector<std::uint32_t> words = Words(blocks);
  int largest = 0;
  for (unsigned b = 0; b < kBlocks; ++b) {
    std::vector<std::int16_t> ours(64 * kChannels);
    for (unsigned c = 0; c < kChannels; ++c) {
      DecodeAdpcmBlock(words.data() + b * 9 * kChannels + c, ours.data() + c, kChannels);
    }
    int block_largest = 0;
    for (unsigned i = 0; i < 64 * kChannels; ++i) {
      const std::size_t at = (b * 65 * kChannels + i) * 2;
      const auto theirs = static_cast<std::int16_t>(raw[at] | raw[at + 1] << 8);
      if (i < kChannels) {
        ASSERT_EQ(theirs, ours[i]) << "block " << b;  // the header sample
      }
      block_largest = std::max(block_largest, std::abs(theirs - ours[i]));
    }
    EXPECT_LE(block_largest, 64) << "block " << b;
    largest = std::max(largest, block_largest);
  }
  RecordProperty("largest_difference", largest);
  std::printf("largest difference from the independent decoder: %d\n", largest);
}

// The WAV builder's PCM files, read back by an independent decoder, give our samples.
TEST(WavBuilderTest, PcmFilesReadBackThroughAnIndependentDecoder) {
  std::vector<std::int16_t> pcm16;
  std::vector<std::uint8_t> pcm8;
  for (int i = 0; i < 301; ++i) {  // 301 bytes of 8-bit data: the chunk gets a pad byte
    pcm16.push_back(static_cast<std::int16_t>(i * 217 - 32768));
    pcm8.push_back(static_cast<std::uint8_t>(i * 7));
  }
  pcm16.push_back(1);  // 151 stereo frames
  zov::fixtures::TempDir dir;
  zov::fixtures::WriteFile(dir / "16.wav", zov::fixtures::WavBuilder::Pcm16(2, 22050, pcm16));
  zov::fixtures::WriteFile(dir / "8.wav", zov::fixtures::WavBuilder::Pcm8(1, 11025, pcm8));
  for (const char* name : {"16", "8"}) {
    const int status = RunProgram({"ffmpeg", "-nostdin", "-v", "error", "-y", "-i", (dir / (std::string(name) + ".wav")).string(),
                                   "-f", "s16le", "-c:a", "pcm_s16le", (dir / (std::string(name) + ".raw")).string()});
    if (status < 0) GTEST_SKIP() << "ffmpeg is not installed";
    ASSERT_EQ(status, 0) << name;
  }
  const std::vector<unsigned char> raw16 = zov::fixtures::ReadFileBytes(dir / "16.raw");
  ASSERT_EQ(raw16.size(), pcm16.size() * 2);
  for (std::size_t i = 0; i < pcm16.size(); ++i) {
    ASSERT_EQ(static_cast<std::int16_t>(raw16[2 * i] | raw16[2 * i + 1] << 8), pcm16[i]) << i;
  }
  const std::vector<unsigned char> raw8 = zov::fixtures::ReadFileBytes(dir / "8.raw");
  ASSERT_EQ(raw8.size(), pcm8.size() * 2);
  for (std::size_t i = 0; i < pcm8.size(); ++i) {
    ASSERT_EQ(static_cast<std::int16_t>(raw8[2 * i] | raw8[2 * i + 1] << 8), (pcm8[i] - 128) * 256) << i;
  }
}

}  // namespace
