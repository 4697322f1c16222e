// Fuzz entry point for lip-sync face files: the input is the face file of the fixture
// head, whose face is then posed, morphed and written back.
#include <cstdint>
#include <memory>

#include "hud/LipSyncFace.h"
#include "hud/LipSyncKeyFile.h"
#include "tests/hud/HeadScene.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zov::game;
  static zov::ni::NiPointer<LipSyncKeyFile> keys = [] {
    zov::fixtures::KeyFileContent content;
    content.keys = {{'A', 0.0f, 1.0f}, {'O', 0.5f, 1.0f}, {'U', 1.0f, 0.5f}};
    content.shapes = {{'Q', 0.5f, 1.0f, 0.1f, 0.2f, 0.2f}, {'H', 0.5f, 0.5f, 0.5f, 0.1f, 0.1f}};
    content.curve = {{0.0f, 0.0f, 0.0f}, {0.1f, 0.2f, 1.0f}};
    zov::ni::NiPointer<LipSyncKeyFile> file = new LipSyncKeyFile;
    file->Load(zov::fixtures::WriteLipSyncKeyFile(content));
    return file;
  }();
  // A fresh scene per input: a face writes its own rest shape into the geometry.
  testing::HeadScene scene(std::vector<std::uint8_t>(data, data + size));
  std::unique_ptr<LipSyncFace> face = LipSyncFace::Load(scene.file.Get(), scene.head.Get());
  if (!face) return 0;
  for (float t : {0.0f, 0.3f, 0.5f, 0.9f, 2.0f}) keys->Apply(*face, t);
  for (int i = 0; i < 40; ++i) face->ApplyMorph(i, 0.5f);
  face->WriteToScene();
  face->ResetToRest();
  face->WriteToScene();
  return 0;
}
