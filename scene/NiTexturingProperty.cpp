#include "scene/NiTexturingProperty.h"

#include <algorithm>

#include "scene/NiLinkVisitor.h"
#include "scene/NiStream.h"

namespace zov::ni {

NiTexturingProperty::NiTexturingProperty() = default;
NiTexturingProperty::~NiTexturingProperty() = default;

void NiTexturingProperty::SetBaseTexture(NiSourceTexture* texture) {
  if (!HasMap(kBaseMap)) {
    if (maps.empty()) maps.resize(1);
    if (presentMaps.empty()) presentMaps.resize(1);
    MapRecord base;
    base.clampMode = 3;
    base.k = -75;
    maps[kBaseMap] = base;
    presentMaps[kBaseMap] = true;
  }
  maps[kBaseMap].texture = texture;
}

void NiTexturingProperty::SetMap(std::uint32_t index, const MapRecord& record) {
  const std::size_t size = std::size_t{index} + 1;
  if (maps.size() < size) maps.resize(size);
  if (presentMaps.size() < size) presentMaps.resize(size);
  maps[index] = record;
  presentMaps[index] = true;
}

void NiTexturingProperty::ReadFromStream(NiStream& stream) {
  NiProperty::ReadFromStream(stream);
  const std::uint32_t version = stream.GetVersion();
  applyMode = stream.ReadU32();
  const std::uint32_t count = stream.ReadU32();
  maps.clear();
  presentMaps.clear();
  // Every entry takes at least its has-map flag.
  if (!stream.CheckCount(count, 1)) return;
  for (std::uint32_t i = 0; i < count && !stream.IsPastEnd(); ++i) {
    const bool present = stream.ReadHasFlag();
    // Files before the bump slot existed skip it: their sixth entry onwards moves up one.
    std::uint32_t slot = i;
    bool bump = false;
    if (version >= 0x0303000D) {
      bump = i == kBumpMap;
    } else if (i >= kBumpMap) {
      slot = i + 1;
    }
    if (maps.size() <= slot) maps.resize(slot + 1);
    if (presentMaps.size() <= slot) presentMaps.resize(slot + 1, false);
    if (!present) continue;
    presentMaps[slot] = true;
    MapRecord& map = maps[slot];
    map.sourceTextureLinkId = stream.ReadU32();
    map.clampMode = stream.ReadU32();
    map.filterMode = stream.ReadU32();
    map.textureSet = stream.ReadU32();
    map.l = stream.ReadI16();
    map.k = stream.ReadI16();
    if (version < 0x04010010) stream.ReadU16();
    if (bump) {
      map.bumpFlag = 1;
      map.bumpLumaScale = stream.ReadFloat();
      map.bumpLumaOffset = stream.ReadFloat();
      stream.Read(map.bumpMatrix, sizeof map.bumpMatrix);
    }
  }
  hasExtraMaps = 0;
  for (std::size_t slot = 1; slot < presentMaps.size(); ++slot) {
    if (presentMaps[slot]) hasExtraMaps = 1;
  }
}

void NiTexturingProperty::ResolveLinks(NiStream& stream) {
  NiProperty::ResolveLinks(stream);
  const std::size_t slots = std::min(presentMaps.size(), maps.size());
  for (std::size_t slot = 0; slot < slots; ++slot) {
    if (presentMaps[slot]) {
      maps[slot].texture = stream.ResolveLinkAs<NiSourceTexture>(maps[slot].sourceTextureLinkId);
    }
  }
}

void NiTexturingProperty::VisitLinks(NiLinkVisitor& visitor) {
  NiProperty::VisitLinks(visitor);
  for (MapRecord& map : maps) visitor.Visit(map.texture);
}

}  // namespace zov::ni
