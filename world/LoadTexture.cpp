/*
 * Turns an image scene file into a texture by loading it as a stream and taking its first
 * top-level object, with null for a failure.
 */
#include "world/LoadTexture.h"

#include "scene/NiSourceTexture.h"
#include "scene/NiStream.h"

namespace zov::game {

ni::NiPointer<ni::NiSourceTexture> LoadTexture(const GameFileReader& readFile, const std::string& path) {
  std::vector<std::uint8_t> bytes;
  if (!readFile || !readFile(path, bytes)) return nullptr;
  return TextureFromFile(bytes);
}

ni::NiPointer<ni::NiSourceTexture> TextureFromFile(const std::vector<std::uint8_t>& bytes) {
  ni::NiStream stream;
  if (!stream.Load(bytes.data(), bytes.size())) return nullptr;
  const std::vector<std::uint32_t>& top = stream.GetTopLevelLinkIds();
  if (top.empty()) return nullptr;
  // The counted pointer takes its reference before the local stream goes, so the texture survives
  // it.
  return ni::NiPointer<ni::NiSourceTexture>(stream.ResolveLinkAs<ni::NiSourceTexture>(top.front()));
}

}  // namespace zov::game
