/*
 * Reads the flip settings and texture ids, then builds the texture list and the timing derived
 * from it once links can be resolved.
 */
#include "scene/NiFlipController.h"

#include "scene/NiLinkVisitor.h"
#include "scene/NiSourceTexture.h"
#include "scene/NiStream.h"

namespace zov::ni {

NiFlipController::NiFlipController() = default;
NiFlipController::~NiFlipController() = default;

void NiFlipController::ReadFromStream(NiStream& stream) {
  NiTimeController::ReadFromStream(stream);
  textureSlot = stream.ReadU32();
  startTime = stream.ReadFloat();
  frameInterval = stream.ReadFloat();
  stream.ReadU32Array(textureLinkIds);
}

void NiFlipController::ResolveLinks(NiStream& stream) {
  NiTimeController::ResolveLinks(stream);
  textures.clear();
  // Without a target there is nothing to flip.
  if (target) {
    textures.reserve(textureLinkIds.size());
    for (std::uint32_t id : textureLinkIds) {
      textures.emplace_back(stream.ResolveLinkAs<NiSourceTexture>(id));
    }
  }
  // Worked out here because it needs the resolved list: 4 textures at 0.25 give 1.0, and an empty
  // list gives 0.
  duration = static_cast<float>(textures.size()) * frameInterval;
  endTime = startTime + duration;
  // Keeps the index inside a list that came out shorter than before.
  if (currentIndex >= textures.size()) currentIndex = 0;
}

void NiFlipController::VisitLinks(NiLinkVisitor& visitor) {
  NiTimeController::VisitLinks(visitor);
  visitor.VisitAll(textures);
}

}  // namespace zov::ni
