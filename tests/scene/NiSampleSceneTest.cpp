// A scene holding every file class, written at several versions, reads back into the
// same tree.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scene/NiAnimationData.h"
#include "scene/NiBSPNode.h"
#include "scene/NiBillboardNode.h"
#include "scene/NiBsp.h"
#include "scene/NiCamera.h"
#include "scene/NiExtraData.h"
#include "scene/NiFlipController.h"
#include "scene/NiGeomMorpherController.h"
#include "scene/NiGeometry.h"
#include "scene/NiGeometryData.h"
#include "scene/NiLight.h"
#include "scene/NiOutline.h"
#include "scene/NiOutlineData.h"
#include "scene/NiPixelData.h"
#include "scene/NiPortal.h"
#include "scene/NiRenderStateProperties.h"
#include "scene/NiRoom.h"
#include "scene/NiRoomGroup.h"
#include "scene/NiSequence.h"
#include "scene/NiSingleDataController.h"
#include "scene/NiSkinData.h"
#include "scene/NiSkinInstance.h"
#include "scene/NiSkinPartition.h"
#include "scene/NiSourceTexture.h"
#include "scene/NiStream.h"
#include "scene/NiSwitchNode.h"
#include "scene/NiTextureEffect.h"
#include "scene/NiTexturingProperty.h"
#include "scene/NiUVController.h"
#include "scene/NiVKTObjects.h"
#include "tests/fixtures/NifSampleScene.h"

