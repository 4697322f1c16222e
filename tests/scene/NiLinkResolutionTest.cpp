// Link resolution: child slots and parents, list orders by version, typed links, the
// flip controller's duration, the refusal of cycles and over-deep scenes, and the objects
// that plain links of kept objects reach outliving the stream.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "scene/NiCamera.h"
#include "scene/NiExtraData.h"
#include "scene/NiFlipController.h"
#include "scene/NiGeometry.h"
#include "scene/NiGeometryData.h"
#include "scene/NiLight.h"
#include "scene/NiNode.h"
#include "scene/NiPortal.h"
#include "scene/NiRenderStateProperties.h"
#include "scene/NiSingleDataController.h"
#include "scene/NiSkinInstance.h"
#include "scene/NiSourceTexture.h"
#include "scene/NiStream.h"
#include "scene/NiTexturingProperty.h"
#include "tests/fixtures/NifWriter.h"
#include "tests/scene/LoadedScene.h"
#include "tests/scene/SceneTestObjects.h"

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

template <class T>
T* As(const NiPointer<NiObject>& object) {
  return dynamic_cast<T*>(object.Get());
}

// What a stream's user keeps: every top-level object.
std::vector<NiPointer<NiObject>> KeepTopLevel(NiStream& stream) {
  std::vector<NiPointer<NiObject>> kept;
  for (std::uint32_t id : stream.GetTopLevelLinkIds()) kept.emplace_back(stream.ResolveLinkID(id));
  return kept;
}

void UpdateKept(const std::vector<NiPointer<NiObject>>& kept, float time) {
  for (const NiPointer<NiObject>& object : kept) {
    if (auto* scene = dynamic_cast<NiAVObject*>(object.Get())) scene->UpdateDownward(time, true);
  }
}

template <class T>
T* Find(NiAVObject* object, std::string_view name) {
  if (object->name == name) return dynamic_cast<T*>(object);
  if (auto* node = dynamic_cast<NiNode*>(object)) {
    for (std::uint32_t i = 0; i < node->GetArrayCount(); ++i) {
      if (!node->GetAt(i)) continue;
      if (T* found = Find<T>(node->GetAt(i), name)) return found;
    }
  }
  return nullptr;
}

NifWriter::AVObjectFields At(const char* name, float x, float y, float z) {
  NifWriter::AVObjectFields fields;
  fields.name = name;
  fields.translation[0] = x;
  fields.translation[1] = y;
  fields.translation[2] = z;
  return fields;
}

NifWriter::GeometryDataFields Triangle(float radius) {
  NifWriter::GeometryDataFields data;
  data.vertices = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  data.boundRadius = radius;
  return data;
}

// As another tool writes a skinned figure: the top-level list names "Bip01", but the
// skin's skeleton root is Bip01's parent, which no top-level id names.
NifWriter UnlistedSkeletonRoot() {
  NifWriter w(0x04000002, "NetImmerse File Format, Version 4.0.0.2");
  w.Node(At("Scene Root", 0, 0, 5), {1});  // 0
  w.Node(At("Bip01", 1, 0, 0), {2, 3});    // 1
  w.Node(At("Bip01 Spine", 0, 2, 0), {});  // 2
  w.TriShape(At("Body", 0, 0, 0), 4, 5);   // 3
  w.TriShapeData(Triangle(1), {0, 1, 2});  // 4
  w.Begin("NiSkinInstance");               // 5
  w.U32(6).U32(0).Links({1, 2});
  w.Begin("NiSkinData");  // 6
  w.Floats({1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1}).U32(2).U32(kNone);
  for (float y : {0.0f, 3.0f}) {
    w.Floats({1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, y, 0, 1.5f});
    w.U16(1).U16(0).F32(1.0f);
  }
  return w;
}

NifWriter UnlistedControllerTarget() {
  NifWriter w;
  NifWriter::AVObjectFields root = At("Root", 0, 0, 0);
  root.controller = 1;
  w.Node(root, {});  // 0
  w.Begin("NiKeyframeController");
  NifWriter::TimeControllerFields controller;
  controller.target = 3;
  controller.endTime = 1.0f;
  w.TimeController(controller).U32(2);  // 1
  w.Begin("NiKeyframeData");            // 2
  w.U32(0).KeyGroup(1, {{0, 0, 0, 0}, {1, 4, 0, 0}}).KeyGroup(0, {});
  w.Node(At("Moved", 0, 0, 0), {});    // 3, the child of an unlisted holder
  w.Node(At("Holder", 0, 0, 0), {3});  // 4
  return w;
}

