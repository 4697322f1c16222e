// Writes the seed corpus of the scene-file fuzz harness: the sample scene at each
// version threshold that changes its layout, and a figure whose plain links reach objects
// that the top-level list does not name. Run with the corpus folder as argument.
#include <cstdio>
#include <string>

#include "tests/fixtures/NifSampleScene.h"
#include "tests/fixtures/NifWriter.h"
#include "tests/fixtures/TempDir.h"

namespace {

using zov::fixtures::NifWriter;

// "Bip01" is listed; its parent (the skin's skeleton root), the target of its controller
// and the room its portal looks into are not.
std::vector<std::uint8_t> UnlistedLinks() {
  NifWriter w(0x04000002, "NetImmerse File Format, Version 4.0.0.2");
  NifWriter::AVObjectFields bip01;
  bip01.name = "Bip01";
  bip01.controller = 7;
  w.Node({}, {1});                   // 0
  w.Node(bip01, {2, 3, 10});         // 1
  w.Node({}, {});                    // 2
  w.TriShape({}, 4, 5);              // 3
  NifWriter::GeometryDataFields data;
  data.vertices = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  data.boundRadius = 1;
  w.TriShapeData(data, {0, 1, 2});  // 4
  w.Begin("NiSkinInstance");        // 5
  w.U32(6).U32(0).Links({1, 2});
  w.Begin("NiSkinData");  // 6
  w.Floats({1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1}).U32(2).U32(NifWriter::kNone);
  for (int bone = 0; bone < 2; ++bone) {
    w.Floats({1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1}).U16(1).U16(0).F32(1);
  }
  w.Begin("NiKeyframeController");  // 7
  NifWriter::TimeControllerFields controller;
  controller.target = 9;
  controller.endTime = 1;
  w.TimeController(controller).U32(8);
  w.Begin("NiKeyframeData");  // 8
  w.U32(0).KeyGroup(1, {{0, 0, 0, 0}, {1, 1, 0, 0}}).KeyGroup(0, {});
  w.Node({}, {});  // 9
  NifWriter::AVObjectFields portal;
  portal.flags = 0x0100;
  w.Begin("NiPortal");  // 10
  w.AVObject(portal).U16(4).U16(4);
  w.Floats({5, -1, -1, 5, -1, 1, 5, 1, 1, 5, 1, -1}).U32(11);
  w.Node({}, {});  // 11
  return w.Finish({1});
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: write_nif_seeds <folder>\n");
    return 2;
  }
  for (std::uint32_t version :
       {0x0303000Bu, 0x0303000Du, 0x04000002u, 0x04010009u, 0x0401000Cu, 0x04020100u}) {
    zov::fixtures::NifSampleSceneOptions options;
    options.version = version;
    const auto bytes = zov::fixtures::WriteNifSampleScene(options);
    char name[32];
    std::snprintf(name, sizeof name, "sample-%08x.nif", version);
    zov::fixtures::WriteFile(std::string(argv[1]) + "/" + name,
                             std::vector<unsigned char>(bytes.begin(), bytes.end()));
  }
  const auto bytes = UnlistedLinks();
  zov::fixtures::WriteFile(std::string(argv[1]) + "/unlisted-links.nif",
                           std::vector<unsigned char>(bytes.begin(), bytes.end()));
  return 0;
}
