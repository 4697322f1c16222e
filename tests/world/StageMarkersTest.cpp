// The marker pass over a stage's rooms: effects, liquids, occluder fades and the handing
// of geometry to the renderer.
#include <gtest/gtest.h>

#include <map>
#include <optional>

#include "WorldTestKit.h"
#include "effects/EffectDefs.h"
#include "effects/Liquid.h"
#include "scene/NiExtraData.h"
#include "scene/NiGeometry.h"
#include "scene/NiGeometryData.h"
#include "scene/NiNode.h"
#include "scene/NiOutline.h"
#include "scene/NiRenderStateProperties.h"
#include "scene/NiSequence.h"
#include "scene/NiSkinInstance.h"
#include "scene/NiSwitchNode.h"
#include "tests/scene/SceneTestObjects.h"
#include "world/DefLibrary.h"
#include "world/DefScene.h"
#include "world/LevelAnimation.h"
#include "world/LevelAnimations.h"
#include "world/LevelData.h"
#include "world/Stage.h"

namespace zov::game {
namespace {

using test::Log;

// Logs the geometry the stage hands over, by the geometry's name.
class GeometryRenderer : public ni::test::RecordingRenderer {
 public:
  ni::NiGeometryGroup* CreateGeometryGroup(std::uint32_t) override { return reinterpret_cast<ni::NiGeometryGroup*>(this); }
  void CreateGeometryData(ni::NiGeometryGroup*, ni::NiGeometryData* data) override { log.push_back("data " + names[data]); }
  void PrecacheGeometry(ni::NiGeometry* geometry, bool isStatic) override {
    log.push_back("precache " + geometry->name + (isStatic ? " static" : " moving"));
  }
  Log log;
  std::map<ni::NiGeometryData*, std::string> names;
};

class EffectDef : public Def {
 public:
  EffectDef(std::string name, Log* log) : Def(std::move(name)), log(log) {}
  std::string_view GetTypeName() const override { return "EffectDef"; }
  bool IsKind(int flags) const override { return MaskHolds(0x4020, flags); }
  GameObject* SpawnEffect(LevelData& level, const ni::NiPoint3&, const ni::NiPoint3& direction) override {
    log->push_back("effect " + Name + " " + std::to_string(direction.y));
    auto* object = new test::TestObject(&level, this, Name);
    object->SetOwner(&level);
    object->Node->AttachChild(ni::NiNew<ni::NiTriShape>().Get());  // what it draws
    object->Node->UpdateDownward(0.0f, true);
    return object;
  }
  Log* log;
};

struct MarkerBench {
  MarkerBench() {
    level.Renderer = &renderer;
    level.Defs = &defs;
    stage = level.CreateStage("A");
  }
  ~MarkerBench() {
    level.Renderer = nullptr;
  }
  ni::NiPointer<ni::NiTriShape> Shape(const std::string& name, const char* marker = nullptr) {
    ni::NiPointer<ni::NiTriShape> shape = ni::NiNew<ni::NiTriShape>();
    shape->name = name;
    shape->data = ni::NiNew<ni::NiTriShapeData>();
    shape->data->vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    shape->data->vertexCount = 3;
    renderer.names[shape->data.Get()] = name;
    if (marker != nullptr) Mark(shape.Get(), marker);
    return shape;
  }
  static void Mark(ni::NiAVObject* object, const char* text) {
    ni::NiPointer<ni::NiStringExtraData> extra = ni::NiNew<ni::NiStringExtraData>();
    extra->text = text;
    object->extraData = extra;
  }
  void Prepare(ni::NiAVObject* object) {
    stage->BindingAnimations = &animations;  // as StageScene binds them while it prepares its objects
    stage->PrepareObject(object);
    stage->BindingAnimations = nullptr;
  }

