// Loads any bytes as a scene file, then does what the load queue and game code do with
// a stream: drop unlisted effects and take the top-level objects.
#include <cstddef>
#include <cstdint>

#include "scene/NiStream.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  zov::ni::NiStream stream;
  stream.Load(data, size);
  stream.RemoveUnlistedDynamicEffects();
  zov::ni::NiPointer<zov::ni::NiObject> kept;
  for (std::uint32_t id : stream.GetTopLevelLinkIds()) kept = stream.ResolveLinkID(id);
  return 0;
}
