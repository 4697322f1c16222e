// Link resolution: child slots and parents, list orders by version, typed links, the
// flip controller's duration, and the refusal of cycles and over-deep scenes.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "scene/NiExtraData.h"
#include "scene/NiFlipController.h"
#include "scene/NiGeometry.h"
#include "scene/NiGeometryData.h"
#include "scene/NiLight.h"
#include "scene/NiNode.h"
#include "scene/NiRenderStateProperties.h"
#include "scene/NiSingleDataController.h"
#include "scene/NiSourceTexture.h"
#include "scene/NiStream.h"
#include "scene/NiTexturingProperty.h"
#include "tests/fixtures/NifWriter.h"
#include "tests/scene/LoadedScene.h"

namespace zov::ni {
namespace {

using fixtures::NifWriter;
constexpr std::uint32_t kNone = NifWriter::kNone;

TEST(NiLinkResolutionTest, ChildSlotsAndParents) {
  NifWriter writer;
  writer.Node({}, {2, kNone, 3});
  writer.Node({}, {4});
  writer.Node({}, {});
  writer.Node({}, {4});
  writer.Node({}, {});
  Loaded file(writer);
  ASSERT_TRUE(file.ok) << file.stream.GetErrorText();
  NiNode* root = file.Get<NiNode>(0);
  EXPECT_EQ(root->GetArrayCount(), 3u);
  EXPECT_EQ(root->GetChildCount(), 2u);
  EXPECT_EQ(root->GetAt(0), file.Get<NiNode>(2));
  EXPECT_EQ(root->GetAt(1), nullptr);
  EXPECT_EQ(file.Get<NiNode>(2)->GetParent(), root);
  // Listed by two nodes: the later one in the file keeps it; the earlier one's only
  // slot goes with it.
  EXPECT_EQ(file.Get<NiNode>(4)->GetParent(), file.Get<NiNode>(3));
  EXPECT_EQ(file.Get<NiNode>(1)->GetArrayCount(), 0u);
}

TEST(NiLinkResolutionTest, PropertyAndEffectOrderByVersion) {
  for (const auto& [version, front] : {std::pair{0x04010008u, true}, {0x04010007u, false}}) {
    SCOPED_TRACE(version);
    NifWriter writer(version);
    NifWriter::AVObjectFields fields;
    fields.properties = {3, 4, 1};  // 1 is a node: skipped without error
    writer.Node(fields, {}, {5, 6});
    writer.Node({}, {});
    writer.Node({}, {});
    writer.MaterialProperty({}, 1.0f);
    writer.Begin("NiAlphaProperty");
    writer.PropertyPart({}, 0xED).U8(128);
    for (int i = 0; i < 2; ++i) {
      writer.Begin("NiPointLight");
      writer.AVObject({});
      if (version < 0x04010000) writer.Links({});
      writer.Floats({1, 0, 0, 0, 1, 1, 1, 1, 1, 1, 0, 1, 0});
    }
    Loaded file(writer);
    ASSERT_TRUE(file.ok) << file.stream.GetErrorText();
    NiNode* node = file.Get<NiNode>(0);
    ASSERT_EQ(node->properties.size(), 2u);
    EXPECT_EQ(node->properties[0]->GetClassName(),
              front ? "NiAlphaProperty" : "NiMaterialProperty");
    ASSERT_EQ(node->GetEffects().size(), 2u);
    EXPECT_EQ(node->GetEffects()[0], file.Get<NiDynamicEffect>(front ? 6 : 5));
    EXPECT_EQ(file.Get<NiDynamicEffect>(5)->GetAffectedNodes(), std::vector<NiNode*>{node});
  }
}

TEST(NiLinkResolutionTest, ControllersTargetsAndTypedData) {
  NifWriter writer;
  NifWriter::ObjectNetFields material;
  material.controller = 1;
  writer.MaterialProperty(material, 1.0f);
  writer.Begin("NiAlphaController");
  NifWriter::TimeControllerFields controller;
  controller.target = 0;
  controller.next = 2;
  writer.TimeController(controller).U32(3);
  writer.Begin("NiAlphaController");
  writer.TimeController({}).U32(4);  // data of the wrong class: none
  writer.Begin("NiFloatData");
  writer.KeyGroup(1, {{0, 1}});
  writer.Begin("NiPosData");
  writer.KeyGroup(0, {});
  Loaded file(writer);
  ASSERT_TRUE(file.ok) << file.stream.GetErrorText();
  auto* alpha = file.Get<NiAlphaController>(1);
  EXPECT_EQ(file.Get<NiMaterialProperty>(0)->controllers, alpha);
  EXPECT_EQ(alpha->target, file.Get<NiObjectNET>(0));
  EXPECT_EQ(alpha->next, file.Get<NiTimeController>(2));
  EXPECT_NE(alpha->GetData(), nullptr);
  EXPECT_EQ(file.Get<NiAlphaController>(2)->data, nullptr);
}

TEST(NiLinkResolutionTest, FlipControllerDuration) {
  for (const bool withTarget : {true, false}) {
    NifWriter writer;
    NifWriter::ObjectNetFields fields;
    fields.controller = 1;
    writer.TexturingProperty(fields, {});
    writer.Begin("NiFlipController");
    NifWriter::TimeControllerFields controller;
    controller.target = withTarget ? 0 : kNone;
    writer.TimeController(controller).U32(0).F32(1.0f).F32(0.5f).Links({2, 2, kNone, 0});
    writer.SourceTexture({}, kNone);
    Loaded file(writer);
    ASSERT_TRUE(file.ok);
    auto* flip = file.Get<NiFlipController>(1);
    EXPECT_EQ(flip->textures.size(), withTarget ? 4u : 0u);
    EXPECT_EQ(flip->duration, withTarget ? 2.0f : 0.0f);
    EXPECT_EQ(flip->endTime, withTarget ? 3.0f : 1.0f);
    if (withTarget) {
      EXPECT_NE(flip->textures[1], nullptr);
      EXPECT_EQ(flip->textures[3], nullptr);  // the property is not a texture
    }
  }
}

TEST(NiLinkResolutionTest, GeometryTexturesAndMissingMaps) {
  NifWriter writer;
  NifWriter::AVObjectFields shape;
  shape.properties = {2};
  writer.TriShape(shape, 1);
  writer.TriShapeData({}, {});
  NifWriter::TextureMapFields base;
  base.present = true;
  base.texture = 3;
  NifWriter::TextureMapFields dark;
  dark.present = true;  // present, but names no texture
  writer.TexturingProperty({}, {base, {}, dark});
  writer.SourceTexture({}, kNone);
  Loaded file(writer);
  ASSERT_TRUE(file.ok);
  auto* geometry = file.Get<NiTriShape>(0);
  EXPECT_EQ(geometry->data, file.Get<NiGeometryData>(1));
  auto* texturing = file.Get<NiTexturingProperty>(2);
  EXPECT_EQ(texturing->maps[0].texture, file.Get<NiSourceTexture>(3));
  EXPECT_TRUE(texturing->HasMap(2));
  EXPECT_EQ(texturing->maps[2].texture, nullptr);
}

TEST(NiLinkResolutionTest, LinksThatCloseACycleAreRefused) {
  struct Case {
    const char* what;
    std::function<void(NifWriter&)> write;
  };
  const Case cases[] = {
      {"node into itself", [](NifWriter& w) { w.Node({}, {0}); }},
      {"node into its own subtree",
       [](NifWriter& w) {
         w.Node({}, {1});
         w.Node({}, {2});
         w.Node({}, {0});
       }},
      {"extra-data chain onto itself",
       [](NifWriter& w) {
         NifWriter::AVObjectFields fields;
         fields.extraData = 1;
         w.Node(fields, {});
         w.StringExtraData("a", 2);
         w.StringExtraData("b", 1);
       }},
      {"controller chain onto itself",
       [](NifWriter& w) {
         for (std::uint32_t i = 0; i < 2; ++i) {
           w.Begin("NiVisController");
           NifWriter::TimeControllerFields fields;
           fields.next = 1 - i;
           w.TimeController(fields).U32(kNone);
         }
       }},
      {"room fixture holding its room group",
       [](NifWriter& w) {
         w.Begin("NiRoomGroup");
         w.AVObject({}).NodePart({}).U32(kNone).Links({1});
         w.Begin("NiRoom");
         w.AVObject({}).NodePart({}).Links({}).Links({}).Links({}).Links({0});
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NifWriter writer;
    c.write(writer);
    Loaded file(writer);
    EXPECT_FALSE(file.ok);
    EXPECT_EQ(file.stream.GetErrorCode(), 100);
    EXPECT_EQ(file.stream.GetErrorText(), "scene links form a cycle");
    // The sanitizers' leak check sees whether the refused scene came apart.
  }
}

// A chain of `depth` nodes, each the only child of the one before; the file lists them
// deepest first, so no single link sees the whole chain.
NifWriter NodeChain(std::uint32_t depth) {
  NifWriter writer;
  for (std::uint32_t i = 0; i < depth; ++i) {
    writer.Node({}, i == 0 ? std::vector<std::uint32_t>{} : std::vector<std::uint32_t>{i - 1});
  }
  return writer;
}

TEST(NiLinkResolutionTest, ScenesDeeperThanTheLimitAreRefused) {
  Loaded fits(NodeChain(NiStream::kMaxLinkDepth), {NiStream::kMaxLinkDepth - 1});
  EXPECT_TRUE(fits.ok) << fits.stream.GetErrorText();

  Loaded deep(NodeChain(NiStream::kMaxLinkDepth + 1), {NiStream::kMaxLinkDepth});
  EXPECT_FALSE(deep.ok);
  EXPECT_EQ(deep.stream.GetErrorText(), "scene nested too deep");
  // Taken apart: releasing the root releases nothing below it.
  EXPECT_EQ(deep.Get<NiNode>(NiStream::kMaxLinkDepth)->GetChildCount(), 0u);

  // A long extra-data chain, linked from its tail up, is refused the same way; its
  // release must not recurse once per link.
  NifWriter chain;
  const std::uint32_t length = 20000;
  for (std::uint32_t i = 0; i < length; ++i)
    chain.StringExtraData("x", i + 1 < length ? i + 1 : kNone);
  Loaded extra(chain);
  EXPECT_FALSE(extra.ok);
  EXPECT_EQ(extra.stream.GetErrorText(), "scene nested too deep");
}

}  // namespace
}  // namespace zov::ni
