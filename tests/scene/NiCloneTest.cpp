// Copies of scene subtrees.
#include <gtest/gtest.h>

#include <cfloat>
#include <string>

#include "scene/NiAnimationData.h"
#include "scene/NiBSPNode.h"
#include "scene/NiBsp.h"
#include "scene/NiExtraData.h"
#include "scene/NiFlipController.h"
#include "scene/NiGeometry.h"
#include "scene/NiGeometryData.h"
#include "scene/NiKeyframeManager.h"
#include "scene/NiLight.h"
#include "scene/NiNode.h"
#include "scene/NiPortal.h"
#include "scene/NiRenderStateProperties.h"
#include "scene/NiRoom.h"
#include "scene/NiSequence.h"
#include "scene/NiSingleDataController.h"
#include "scene/NiSkinData.h"
#include "scene/NiSkinInstance.h"
#include "scene/NiSwitchNode.h"
#include "scene/NiUVController.h"
#include "scene/NiVKTObjects.h"

namespace zov::ni {
namespace {

// Clones `source` and checks that the copy is a T. On a mismatch the test is marked as failed but
// goes on, and the result is null, so a caller should assert on it before using it. `copy` holds
// the object until the returned pointer has its own reference.
template <class T>
NiPointer<T> Clone(NiObject* source) {
  NiPointer<NiObject> copy = NiObject::CreateClone(source);
  T* typed = dynamic_cast<T*>(copy.Get());
  EXPECT_TRUE(typed) << (copy ? std::string(copy->GetClassName()) : "null");
  return NiPointer<T>(typed);
}

// Keys from x 0 at time 0.5 to x 8 at time 2.5, turning about z on the way.
NiPointer<NiKeyframeData> WalkKeys() {
  NiPointer<NiKeyframeData> data = NiNew<NiKeyframeData>();
  // Type 1 interpolates linearly between keys; the first key's value is left at its default, the
  // origin.
  data->positions.type = 1;
  data->positions.keys.resize(2);
  data->positions.keys[0].time = 0.5f;
  data->positions.keys[1].time = 2.5f;
  data->positions.keys[1].value = {8, 0, 0};
  data->rotations.type = 4;
  data->rotations.eulerKeys.resize(1);
  data->rotations.eulerKeys[0].angles[2].type = 1;
  // The turn starts before the first position key and stops before the last one. Over both tracks
  // the keys run from 0.25 to 2.5, the range that Character sets on its controller and that a
  // clone must have too.
  data->rotations.eulerKeys[0].angles[2].keys = {{0.25f, 0, 0, 0}, {2.0f, 1.5f, 0, 0}};
  return data;
}

// A skinned, animated character template.
struct Character {
  NiPointer<NiNode> root = NiNew<NiNode>();
  NiPointer<NiNode> skeleton = NiNew<NiNode>();
  NiPointer<NiNode> bone0 = NiNew<NiNode>();
  NiPointer<NiNode> bone1 = NiNew<NiNode>();
  NiPointer<NiTriShape> mesh = NiNew<NiTriShape>();
  NiPointer<NiKeyframeController> walk = NiNew<NiKeyframeController>();
  NiPointer<NiMaterialProperty> material = NiNew<NiMaterialProperty>();
  NiPointer<NiPointLight> lamp = NiNew<NiPointLight>();

