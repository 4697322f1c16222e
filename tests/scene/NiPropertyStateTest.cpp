/*
 * Checks how properties attached to scene nodes are resolved into the slot table that each shape
 * ends up with. A property's class name selects its slot, a slot nobody fills keeps a shared
 * default, and UpdateProperties carries the result down from ancestors to shapes. The tests build
 * small trees, run that update, and then compare slots by pointer, so they verify which object won
 * and not merely an equal value. Shape states are read only after an update has run.
 */
#include "scene/NiPropertyState.h"

#include <gtest/gtest.h>

#include "scene/NiGeometry.h"
#include "scene/NiNode.h"
#include "scene/NiRenderStateProperties.h"
#include "scene/NiTexturingProperty.h"

namespace zov::ni {
namespace {

// A property whose class name the state does not know.
class UnknownProperty : public NiProperty {
 public:
  std::string_view GetClassName() const override { return "NiDitherProperty2"; }
};

// The renderer's own property answers this name.
class PipelineProperty : public NiProperty {
 public:
  // This type is local to the test yet gets index 4, which shows that the lookup goes by the
  // returned string and not by the C++ type.
  std::string_view GetClassName() const override { return "NiRendererSpecificProperty"; }
};

TEST(NiPropertyStateTest, TypeIndexFollowsTheClassName) {
  struct Case {
    // Holds a reference, so the temporaries made in the table stay alive until the loop has used
    // them.
    NiPointer<NiProperty> property;
    std::uint32_t index;
  };
  const Case cases[] = {
      {NiNew<NiAlphaProperty>(), 0},
      {NiNew<NiFogProperty>(), 2},
      {NiNew<NiMaterialProperty>(), 3},
      {NiNew<PipelineProperty>(), 4},
      {NiNew<NiShadeProperty>(), 5},
      {NiNew<NiSpecularProperty>(), 6},
      {NiNew<NiStencilProperty>(), 7},
      {NiNew<NiTexturingProperty>(), 8},
      {NiNew<NiVertexColorProperty>(), 9},
      {NiNew<NiZBufferProperty>(), 11},
      {NiNew<NiProperty>(), NiProperty::kNoTypeIndex},
      {NiNew<UnknownProperty>(), NiProperty::kNoTypeIndex},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.property->GetTypeIndex(), c.index) << c.property->GetClassName();
}

TEST(NiPropertyStateTest, DefaultProperties) {
  // A new state starts with the shared default objects themselves in its slots, not with copies.
  NiPointer<NiPropertyState> state = NiNew<NiPropertyState>();
  for (std::uint32_t i = 0; i < NiPropertyState::kSlotCount; ++i) {
    EXPECT_EQ(state->properties[i], NiPropertyState::GetDefaultProperty(i)) << i;
  }
  // Index 12 has no default and yields null.
  EXPECT_EQ(NiPropertyState::GetDefaultProperty(12), nullptr);
  // These slots have no specialised default, only a plain NiProperty. Slot 4 is among them
  // although a class name maps to it.
  for (std::uint32_t i : {1u, 4u, 10u}) {
    EXPECT_EQ(NiPropertyState::GetDefaultProperty(i)->GetClassName(), "NiProperty");
  }
  // The casts below are unchecked and rely on each slot's default having the type that belongs to
  // its index.
  auto* alpha = static_cast<NiAlphaProperty*>(NiPropertyState::GetDefaultProperty(0));
  EXPECT_EQ(alpha->flags, 0x00EC);
  EXPECT_EQ(NiPropertyState::GetDefaultProperty(5)->flags, 1);
  auto* texturing = static_cast<NiTexturingProperty*>(NiPropertyState::GetDefaultProperty(8));
  EXPECT_EQ(texturing->applyMode, 2u);
  EXPECT_TRUE(texturing->maps.empty());
  auto* vertexColor = static_cast<NiVertexColorProperty*>(NiPropertyState::GetDefaultProperty(9));
  EXPECT_EQ(vertexColor->sourceMode, 0u);
  EXPECT_EQ(vertexColor->lightingMode, 1u);
  auto* zbuffer = static_cast<NiZBufferProperty*>(NiPropertyState::GetDefaultProperty(11));
  EXPECT_EQ(zbuffer->flags, 3);
  EXPECT_EQ(zbuffer->testFunction, 3u);
  auto* material = static_cast<NiMaterialProperty*>(NiPropertyState::GetDefaultProperty(3));
  EXPECT_EQ(material->shininess, 4.0f);
  EXPECT_EQ(material->ambient, (NiColor{0.5f, 0.5f, 0.5f}));
}

TEST(NiPropertyStateTest, AttachPropertyReplacesByClassName) {
  NiPointer<NiNode> node = NiNew<NiNode>();
  NiPointer<NiAlphaProperty> first = NiNew<NiAlphaProperty>();
  NiPointer<NiMaterialProperty> material = NiNew<NiMaterialProperty>();
  NiPointer<NiAlphaProperty> second = NiNew<NiAlphaProperty>();
  node->AttachProperty(first.Get());
  node->AttachProperty(material.Get());
  node->AttachProperty(second.Get());
  node->AttachProperty(nullptr);
  // Four calls leave two entries: the second alpha replaces the first, and null adds nothing.
  ASSERT_EQ(node->properties.size(), 2u);
  EXPECT_EQ(node->properties[0], second.Get());  // in the old one's place
  EXPECT_EQ(node->properties[1], material.Get());
  // Only the local pointer is left, so the list dropped its reference when it replaced the entry.
  EXPECT_EQ(first->GetRefCount(), 1u);
}

// root(alpha A, material M1) -> mid(material M2, material M3, zbuffer Z) -> shape(alpha B)
struct PrecedenceTree {
  NiPointer<NiNode> root = NiNew<NiNode>();
  NiPointer<NiNode> mid = NiNew<NiNode>();
  NiPointer<NiTriShape> shape = NiNew<NiTriShape>();
  NiPointer<NiTriShape> rootShape = NiNew<NiTriShape>();
  NiPointer<NiProperty> a = NiNew<NiAlphaProperty>();
  NiPointer<NiProperty> b = NiNew<NiAlphaProperty>();
  NiPointer<NiProperty> m1 = NiNew<NiMaterialProperty>();
  NiPointer<NiProperty> m2 = NiNew<NiMaterialProperty>();
  NiPointer<NiProperty> m3 = NiNew<NiMaterialProperty>();
  NiPointer<NiProperty> z = NiNew<NiZBufferProperty>();

