#include "world/DefScene.h"

#include <gtest/gtest.h>

#include "DefReaderTestKit.h"
#include "scene/NiGeometry.h"
#include "scene/NiGeometryData.h"
#include "scene/NiRenderStateProperties.h"
#include "scene/NiSwitchNode.h"

namespace zov::game {
namespace {

using fixtures::DefsNifBuilder;
using fixtures::NifWriter;
using test::DefNode;

TEST(DefSceneTest, FindsObjectsDepthFirstAndExactly) {
  DefsNifBuilder defs;
  defs.Definition("Root", nullptr,
                  {defs.Node("A", {defs.Node("Target", {})}), defs.writer.SwitchNode({}, {}), defs.Node("Target", {})});
  DefNode def(defs);
  ni::NiAVObject* first = FindObjectByName(def.node, "Target");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->GetParent()->name, "A");
  EXPECT_EQ(FindObjectByName(def.node, "target"), nullptr);
  EXPECT_EQ(FindObjectByName(def.node, nullptr), nullptr);
  EXPECT_EQ(FindObjectByName(nullptr, "A"), nullptr);
  EXPECT_EQ(FindChildNode(def.node, "Root"), def.node);
  EXPECT_NE(FindSwitchNode(def.node), nullptr);
  EXPECT_FALSE(HasAnimation(def.node));
}

TEST(DefSceneTest, PropertyListEdits) {
  ni::NiPointer<ni::NiNode> node = ni::NiNew<ni::NiNode>();
  ni::NiPointer<ni::NiAlphaProperty> alpha = ni::NiNew<ni::NiAlphaProperty>();
  ni::NiPointer<ni::NiZBufferProperty> zbuffer = ni::NiNew<ni::NiZBufferProperty>();
  AddProperty(node.Get(), zbuffer.Get());
  AddProperty(node.Get(), alpha.Get());
  AddProperty(node.Get(), nullptr);
  ASSERT_EQ(node->properties.size(), 2u);
  EXPECT_EQ(node->properties[0].Get(), alpha.Get());  // in front
  EXPECT_EQ(FindProperty(node.Get(), 11), zbuffer.Get());
  EXPECT_EQ(PropertyTypeIndex(alpha.Get()), 0);
  RemoveProperty(node.Get(), 12);
  RemoveProperty(node.Get(), -1);
  EXPECT_EQ(node->properties.size(), 2u);
  RemoveProperty(node.Get(), 0);
  ASSERT_EQ(node->properties.size(), 1u);
  EXPECT_EQ(node->properties[0].Get(), zbuffer.Get());

  AttachNoFog(node.Get());
  AttachNoFog(node.Get());
  auto* fog = static_cast<ni::NiFogProperty*>(FindProperty(node.Get(), 2));
  ASSERT_NE(fog, nullptr);
  EXPECT_EQ(fog->flags, 0);
  EXPECT_EQ(node->properties[1].Get(), fog);  // one shared property
}

TEST(DefSceneTest, PrepareDimsVertexColoursAndLeavesOutlinesAlone) {
  DefsNifBuilder defs;
  auto shapeProperties = [&defs] {
    return std::vector<std::uint32_t>{defs.writer.MaterialProperty({}, 1.0f), defs.writer.VertexColorProperty({}, 2, 0)};
  };
  const std::uint32_t lit = defs.MeshNode("Lit", shapeProperties(), "LitShape");
  const std::uint32_t outline = defs.Node("QDOutline", {defs.MeshNode("Inner", shapeProperties(), "OutlineShape")});
  NifWriter::AVObjectFields top;
  top.name = "Model";
  top.properties = {defs.writer.VertexColorProperty({}, 0, 0)};
  defs.AddTopLevel(defs.writer.Node(top, {lit, outline}));
  DefNode def(defs);
  test::TestDef owner("d");
  PrepareDefScene(&owner, def.node);

  auto* shape = static_cast<ni::NiGeometry*>(FindObjectByName(def.node, "LitShape"));
  auto* material = static_cast<ni::NiMaterialProperty*>(FindProperty(shape, 3));
  EXPECT_EQ(material->ambient, material->diffuse);
  EXPECT_EQ(material->emissive, (ni::NiColor{0, 0, 0}));
  EXPECT_EQ(material->revision, 3u);
  auto* colors = static_cast<ni::NiVertexColorProperty*>(FindProperty(shape, 9));
  EXPECT_EQ(colors->lightingMode, 1u);
  EXPECT_EQ(colors->sourceMode, 1u);
  EXPECT_FLOAT_EQ(shape->data->colors[0].r, 0.2f);
  EXPECT_FLOAT_EQ(shape->data->colors[0].a, 1.0f);
  EXPECT_TRUE(owner.LitVertexColors);
  EXPECT_EQ(static_cast<ni::NiVertexColorProperty*>(FindProperty(def.node, 9))->lightingMode, 1u);

  auto* kept = static_cast<ni::NiGeometry*>(FindObjectByName(def.node, "OutlineShape"));
  EXPECT_FLOAT_EQ(kept->data->colors[0].r, 1.0f);
  EXPECT_EQ(static_cast<ni::NiVertexColorProperty*>(FindProperty(kept, 9))->lightingMode, 0u);
  EXPECT_EQ(static_cast<ni::NiMaterialProperty*>(FindProperty(kept, 3))->revision, 1u);
}

}  // namespace
}  // namespace zov::game