  Character() {
    root->name = "root";
    skeleton->name = "skeleton";
    bone0->name = "bone0";
    bone1->name = "bone1";
    mesh->name = "mesh";
    // The order of attachment fixes the child indices that the tests rely on: skeleton 0, mesh 1,
    // lamp 2.
    root->AttachChild(skeleton.Get());
    skeleton->AttachChild(bone0.Get());
    bone0->AttachChild(bone1.Get());
    root->AttachChild(mesh.Get());
    root->AttachChild(lamp.Get());
    // The lamp is both a child of the root and an effect on it, so a clone has to find the copied
    // lamp for its effect list instead of pointing back at this one.
    root->AttachEffect(lamp.Get());
    // Off here so that a test can tell whether cloning switches it on.
    lamp->on = 0;
    lamp->dimmer = 0.5f;
    mesh->data = NiNew<NiTriShapeData>();
    mesh->AttachProperty(material.Get());

    NiPointer<NiSkinData> skinData = NiNew<NiSkinData>();
    skinData->bones.resize(3);  // one more record than the bone list has bones
    NiPointer<NiSkinInstance> skin = NiNew<NiSkinInstance>();
    skin->skinData = skinData;
    // The skin points at nodes in another branch of the tree. A clone can only redirect these
    // pointers once it knows the copy of each node.
    skin->skeletonRoot = skeleton.Get();
    skin->bones = {bone0.Get(), bone1.Get()};
    mesh->skinInstance = skin;

    walk->data = WalkKeys();
    walk->flags = NiTimeController::kActive;  // loop
    walk->beginTime = 0.25f;
    walk->endTime = 2.5f;
    walk->frequency = 1.5f;
    // This also puts the controller into bone0's controller list, where the clone's copy is looked
    // up.
    walk->SetTarget(bone0.Get());
  }
};

TEST(NiCloneTest, SkinnedAnimatedSubtree) {
  Character template_;
  NiPointer<NiNode> copy = Clone<NiNode>(template_.root.Get());
  ASSERT_TRUE(copy);
  ASSERT_EQ(copy->GetArrayCount(), 3u);
  auto* skeleton = dynamic_cast<NiNode*>(copy->GetAt(0));
  auto* mesh = dynamic_cast<NiTriShape*>(copy->GetAt(1));
  auto* lamp = dynamic_cast<NiPointLight*>(copy->GetAt(2));
  ASSERT_TRUE(skeleton && mesh && lamp);
  auto* bone0 = dynamic_cast<NiNode*>(skeleton->GetAt(0));
  ASSERT_TRUE(bone0);
  auto* bone1 = bone0->GetAt(0);
  EXPECT_NE(skeleton, template_.skeleton.Get());
  EXPECT_EQ(bone0->name, "bone0");

  // Data and properties are shared; the skin instance is new and points at the copies.
  EXPECT_EQ(mesh->data, template_.mesh->data);
  ASSERT_EQ(mesh->properties.size(), 1u);
  EXPECT_EQ(mesh->properties[0].Get(), template_.material.Get());
  ASSERT_TRUE(mesh->skinInstance);
  EXPECT_NE(mesh->skinInstance, template_.mesh->skinInstance);
  EXPECT_EQ(mesh->skinInstance->skinData, template_.mesh->skinInstance->skinData);
  EXPECT_EQ(mesh->skinInstance->skeletonRoot, skeleton);
  // Only as many bones as both the skin data and the bone list have.
  const auto& bones = mesh->skinInstance->bones;
  // Both sides become lists of raw pointers so that they compare by identity. The skin data has
  // three records and the bone list two, so the third record must not produce an extra bone.
  EXPECT_EQ(std::vector<NiAVObject*>(bones.begin(), bones.end()), (std::vector<NiAVObject*>{bone0, bone1}));

  // The controller is new, targets the copied bone, and plays its keys' range.
  auto* walk = dynamic_cast<NiKeyframeController*>(bone0->controllers.Get());
  ASSERT_TRUE(walk);
  EXPECT_NE(walk, template_.walk.Get());
  EXPECT_EQ(walk->target, bone0);
  EXPECT_EQ(walk->data, template_.walk->data);
  EXPECT_EQ(walk->beginTime, 0.25f);
  EXPECT_EQ(walk->endTime, 2.5f);
  EXPECT_EQ(walk->frequency, 1.5f);
  EXPECT_FALSE(walk->computesOwnTime);

  // The light is copied switched on, and the copy lights the copied subtree.
  EXPECT_EQ(lamp->on, 1);
  EXPECT_EQ(lamp->dimmer, 0.5f);
  // Each light has an effect index of its own, so the copy must not take over the template's.
  EXPECT_NE(lamp->effectIndex, template_.lamp->effectIndex);
  EXPECT_EQ(copy->GetEffects(), std::vector<NiDynamicEffect*>{lamp});

  // The mesh copied alone, without its skeleton, shares the instance.
  NiPointer<NiTriShape> meshOnly = Clone<NiTriShape>(template_.mesh.Get());
  // The skeleton lies outside the copied mesh, so there are no copied bones to point a new
  // instance at.
  EXPECT_EQ(meshOnly->skinInstance, template_.mesh->skinInstance);
  EXPECT_EQ(meshOnly->GetParent(), nullptr);
}

TEST(NiCloneTest, CloneOfATemplateAnimatesLikeTheOriginal) {
  Character template_;
  NiPointer<NiNode> copy = Clone<NiNode>(template_.root.Get());
  NiAVObject* bone0 = dynamic_cast<NiNode*>(copy->GetAt(0))->GetAt(0);
  // The times run past one loop: 1.7 at frequency 1.5 is 2.55, longer than the 2.25 between begin
  // and end. The samples from there on check that the copy wraps round just as the template does.
  for (float time : {0.0f, 0.3f, 1.1f, 1.7f, 2.6f, 4.0f, 9.25f}) {
    template_.root->UpdateDownward(time, true);
    copy->UpdateDownward(time, true);
    // Exact equality is intended, since both trees should do the same arithmetic on the same
    // shared keys.
    EXPECT_EQ(bone0->local, template_.bone0->local) << time;
    EXPECT_EQ(bone0->world, template_.bone0->world) << time;
  }
}

TEST(NiCloneTest, KindsLeftOutRenamedOrReordered) {
  NiPointer<NiNode> root = NiNew<NiNode>();
  NiPointer<NiWall> wall = NiNew<NiWall>();
  root->AttachChild(wall.Get());
  root->AttachChild(NiNew<NiBsp>().Get());
  root->AttachChild(NiNew<NiVKTNode>().Get());
  root->AttachChild(NiNew<NiPortal>().Get());
  NiPointer<NiLODNode> lod = NiNew<NiLODNode>();
  lod->childIndex = 1;
  lod->ranges = {{1, 2, 0, 0}};
  root->AttachChild(lod.Get());

  // keyframe -> flip -> visibility: the chain ends at the flipbook.
  NiPointer<NiKeyframeController> keyframe = NiNew<NiKeyframeController>();
  NiPointer<NiFlipController> flip = NiNew<NiFlipController>();
  NiPointer<NiVisController> visibility = NiNew<NiVisController>();
  // SetTarget puts a controller at the front of the target's list, so they are attached in reverse
  // to get the chain described above.
  visibility->SetTarget(wall.Get());
  flip->SetTarget(wall.Get());
  keyframe->SetTarget(wall.Get());

  // Extra data a -> b -> c.
  for (const char* text : {"c", "b", "a"}) {
    NiPointer<NiStringExtraData> extra = NiNew<NiStringExtraData>();
    extra->text = text;
    // Each item goes in front of the previous one, so creating c, b, a yields the chain a -> b ->
    // c.
    extra->next = root->extraData;
    root->extraData = extra;
  }

  testing::internal::CaptureStderr();
  NiPointer<NiNode> copy = Clone<NiNode>(root.Get());
  // The tree is cloned a second time only for its effect on stderr: each message must appear once,
  // so a kind already reported stays silent. Because of that, a clone of such a kind earlier in
  // the same process would change what is captured here.
  NiPointer<NiObject> second = NiObject::CreateClone(root.Get());
  const std::string reports = testing::internal::GetCapturedStderr();
  EXPECT_EQ(reports,
            "NOT PORTED reached: CreateClone of NiFlipController (the clone lacks it)\n"
            "NOT PORTED reached: CreateClone of NiPortal (the clone lacks it)\n");

  // Children that are left out keep their slot as null, so the LOD node is still at index 4. The
  // BSP and the VKT node vanish without a message; only the portal is reported.
  ASSERT_EQ(copy->GetArrayCount(), 5u);
  NiAVObject* wallCopy = copy->GetAt(0);
  ASSERT_TRUE(wallCopy);
  EXPECT_EQ(wallCopy->GetClassName(), "NiNode");
  EXPECT_EQ(copy->GetAt(1), nullptr);
  EXPECT_EQ(copy->GetAt(2), nullptr);
  EXPECT_EQ(copy->GetAt(3), nullptr);
  auto* lodCopy = dynamic_cast<NiLODNode*>(copy->GetAt(4));
  ASSERT_TRUE(lodCopy);
  EXPECT_EQ(lodCopy->childIndex, 1);
  EXPECT_EQ(lodCopy->ranges.size(), 1u);

  auto* keyframeCopy = dynamic_cast<NiKeyframeController*>(wallCopy->controllers.Get());
  ASSERT_TRUE(keyframeCopy);
  // Copying stops at the flipbook controller, so the visibility controller behind it is lost as
  // well, and no report mentions it.
  EXPECT_EQ(keyframeCopy->next, nullptr);
  EXPECT_EQ(keyframeCopy->target, nullptr);  // a wall became a plain node
  EXPECT_EQ(keyframeCopy->beginTime, 0.0f);  // no data: the range stays

  std::string order;
  for (NiExtraData* e = copy->extraData.Get(); e; e = e->next.Get())
    order += static_cast<NiStringExtraData*>(e)->text;
  // The source is walked from a to c and each copy ends up in front of the one before, which
  // reverses the chain.
  EXPECT_EQ(order, "cba");

  EXPECT_EQ(NiObject::CreateClone(nullptr), nullptr);
  NiPointer<NiKeyframeData> data = NiNew<NiKeyframeData>();
  // Keyframe data is handed back as the same object, not copied, which matches the way cloned
  // controllers share their keys.
  EXPECT_EQ(NiObject::CreateClone(data.Get()).Get(), data.Get());
}

TEST(NiCloneTest, SequenceCopyPlaysOnACopiedTree) {
  Character template_;
  // The controller moves into the sequence; the template keeps a bare skeleton.
  template_.bone0->RemoveController(template_.walk.Get());
  template_.walk->target = nullptr;
  NiPointer<NiSequence> walk = NiNew<NiSequence>("walk", 1);
  walk->entries[0].targetName = "bone0";
  walk->entries[0].controller = template_.walk;
  walk->textKeys = NiNew<NiTextKeyExtraData>();

  NiPointer<NiSequence> copy = NiSequence::CreateClone(walk.Get());
  EXPECT_EQ(copy->name, "walk");
  ASSERT_EQ(copy->entries.size(), 1u);
  EXPECT_EQ(copy->entries[0].targetName, "bone0");
  // A copied entry starts without a link and its controller without a target; the bone is known
  // only by name until the sequence is added to a manager and activated.
  EXPECT_EQ(copy->entries[0].controllerLinkId, kNoLinkId);
  EXPECT_EQ(copy->textKeys, walk->textKeys);
  NiTimeController* controller = copy->GetController(0);
  ASSERT_TRUE(controller);
  EXPECT_NE(controller, template_.walk.Get());
  EXPECT_EQ(controller->target, nullptr);
  EXPECT_EQ(copy->state, NiSequence::kIdle);

  NiPointer<NiNode> instance = Clone<NiNode>(template_.root.Get());
  NiPointer<NiKeyframeManager> manager = NiNew<NiKeyframeManager>(instance.Get());
  ASSERT_TRUE(manager->AddSequence(copy.Get(), true));
  // The offset makes update time 10 the start of the sequence. At update time 11 one second has
  // passed, which the frequency of 1.5 turns into 1.5, and the begin time of 0.25 is added to
  // that.
  copy->timeOffset = -10.0f;
  ASSERT_TRUE(NiSequence::Activate(manager.Get(), copy.Get(), 0));
  instance->UpdateDownward(10.0f + 1.5f / 1.5f, true);  // controller time 0.25 + 1.5 = 1.75
  NiAVObject* bone0 = dynamic_cast<NiNode*>(instance->GetAt(0))->GetAt(0);
  EXPECT_EQ(controller->target, bone0);
  // The position keys go from 0 at 0.5 to 8 at 2.5, so at 1.75 x is (1.75 - 0.5) / 2 * 8 = 5.
  EXPECT_NEAR(bone0->local.translation.x, 5.0f, 1e-5f);
  // The template's bone must stay put, although it has the same name as the bone that the sequence
  // drives.
  EXPECT_EQ(template_.bone0->local.translation.x, 0.0f);
}

TEST(NiCloneTest, CopyIntoAnExistingNode) {
  Character template_;
  NiPointer<NiSwitchNode> target = NiNew<NiSwitchNode>();
  // The target is already made and is of another node class. It receives the name, children and
  // effects, and references inside the subtree must lead to the new children, as the skeleton root
  // check below shows.
  template_.root->CopyInto(target.Get());
  EXPECT_EQ(target->name, "root");
  ASSERT_EQ(target->GetArrayCount(), 3u);
  auto* mesh = dynamic_cast<NiTriShape*>(target->GetAt(1));
  ASSERT_TRUE(mesh && mesh->skinInstance);
  EXPECT_EQ(mesh->skinInstance->skeletonRoot, target->GetAt(0));
  EXPECT_EQ(target->GetEffects().size(), 1u);
}


// A template whose one triangle scrolls its texture by `keys`: U at 0, 1 and 0 along the
// triangle's corners. The controller starts at its first update, so each clone scrolls
// from the moment it is spawned.
struct ScrollingTemplate {
  NiPointer<NiNode> root = NiNew<NiNode>();
  NiPointer<NiGeometry> shape;

