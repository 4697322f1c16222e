// Writes the seed corpus of the scene-file fuzz harness: the sample scene at each
// version threshold that changes its layout, a figure whose plain links reach objects
// that the top-level list does not name, and one small scene per kind of object, placed in
// front of the harness's camera (at the origin, looking along +x) so that the pass that
// uses the object's numbers runs on it. Run with the corpus folder as argument.
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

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

// A root ten units in front of the camera.
NifWriter::AVObjectFields InFront() {
  NifWriter::AVObjectFields root;
  root.translation[0] = 10;
  return root;
}

NifWriter::GeometryDataFields Quad(float offset = 0) {
  NifWriter::GeometryDataFields data;
  data.vertices = {0, -1 + offset, -1, 0, -1 + offset, 1, 0, 1 + offset, 1, 0, 1 + offset, -1};
  data.normals = {-1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0};
  data.textureSets = 1;
  data.textureCoords = {0, 0, 0, 1, 1, 1, 1, 0};
  data.boundCenter[1] = offset;
  data.boundRadius = 1.5f;
  return data;
}

const std::vector<std::uint16_t> kQuad = {0, 1, 2, 0, 2, 3};

// An outline around a quad facing the camera, with the edge graph the outline pass would
// build for it; every edge is drawn (the interior mode draws the border).
std::vector<std::uint8_t> OutlineInView() {
  NifWriter w;
  w.Node(InFront(), {1});            // 0
  w.Node({}, {2}, {}, "NiOutline");  // 1
  w.U32(4);
  NifWriter::AVObjectFields shape;
  shape.extraData = 5;
  w.TriShape(shape, 3);           // 2
  w.TriShapeData(Quad(), kQuad);  // 3
  w.Begin("NiOutlineData");       // 4
  w.I32(5).I32(2).I32(4);
  // Edges: faces, then ends.
  w.I16(0).I16(-1).U16(0).U16(1).I16(0).I16(-1).U16(1).U16(2).I16(0).I16(1).U16(2).U16(0);
  w.I16(1).I16(-1).U16(2).U16(3).I16(1).I16(-1).U16(3).U16(0);
  // Faces: edges, corners, geometry.
  w.U16(0).U16(1).U16(2).U16(0).U16(1).U16(2).U16(0);
  w.U16(2).U16(3).U16(4).U16(0).U16(2).U16(3).U16(0);
  // Each vertex's edges.
  w.U32(3).U32(2).U32(3).U32(2);
  w.U16(0).U16(2).U16(4).U16(0).U16(1).U16(1).U16(2).U16(3).U16(3).U16(4);
  w.StringExtraData("NiData_OutlineInterior", 6);      // 5
  w.StringExtraData("NiData_OutlineColor=255000000");  // 6
  return w.Finish({0});
}

// A quad skinned to two bones, with its partition, and a quad the morph controller moves.
std::vector<std::uint8_t> SkinAndMorphInView() {
  NifWriter w;
  w.Node(InFront(), {1, 2, 3, 7});  // 0
  w.Node({}, {});                   // 1: bone 0
  w.Node({}, {});                   // 2: bone 1
  w.TriShape({}, 4, 5);             // 3
  w.TriShapeData(Quad(), kQuad);    // 4
  w.Begin("NiSkinInstance");        // 5
  w.U32(6).U32(0).Links({1, 2});
  w.Begin("NiSkinData");  // 6
  w.Floats({1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1}).U32(2).U32(10).U8(1);
  for (int bone = 0; bone < 2; ++bone) {
    w.Floats({1, 0, 0, 0, 1, 0, 0, 0, 1, 0, static_cast<float>(bone), 0, 1, 0, 0, 0, 2});
    w.U16(2).U16(static_cast<std::uint16_t>(bone)).F32(1).U16(static_cast<std::uint16_t>(bone + 2)).F32(1);
  }
  NifWriter::AVObjectFields morphShape;
  morphShape.controller = 9;
  w.TriShape(morphShape, 8);           // 7
  w.TriShapeData(Quad(3), kQuad);      // 8
  w.Begin("NiGeomMorpherController");  // 9
  NifWriter::TimeControllerFields controller;
  controller.target = 7;
  controller.endTime = 2;
  w.TimeController(controller).U32(11).U8(1);
  w.Begin("NiSkinPartition");  // 10
  // One partition: 4 vertices, 2 triangles, 2 bones, no strips, 2 weights a vertex.
  w.U32(1).U16(4).U16(2).U16(2).U16(0).U16(2);
  w.U16(0).U16(1);                                          // bones
  w.U16(0).U16(1).U16(2).U16(3);                            // vertex map
  w.Floats({1, 0, 1, 0, 0, 1, 0, 1});                       // weights
  w.U16(0).U16(1).U16(2).U16(0).U16(2).U16(3);              // triangles
  w.U8(1).U8(0).U8(1).U8(0).U8(1).U8(1).U8(0).U8(1).U8(0);  // has bone indices, then them
  w.Begin("NiMorphData");                                   // 11
  w.U32(2).U32(4).U8(1);
  for (int target = 0; target < 2; ++target) {
    w.KeyGroup(1, {{0, 0}, {2, 1}});
    for (int v = 0; v < 4; ++v) w.Floats({static_cast<float>(target), 0, 0.5f});
  }
  return w.Finish({0});
}

