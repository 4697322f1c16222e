#pragma once
// A player definition carrying the fixture portrait head ("HUD_Head"), for the portrait's
// tests and its golden image.
#include <string_view>

#include "characters/CharacterDef.h"
#include "scene/NiVKTObjects.h"
#include "tests/fixtures/LipSyncFiles.h"
#include "tests/hud/HeadScene.h"

namespace zov::game::testing {

class PortraitDef : public CharacterDef {
 public:
  PortraitDef() : CharacterDef("vek") {}
  std::string_view GetTypeName() const override { return "PlayerDef"; }
  bool OnStreamStep(stream::Request&) override { return false; }
};

// The chin (vertex 3) drops by 0.6 under the NA morph: an open mouth.
inline constexpr float kChinDrop = 0.6f;
inline fixtures::FaceFileContent PortraitFace() {
  return FaceWithMorphs({{"NA", {{3, 0, -60, 0}}}}, 100.0f);
}

inline ni::NiPointer<ni::NiVKTFileObject> PortraitData(const std::vector<std::uint8_t>& bytes) {
  auto file = ni::NiNew<ni::NiVKTFileObject>();
  file->name = "HUD_Head";
  file->file = bytes;
  return file;
}
inline ni::NiPointer<ni::NiVKTFileObject> PortraitData() {
  return PortraitData(fixtures::WritePortraitHeadScene(fixtures::WriteLipSyncFaceFile(PortraitFace())));
}

// A key file holding 'A' (the open mouth) at full weight for ten seconds.
inline ni::NiPointer<LipSyncKeyFile> OpenMouthKeys() {
  fixtures::KeyFileContent content;
  content.keys = {{'A', 0.0f, 1.0f}, {'A', 10.0f, 1.0f}};
  ni::NiPointer<LipSyncKeyFile> keys = new LipSyncKeyFile;
  keys->Load(fixtures::WriteLipSyncKeyFile(content));
  return keys;
}

}  // namespace zov::game::testing
