// Class readers across the version thresholds, and what the readers build besides the
// fields (velocity blocks, texture sharing, BSP trees and ID ranges).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "scene/NiAnimationData.h"
#include "scene/NiBillboardNode.h"
#include "scene/NiBsp.h"
#include "scene/NiExtraData.h"
#include "scene/NiGeomMorpherController.h"
#include "scene/NiGeometryData.h"
#include "scene/NiOutlineData.h"
#include "scene/NiPixelData.h"
#include "scene/NiRenderStateProperties.h"
#include "scene/NiSkinData.h"
#include "scene/NiSourceTexture.h"
#include "scene/NiStream.h"
#include "scene/NiTexturingProperty.h"
#include "tests/fixtures/NifWriter.h"
#include "tests/scene/LoadedScene.h"

namespace zov::ni {
namespace {

using fixtures::NifWriter;

TEST(NiObjectReadersTest, FlagsAreConvertedByVersion) {
  struct Case {
    std::uint32_t version;
    std::uint16_t fileFlags;
    std::uint16_t flags;
  };
  // Old files then get their selective bits computed: a still node ends rigid (0x80) in
  // place of the converted 0x70.
  const Case cases[] = {
      {0x04000002, 0x0009, 0x0181},
      {0x0401000B, 0x0009, 0x0089},
      {0x0401000C, 0x0009, 0x0009},
      {0x0303000B, 0xFFFF, 0xFF87},  // kept to 16 bits
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    NifWriter writer(c.version);
    NifWriter::AVObjectFields fields;
    fields.flags = c.fileFlags;
    writer.Node(fields, {});
    Loaded file(writer);
    ASSERT_TRUE(file.ok) << file.stream.GetErrorText();
    EXPECT_EQ(file.Get<NiNode>(0)->flags, c.flags);
  }

  // Billboards below 0x04020003 move their facing mode up one bit more.
  for (const auto& [version, flags] : {std::pair{0x04020002u, 0x2C70}, {0x04020003u, 0x1C70}}) {
    NifWriter writer(version);
    NifWriter::AVObjectFields fields;
    fields.flags = 0x1C70;
    writer.Node(fields, {}, {}, "NiBillboardNode");
    Loaded file(writer);
    ASSERT_TRUE(file.ok);
    EXPECT_EQ(file.Get<NiBillboardNode>(0)->flags, flags) << version;
  }
}

TEST(NiObjectReadersTest, VelocityTravelsAsAnExtraDataBlockAheadOfTheFilesExtraData) {
  NifWriter writer;
  NifWriter::AVObjectFields moving;
  moving.velocity[0] = 1.0f;
  moving.extraData = 2;
  writer.Node(moving, {1});
  writer.Node({}, {});  // no velocity, no block
  writer.StringExtraData("NiData_CamFade");
  Loaded file(writer);
  ASSERT_TRUE(file.ok);

  NiExtraData* block = file.Get<NiNode>(0)->extraData.Get();
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block->GetClassName(), "NiExtraData");
  ASSERT_EQ(block->byteCount, 16u);
  const std::uint8_t tag[4] = {0x23, 0x56, 0x23, 0x00};
  EXPECT_EQ(std::memcmp(block->bytes.data(), tag, 4), 0);
  float velocity[3];
  std::memcpy(velocity, block->bytes.data() + 4, 12);
  EXPECT_EQ(velocity[0], 1.0f);
  EXPECT_EQ(velocity[1], 0.0f);
  EXPECT_EQ(velocity[2], 0.0f);
  ASSERT_NE(block->next, nullptr);
  EXPECT_EQ(static_cast<NiStringExtraData*>(block->next.Get())->text, "NiData_CamFade");
  EXPECT_EQ(file.Get<NiNode>(1)->extraData, nullptr);
}

TEST(NiObjectReadersTest, NonZeroBoundingVolumeFlagFailsTheRecord) {
  NifWriter writer(0x04000002);
  writer.Begin("NiNode");
  writer.ObjectNet({}).U16(0).Floats({0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 0, 0, 0});
  writer.Links({}).U32(1);
  Loaded file(writer);
  EXPECT_FALSE(file.ok);
  EXPECT_EQ(file.stream.GetErrorText(), "NiAVObject bounding volume");
}

TEST(NiObjectReadersTest, TextureMapSlotsByVersion) {
  std::vector<NifWriter::TextureMapFields> maps(7);
  for (std::uint32_t i = 0; i < maps.size(); ++i) {
    maps[i].present = true;
    maps[i].textureSet = i;
    maps[i].bumpLumaScale = 2.0f;
  }
  {
    NifWriter writer(0x04000002);
    writer.TexturingProperty({}, maps);
    Loaded file(writer);
    ASSERT_TRUE(file.ok) << file.stream.GetErrorText();
    NiTexturingProperty* property = file.Get<NiTexturingProperty>(0);
    ASSERT_EQ(property->maps.size(), 7u);
    for (std::uint32_t slot = 0; slot < 7; ++slot) {
      EXPECT_TRUE(property->HasMap(slot));
      EXPECT_EQ(property->maps[slot].textureSet, slot);
      EXPECT_EQ(property->maps[slot].bumpFlag, slot == 5 ? 1 : 0);
    }
    EXPECT_EQ(property->maps[5].bumpLumaScale, 2.0f);
    EXPECT_EQ(property->hasExtraMaps, 1);
  }
  {
    NifWriter writer(0x0303000C);  // no bump slot yet: entries 5 and 6 move up one
    writer.TexturingProperty({}, maps);
    Loaded file(writer);
    ASSERT_TRUE(file.ok) << file.stream.GetErrorText();
    NiTexturingProperty* property = file.Get<NiTexturingProperty>(0);
    ASSERT_EQ(property->maps.size(), 8u);
    EXPECT_FALSE(property->HasMap(5));
    EXPECT_EQ(property->maps[5].sourceTextureLinkId, kNoLinkId);
    EXPECT_EQ(property->maps[6].textureSet, 5u);
    EXPECT_EQ(property->maps[7].textureSet, 6u);
    for (const auto& map : property->maps) EXPECT_EQ(map.bumpFlag, 0);
  }
  // Only a base map: no extra maps; a map in slot 2: extra maps.
  for (const auto& [slot, extra] : {std::pair{0u, 0}, {2u, 1}}) {
    std::vector<NifWriter::TextureMapFields> some(slot + 1);
    some[slot].present = true;
    NifWriter writer;
    writer.TexturingProperty({}, some);
    Loaded file(writer);
    ASSERT_TRUE(file.ok);
    EXPECT_EQ(file.Get<NiTexturingProperty>(0)->hasExtraMaps, extra) << slot;
  }
}

TEST(NiObjectReadersTest, VersionDependentFields) {
  // Pixel layout 4 is read as 5 only in the oldest files.
  for (const auto& [version, layout] : {std::pair{0x0303000Bu, 5u}, {0x0303000Cu, 4u}}) {
    NifWriter writer(version);
    writer.SourceTexture({}, NifWriter::kNone, 4);
    Loaded file(writer);
    ASSERT_TRUE(file.ok);
    EXPECT_EQ(file.Get<NiSourceTexture>(0)->pixelLayout, layout);
  }
  // The depth test function is stored from 0x04010005 on; a node follows to show that
  // the record consumed exactly its bytes.
  for (const auto& [version, function] : {std::pair{0x04010004u, 0u}, {0x04010005u, 6u}}) {
    NifWriter writer(version);
    writer.Begin("NiZBufferProperty");
    writer.PropertyPart({}, 3);
    if (version >= 0x04010005) writer.U32(6);
    writer.Node({}, {});
    Loaded file(writer);
    ASSERT_TRUE(file.ok);
    EXPECT_EQ(file.Get<NiZBufferProperty>(0)->testFunction, function);
    EXPECT_NE(file.Get<NiNode>(1), nullptr);
  }
  // The morpher's always-update byte is stored from 0x04000002 on.
  for (const auto& [version, always] : {std::pair{0x04000001u, false}, {0x04000002u, true}}) {
    NifWriter writer(version);
    writer.Begin("NiGeomMorpherController");
    writer.TimeController({}).U32(NifWriter::kNone);
    if (version >= 0x04000002) writer.U8(2);
    writer.Node({}, {});
    Loaded file(writer);
    ASSERT_TRUE(file.ok);
    EXPECT_EQ(file.Get<NiGeomMorpherController>(0)->alwaysUpdate, always);
    EXPECT_NE(file.Get<NiNode>(1), nullptr);
  }
}

// A skin data record with one bone of one weight, followed by a node.
NifWriter SkinData(std::uint32_t version, bool withTrailingByte) {
  NifWriter writer(version);
  writer.Begin("NiSkinData");
  writer.Floats({1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1});
  writer.U32(1);  // bones
  if (version >= 0x04000001) writer.U32(NifWriter::kNone);
  if (version >= 0x0401000E) writer.U8(1);
  writer.Floats({1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 2});
  writer.U16(1).U16(7).F32(0.5f);
  if (withTrailingByte) writer.U8(0);
  writer.Node({}, {});
  return writer;
}

TEST(NiObjectReadersTest, SkinDataWeightsAndTrailingByte) {
  for (std::uint32_t version : {0x04000000u, 0x04010009u, 0x0401000Au, 0x0401000Eu}) {
    SCOPED_TRACE(version);
    Loaded file(SkinData(version, version == 0x04010009), {});
    ASSERT_TRUE(file.ok) << file.stream.GetErrorText();
    NiSkinData* skin = file.Get<NiSkinData>(0);
    ASSERT_EQ(skin->bones.size(), 1u);
    EXPECT_EQ(skin->bones[0].bound.radius, 2.0f);
    ASSERT_EQ(skin->bones[0].weights.size(), 1u);
    EXPECT_EQ(skin->bones[0].weights[0].vertex, 7);
    EXPECT_EQ(skin->bones[0].weights[0].weight, 0.5f);
    EXPECT_NE(file.Get<NiNode>(1), nullptr);
  }
  // Without its has-weights byte set, a bone stores its count but no weights.
  NifWriter writer(0x0401000E);
  writer.Begin("NiSkinData");
  writer.Floats({1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1}).U32(1).U32(NifWriter::kNone).U8(0);
  writer.Floats({1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 2}).U16(3);
  writer.Node({}, {});
  Loaded file(writer, {});
  ASSERT_TRUE(file.ok);
  EXPECT_EQ(file.Get<NiSkinData>(0)->bones[0].weightCount, 3);
  EXPECT_TRUE(file.Get<NiSkinData>(0)->bones[0].weights.empty());
}

TEST(NiObjectReadersTest, GeometryDataArraysFollowTheirFlags) {
  for (std::uint32_t version : {0x04000002u, 0x04020100u}) {
    NifWriter writer(version);
    NifWriter::GeometryDataFields fields;
    fields.vertices = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    fields.boundRadius = 1.0f;
    fields.colors = {1, 0, 0, 1, 0, 1, 0, 1, 0, 0, 1, 1};
    fields.textureSets = 2;
    fields.textureCoords = {0, 0, 1, 0, 0, 1, 0.5f, 0.5f, 1, 1, 0, 0};
    writer.TriShapeData(fields, {0, 1, 2});
    Loaded file(writer);
    ASSERT_TRUE(file.ok) << version;
    NiTriShapeData* data = file.Get<NiTriShapeData>(0);
    EXPECT_EQ(data->vertices.size(), 3u);
    EXPECT_TRUE(data->normals.empty());
    EXPECT_EQ(data->modelBound.radius, 1.0f);
    EXPECT_EQ(data->colors[2], (NiColorA{0, 0, 1, 1}));
    ASSERT_EQ(data->textureCoords.size(), 6u);
    EXPECT_EQ(data->textureCoords[3], (NiTexCoord{0.5f, 0.5f}));
    EXPECT_EQ(data->triangleList, (std::vector<std::uint16_t>{0, 1, 2}));
    EXPECT_EQ(data->triangleCount, 1);
  }
}

TEST(NiObjectReadersTest, KeyGroups) {
  NifWriter writer;
  const std::uint32_t floats = writer.Begin("NiFloatData");
  writer.KeyGroup(3, {{0, 1, 0.1f, 0.2f, 0.3f}, {1, 2, 0, 0, 0}});
  const std::uint32_t empty = writer.Begin("NiFloatData");
  writer.KeyGroup(0, {});
  const std::uint32_t positions = writer.Begin("NiPosData");
  writer.KeyGroup(2, {{0.5f, 1, 2, 3, 4, 5, 6, 7, 8, 9}});
  const std::uint32_t keyframes = writer.Begin("NiKeyframeData");
  writer.U32(1).U32(4).U32(2);                               // one Euler record, axis order 2
  writer.U32(0x00010002).U32(1).Floats({0, 0.5f, 1, 1.5f});  // x: the count's low half
  writer.U32(0).U32(0);                                      // y and z empty
  writer.KeyGroup(1, {{0, 1, 1, 1}});
  writer.KeyGroup(1, {{0, 2}});
  const std::uint32_t noRotation = writer.Begin("NiKeyframeData");
  writer.U32(0);  // no type word follows
  writer.KeyGroup(0, {}).KeyGroup(1, {{0, 3}});
  const std::uint32_t visibility = writer.Begin("NiVisData");
  writer.U32(2).F32(0).U8(2).F32(1).U8(0);
  const std::uint32_t morph = writer.Begin("NiMorphData");
  writer.U32(1).U32(2).U8(1);
  writer.U32(0).U32(2);  // no keys, but the type is there
  writer.Floats({1, 2, 3, 4, 5, 6});
  Loaded file(writer);
  ASSERT_TRUE(file.ok) << file.stream.GetErrorText();

  const NiFloatKeyGroup& f = file.Get<NiFloatData>(floats)->keys;
  EXPECT_EQ(f.type, 3u);
  ASSERT_EQ(f.keys.size(), 2u);
  EXPECT_EQ(f.keys[0].tension, 0.1f);
  EXPECT_EQ(f.keys[0].continuity, 0.3f);
  EXPECT_EQ(f.keys[0].forwardTangent, 0.0f);
  EXPECT_EQ(f.keys[1].value, 2.0f);
  EXPECT_EQ(file.Get<NiFloatData>(empty)->keys.type, 0u);
  EXPECT_TRUE(file.Get<NiFloatData>(empty)->keys.keys.empty());

  const NiPosKey& p = file.Get<NiPosData>(positions)->keys.keys.at(0);
  EXPECT_EQ(p.value, (NiPoint3{1, 2, 3}));
  EXPECT_EQ(p.backwardTangent, (NiPoint3{7, 8, 9}));
  EXPECT_EQ(p.tension, 0.0f);

  const NiKeyframeData* k = file.Get<NiKeyframeData>(keyframes);
  EXPECT_EQ(k->rotations.type, 4u);
  ASSERT_EQ(k->rotations.eulerKeys.size(), 1u);
  EXPECT_EQ(k->rotations.eulerKeys[0].axisOrder, 2);
  EXPECT_EQ(k->rotations.eulerKeys[0].angles[0].keys.size(), 2u);
  EXPECT_EQ(k->rotations.eulerKeys[0].angles[0].keys[1].value, 1.5f);
  EXPECT_EQ(k->positions.keys.at(0).value, (NiPoint3{1, 1, 1}));
  EXPECT_EQ(k->scales.keys.at(0).value, 2.0f);
  EXPECT_EQ(file.Get<NiKeyframeData>(noRotation)->scales.keys.at(0).value, 3.0f);

  const NiVisData* v = file.Get<NiVisData>(visibility);
  EXPECT_EQ(v->keys.at(0).visible, 1);
  EXPECT_EQ(v->keys.at(1).visible, 0);

  const NiMorphData* m = file.Get<NiMorphData>(morph);
  EXPECT_EQ(m->relativeTargets, 1);
  ASSERT_EQ(m->morphs.size(), 1u);
  EXPECT_EQ(m->morphs[0].vectors[1], (NiPoint3{4, 5, 6}));
}

TEST(NiObjectReadersTest, BadKeyTypesFailTheLoad) {
  struct Case {
    const char* className;
    std::uint32_t count;
    std::uint32_t type;
    const char* text;
  };
  const Case cases[] = {
      {"NiFloatData", 1, 5, "bad float key type"},
      {"NiPosData", 1, 4, "bad position key type"},
      {"NiKeyframeData", 1, 5, "bad rotation key type"},
  };
  for (const Case& c : cases) {
    NifWriter writer;
    writer.Begin(c.className);
    writer.U32(c.count).U32(c.type).Floats({0, 0, 0, 0, 0, 0, 0, 0});
    Loaded file(writer, {});
    EXPECT_FALSE(file.ok);
    EXPECT_EQ(file.stream.GetErrorText(), c.text);
  }
}

// A one-face outline graph: three edges, ten vertex lists. Each field sets one stored
// index, to show where a damaged file names past its lists.
struct OutlineFields {
  std::int32_t edgeCount = 3;
  std::int16_t edgeFace = 0;     // edge 0's first face
  std::uint16_t edgeEnd = 5;     // edge 0's second end
  std::uint16_t faceEdge = 2;    // the face's third edge
  std::uint16_t corner = 7;      // the face's first corner
  std::uint16_t listEdge = 1;    // vertex list 0's second entry
};

NifWriter OutlineFile(const OutlineFields& f) {
  NifWriter writer;
  writer.Begin("NiOutlineData");
  writer.I32(f.edgeCount).I32(1).I32(10);
  if (f.edgeCount > 0) {
    writer.I16(f.edgeFace).I16(-1).U16(4).U16(f.edgeEnd);  // edges: faces, then vertices
    writer.I16(0).I16(-1).U16(5).U16(6);
    writer.I16(0).I16(-1).U16(6).U16(4);
  }
  writer.U16(0).U16(1).U16(f.faceEdge).U16(f.corner).U16(8).U16(9).U16(3);  // face: edges, corners, geometry
  writer.U32(2);  // list lengths: two in list 0, the other nine empty
  for (int list = 1; list < 10; ++list) writer.U32(0);
  writer.U16(0).U16(f.listEdge);
  return writer;
}

TEST(NiObjectReadersTest, OutlineDataReadsNothingWhenACountIsZero) {
  NifWriter writer;
  writer.Begin("NiOutlineData");
  writer.I32(3).I32(1).I32(0);
  writer.Node({}, {});  // follows the three counts directly
  Loaded file(writer, {});
  ASSERT_TRUE(file.ok);
  EXPECT_TRUE(file.Get<NiOutlineData>(0)->edges.empty());
  EXPECT_NE(file.Get<NiNode>(1), nullptr);

  Loaded loaded(OutlineFile({}));
  ASSERT_TRUE(loaded.ok) << loaded.stream.GetErrorText();
  const NiOutlineData* data = loaded.Get<NiOutlineData>(0);
  EXPECT_EQ(data->edges[0].a, 4);
  EXPECT_EQ(data->edges[0].face2, -1);
  EXPECT_EQ(data->faces[0].corners[0], 7);
  EXPECT_EQ(data->faces[0].edges[2], 2);
  EXPECT_EQ(data->faces[0].geometry, 3);
  EXPECT_EQ(data->vertexEdges[0], (std::vector<std::uint16_t>{0, 1}));
  EXPECT_TRUE(data->vertexEdges[9].empty());
}

// The outline pass indexes its arrays with what the graph names, so a graph naming
// anything past its lists is refused; the last entry of each list is still taken.
TEST(NiObjectReadersTest, OutlineDataRefusesIndicesPastItsLists) {
  struct Case {
    const char* what;
    OutlineFields fields;
    const char* error;  // null: loads
  };
  auto with = [](auto change) {
    OutlineFields fields;
    change(fields);
    return fields;
  };
  const Case cases[] = {
      {"last entries", with([](OutlineFields& f) { f.faceEdge = 2, f.corner = 9, f.edgeEnd = 9, f.listEdge = 2; }),
       nullptr},
      {"an edge face past the faces is checked where used", with([](OutlineFields& f) { f.edgeFace = 40; }), nullptr},
      {"face edge 3 of 3", with([](OutlineFields& f) { f.faceEdge = 3; }), "NiOutlineData face edge out of range"},
      {"face edge 30000", with([](OutlineFields& f) { f.faceEdge = 30000; }), "NiOutlineData face edge out of range"},
      {"face edge 65535", with([](OutlineFields& f) { f.faceEdge = 65535; }), "NiOutlineData face edge out of range"},
      {"face corner 500", with([](OutlineFields& f) { f.corner = 500; }), "NiOutlineData face corner out of range"},
      {"face corner 10 of 10", with([](OutlineFields& f) { f.corner = 10; }), "NiOutlineData face corner out of range"},
      {"edge end 10 of 10", with([](OutlineFields& f) { f.edgeEnd = 10; }), "NiOutlineData edge end out of range"},
      {"vertex list edge 3 of 3", with([](OutlineFields& f) { f.listEdge = 3; }),
       "NiOutlineData vertex edge out of range"},
      {"no edges for the face to name", with([](OutlineFields& f) { f.edgeCount = -1; }),
       "NiOutlineData face edge out of range"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Loaded file(OutlineFile(c.fields), {});
    if (!c.error) {
      EXPECT_TRUE(file.ok) << file.stream.GetErrorText();
      continue;
    }
    EXPECT_FALSE(file.ok);
    EXPECT_EQ(file.stream.GetErrorText(), c.error);
  }
}

// A NiBsp whose tree is a chain of inner nodes down child 1 to the given depth.
NifWriter BspFile(std::uint32_t innerDepth, std::int32_t triangleCount = 1) {
  NifWriter writer;
  writer.Begin("NiBsp");
  writer.AVObject({}).Floats({0, 0, 0, 1, 1, 1});
  writer.I32(triangleCount).I32(3);
  if (triangleCount > 0) writer.F32(0.5f).U32(0).U32(1).U32(2).U32(9);
  writer.Floats({0, 0, 0, 1, 0, 0, 0, 1, 0});
  auto leaf = [&writer](std::int32_t count) {
    writer.U32(3).Floats({0, 0, 0, 1, 1, 1}).I32(count);
    for (std::int32_t i = 0; i < count; ++i) writer.U32(0);
  };
  for (std::uint32_t depth = 0; depth <= innerDepth; ++depth) {
    writer.U32(depth % 3).Floats({0, 0, 0, 1, 1, 1, 0.5f});
    leaf(depth == 0 ? 1 : 0);  // child 0
  }
  leaf(0);                                // the last child 1
  writer.I32(1).I32(1).U16(0).U16(0x20);  // one stored mesh list
  writer.Links({NifWriter::kNone});
  return writer;
}

TEST(NiObjectReadersTest, BspTreeDepthLimit) {
  {
    Loaded file(BspFile(256));
    ASSERT_TRUE(file.ok) << file.stream.GetErrorText();
    NiBsp* bsp = file.Get<NiBsp>(0);
    ASSERT_EQ(bsp->triangles.size(), 1u);
    EXPECT_EQ(bsp->triangles[0].normalScale, 0.5f);
    EXPECT_EQ(bsp->triangles[0].c, 2u);
    EXPECT_EQ(bsp->triangles[0].flags, 9u);
    EXPECT_EQ(bsp->root.children.size(), 2u);
    EXPECT_EQ(bsp->root.children[0].entries.size(), 1u);
    ASSERT_EQ(bsp->meshRecords.size(), 1u);
    EXPECT_EQ(bsp->meshRecords[0]->triangleFlags[0], 0x20);
    // From an origin on the chain's side of every split, a ray walks the deepest tree a
    // file may hold down to its last leaf, then every child 0 on the way back up, and
    // finds the triangle in the first one.
    float maximum = 2.0f;
    const NiBsp::RayHit hit = NiBsp::RayCast({0.7f, 0.6f, 0.8f}, {-0.5f, -0.4f, -0.8f}, maximum, 1,
                                             NiBsp::kRayStatic);
    EXPECT_EQ(hit.triangle, &bsp->triangles[0]);
    EXPECT_EQ(maximum, 1.0f);
  }
  Loaded deep(BspFile(257));
  EXPECT_FALSE(deep.ok);
  EXPECT_EQ(deep.stream.GetErrorText(), "NiBsp tree too deep");

  Loaded negative(BspFile(0, -1));
  ASSERT_TRUE(negative.ok);
  EXPECT_TRUE(negative.Get<NiBsp>(0)->triangles.empty());
}

TEST(NiObjectReadersTest, EachBspTakesItsOwnTriangleIdRange) {
  auto load = [] {
    auto file = std::make_unique<Loaded>(BspFile(1));
    EXPECT_TRUE(file->ok);
    return file;
  };
  auto first = load();
  auto second = load();
  EXPECT_EQ(first->Get<NiBsp>(0)->triangleIdBase, 0x7FC00000u);
  EXPECT_EQ(second->Get<NiBsp>(0)->triangleIdBase, 0x7F800000u);
  EXPECT_EQ(NiBsp::GetListHead(), second->Get<NiBsp>(0));
  second.reset();
  EXPECT_EQ(NiBsp::GetListHead(), first->Get<NiBsp>(0));
  auto third = load();
  EXPECT_EQ(third->Get<NiBsp>(0)->triangleIdBase, 0x7F800000u);
}

// Two stages that stream out and in by turns, for hours, beside one that stays: every load
// takes a range no loaded tree holds, never below one range above 0 (the collected
// triangles' IDs lie below the lowest tree), so that no two trees' IDs ever meet.
TEST(NiObjectReadersTest, TreesLoadedAgainAndAgainByTurnsKeepTheirRangesApart) {
  auto load = [] {
    auto file = std::make_unique<Loaded>(BspFile(1));
    EXPECT_TRUE(file->ok);
    return file;
  };
  auto stays = load();
  std::unique_ptr<Loaded> byTurns[2] = {load(), load()};
  std::string wrong;
  for (int n = 1; n <= 600 && wrong.empty(); ++n) {
    std::unique_ptr<Loaded>& stage = byTurns[n % 2];
    stage.reset();
    stage = load();
    std::vector<std::uint32_t> bases;
    for (const NiBsp* tree = NiBsp::GetListHead(); tree != nullptr; tree = tree->next) bases.push_back(tree->triangleIdBase);
    std::sort(bases.begin(), bases.end());
    const bool apart = std::adjacent_find(bases.begin(), bases.end(), [](std::uint32_t a, std::uint32_t b) {
                         return b - a < 0x400000u;
                       }) == bases.end();
    if (bases.size() != 3 || bases.front() < 0x400000u || bases.back() > 0x7FC00000u || !apart) {
      wrong = "load " + std::to_string(n) + ": bases " + std::to_string(bases.front()) + " .. " +
              std::to_string(bases.back());
    } else if (NiBsp::ComputeCollectedIdBase(0) >= bases.front()) {
      wrong = "load " + std::to_string(n) + ": the collected triangles' IDs wrap below 0";
    }
  }
  EXPECT_EQ(wrong, "");

  // Ranges for 511 trees at once; the next file is refused, not given a range in use.
  std::vector<std::unique_ptr<Loaded>> many;
  while (many.size() < 508) many.push_back(load());
  Loaded refused(BspFile(1));
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.stream.GetErrorText(), "NiBsp: no triangle ID range left (too many collision trees loaded)");
}

struct SharingGuard {
  ~SharingGuard() {
    NiSourceTexture::SetSharingEnabled(false);
    NiSourceTexture::SetSharingEnabled(true);
  }
};

// An unnamed (or named) texture with sharing id 7 whose extra data is a string.
std::vector<std::uint8_t> SharedTextureFile(const char* name, const char* tag) {
  NifWriter writer;
  NifWriter::ObjectNetFields fields;
  fields.name = name;
  fields.extraData = 1;
  writer.SourceTexture(fields, NifWriter::kNone, 0, 7);
  writer.StringExtraData(tag);
  return writer.Finish({0});
}

TEST(NiObjectReadersTest, TextureSharing) {
  SharingGuard guard;
  NiSourceTexture::SetSharingEnabled(false);
  NiSourceTexture::SetSharingEnabled(true);
  const auto a = SharedTextureFile("", "first");
  const auto b = SharedTextureFile("", "second");
  NiStream first;
  ASSERT_TRUE(first.Load(a.data(), a.size()));
  NiStream second;
  ASSERT_TRUE(second.Load(b.data(), b.size()));
  auto* texture = dynamic_cast<NiSourceTexture*>(first.GetObjects()[0].Get());
  // The second file holds the first file's texture, which took the second's links.
  EXPECT_EQ(second.GetObjects()[0].Get(), texture);
  EXPECT_EQ(texture->extraDataLinkId, 1u);
  ASSERT_NE(texture->extraData->next, nullptr);
  EXPECT_EQ(static_cast<NiStringExtraData*>(texture->extraData->next.Get())->text, "second");

  // A named texture is never replaced.
  const auto named = SharedTextureFile("wall", "third");
  NiStream third;
  ASSERT_TRUE(third.Load(named.data(), named.size()));
  EXPECT_NE(third.GetObjects()[0].Get(), texture);

  // After the registry was emptied, the same id gives a new texture; with sharing off,
  // every texture is new but still registered.
  NiSourceTexture::SetSharingEnabled(false);
  NiSourceTexture::SetSharingEnabled(true);
  NiStream fourth;
  ASSERT_TRUE(fourth.Load(b.data(), b.size()));
  EXPECT_NE(fourth.GetObjects()[0].Get(), texture);
  NiSourceTexture::SetSharingEnabled(false);
  NiStream fifth;
  ASSERT_TRUE(fifth.Load(b.data(), b.size()));
  EXPECT_NE(fifth.GetObjects()[0].Get(), fourth.GetObjects()[0].Get());
  EXPECT_EQ(NiSourceTexture::GetSharingRegistry().size(), 1u);
}

TEST(NiObjectReadersTest, DyingTexturesLeaveTheRegistries) {
  SharingGuard guard;
  NifWriter writer;
  writer.SourceTexture({}, 1, 0, 9);
  writer.PixelData(1, 1, {1, 2, 3, 4});
  const auto bytes = writer.Finish({0});
  {
    NiStream stream;
    ASSERT_TRUE(stream.Load(bytes.data(), bytes.size()));
    auto* texture = dynamic_cast<NiSourceTexture*>(stream.GetObjects()[0].Get());
    ASSERT_NE(texture->pixelData, nullptr);
    EXPECT_EQ(texture->pixelData->pixels, (std::vector<std::uint8_t>{3, 2, 1, 4}));  // stored B, G, R, A
    const auto& pixels = NiPixelData::GetSharingRegistry();
    EXPECT_NE(std::find(pixels.begin(), pixels.end(), texture->pixelData.Get()), pixels.end());
  }
  for (NiSourceTexture* entry : NiSourceTexture::GetSharingRegistry()) EXPECT_EQ(entry, nullptr);
  for (NiPixelData* entry : NiPixelData::GetSharingRegistry()) EXPECT_EQ(entry, nullptr);
  // An emptied entry is skipped: the id loads as a new texture.
  NiStream again;
  EXPECT_TRUE(again.Load(bytes.data(), bytes.size()));
}

// A texture taken from the registry by a later file keeps the pixels it was loaded with (the
// texture is loaded once): the later file's pixel data is not linked in and goes with its
// stream, leaving no entry behind, while the shared texture keeps its own.
TEST(NiObjectReadersTest, ASharedTextureKeepsThePixelsItWasLoadedWith) {
  SharingGuard guard;
  const auto file = [](std::uint8_t first) {
    NifWriter writer;
    writer.SourceTexture({}, 1, 0, 9);
    writer.PixelData(1, 1, {first, 2, 3, 4});
    return writer.Finish({0});
  };
  const auto a = file(1), b = file(5);
  NiStream first;
  ASSERT_TRUE(first.Load(a.data(), a.size()));
  auto* texture = dynamic_cast<NiSourceTexture*>(first.GetObjects()[0].Get());
  ASSERT_NE(texture, nullptr);
  ASSERT_NE(texture->pixelData, nullptr);
  NiPixelData* pixels = texture->pixelData.Get();
  {
    NiStream second;
    ASSERT_TRUE(second.Load(b.data(), b.size()));
    EXPECT_EQ(second.GetObjects()[0].Get(), texture);
    EXPECT_EQ(texture->pixelData.Get(), pixels);
  }
  EXPECT_EQ(texture->pixelData->pixels, (std::vector<std::uint8_t>{3, 2, 1, 4}));
  const auto& entries = NiPixelData::GetSharingRegistry();
  EXPECT_EQ(std::count_if(entries.begin(), entries.end(), [](const NiPixelData* e) { return e != nullptr; }), 1);
}

}  // namespace
}  // namespace zov::ni