  PrecedenceTree() {
    // The lists are assigned directly because AttachProperty would replace m2 with m3, and the
    // case of two materials on one node would be lost.
    root->properties = {a, m1};
    mid->properties = {m2, m3, z};  // two of a kind on one object: the later wins
    shape->properties = {b};
    root->AttachChild(mid.Get());
    root->AttachChild(rootShape.Get());
    mid->AttachChild(shape.Get());
  }
};

TEST(NiPropertyStateTest, NearestPropertyOnThePathWins) {
  PrecedenceTree t;
  t.root->UpdateProperties();
  // Bound to the state held now. The checks after the second update go through the shape's pointer
  // again, since an update can install another state.
  const NiPropertyState& s = *t.shape->propertyState;
  EXPECT_EQ(s.properties[0], t.b);
  EXPECT_EQ(s.properties[3], t.m3);
  EXPECT_EQ(s.properties[11], t.z);
  EXPECT_EQ(s.properties[5], NiPropertyState::GetDefaultProperty(5));
  const NiPropertyState& r = *t.rootShape->propertyState;
  EXPECT_EQ(r.properties[0], t.a);
  EXPECT_EQ(r.properties[3], t.m1);
  EXPECT_EQ(r.properties[11], NiPropertyState::GetDefaultProperty(11));

  // Updating only the subtree gathers the ancestors' properties first.
  t.mid->properties = {t.z};
  // With m2 and m3 gone from mid, slot 3 falls back to m1 from the root, although the update
  // starts below it.
  t.mid->UpdateProperties();
  EXPECT_EQ(t.shape->propertyState->properties[3], t.m1);
  EXPECT_EQ(t.shape->propertyState->properties[0], t.b);
  EXPECT_EQ(GatherPropertyState(t.shape.Get())->properties[11], t.z);
}

TEST(NiPropertyStateTest, AnEmptyEntryEndsThePropertyList) {
  PrecedenceTree t;
  // m2 stands before the null and still counts; z stands after it and is not reached, so slot 11
  // keeps its default.
  t.mid->properties = {t.m2, nullptr, t.z};
  t.root->UpdateProperties();
  EXPECT_EQ(t.shape->propertyState->properties[3], t.m2);
  EXPECT_EQ(t.shape->propertyState->properties[11], NiPropertyState::GetDefaultProperty(11));
}

TEST(NiPropertyStateTest, ObjectsWithoutPropertiesShareOneState) {
  NiPointer<NiNode> root = NiNew<NiNode>();
  NiPointer<NiNode> inner = NiNew<NiNode>();
  NiPointer<NiTriShape> s1 = NiNew<NiTriShape>();
  NiPointer<NiTriShape> s2 = NiNew<NiTriShape>();
  NiPointer<NiTriShape> s3 = NiNew<NiTriShape>();
  root->AttachChild(s1.Get());
  root->AttachChild(inner.Get());
  inner->AttachChild(s2.Get());
  inner->AttachChild(s3.Get());
  root->UpdateProperties();
  ASSERT_TRUE(s1->propertyState);
  // Compares pointers: shapes at different depths hold the very same state object.
  EXPECT_EQ(s1->propertyState, s2->propertyState);
  EXPECT_EQ(s1->propertyState, s3->propertyState);
  for (std::uint32_t i = 0; i < NiPropertyState::kSlotCount; ++i) {
    EXPECT_EQ(s1->propertyState->properties[i], NiPropertyState::GetDefaultProperty(i));
  }
  // One state, held by the three shapes alone.
  EXPECT_EQ(s1->propertyState->GetRefCount(), 3u);

  // A property on one node gives its subtree a new state and leaves the rest shared.
  inner->AttachProperty(NiNew<NiAlphaProperty>().Get());
  // Slot 0 now differs below inner, so s2 and s3 move together to another state while s1, directly
  // under root, stays apart.
  root->UpdateProperties();
  EXPECT_EQ(s2->propertyState, s3->propertyState);
  EXPECT_FALSE(s1->propertyState == s2->propertyState);
}

}  // namespace
}  // namespace zov::ni