  Log effects;
  GeometryRenderer renderer;
  LevelData level;
  DefLibrary defs;
  LevelAnimations animations;
  Stage* stage;
};

TEST(StageMarkersTest, SparksMarkANodeAndEverythingBelowIt) {
  MarkerBench bench;
  bench.defs.Add(std::make_unique<EffectDef>("effect_PowerCordSparks", &bench.effects));
  ni::NiPointer<ni::NiNode> node = ni::NiNew<ni::NiNode>();
  MarkerBench::Mark(node.Get(), "NiData_ElectricSparks");
  for (const char* name : {"a", "b", "c"}) node->AttachChild(bench.Shape(name).Get());
  bench.Prepare(node.Get());
  EXPECT_EQ(bench.effects, (Log(4, "effect effect_PowerCordSparks -1.000000")));
  EXPECT_TRUE(bench.renderer.log.empty());

  // Steam hangs below the marked node and stands where it stands: the room was placed before
  // the pass, so the steam's world transform must follow its new parent at once (else the
  // vent's steam is culled and sounds at the world's origin), and its bound must count in the
  // vent's and the room's (a node that bounds nothing is never visited, nor what it holds). Without the Def the marker
  // still takes the object.
  MarkerBench steam;
  steam.defs.Add(std::make_unique<EffectDef>("effect_SteamEmitter", &steam.effects));
  ni::NiPointer<ni::NiNode> room = ni::NiNew<ni::NiNode>();
  room->local.translation = {40.0f, 0.0f, 0.0f};
  ni::NiPointer<ni::NiNode> vent = ni::NiNew<ni::NiNode>();
  vent->local.translation = {10.0f, 0.0f, 5.0f};
  room->AttachChild(vent.Get());
  room->UpdateDownward(0.0f, true);
  MarkerBench::Mark(vent.Get(), "niData_steam");
  steam.Prepare(vent.Get());
  EXPECT_EQ(steam.effects, (Log{"effect effect_SteamEmitter 0.000000"}));
  ASSERT_EQ(vent->GetChildCount(), 1u);
  EXPECT_EQ(vent->GetChildren()[0]->name, "effect_SteamEmitter");
  const ni::NiPoint3 at = vent->GetChildren()[0]->world.translation;
  EXPECT_TRUE(at.x == 50.0f && at.y == 0.0f && at.z == 5.0f) << at.x << ", " << at.y << ", " << at.z;
  EXPECT_TRUE(vent->HasBound() && room->HasBound());
  MarkerBench none;
  none.Prepare(none.Shape("s", "NiData_Steam").Get());
  EXPECT_TRUE(none.renderer.log.empty());
}

// The stage's list of its marker effects names live effects only, whichever road takes one
// away: its own end (an effect whose update ends it is deleted), a move to another owner,
// the stage's unload. A deleted effect's address kept would let the respawn keep a new object
// the allocator puts there, and make it again from its record.
TEST(StageMarkersTest, TheListOfMarkerEffectsLetsGoOfEveryEffectThatLeaves) {
  enum class Road { kItsEnd, kAnotherOwner, kTheUnload };
  // A road a case: a failed assertion ends its case alone.
  auto take = [](Road road) {
    MarkerBench bench;
    bench.defs.Add(std::make_unique<EffectDef>("effect_PowerCordSparks", &bench.effects));
    ni::NiPointer<ni::NiNode> room = ni::NiNew<ni::NiNode>();
    for (const char* name : {"cord1", "cord2", "cord3"}) {
      ni::NiPointer<ni::NiNode> cord = ni::NiNew<ni::NiNode>();
      cord->name = name;
      MarkerBench::Mark(cord.Get(), "NiData_ElectricSparks");
      room->AttachChild(cord.Get());
    }
    bench.Prepare(room.Get());
    Stage& stage = *bench.stage;
    ASSERT_EQ(stage.MarkerEffects.size(), 3u);
    const std::vector<GameObject*> made = stage.MarkerEffects;
    for (GameObject* effect : made) ASSERT_EQ(effect->OwnerRef, &stage);

    std::vector<GameObject*> left;
    if (road == Road::kItsEnd) {
      delete made[1];  // its update ended it: the session deletes it
      left = {made[0], made[2]};
    } else if (road == Road::kAnotherOwner) {
      made[1]->SetOwner(&bench.level);  // it left the stage (a room of another's, or the level's)
      left = {made[0], made[2]};
    } else {
      stage.Unload();  // deletes them all
    }
    // The addresses first (a deleted effect's kept fails here, in any build), then what they
    // name, read as the respawn's test of each object would meet them.
    ASSERT_EQ(stage.MarkerEffects, left);
    for (GameObject* effect : stage.MarkerEffects) EXPECT_EQ(effect->DefRef->Name, "effect_PowerCordSparks");
    stage.Unload();
    EXPECT_EQ(stage.MarkerEffects, std::vector<GameObject*>{});
    EXPECT_EQ(stage.FirstObject, nullptr);
    EXPECT_EQ(bench.level.FirstObject, road == Road::kAnotherOwner ? made[1] : nullptr)
        << "the one that left lives on with its new owner";
  };
  for (Road road : {Road::kItsEnd, Road::kAnotherOwner, Road::kTheUnload}) {
    SCOPED_TRACE(road == Road::kItsEnd ? "its end" : road == Road::kAnotherOwner ? "another owner" : "the unload");
    take(road);
  }
}

TEST(StageMarkersTest, LiquidsFadesAndPlainGeometry) {
  struct Flow {
    float x, z, wave;
  };
  struct Case {
    const char* marker;
    bool alphaProperty;
    Log expected;
    std::size_t fades;
    std::optional<Flow> liquid;  // the Liquid_Water surface the stage makes, if any
  };
  const Case cases[] = {
      {"NiData_Water=0.5,2", false, {"data g"}, 0, Flow{0.5f, 2.0f, 0.0f}},
      {"NiData_Water=0.25,-1,3", false, {"data g"}, 0, Flow{0.25f, -1.0f, 3.0f}},
      {"NiData_Lava", false, {"data g", "precache g static"}, 0, std::nullopt},  // no Liquid_Lava Def
      {"NiData_CamFade", false, {"data g"}, 1, std::nullopt},
      {"NiData_CamFade", true, {"data g"}, 0, std::nullopt},
      {nullptr, false, {"data g", "precache g static"}, 0, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.marker != nullptr ? c.marker : "none");
    MarkerBench bench;
    Def* water = bench.defs.Add(std::make_unique<LiquidDef>("Liquid_Water"));
    ni::NiPointer<ni::NiTriShape> shape = bench.Shape("g", c.marker);
    if (c.alphaProperty) shape->AttachProperty(ni::NiNew<ni::NiAlphaProperty>().Get());
    bench.Prepare(shape.Get());
    EXPECT_EQ(bench.renderer.log, c.expected);
    EXPECT_EQ(bench.stage->OccluderFades.size(), c.fades);
    auto* liquid = dynamic_cast<Liquid*>(water->FirstInstance);
    ASSERT_EQ(liquid != nullptr, c.liquid.has_value());
    if (liquid == nullptr) continue;
    EXPECT_EQ(liquid->NextInstance, nullptr);
    EXPECT_EQ(liquid->Surface.Get(), shape.Get());
    EXPECT_EQ(liquid->OwnerRef, bench.stage);
    EXPECT_FLOAT_EQ(liquid->FlowX, c.liquid->x);
    EXPECT_FLOAT_EQ(liquid->FlowZ, c.liquid->z);
    EXPECT_FLOAT_EQ(liquid->WaveHeight, c.liquid->wave);
  }
}

TEST(StageMarkersTest, OutlinesParticlesAndSkinsAreNeverPrecached) {
  MarkerBench bench;
  ni::NiPointer<ni::NiNode> room = ni::NiNew<ni::NiNode>();
  ni::NiPointer<ni::NiOutline> outline = ni::NiNew<ni::NiOutline>();
  outline->AttachChild(bench.Shape("inOutline").Get());
  ni::NiPointer<ni::NiParticles> particles = ni::NiNew<ni::NiParticles>();
  particles->name = "particles";
  ni::NiPointer<ni::NiTriShape> skinned = bench.Shape("skinned");
  skinned->skinInstance = ni::NiNew<ni::NiSkinInstance>();
  room->AttachChild(outline.Get());
  room->AttachChild(particles.Get());
  room->AttachChild(skinned.Get());
  room->AttachChild(bench.Shape("plain").Get());
  bench.Prepare(room.Get());
  EXPECT_EQ(bench.renderer.log, (Log{"data plain", "precache plain static"}));
}

TEST(StageMarkersTest, GeometryThatAnAnimationMovesIsPrecachedAsMoving) {
  MarkerBench bench;
  ni::NiPointer<ni::NiNode> door = ni::NiNew<ni::NiNode>();
  door->name = "DoorA";
  ni::NiPointer<ni::NiNode> hinge = ni::NiNew<ni::NiNode>();
  hinge->AttachChild(bench.Shape("Panel").Get());
  hinge->AttachChild(bench.Shape("Frame").Get());
  door->AttachChild(hinge.Get());
  LevelAnimation* animation = bench.animations.Add(nullptr);
  animation->Target = door;
  auto entry = std::make_unique<LevelAnimation::SequenceEntry>();
  entry->Sequence = ni::NiNew<ni::NiSequence>("DoorA_open", 1);
  entry->Sequence->entries[0].targetName = "Panel";
  animation->Sequences.push_back(std::move(entry));
  bench.Prepare(door.Get());
  EXPECT_EQ(bench.renderer.log,
            (Log{"data Panel", "precache Panel moving", "data Frame", "precache Frame static"}));
}

TEST(StageMarkersTest, OutlineLevelsOfDetailLoseTheirSurfaceData) {
  ni::NiPointer<ni::NiLODNode> lod = ni::NiNew<ni::NiLODNode>();
  lod->name = "qdoutline";
  ni::NiPointer<ni::NiNode> level0 = ni::NiNew<ni::NiNode>();
  ni::NiPointer<ni::NiTriShape> shape = ni::NiNew<ni::NiTriShape>();
  shape->data = ni::NiNew<ni::NiTriShapeData>();
  shape->data->vertices = {{0, 0, 0}, {2, 0, 0}};
  shape->data->normals = {{0, 1, 0}, {0, 1, 0}};
  shape->data->colors = {{1, 1, 1, 1}, {1, 1, 1, 1}};
  shape->data->textureSetCount = 1;
  shape->data->textureCoords.resize(2);
  level0->AttachChild(shape.Get());
  lod->AttachChild(level0.Get());
  EXPECT_TRUE(IsOutlineLodNode(lod.Get()));
  EXPECT_FALSE(IsOutlineLodNode(level0.Get()));
  StripOutlineLod(lod.Get());
  EXPECT_TRUE(shape->data->normals.empty());
  EXPECT_TRUE(shape->data->colors.empty());
  EXPECT_TRUE(shape->data->textureCoords.empty());
  EXPECT_EQ(shape->data->textureSetCount, 0);
  EXPECT_NEAR(shape->data->modelBound.radius, 1.0f, 1e-5f);
}

}  // namespace
}  // namespace zov::game