NifWriter UnlistedPortalAdjoiner() {
  NifWriter w;
  w.Node(At("Room", 0, 0, 0), {1});  // 0
  NifWriter::AVObjectFields portal = At("Portal", 0, 0, 0);
  portal.flags = NiPortal::kEnabled;
  w.Begin("NiPortal");  // 1
  w.AVObject(portal).U16(4).U16(4);
  w.Floats({5, -1, -1, 5, -1, 1, 5, 1, 1, 5, 1, -1}).U32(2);
  w.Node(At("Beyond", 0, 0, 0), {3});         // 2
  w.TriShape(At("Far shape", 10, 0, 0), 4);  // 3
  w.TriShapeData(Triangle(0.5f), {0, 1, 2});  // 4
  return w;
}

TEST(NiLinkResolutionTest, UnlistedSkeletonRootOutlivesTheStream) {
  const std::vector<std::uint8_t> bytes = UnlistedSkeletonRoot().Finish({1});
  std::vector<NiPointer<NiObject>> kept;
  NiSkinInstance* skin = nullptr;
  NiBoundingSphere whileLoaded;
  {
    NiStream stream;
    ASSERT_TRUE(stream.Load(bytes.data(), bytes.size())) << stream.GetErrorText();
    // The root joins the top-level list after the file's own ids.
    EXPECT_EQ(stream.GetTopLevelLinkIds(), (std::vector<std::uint32_t>{1, 0}));
    kept = KeepTopLevel(stream);
    ASSERT_EQ(kept.size(), 2u);
    UpdateKept(kept, 0.0f);
    auto* body = Find<NiGeometry>(As<NiAVObject>(kept[0]), "Body");
    ASSERT_NE(body, nullptr);
    skin = body->skinInstance.Get();
    whileLoaded = body->worldBound;
  }
  auto* bip01 = As<NiAVObject>(kept[0]);
  auto* body = Find<NiGeometry>(bip01, "Body");
  ASSERT_EQ(skin->skeletonRoot, kept[1].Get());
  ASSERT_GT(whileLoaded.radius, 0.0f);
  auto expectBound = [&](const NiGeometry* geometry) {
    EXPECT_EQ(geometry->worldBound.center, whileLoaded.center);
    EXPECT_EQ(geometry->worldBound.radius, whileLoaded.radius);
  };

  body->worldBound = {};
  UpdateKept(kept, 1.0f);
  expectBound(body);
  body->worldBound = {};
  for (const NiPointer<NiObject>& object : kept) As<NiAVObject>(object)->UpdateSelective(2.0f);
  expectBound(body);

  // A copy of the figure gets its own skin over the copied bones; its root stays the kept
  // original.
  NiPointer<NiObject> copy = NiObject::CreateClone(bip01);
  ASSERT_NE(copy, nullptr);
  As<NiAVObject>(copy)->UpdateDownward(3.0f, true);
  NiGeometry* copiedBody = Find<NiGeometry>(As<NiAVObject>(copy), "Body");
  ASSERT_NE(copiedBody, nullptr);
  EXPECT_NE(copiedBody->skinInstance, skin);
  EXPECT_EQ(copiedBody->skinInstance->skeletonRoot, kept[1].Get());
  EXPECT_GT(copiedBody->worldBound.radius, 0.0f);
}

TEST(NiLinkResolutionTest, UnlistedControllerTargetOutlivesTheStream) {
  const std::vector<std::uint8_t> bytes = UnlistedControllerTarget().Finish({0});

  std::vector<NiPointer<NiObject>> kept;
  {
    NiStream stream;
    ASSERT_TRUE(stream.Load(bytes.data(), bytes.size())) << stream.GetErrorText();
    // The target keeps its place: the whole unlisted tree it hangs in is added.
    EXPECT_EQ(stream.GetTopLevelLinkIds(), (std::vector<std::uint32_t>{0, 4}));
    kept = KeepTopLevel(stream);
    ASSERT_EQ(kept.size(), 2u);
  }
  auto* moved = Find<NiAVObject>(As<NiAVObject>(kept[1]), "Moved");
  ASSERT_NE(moved, nullptr);
  EXPECT_EQ(As<NiAVObject>(kept[0])->controllers->target, moved);
  UpdateKept(kept, 0.5f);
  EXPECT_EQ(moved->local.translation, (NiPoint3{2, 0, 0}));
  EXPECT_EQ(moved->world.translation, (NiPoint3{2, 0, 0}));
}

