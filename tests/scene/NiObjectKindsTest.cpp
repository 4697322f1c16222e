// Class names, bounds, effect types and defaults of the scene classes.
#include <gtest/gtest.h>

#include "scene/NiBSPNode.h"
#include "scene/NiBillboardNode.h"
#include "scene/NiCamera.h"
#include "scene/NiExtraData.h"
#include "scene/NiGeometry.h"
#include "scene/NiGeometryData.h"
#include "scene/NiLight.h"
#include "scene/NiPixelData.h"
#include "scene/NiPortal.h"
#include "scene/NiRenderStateProperties.h"
#include "scene/NiRenderedTexture.h"
#include "scene/NiRoom.h"
#include "scene/NiRoomGroup.h"
#include "scene/NiScreenPolygon.h"
#include "scene/NiScreenTexture.h"
#include "scene/NiSkinInstance.h"
#include "scene/NiSwitchNode.h"
#include "scene/NiTextureEffect.h"
#include "scene/NiTexturingProperty.h"
#include "scene/NiVKTObjects.h"

namespace zov::ni {
namespace {

// One row of the table below: a newly built object and what it must report. The pointer owns the
// object, so it lives as long as the table does.
struct AVCase {
  NiPointer<NiAVObject> object;
  const char* name;
  bool hasBound;
  std::uint16_t flags;
};

// Each object is checked through a NiAVObject pointer, so the name and the bound answer must come
// from the object's own class. A class that failed to override GetClassName would report the name
// it inherits.
TEST(NiObjectKindsTest, SceneObjectsNameThemselvesAndAnswerHasBound) {
  // The node rows start with 0x0180, which is 0x0080 plus NiNode::kBoundContributed (0x0100). The
  // others start with 0x0080 alone, and there HasBound depends on the class: shapes, particles and
  // portals answer true, the camera and the effects false. NiVKTNode belongs with the 0x0080 rows
  // in spite of its name.
  const AVCase cases[] = {
      {NiNew<NiAVObject>(), "NiAVObject", true, 0x0080},
      {NiNew<NiNode>(), "NiNode", true, 0x0180},
      {NiNew<NiBillboardNode>(), "NiBillboardNode", true, 0x0180},
      {NiNew<NiSwitchNode>(), "NiSwitchNode", true, 0x0180},
      {NiNew<NiFltAnimationNode>(), "NiFltAnimationNode", true, 0x0180},
      {NiNew<NiLODNode>(), "NiLODNode", true, 0x0180},
      {NiNew<NiBSPNode>(), "NiBSPNode", true, 0x0180},
      {NiNew<NiWall>(), "NiWall", true, 0x0180},
      {NiNew<NiRoom>(), "NiRoom", true, 0x0180},
      {NiNew<NiRoomGroup>(), "NiRoomGroup", true, 0x0180},
      {NiNew<NiTriShape>(), "NiTriShape", true, 0x0080},
      {NiNew<NiTriStrips>(), "NiTriStrips", true, 0x0080},
      {NiNew<NiParticles>(), "NiParticles", true, 0x0080},
      {NiNew<NiPortal>(), "NiPortal", true, 0x0080},
      {NiNew<NiVKTNode>(), "NiVKTNode", true, 0x0080},
      {NiNew<NiVKTFileObject>(), "NiVKTFileObject", true, 0x0080},
      {NiNew<NiCamera>(), "NiCamera", false, 0x0080},
      {NiNew<NiDynamicEffect>(), "NiDynamicEffect", false, 0x0080},
      {NiNew<NiLight>(), "NiLight", false, 0x0080},
      {NiNew<NiAmbientLight>(), "NiAmbientLight", false, 0x0080},
      {NiNew<NiDirectionalLight>(), "NiDirectionalLight", false, 0x0080},
      {NiNew<NiPointLight>(), "NiPointLight", false, 0x0080},
      {NiNew<NiTextureEffect>(), "NiTextureEffect", false, 0x0080},
  };
  for (const AVCase& c : cases) {
    EXPECT_EQ(c.object->GetClassName(), c.name);
    EXPECT_EQ(c.object->HasBound(), c.hasBound) << c.name;
    EXPECT_EQ(c.object->flags, c.flags) << c.name;
    EXPECT_EQ(c.object->world, NiTransform{}) << c.name;
    EXPECT_EQ(c.object->worldBound, NiBoundingSphere{}) << c.name;
    // No link is pending on an object built in code; a link ID is set when a stream reads the
    // object from a file.
    EXPECT_EQ(c.object->extraDataLinkId, kNoLinkId) << c.name;
  }
  // A node's bound follows flag 0x0100, which the bound update maintains.
  NiPointer<NiNode> node = NiNew<NiRoom>();
  // Clearing the bit turns 0x0180 into 0x0080. A NiTriShape with those same flags answers true in
  // the table above, but a node must now answer false, which shows that its answer comes from the
  // bit and not from the class.
  node->flags &= ~NiNode::kBoundContributed;
  EXPECT_FALSE(node->HasBound());
}

TEST(NiObjectKindsTest, OtherObjectsNameThemselves) {
  // NiScreenPolygon takes a vertex count and an array, so the array needs as many entries as the
  // count of 1 passed below. The values do not matter for a name check.
  const NiPoint3 corner[1] = {};
  // These classes are held through NiObject, which is enough to ask for a name. Each row owns its
  // object until the test ends.
  const std::pair<NiPointer<NiObject>, const char*> cases[] = {
      {NiNew<NiVKTObject>(), "NiVKTObject"},
      {NiNew<NiProperty>(), "NiProperty"},
      {NiNew<NiAlphaProperty>(), "NiAlphaProperty"},
      {NiNew<NiMaterialProperty>(), "NiMaterialProperty"},
      {NiNew<NiVertexColorProperty>(), "NiVertexColorProperty"},
      {NiNew<NiZBufferProperty>(), "NiZBufferProperty"},
      {NiNew<NiTexturingProperty>(), "NiTexturingProperty"},
      {NiNew<NiShadeProperty>(), "NiShadeProperty"},
      {NiNew<NiSpecularProperty>(), "NiSpecularProperty"},
      {NiNew<NiStencilProperty>(), "NiStencilProperty"},
      {NiNew<NiFogProperty>(), "NiFogProperty"},
      {NiNew<NiTexture>(), "NiTexture"},
      {NiNew<NiSourceTexture>(), "NiSourceTexture"},
      {NiNew<NiRenderedTexture>(), "NiRenderedTexture"},
      {NiNew<NiPixelData>(), "NiPixelData"},
      {NiNew<NiExtraData>(), "NiExtraData"},
      {NiNew<NiStringExtraData>(), "NiStringExtraData"},
      {NiNew<NiTextKeyExtraData>(), "NiTextKeyExtraData"},
      {NiNew<NiGeometryData>(), "NiGeometryData"},
      {NiNew<NiTriBasedGeomData>(), "NiTriBasedGeomData"},
      {NiNew<NiTriShapeData>(), "NiTriShapeData"},
      {NiNew<NiTriStripsData>(), "NiTriStripsData"},
      {NiNew<NiParticlesData>(), "NiParticlesData"},
      {NiNew<NiSkinInstance>(), "NiSkinInstance"},
      {NiNew<NiScreenTexture>(nullptr), "NiScreenTexture"},
      {NiNew<NiScreenPolygon>(1, corner, nullptr, nullptr), "NiScreenPolygon"},
  };
  for (const auto& [object, name] : cases) EXPECT_EQ(object->GetClassName(), name);
}

// Only the ambient, directional and point lights have a type of their own. NiLight,
// NiTextureEffect and NiDynamicEffect share 4, so that value does not identify a class. The
// temporary pointer from NiNew keeps each object alive until its expression ends.
TEST(NiObjectKindsTest, EffectTypes) {
  EXPECT_EQ(NiNew<NiAmbientLight>()->GetEffectType(), 0u);
  EXPECT_EQ(NiNew<NiDirectionalLight>()->GetEffectType(), 1u);
  EXPECT_EQ(NiNew<NiPointLight>()->GetEffectType(), 2u);
  EXPECT_EQ(NiNew<NiLight>()->GetEffectType(), 4u);
  EXPECT_EQ(NiNew<NiTextureEffect>()->GetEffectType(), 4u);
  EXPECT_EQ(NiNew<NiDynamicEffect>()->GetEffectType(), 4u);
}

// Pins the values a constructor leaves when no file has filled the fields. Objects with several
// checked fields are kept in a named pointer; the others live for a single expression.
TEST(NiObjectKindsTest, ConstructorDefaults) {
  NiPointer<NiPointLight> point = NiNew<NiPointLight>();
  EXPECT_EQ(point->on, 1);
  EXPECT_EQ(point->revision, 1u);
  EXPECT_EQ(point->dimmer, 1.0f);
  EXPECT_EQ(point->diffuse, (NiColor{1, 1, 1}));
  // A new point light starts with a linear term of 1 and no quadratic one, so code that builds a
  // light without a file gets these unless it sets them.
  EXPECT_EQ(point->linearAttenuation, 1.0f);
  EXPECT_EQ(point->quadraticAttenuation, 0.0f);
  EXPECT_EQ(NiNew<NiDirectionalLight>()->worldDirection, (NiPoint3{1, 0, 0}));

  NiPointer<NiTextureEffect> texture = NiNew<NiTextureEffect>();
  EXPECT_EQ(texture->textureClamping, 3u);
  EXPECT_EQ(texture->k, -75);
  EXPECT_EQ(texture->modelClippingPlane, (NiPlane{{1, 0, 0}, 0}));
  EXPECT_EQ(texture->worldProjection, NiMatrix3::Identity());

  NiPointer<NiStencilProperty> stencil = NiNew<NiStencilProperty>();
  EXPECT_EQ(stencil->function, 4u);
  // All 32 bits are set, so the default mask leaves no bit out.
  EXPECT_EQ(stencil->mask, 0xFFFFFFFFu);
  EXPECT_EQ(stencil->passAction, 3u);
  EXPECT_EQ(NiNew<NiAlphaProperty>()->flags, 0x00EC);

  NiPointer<NiBillboardNode> billboard = NiNew<NiBillboardNode>();
  // The billboard starts this field at 1, while the switch node below starts its field of the same
  // name at 0. The two defaults are separate and must not be merged.
  EXPECT_EQ(billboard->lastUpdateControllers, 1);
  NiPointer<NiSwitchNode> sw = NiNew<NiSwitchNode>();
  EXPECT_EQ(sw->childIndex, 0);
  EXPECT_EQ(sw->lastUpdateControllers, 0);
  EXPECT_EQ(NiNew<NiRenderedTexture>()->width, 128u);
  EXPECT_EQ(NiNew<NiCamera>()->lodAdjust, 1.0f);
}

}  // namespace
}  // namespace zov::ni
