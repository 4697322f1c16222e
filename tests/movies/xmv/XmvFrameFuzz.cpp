// Decodes one frame: the first 4 bytes give the picture size and the codec parameters.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "movies/xmv/XmvVideoCodec.h"
#include "tests/fixtures/XmvCodecSection.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Built on the first run and shared by later ones, which keeps each run short.
  static const std::vector<std::uint8_t> section = zov::fixtures::XmvCodecSection().Copy();
  if (size < 4) return 0;
  // Both sides lie between 1 and 96, so sizes that are not multiples of 16 occur too.
  const std::uint32_t width = 1 + data[0] % 96, height = 1 + data[1] % 96;
  xmv::XmvVideoCodec codec;
  if (!codec.Init(&section, width, height, data[3])) return 0;
  codec.SetParameters(data[2] | (std::uint32_t{data[3]} << 8));
  const std::uint8_t* frame = data + 4;
  const std::uint32_t bytes = static_cast<std::uint32_t>(size - 4);
  codec.DecodeFrame(frame, bytes);
  codec.Swap();
  // The same bytes again after the swap, so a predicted frame now has the first result to build
  // on.
  codec.DecodeFrame(frame, bytes);
  std::vector<std::uint8_t> out(width * 2 * height);
  codec.ToYuy2(out.data(), width * 2);
  return 0;
}