class ShapeRecorder : public test::RecordingRenderer {
 public:
  void RenderShape(NiGeometry* geometry) override { calls.push_back(geometry->name); }
};

TEST(NiLinkResolutionTest, UnlistedPortalAdjoinerOutlivesTheStream) {
  const std::vector<std::uint8_t> bytes = UnlistedPortalAdjoiner().Finish({0});

  ShapeRecorder renderer;
  NiPointer<NiCamera> camera = NiNew<NiCamera>();  // at the origin, looking down +x
  camera->SetFrustum({-0.5f, 0.5f, 0.5f, -0.5f, 1.0f, 100.0f});
  camera->UpdateWorldTransform();
  camera->renderer = &renderer;

  std::vector<NiPointer<NiObject>> kept;
  {
    NiStream stream;
    ASSERT_TRUE(stream.Load(bytes.data(), bytes.size())) << stream.GetErrorText();
    EXPECT_EQ(stream.GetTopLevelLinkIds(), (std::vector<std::uint32_t>{0, 2}));
    kept = KeepTopLevel(stream);
    UpdateKept(kept, 0.0f);
    camera->DrawScene(As<NiAVObject>(kept[0]));
  }
  const std::vector<std::string> whileLoaded = renderer.calls;
  EXPECT_EQ(whileLoaded, std::vector<std::string>{"Far shape"});
  renderer.calls.clear();
  UpdateKept(kept, 1.0f);
  camera->DrawScene(As<NiAVObject>(kept[0]));
  EXPECT_EQ(renderer.calls, whileLoaded);
}

// Most users keep only a stream's first top-level object. Whatever a plain link of it
// reached outside that object's tree dies with the stream, and the link reads as gone:
// the scene still updates, culls and copies.
TEST(NiLinkResolutionTest, PlainLinksOutsideTheFirstObjectReadAsGone) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    std::function<void(NiAVObject&)> expectGone;
    std::vector<std::string> drawn;
    bool copies = true;  // portals are not copied
  };
  const Case cases[] = {
      {"skeleton root", UnlistedSkeletonRoot().Finish({1}),
       [](NiAVObject& kept) {
         auto* body = Find<NiGeometry>(&kept, "Body");
         ASSERT_NE(body, nullptr);
         EXPECT_EQ(body->skinInstance->skeletonRoot, nullptr);
         EXPECT_NE(body->skinInstance->bones[1], nullptr);  // the spine, inside the kept tree
         EXPECT_EQ(body->worldBound.radius, 0.0f);
       },
       {}},
      {"controller target", UnlistedControllerTarget().Finish({0}),
       [](NiAVObject& kept) { EXPECT_EQ(kept.controllers->target, nullptr); },
       {}},
      {"portal adjoiner", UnlistedPortalAdjoiner().Finish({0}),
       [](NiAVObject& kept) {
         EXPECT_EQ(Find<NiPortal>(&kept, "Portal")->adjoiner, nullptr);
       },
       {},  // nothing seen through the portal
       false},
  };
  ShapeRecorder renderer;
  NiPointer<NiCamera> camera = NiNew<NiCamera>();
  camera->SetFrustum({-0.5f, 0.5f, 0.5f, -0.5f, 1.0f, 100.0f});
  camera->UpdateWorldTransform();
  camera->renderer = &renderer;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NiPointer<NiObject> first;
    {
      NiStream stream;
      ASSERT_TRUE(stream.Load(c.bytes.data(), c.bytes.size())) << stream.GetErrorText();
      first = stream.ResolveLinkID(stream.GetTopLevelLinkIds()[0]);
    }
    auto* scene = As<NiAVObject>(first);
    ASSERT_NE(scene, nullptr);
    scene->UpdateDownward(0.5f, true);
    scene->UpdateSelective(0.75f);
    renderer.calls.clear();
    camera->DrawScene(scene);
    EXPECT_EQ(renderer.calls, c.drawn);
    c.expectGone(*scene);
    if (!c.copies) continue;
    NiPointer<NiObject> copy = NiObject::CreateClone(scene);
    As<NiAVObject>(copy)->UpdateDownward(1.0f, true);
    c.expectGone(*As<NiAVObject>(copy));
  }
}

