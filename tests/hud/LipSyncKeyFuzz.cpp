// Fuzz entry point for lip-sync key files: the input is a key file, played on the fixture
// head at times spread over and beyond its length.
#include <cstdint>
#include <memory>

#include "hud/LipSyncFace.h"
#include "hud/LipSyncKeyFile.h"
#include "tests/hud/HeadScene.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zov::game;
  static testing::HeadScene* scene = [] {
    auto content = testing::FaceWithMorphs({{"NA", {{1, 10, 0, 0}}}, {"EQ", {{6, 0, 5, 0}}}, {"HR", {{2, 0, 0, 3}}}});
    return new testing::HeadScene(content);
  }();
  static std::unique_ptr<LipSyncFace> face = LipSyncFace::Load(scene->file.Get(), scene->head.Get());
  zov::ni::NiPointer<LipSyncKeyFile> keys = new LipSyncKeyFile;
  if (!keys->Load(std::span<const std::uint8_t>(data, size))) return 0;
  const float length = keys->Length();
  for (float t : {-1.0f, 0.0f, 0.1f, 0.5f, 1.0f, 2.5f, 10.0f, length * 0.5f, length, length + 0.01f}) {
    face->mode = 0;
    keys->Apply(*face, t);
    face->mode = 1;
    keys->Apply(*face, t);
  }
  return 0;
}