  ScrollingTemplate(NiPointer<NiUVData> keys, bool strips = false) {
    NiPointer<NiTriBasedGeomData> data;
    // Both layouts hold the same single triangle, so a test can run the same checks on either; the
    // fields common to both are filled in afterwards through the base class.
    if (strips) {
      shape = NiNew<NiTriStrips>();
      NiPointer<NiTriStripsData> stripData = NiNew<NiTriStripsData>();
      stripData->stripLengths = {3};
      stripData->stripIndices = {0, 1, 2};
      data = stripData;
    } else {
      shape = NiNew<NiTriShape>();
      NiPointer<NiTriShapeData> listData = NiNew<NiTriShapeData>();
      listData->triangleList = {0, 1, 2};
      data = listData;
    }
    data->triangleCount = 1;
    data->vertexCount = 3;
    data->vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    data->textureSetCount = 1;
    // One coordinate per vertex for the single texture set. Corner 1, with U = 1, is the one the
    // scrolling checks read.
    data->textureCoords = {{0, 0}, {1, 0}, {0, 1}};
    shape->data = data;
    root->AttachChild(shape.Get());
    NiPointer<NiUVController> scroll = NiNew<NiUVController>();
    // The cycle type sits one bit above the lowest flag, hence the shift. With clamping, a time
    // beyond the last key holds the last value instead of starting over.
    scroll->flags = NiTimeController::kActive | NiTimeController::kStartAtFirstUpdate |
                    NiTimeController::kClamp << 1;
    scroll->data = keys;
    // The begin and end times are derived from the keys, so the data must be set before this call.
    scroll->ComputeKeyRange();
    scroll->SetTarget(shape.Get());
  }
};

// Needs the geometry to be child 0; the result is null if that child is of another class, and the
// callers here use it unchecked.
NiGeometry* ShapeOf(NiNode& clone) { return dynamic_cast<NiGeometry*>(clone.GetAt(0)); }

// One frame of a spawned clone: the update pass, then what the renderer does just before it
// draws the geometry.
void UpdateAndDraw(NiNode& clone, float time) {
  clone.UpdateDownward(time, true);
  // Walks the whole controller chain, as the new coordinates are expected only after this step and
  // not after the update pass alone.
  for (NiTimeController* c = ShapeOf(clone)->controllers.Get(); c; c = c->next.Get()) c->ApplyDeferred();
}

TEST(NiCloneTest, ClonesScrollTheirTexturesEachOnItsOwn) {
  // U offset from 0 to 1 over 4 seconds.
  NiPointer<NiUVData> keys = NiNew<NiUVData>();
  keys->groups[0].type = 1;
  keys->groups[0].keys = {{0, 0, 0, 0}, {4, 1, 0, 0}};
  ScrollingTemplate template_(keys);
  // A copy by value, taken before any clone exists, so that a later write to the template's
  // coordinates would show up.
  const std::vector<NiTexCoord> unscrolled = template_.shape->data->textureCoords;

  // Two clones on screen together, the second spawned a second after the first: each
  // shows the scroll it would show alone.
  NiPointer<NiNode> first = Clone<NiNode>(template_.root.Get());
  NiPointer<NiNode> second;
  ASSERT_TRUE(first);
  for (float time = 0.0f; time <= 3.0f; time += 0.5f) {
    // Steps of 0.5 are exact in binary floating point, so this comparison does hit 1.0. The clone
    // is made before its first update in the same round, which makes 1.0 its starting time.
    if (time == 1.0f) second = Clone<NiNode>(template_.root.Get());
    UpdateAndDraw(*first, time);
    if (second) UpdateAndDraw(*second, time);
    EXPECT_FLOAT_EQ(ShapeOf(*first)->data->textureCoords[1].u, 1.0f + time / 4) << time;
    if (second) {
      // The second clone runs one second behind: at time 3 it shows 1 + 2 / 4 = 1.5 while the
      // first shows 1.75. Coordinates shared between the two could not satisfy both checks.
      EXPECT_FLOAT_EQ(ShapeOf(*second)->data->textureCoords[1].u, 1.0f + (time - 1) / 4) << time;
    }
  }

  // Gone again, they leave the template as it was, and the next clone starts as the
  // first did.
  first = nullptr;
  second = nullptr;
  EXPECT_EQ(template_.shape->data->textureCoords, unscrolled);
  NiPointer<NiNode> third = Clone<NiNode>(template_.root.Get());
  UpdateAndDraw(*third, 10.0f);
  // The first update comes at time 10, yet the scroll is at its beginning: the start time belongs
  // to the clone and is not carried over from the template or from earlier clones.
  EXPECT_EQ(ShapeOf(*third)->data->textureCoords, unscrolled);
  UpdateAndDraw(*third, 10.5f);
  // Half a second after its own start the offset is 0.5 / 4 = 0.125, added to the corner's U of 1.
  EXPECT_FLOAT_EQ(ShapeOf(*third)->data->textureCoords[1].u, 1.125f);
}

TEST(NiCloneTest, EverySpawnOfATilingTemplateSpansItsTextureAlike) {
  // U tiled by 1.5 about the middle: the corners at 0 and 1 go to -0.25 and 1.25.
  NiPointer<NiUVData> keys = NiNew<NiUVData>();
  keys->groups[2].type = 1;
  // A single key keeps the tiling constant, so the expected coordinates do not depend on when a
  // clone was spawned.
  keys->groups[2].keys = {{0, 1.5f, 0, 0}};
  for (bool strips : {false, true}) {
    ScrollingTemplate template_(keys, strips);
    std::vector<NiPointer<NiNode>> spawned;
    for (int spawn = 0; spawn < 5; ++spawn) {
      spawned.push_back(Clone<NiNode>(template_.root.Get()));
      const float time = static_cast<float>(spawn);
      // Every clone is drawn again in each round, which would expose tiling applied on top of
      // earlier tiling: the corner at -0.25 would go to (-0.25 - 0.5) * 1.5 + 0.5 = -0.625.
      for (const NiPointer<NiNode>& clone : spawned) UpdateAndDraw(*clone, time);
      for (const NiPointer<NiNode>& clone : spawned) {
        const std::vector<NiTexCoord>& uv = ShapeOf(*clone)->data->textureCoords;
        EXPECT_FLOAT_EQ(uv[0].u, -0.25f) << strips << spawn;
        EXPECT_FLOAT_EQ(uv[1].u, 1.25f) << strips << spawn;
      }
    }
    // The clones' own data draw the template's triangle.
    const auto& source = static_cast<const NiTriBasedGeomData&>(*template_.shape->data);
    const auto& copy = static_cast<const NiTriBasedGeomData&>(*ShapeOf(*spawned.back())->data);
    // The same class name means that the copy kept its triangle layout, which the downcasts below
    // depend on.
    EXPECT_EQ(copy.GetClassName(), source.GetClassName());
    EXPECT_EQ(copy.vertices, source.vertices);
    EXPECT_EQ(copy.triangleCount, 1);
    if (strips) {
      EXPECT_EQ(static_cast<const NiTriStripsData&>(copy).stripIndices, (std::vector<std::uint16_t>{0, 1, 2}));
      EXPECT_EQ(static_cast<const NiTriStripsData&>(copy).stripLengths, (std::vector<std::uint16_t>{3}));
    } else {
      EXPECT_EQ(static_cast<const NiTriShapeData&>(copy).triangleList, (std::vector<std::uint16_t>{0, 1, 2}));
    }
  }
}

}  // namespace
}  // namespace zov::ni
