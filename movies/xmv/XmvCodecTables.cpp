/*
 * Copies the transform and filter constants out of the codec section into plain structs, marked
 * loaded only when the section has data.
 */
#include "movies/xmv/XmvCodecTables.h"

namespace xmv {

namespace {

void LoadTransformSet(const CodecSection& section, std::uint32_t address, TransformSet& set) {
  set.c0 = section.I16(address);
  set.c1 = section.I16(address + 8);
  // Each pair takes 8 bytes, lo first: for k = 2, lo is at 0x28 and hi at 0x2A.
  for (int k = 0; k < 6; ++k) {
    set.lo[k] = section.I16(address + 0x18 + 8 * k);
    set.hi[k] = section.I16(address + 0x1A + 8 * k);
  }
}

}  // namespace

bool LoadCodecTables(const std::vector<std::uint8_t>& bytes, CodecTables& tables) {
  // Reset first, so a failed load leaves no earlier values.
  tables = CodecTables{};
  if (bytes.empty()) return false;
  const CodecSection section(&bytes);
  LoadTransformSet(section, codec::kTransformIntra, tables.intra);
  LoadTransformSet(section, codec::kTransformInter, tables.inter);
  tables.k1 = section.I16(codec::kFilterK1);
  tables.k2 = section.I16(codec::kFilterK2);
  tables.loaded = true;
  return true;
}

}  // namespace xmv