// A level-of-detail node and a switch node, each choosing among quads, a billboard, a
// split node and a flip-book node.
std::vector<std::uint8_t> ChoosersInView() {
  NifWriter w;
  w.Node(InFront(), {1, 5, 8, 10, 12});  // 0
  w.Node({}, {2, 3}, {}, "NiLODNode");   // 1
  w.U32(0).Floats({0, 0, 0}).U32(2).Floats({0, 5, 5, 1000});
  w.TriShape({}, 4);              // 2
  w.TriShape({}, 4);              // 3
  w.TriShapeData(Quad(), kQuad);  // 4
  w.SwitchNode({}, {6, 7}, 1);    // 5
  w.TriShape({}, 4);              // 6
  w.TriShape({}, 4);              // 7
  NifWriter::AVObjectFields billboard;
  billboard.flags = 0x0C00;
  w.Node(billboard, {9}, {}, "NiBillboardNode");  // 8
  w.TriShape({}, 4);                              // 9
  w.Node({}, {11}, {}, "NiBSPNode");              // 10
  w.Floats({0, 1, 0, 0});
  w.TriShape({}, 4);                              // 11
  w.Node({}, {13, 14}, {}, "NiFltAnimationNode");  // 12
  w.U32(0).F32(0.5f);
  w.TriShape({}, 4);  // 13
  w.TriShape({}, 4);  // 14
  return w.Finish({0});
}

// Two rooms joined by a portal, each with a wall and a quad; the camera looks through the
// portal from the first room into the second.
std::vector<std::uint8_t> RoomsInView() {
  NifWriter w;
  w.RoomGroup({}, {1, 2}, {1, 2});  // 0
  w.Room({}, {3, 4}, {5}, {}, {6});  // 1
  NifWriter::AVObjectFields far;
  far.translation[0] = 20;
  w.Room(far, {7}, {8}, {6}, {});  // 2
  NifWriter::AVObjectFields near;
  near.translation[0] = 5;
  w.TriShape(near, 9);           // 3
  w.TriShape({}, 9);             // 4: at the camera
  w.Node({}, {}, {}, "NiWall");  // 5
  w.Floats({1, 0, 0, 30});
  w.Begin("NiPortal");  // 6
  NifWriter::AVObjectFields portal;
  portal.translation[0] = 10;
  portal.flags = 0x0100;
  w.AVObject(portal).U16(4).U16(4);
  w.Floats({0, -3, -3, 0, -3, 3, 0, 3, 3, 0, 3, -3}).U32(2);
  w.TriShape({}, 9);             // 7
  w.Node({}, {}, {}, "NiWall");  // 8
  w.Floats({-1, 0, 0, -50});
  w.TriShapeData(Quad(), kQuad);  // 9
  return w.Finish({0});
}

// A textured quad with every texture slot, animated texture coordinates and flip-book
// frames, lit by each light and projected on by a texture effect.
std::vector<std::uint8_t> TexturesInView() {
  NifWriter w;
  w.Node(InFront(), {1}, {7, 8, 9, 10});  // 0
  NifWriter::AVObjectFields shape;
  shape.properties = {2, 5};
  shape.controller = 11;
  w.TriShape(shape, 3);  // 1
  NifWriter::TextureMapFields map;
  map.present = true;
  map.texture = 4;
  NifWriter::ObjectNetFields texturing;
  texturing.controller = 13;
  w.TexturingProperty(texturing, {map, map, map, map, map, map, map});  // 2
  w.TriShapeData(Quad(), kQuad);                                       // 3
  w.SourceTexture({}, 6);                                              // 4
  w.MaterialProperty({}, 0.5f);                                        // 5
  w.PixelData(2, 2, std::vector<std::uint8_t>(16, 0x80));              // 6
  const char* lights[] = {"NiAmbientLight", "NiDirectionalLight", "NiPointLight"};
  for (int i = 0; i < 3; ++i) {  // 7 to 9
    w.Begin(lights[i]);
    w.AVObject({});
    w.Floats({1, 0.1f, 0.1f, 0.1f, 1, 1, 1, 1, 1, 1});
    if (i == 2) w.Floats({0, 1, 0});
  }
  w.Begin("NiTextureEffect");  // 10
  w.AVObject({});
  w.Floats({1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}).U32(2).U32(3).U32(0).U32(1);
  w.U32(4).U8(0).Floats({1, 0, 0, 0}).I16(0).I16(-75);
  NifWriter::TimeControllerFields controller;
  controller.target = 1;
  controller.endTime = 2;
  w.Begin("NiUVController");  // 11
  w.TimeController(controller).U16(0).U32(12);
  w.Begin("NiUVData");  // 12
  w.KeyGroup(1, {{0, 0}, {2, 1}}).KeyGroup(1, {{0, 1}}).KeyGroup(0, {}).KeyGroup(0, {});
  controller.target = 2;
  w.Begin("NiFlipController");  // 13
  w.TimeController(controller).U32(0).F32(0).F32(0.25f).Links({4, 4, 4});
  // The effects are listed, so a loader that keeps the listed effects keeps them.
  return w.Finish({0, 7, 8, 9, 10});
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
  const std::pair<const char*, std::vector<std::uint8_t>> scenes[] = {
      {"unlisted-links.nif", UnlistedLinks()},       {"view-outline.nif", OutlineInView()},
      {"view-skin-morph.nif", SkinAndMorphInView()}, {"view-choosers.nif", ChoosersInView()},
      {"view-rooms.nif", RoomsInView()},             {"view-textures.nif", TexturesInView()},
  };
  for (const auto& [name, bytes] : scenes) {
    zov::fixtures::WriteFile(std::string(argv[1]) + "/" + name,
                             std::vector<unsigned char>(bytes.begin(), bytes.end()));
  }
  return 0;
}
