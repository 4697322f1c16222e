#include "audio/sound/SoundSample.h"

#include <gtest/gtest.h>

#include <cstring>

#include "tests/fixtures/WavBuilder.h"

namespace zov::sound {
namespace {

using fixtures::WavBuilder;

std::vector<std::uint8_t> Bytes(std::size_t n, std::uint8_t value = 0x11) { return std::vector<std::uint8_t>(n, value); }

void PutU32(std::vector<std::uint8_t>& v, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) v[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::vector<std::uint8_t> StereoFile(std::size_t dataBytes) {
  return WavBuilder().Format(1, 2, 44100, 176400, 4, 16).Data(Bytes(dataBytes)).Build();
}

TEST(SoundSampleTest, ReadsPcmAndAdpcmFormats) {
  SoundSample pcm;
  ASSERT_TRUE(pcm.ParseWav(StereoFile(1000).data(), StereoFile(1000).size(), false));
  EXPECT_EQ(pcm.parsed, 1);
  EXPECT_EQ(pcm.mono, 0);
  EXPECT_EQ(pcm.sampleRate, 44100u);
  EXPECT_EQ(pcm.bufferBytes, 1000u);
  EXPECT_EQ(pcm.dataBytes, 1000u);
  EXPECT_EQ(pcm.dataOffset, 44u);
  EXPECT_EQ(pcm.wave.size, 18);
  EXPECT_EQ(pcm.data.size(), 1000u);
  EXPECT_EQ(pcm.WaveFormatBytes().size(), 18u);

  const auto adpcmFile = WavBuilder::XboxAdpcm(1, 22050, Bytes(36 * 4));
  SoundSample adpcm;
  ASSERT_TRUE(adpcm.ParseWav(adpcmFile.data(), adpcmFile.size(), false));
  EXPECT_EQ(adpcm.xboxAdpcm, 1);
  EXPECT_EQ(adpcm.mono, 1);
  EXPECT_EQ(adpcm.adpcm.wave.formatTag, 0x69);
  EXPECT_EQ(adpcm.adpcm.wave.blockAlign, 36);
  EXPECT_EQ(adpcm.adpcm.wave.avgBytesPerSec, 22050u * 36 / 64);
  EXPECT_EQ(adpcm.adpcm.wave.bitsPerSample, 4);
  EXPECT_EQ(adpcm.adpcm.wave.size, 2);
  EXPECT_EQ(adpcm.adpcm.samplesPerBlock, 64);
  const auto record = adpcm.AdpcmFormatBytes();
  ASSERT_EQ(record.size(), 20u);
  EXPECT_EQ(record[18] | record[19] << 8, 64);
}

TEST(SoundSampleTest, StreamedLoadsKeepTenPacketsOfSound) {
  // 16-bit stereo 44100 Hz: 0.3 s is 52920 bytes, ten packets 529200.
  const auto file = StereoFile(600000);
  SoundSample streamed;
  ASSERT_TRUE(streamed.ParseWav(file.data(), file.size(), true));
  EXPECT_EQ(streamed.packetBytes, 52920u);
  EXPECT_EQ(streamed.bufferBytes, 529200u);
  EXPECT_EQ(streamed.data.size(), 529200u);
  EXPECT_EQ(streamed.dataBytes, 600000u);

  // Under one second of sound the data is kept whole.
  const auto shortFile = StereoFile(176396);
  SoundSample whole;
  ASSERT_TRUE(whole.ParseWav(shortFile.data(), shortFile.size(), true));
  EXPECT_EQ(whole.bufferBytes, 176396u);
  EXPECT_EQ(whole.packetBytes, 52920u);

  // A streamed file shorter than ten packets fails.
  auto cut = StereoFile(529196);
  PutU32(cut, 40, 600000);
  SoundSample tooShort;
  EXPECT_FALSE(tooShort.ParseWav(cut.data(), cut.size(), true));

  // A voice streams through ten packets of 0.3 s: a format whose rate makes them larger
  // than the largest buffer fails, also when the data is under a second and kept whole
  // (here 0.3 s would be 4 GiB, the ten packets 40 GiB).
  for (bool shortData : {true, false}) {
    SCOPED_TRACE(shortData ? "data kept whole" : "ten packets kept");
    const std::uint32_t perSecond = shortData ? 0xFFFFFFFFu : 16;  // data under a second, or over
    const auto huge = WavBuilder().Format(1, 2, 0xFFFFFFFFu, perSecond, 0xFFFF, 16).Data(Bytes(64)).Build();
    SoundSample hostile;
    EXPECT_FALSE(hostile.ParseWav(huge.data(), huge.size(), true));
    EXPECT_TRUE(hostile.data.empty());
  }
}

TEST(SoundSampleTest, RefusesFilesItCannotTrust) {
  const auto good = StereoFile(64);
  auto notRiff = good;
  notRiff[0] = 'X';
  auto dataPastEnd = good;
  PutU32(dataPastEnd, 40, 65);
  // A size near 4 GiB must not wrap the walk back into earlier bytes.
  auto wrapping = WavBuilder().Chunk("LIST", Bytes(8)).Format(1, 2, 44100, 176400, 4, 16).Data(Bytes(64)).Build();
  PutU32(wrapping, 16, 0xFFFFFFF4);
  auto fmtPastEnd = WavBuilder().Data(Bytes(64)).Format(1, 1, 8000, 16000, 2, 16).Build();
  PutU32(fmtPastEnd, 88, 400);
  // A truncated trailing chunk ends the walk; the sound before it still loads.
  auto listPastEnd = WavBuilder().Format(1, 2, 44100, 176400, 4, 16).Data(Bytes(64)).Chunk("LIST", Bytes(8)).Build();
  PutU32(listPastEnd, 112, 400);
  auto listPastEndFirst = WavBuilder().Format(1, 2, 44100, 176400, 4, 16).Chunk("LIST", Bytes(8)).Data(Bytes(64)).Build();
  PutU32(listPastEndFirst, 40, 400);
  auto tinyData = StereoFile(2);
  const std::vector<std::uint8_t> noData = WavBuilder().Format(1, 2, 44100, 176400, 4, 16).Build();
  const std::vector<std::uint8_t> headerOnly(good.begin(), good.begin() + 16);

  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    bool ok;
  };
  const Case cases[] = {
      {"good", good, true},
      {"not RIFF", notRiff, false},
      {"data chunk past the end", dataPastEnd, false},
      {"chunk size wrapping 32 bits", wrapping, false},
      {"fmt chunk past the end", fmtPastEnd, false},
      {"trailing chunk past the end, data before it", listPastEnd, true},
      {"trailing chunk past the end, data after it", listPastEndFirst, false},
      {"fewer than 4 data bytes", tinyData, false},
      {"no data chunk", noData, false},
      {"shorter than 20 bytes", headerOnly, false},
  };
  for (const Case& c : cases) {
    SoundSample s;
    EXPECT_EQ(s.ParseWav(c.bytes.data(), c.bytes.size(), false), c.ok) << c.name;
    if (!c.ok) {
      EXPECT_TRUE(s.data.empty()) << c.name;
    } else {
      EXPECT_EQ(s.data, Bytes(64)) << c.name;
    }
  }
}

TEST(SoundSampleTest, FormatAfterDataStillSetsTheFormat) {
  const auto file = WavBuilder().Data(Bytes(64)).Format(1, 1, 8000, 16000, 2, 16).Build();
  SoundSample s;
  ASSERT_TRUE(s.ParseWav(file.data(), file.size(), false));
  EXPECT_EQ(s.sampleRate, 8000u);
  EXPECT_EQ(s.mono, 1);
}

}  // namespace
}  // namespace zov::sound