TEST(NiLinkResolutionTest, DroppedEffectsStayWherePlainLinksNeedThem) {
  // Two free-standing lights, one listed and one not, each the target of a controller on
  // the root; a third light nothing names.
  NifWriter w;
  NifWriter::AVObjectFields root = At("Root", 0, 0, 0);
  root.controller = 1;
  w.Node(root, {});  // 0
  for (std::uint32_t i = 0; i < 2; ++i) {
    w.Begin("NiVisController");  // 1, 2
    NifWriter::TimeControllerFields controller;
    controller.target = 3 + i;
    controller.next = i == 0 ? 2 : kNone;
    w.TimeController(controller).U32(kNone);
  }
  for (const char* name : {"Listed light", "Unlisted light", "Unused light"}) {
    w.Begin("NiPointLight");  // 3, 4, 5
    w.AVObject(At(name, 0, 0, 0));
    w.Floats({1, 0, 0, 0, 1, 1, 1, 1, 1, 1, 0, 1, 0});
  }
  const std::vector<std::uint8_t> bytes = w.Finish({0, 3});

  for (const bool all : {true, false}) {
    SCOPED_TRACE(all ? "RemoveDynamicEffects" : "RemoveUnlistedDynamicEffects");
    std::vector<NiPointer<NiObject>> kept;
    {
      NiStream stream;
      ASSERT_TRUE(stream.Load(bytes.data(), bytes.size())) << stream.GetErrorText();
      EXPECT_EQ(stream.GetTopLevelLinkIds(), (std::vector<std::uint32_t>{0, 3, 4}));
      if (all) {
        stream.RemoveDynamicEffects();
      } else {
        stream.RemoveUnlistedDynamicEffects();
      }
      EXPECT_NE(stream.GetObjects()[3], nullptr);
      EXPECT_NE(stream.GetObjects()[4], nullptr);
      EXPECT_EQ(stream.GetObjects()[5], nullptr);
      kept = KeepTopLevel(stream);
    }
    ASSERT_EQ(kept.size(), 3u);
    UpdateKept(kept, 1.0f);
    EXPECT_EQ(As<NiAVObject>(kept[1])->name, "Listed light");
    EXPECT_EQ(As<NiAVObject>(kept[2])->name, "Unlisted light");
  }
}

TEST(NiLinkResolutionTest, RefusedScenesKeepNoPlainLinks) {
  // The node's extra-data chain loops; its controller targets it and its portal child
  // looks into it.
  NifWriter w;
  NifWriter::AVObjectFields node = At("Looped", 0, 0, 0);
  node.controller = 1;
  node.extraData = 3;
  w.Node(node, {2});  // 0
  w.Begin("NiVisController");
  NifWriter::TimeControllerFields controller;
  controller.target = 0;
  w.TimeController(controller).U32(kNone);  // 1
  w.Begin("NiPortal");                      // 2
  w.AVObject({}).U16(0).U16(0).U32(0);
  w.StringExtraData("a", 4);  // 3
  w.StringExtraData("b", 3);  // 4
  const std::vector<std::uint8_t> bytes = w.Finish({1, 2});
  std::vector<NiPointer<NiObject>> kept;
  {
    NiStream stream;
    EXPECT_FALSE(stream.Load(bytes.data(), bytes.size()));
    EXPECT_EQ(stream.GetErrorText(), "scene links form a cycle");
    EXPECT_EQ(stream.GetTopLevelLinkIds(), (std::vector<std::uint32_t>{1, 2}));
    kept = KeepTopLevel(stream);
  }
  EXPECT_EQ(As<NiTimeController>(kept[0])->target, nullptr);
  EXPECT_EQ(As<NiPortal>(kept[1])->adjoiner, nullptr);
}

}  // namespace
}  // namespace zov::ni
