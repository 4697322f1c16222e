// Looks for the movie codec section in an arbitrary default.xbe, then reads what the video
// codec reads of a found section: the transform and filter constants, and symbols of every
// code table (a run-level set's table through the address its descriptor starts with), with
// the file's own bytes as the bit stream.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "movies/ExtractCodecSection.h"
#include "movies/xmv/XmvBitReader.h"
#include "movies/xmv/XmvCodecTables.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t> section;
  if (!zov::platform::ExtractCodecSection(section, std::vector<std::uint8_t>(data, data + size))) return 0;
  xmv::CodecTables tables;
  xmv::LoadCodecTables(section, tables);

  namespace codec = xmv::codec;
  const std::uint32_t codeTables[] = {
      codec::kIntraCbpCodes,    codec::kInterMbCodes[0],  codec::kInterMbCodes[1],  codec::kInterMbCodes[2],
      codec::kLumaDcCodes[0],   codec::kLumaDcCodes[1],   codec::kChromaDcCodes[0], codec::kChromaDcCodes[1],
      codec::kMotionCodes[0],   codec::kMotionCodes[1]};
  const std::uint32_t runLevelSets[] = {codec::kRunLevelSet1[0], codec::kRunLevelSet1[1], codec::kRunLevelSet1[2],
                                        codec::kRunLevelSet2[0], codec::kRunLevelSet2[1], codec::kRunLevelSet2[2]};
  const xmv::CodecSection codes(&section);
  xmv::XmvBitReader bits(data, size);
  const auto decode = [&codes, &bits](std::uint32_t table) {
    for (int i = 0; i < 16 && !bits.Overrun(); ++i) codes.DecodeSymbol(bits, table);
  };
  for (std::uint32_t table : codeTables) decode(table);
  for (std::uint32_t set : runLevelSets) decode(codes.U32(set));
  return 0;
}