namespace zov::ni {
namespace {

template <class T>
T* As(NiObject* object) {
  T* typed = dynamic_cast<T*>(object);
  EXPECT_NE(typed, nullptr) << (object ? std::string(object->GetClassName()) : "null");
  return typed;
}

template <class T>
T* Child(NiNode* node, std::uint32_t slot) {
  return As<T>(node->GetAt(slot));
}

TEST(NiSampleSceneTest, EveryVersionReadsBackIntoTheSameTree) {
  for (std::uint32_t version :
       {0x0303000Bu, 0x0303000Du, 0x04000002u, 0x04010009u, 0x0401000Cu, 0x04020100u}) {
    SCOPED_TRACE(testing::Message() << std::hex << version);
    fixtures::NifSampleSceneOptions options;
    options.version = version;
    options.branches = 2;
    options.verticesPerShape = 5;
    const std::vector<std::uint8_t> file = fixtures::WriteNifSampleScene(options);
    NiStream stream;
    ASSERT_TRUE(stream.Load(file.data(), file.size())) << stream.GetErrorText();
    ASSERT_EQ(stream.GetObjects().size(),
              2 * fixtures::kNifSampleBranchObjects + fixtures::kNifSampleSceneObjects);
    const std::vector<std::uint32_t>& top = stream.GetTopLevelLinkIds();
    ASSERT_EQ(top.size(), 3u);

    NiNode* root = As<NiNode>(stream.ResolveLinkID(top[0]));
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->name, "Scene Root");
    EXPECT_EQ(root->GetParent(), nullptr);
    EXPECT_EQ(root->GetChildCount(), 7u);
    EXPECT_EQ(root->GetEffects().size(), 4u);
    // Old layouts are widened, then their selective bits are computed: the animated scene
    // is visited by the selective pass (0x10) and is not rigid.
    EXPECT_EQ(root->flags, version < 0x0401000B ? 0x0114 : version < 0x0401000C ? 0x001C : 0x000C);

    for (std::uint32_t b = 0; b < 2; ++b) {
      SCOPED_TRACE(b);
      const std::string tag = std::to_string(b);
      NiNode* branch = Child<NiNode>(root, b);
      ASSERT_NE(branch, nullptr);
      EXPECT_EQ(branch->name, "Branch " + tag);
      EXPECT_EQ(branch->local.translation.x, static_cast<float>(b));
      EXPECT_EQ(branch->GetChildCount(), 9u);

      // Extra data: string, text keys, raw block.
      auto* tagData = As<NiStringExtraData>(branch->extraData.Get());
      EXPECT_EQ(tagData->text, "NiData_Tag " + tag);
      auto* keys = As<NiTextKeyExtraData>(tagData->next.Get());
      ASSERT_EQ(keys->keys.size(), 2u);
      EXPECT_EQ(keys->keys[1].text, "morph:end");
      EXPECT_EQ(As<NiExtraData>(keys->next.Get())->bytes.size(), 4u);

      // Controllers: keyframes on the node, a chain of three on the material.
      auto* keyframe = As<NiKeyframeController>(branch->controllers.Get());
      EXPECT_EQ(keyframe->target, branch);
      ASSERT_NE(keyframe->GetData(), nullptr);
      EXPECT_EQ(keyframe->GetData()->rotations.keys.size(), 2u);
      EXPECT_EQ(keyframe->GetData()->positions.keys[1].value, (NiPoint3{1, 1, 1}));
      auto* material = As<NiMaterialProperty>(branch->properties.at(0).Get());
      EXPECT_EQ(material->alpha, 0.75f);
      auto* alpha = As<NiAlphaController>(material->controllers.Get());
      EXPECT_EQ(alpha->GetData()->keys.keys.size(), 2u);
      auto* color = As<NiMaterialColorController>(alpha->next.Get());
      EXPECT_EQ(color->GetData()->keys.keys[1].value, (NiPoint3{0, 1, 0}));
      auto* visibility = As<NiVisController>(color->next.Get());
      EXPECT_EQ(visibility->GetData()->keys.size(), 2u);
      auto* uv = As<NiUVController>(visibility->next.Get());
      EXPECT_EQ(uv->data->groups[3].keys.size(), 1u);

      // The skinned shape, its properties, data and textures.
      auto* shape = Child<NiTriShape>(branch, 0);
      EXPECT_EQ(shape->name, "Shape " + tag);
      EXPECT_EQ(As<NiExtraData>(shape->extraData.Get())->byteCount, 16u);  // velocity
      ASSERT_EQ(shape->properties.size(), 2u);
      auto* texturing =
          As<NiTexturingProperty>(shape->properties[version >= 0x04010008 ? 1 : 0].Get());
      auto* texture = texturing->maps[0].texture.Get();
      ASSERT_NE(texture, nullptr);
      EXPECT_EQ(texture->pixelData->pixels, std::vector<std::uint8_t>(16, b));
      const std::uint32_t bumpSlot = version >= 0x0303000D ? 5 : 6;
      EXPECT_EQ(texturing->maps[bumpSlot].texture, texture);
      EXPECT_EQ(texturing->maps[bumpSlot].bumpFlag, bumpSlot == 5 ? 1 : 0);
      auto* flip = As<NiFlipController>(texturing->controllers.Get());
      EXPECT_EQ(flip->duration, 0.5f);
      auto* data = As<NiTriShapeData>(shape->data.Get());
      EXPECT_EQ(data->vertices.size(), 5u);
      EXPECT_EQ(data->normals.size(), 5u);
      EXPECT_EQ(data->textureCoords.size(), 5u);
      EXPECT_EQ(data->triangleList.size(), 9u);
      EXPECT_EQ(data->vertices[4].x, 4.0f + b);
      NiSkinInstance* skin = shape->skinInstance.Get();
      ASSERT_NE(skin, nullptr);
      EXPECT_EQ(skin->skeletonRoot, branch);
      EXPECT_EQ(std::vector<NiAVObject*>(skin->bones.begin(), skin->bones.end()),
                (std::vector<NiAVObject*>{branch, shape}));
      ASSERT_EQ(skin->skinData->bones.size(), 2u);
      EXPECT_EQ(skin->skinData->bones[1].weights[1].vertex, 1);
      EXPECT_EQ(skin->skinData->partition != nullptr, version > 0x04000000);

      // The node kinds and maker objects.
      EXPECT_EQ(Child<NiBillboardNode>(branch, 1)->name, "Billboard " + tag);
      EXPECT_EQ(Child<NiLODNode>(branch, 3)->ranges.size(), 2u);
      auto* marker = Child<NiVKTNode>(branch, 4);
      EXPECT_EQ(marker->properties.size(), 5u);
      EXPECT_EQ(Child<NiVKTFileObject>(branch, 5)->file.size(), 17u);
      auto* morphShape = Child<NiTriShape>(branch, 6);
      auto* morpher = As<NiGeomMorpherController>(morphShape->controllers.Get());
      EXPECT_EQ(morpher->alwaysUpdate, version >= 0x04000002);
      ASSERT_EQ(morpher->data->morphs.size(), 2u);
      EXPECT_EQ(morpher->data->morphs[1].vectors[4].y, 1.0f);
      auto* portal = Child<NiPortal>(branch, 7);
      EXPECT_EQ(portal->adjoiner, branch);
      EXPECT_EQ(portal->modelVertices.size(), 4u);
      auto* outline = Child<NiOutline>(branch, 8);
      EXPECT_EQ(outline->data->vertexEdges.size(), 3u);

      // The sequence names its controllers by target.
      auto* sequence = As<NiSequence>(stream.ResolveLinkID(top[1 + b]));
      EXPECT_EQ(sequence->name, "Idle " + tag);
      EXPECT_EQ(sequence->textKeys.Get(), keys);
      ASSERT_EQ(sequence->entries.size(), 2u);
      EXPECT_EQ(sequence->entries[0].controller.Get(), keyframe);
      EXPECT_EQ(sequence->entries[1].controller.Get(), uv);
    }

    // The once-per-scene part.
    auto* camera = Child<NiCamera>(root, 2);
    EXPECT_EQ(camera->frustum.farDistance, 1000.0f);
    auto* rooms = Child<NiRoomGroup>(root, 4);
    ASSERT_EQ(rooms->rooms.size(), 1u);
    NiRoom* room = rooms->rooms[0].Get();
    EXPECT_EQ(room->GetParent(), rooms);
    ASSERT_EQ(room->walls.size(), 1u);
    EXPECT_EQ(As<NiWall>(room->walls[0].Get())->modelPlane.constant, -10.0f);
    EXPECT_EQ(room->inPortals.size(), 1u);
    auto* bsp = Child<NiBsp>(root, 5);
    EXPECT_EQ(bsp->triangles.size(), 2u);
    EXPECT_EQ(bsp->triangles[0].flags, 0x01000001u);
    EXPECT_EQ(bsp->root.children[1].entries.size(), 2u);
    ASSERT_EQ(bsp->meshRecords.size(), 1u);
    EXPECT_EQ(bsp->meshRecords[0]->shape.Get(), Child<NiNode>(root, 0)->GetAt(0));
    EXPECT_EQ(Child<NiFltAnimationNode>(root, 6)->period, 0.5f);
    auto* projector = As<NiTextureEffect>(root->GetEffects().at(version >= 0x04010008 ? 0 : 3));
    EXPECT_NE(projector->sourceTexture, nullptr);
    auto* point = As<NiPointLight>(root->GetEffects().at(version >= 0x04010008 ? 1 : 2));
    EXPECT_EQ(point->linearAttenuation, 1.0f);
  }
}

}  // namespace
}  // namespace zov::ni
