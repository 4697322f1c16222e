// Plays a whole movie file through the decoder against a platform whose clock runs a field
// per call and whose audio completes at once.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "tests/fixtures/XmvCodecSection.h"
#include "tests/movies/xmv/XmvTestPlatform.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::vector<std::uint8_t> section = zov::fixtures::XmvCodecSection().Copy();
  xmv::testing::FakePlatform platform;
  xmv::testing::MemoryFeed feed(std::vector<std::uint8_t>(data, data + size));
  const std::vector<std::uint8_t> header = feed.Header();
  // Large pictures only cost allocation time here; the size checks are the codec's own.
  std::uint32_t width = 0, height = 0;
  std::memcpy(&width, header.data() + 20, 4);
  std::memcpy(&height, header.data() + 24, 4);
  if (width > 256 || height > 256) return 0;
  std::unique_ptr<xmv::XmvDecoder> decoder;
  if (xmv::XmvDecoder::Create(0, header.data(), header.size(), &section, &platform, feed.Getter(),
                              feed.Requester(), decoder) != 0)
    return 0;
  const xmv::XmvInfo info = decoder->GetInfo();
  for (std::uint32_t t = 0; t < info.audioTrackCount && t < 8; ++t) decoder->EnableAudioStream(t, 0, nullptr, nullptr);
  xmv::testing::MemorySurface surface(info.width, info.height > 64 ? 64 : info.height);
  for (int call = 0; call < 200; ++call) {
    int status = 0;
    // The surface is small: only pictures that fit are given one.
    const bool fits = info.height <= 64;
    decoder->GetNextFrame(fits ? &surface : nullptr, &status, nullptr);
    if (status == 2 || status == 3) break;
    platform.Advance(1);
  }
  decoder->StopAudioStreams();
  return 0;
}
