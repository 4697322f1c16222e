/*
 * Builds fire circles, a bonfire and a head fire in an EffectsTestLevel and advances them by hand.
 * Circles come from MakeCircle, which fills in a definition and spawns it, or from the
 * ZsFireCircle natives, which work by name. A flame is judged by its age, negative while it waits
 * and then running up to its lifetime. To reach a chosen moment without ticking there, a test can
 * set the age and call Update.
 */
#include "effects/Fire.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "EffectsTestLevel.h"
#include "base/GameGlobals.h"
#include "effects/FireCircle.h"
#include "effects/FireDef.h"
#include "effects/FireNatives.h"
#include "script/TriggerManager.h"
#include "world/Stage.h"

namespace zov::game {
namespace {

using test::EffectsTestLevel;

// Named entries at fixed points; unknown names make unbound entries at the origin.
class PointTriggers : public TriggerManager {
 public:
  Trigger* FindByObject(GameObject*) override { return nullptr; }
  void BindObject(GameObject*) override {}
  void RebindAll() override {}
  // Looks the point up by the entry's name, so entry must not be null. The map's operator[] adds a
  // default point for a name it lacks, so asking about an unknown trigger also grows the map.
  ni::NiPoint3 GetPosition(Trigger* entry) override { return points[entry->name]; }
  Trigger* Find(const char* name) override {
    for (auto& entry : entries) {
      if (entry->name == name) return entry.get();
    }
    return nullptr;
  }
  Trigger* GetOrCreate(const char* name) override {
    if (Trigger* found = Find(name)) return found;
    // Each entry sits in its own unique_ptr, so pointers handed out earlier stay valid when the
    // vector grows.
    entries.push_back(std::make_unique<Trigger>());
    entries.back()->name = name;
    return entries.back().get();
  }
  const std::vector<Trigger*>& GetMagnets() override { return magnets; }

  std::map<std::string, ni::NiPoint3> points;
  std::vector<std::unique_ptr<Trigger>> entries;
  std::vector<Trigger*> magnets;
};

FireCircle* MakeCircle(EffectsTestLevel& level, float radius, int perColumn) {
  bool created = false;
  // The name depends on perColumn alone, so two calls with 16 share the definition circle16. An
  // existing definition comes back unchanged, which is why both fields are written on every call
  // before Spawn.
  FireCircleDef* def = ZsFireCircleCreateDef(level.level, ("circle" + std::to_string(perColumn)).c_str(), created);
  def->Radius = radius;
  def->FlamesPerColumn = perColumn;
  return static_cast<FireCircle*>(def->Spawn(level.level, nullptr, {1, 2, 3}, ni::NiMatrix3::Identity(), nullptr));
}

TEST(FireTest, CircleSizesItsColumnsFromRadiusAndFlamesAndBoundsScriptSizes) {
  EffectsTestLevel level;
  struct Case {
    float radius;
    int perColumn;
    std::size_t flames;
    std::size_t columns;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Flames are columns times flames per column: 16 * 16 = 256 and 2 * 8 = 16. A zero, negative or
  // NaN size must give an empty circle, and the huge radius must stop at 256 columns, 256 * 16 =
  // 4096 flames.
  for (const Case& c : {Case{3.0f, 16, 256, 16}, Case{1.0f, 8, 16, 2}, Case{0.0f, 16, 0, 0}, Case{3.0f, -4, 0, 0},
                        Case{-3.0f, 16, 0, 0}, Case{nan, 16, 0, 0}, Case{1e30f, 16, 4096, 256}}) {
    FireCircle* circle = MakeCircle(level, c.radius, c.perColumn);
    EXPECT_EQ(circle->Flames.size(), c.flames) << c.radius << " " << c.perColumn;
    EXPECT_EQ(circle->Node->GetChildCount(), c.columns) << c.radius << " " << c.perColumn;
    EXPECT_EQ(circle->Node->local.translation, (ni::NiPoint3{1, 2, 3}));
    EXPECT_EQ(circle->OwnerRef, &level.level);
    delete circle;
  }
  FireCircle* circle = MakeCircle(level, 3.0f, 16);
  // All sprites share the definition's quad; each has its own material.
  EXPECT_EQ(circle->Flames[0].shape->data, circle->Flames[255].shape->data);
  // With a shared material the flames would fade and redden together, though each has its own age.
  EXPECT_NE(circle->Flames[0].material, circle->Flames[1].material);
  EXPECT_EQ(circle->Flames[0].spin, -circle->Flames[1].spin);
}

TEST(FireTest, AFlameWaitsHiddenThenShowsFadesAndTurnsRed) {
  EffectsTestLevel level;
  FireCircle* circle = MakeCircle(level, 1.0f, 8);
  for (const FireFlame& flame : circle->Flames) {
    // A negative age is time still to wait, so a flame starts hidden with up to five seconds to
    // go.
    EXPECT_LE(flame.age, 0.0f);
    EXPECT_GE(flame.age, -5.0f);
    EXPECT_TRUE(flame.node->flags & ni::NiAVObject::kAppCulled);
  }
  FireFlame& flame = circle->Flames[0];
  const float wait = -flame.age;
  GameObject* object = circle;
  bool shown = false;
  while (!shown) {
    ASSERT_TRUE(EffectsTestLevel::Tick(object));
    shown = !(flame.node->flags & ni::NiAVObject::kAppCulled);
    if (!shown) {
      // A flame still hidden may be about one tick past age zero at most; the small margin absorbs
      // float rounding.
      EXPECT_LT(flame.age, TickLength + 1e-4f);
    }
  }
  EXPECT_LE(circle->Age, wait + 2 * TickLength);

  // Halfway through its life the flame is orange: emissive (1, 2/3, 1/2).
  FireDef& def = *flame.def;
  flame.age = flame.lifetime * 0.5f;  // half its life, as its ticks leave it
  flame.Update();
  EXPECT_NEAR(flame.material->emissive.g, 0.6667f, 1e-4f);
  EXPECT_NEAR(flame.material->emissive.b, 0.5f, 1e-6f);
  // Alpha runs straight from the birth value to the death value, so half of each is due at half
  // life.
  EXPECT_NEAR(flame.material->alpha, def.Layers[0].alphaBirth * 0.5f + def.Layers[0].alphaDeath * 0.5f, 1e-6f);
  const ni::NiPoint3 before = flame.node->local.translation;
  flame.age = flame.lifetime;  // the end of its life
  flame.Update();
  EXPECT_EQ(flame.node->local.translation, flame.origin) << "reborn at its origin, not at " << before.y;
}

TEST(FireTest, BonfireHasFlamesSmokeAndATurningCore) {
  EffectsTestLevel level;
  ASSERT_EQ(level.Make("effect_BonFire"), 0);
  auto* def = level.Find<FireDef>("effect_BonFire");
  GameObject* object = def->Spawn(level.level, nullptr, {0, 1, 0}, ni::NiMatrix3::Identity(), "camp");
  auto* fire = static_cast<Fire*>(object);
  EXPECT_EQ(fire->Flames.size(), static_cast<std::size_t>(def->Layers[0].count));
  EXPECT_EQ(fire->Smoke.size(), static_cast<std::size_t>(def->Layers[1].count));
  EXPECT_EQ(fire->Smoke[0].origin, (ni::NiPoint3{0, 2.5f, 0}));
  ASSERT_TRUE(fire->Core);
  for (int tick = 0; tick < 30; ++tick) ASSERT_TRUE(EffectsTestLevel::Tick(object));
  // One unit of CoreClock is a full turn. The pose belongs to the clock before its last step,
  // hence the tick taken off. The two quads turn opposite ways, so their sines differ only in
  // sign.
  const float a = 6.2831853f * (fire->CoreClock - TickLength);
  EXPECT_NEAR(fire->CoreQuads[0]->local.rotation.m[0][1], std::sin(-a), 1e-4f);
  EXPECT_NEAR(fire->CoreQuads[1]->local.rotation.m[0][1], std::sin(a), 1e-4f);
  EXPECT_EQ(*fire->InstanceName, "camp");
}

TEST(FireTest, NativesMakeCopySpawnAndDestroyCircles) {
  EffectsTestLevel level;
  auto triggers = std::make_shared<PointTriggers>();
  triggers->points["altar"] = {4, 0, 4};
  // Must be in place before ZsFireCircleCreate, which finds its position through the altar
  // trigger.
  level.level.TriggerManagerRef = triggers;

  bool created = false;
  FireCircleDef* ring = ZsFireCircleCreateDef(level.level, "Ring", created);
  ASSERT_NE(ring, nullptr);
  EXPECT_TRUE(created);
  EXPECT_EQ(ring->Layers[1].count, 0);
  EXPECT_EQ(ZsFireCircleGetDef(level.level, "RING"), ring);
  ring->Radius = 2.0f;
  // Cleared because the first call left it true; the check below then shows that finding an
  // existing definition does not report a new one.
  created = false;
  EXPECT_EQ(ZsFireCircleCreateDef(level.level, "ring", created), ring);
  EXPECT_FALSE(created);
  EXPECT_EQ(ring->Radius, 2.0f) << "left unchanged";

  FireCircleDef* other = ZsFireCircleCreateDef(level.level, "Other", created);
  ZsFireCircleCopyDef(other, ring);
  EXPECT_EQ(other->Radius, 2.0f);
  ZsFireCircleCopyDef(other, nullptr);

  ZsFireCircleCreate(level.level, "Burning", "altar", ring);
  GameObject* circle = level.level.NextObject(nullptr);
  ASSERT_NE(circle, nullptr);
  EXPECT_EQ(circle->Node->local.translation, (ni::NiPoint3{4, 0, 4}));
  // Definition names ignore case, as RING and ring showed, but instance names do not, so this call
  // must leave the circle alone.
  ZsFireCircleDestroy(level.level, "burning");
  EXPECT_EQ(level.level.NextObject(nullptr), circle) << "names are compared exactly";
  ZsFireCircleDestroy(level.level, "Burning");
  EXPECT_EQ(level.level.NextObject(nullptr), nullptr);
}

// A character whose model carries the "burn" node.
class Pyrrik : public test::HurtCharacter {
 public:
  using HurtCharacter::HurtCharacter;
};

TEST(FireTest, HeadFireBurnsOnTheBurnNodeAndGoesOut) {
  EffectsTestLevel level;
  ASSERT_EQ(level.Make("effect_PyrrikHairFire"), 0);
  Stage* stage = level.level.CreateStage("StageA");
  auto* def = static_cast<CharacterDef*>(level.library.Add(std::make_unique<CharacterDef>("Pyrrik")));
  auto* pyrrik = new Pyrrik(&level.level, def);
  pyrrik->SetOwner(stage);
  pyrrik->SetName("mr_pyrrik");
  ni::NiPointer<ni::NiNode> burn = ni::NiNew<ni::NiNode>();
  burn->name = "burn";
  pyrrik->Node->AttachChild(burn.Get());

  ZsSetFireToPyrriksHead(level.level, "MR_PYRRIK");
  EXPECT_EQ(burn->GetChildCount(), 0u) << "character names are exact";
  ZsSetFireToPyrriksHead(level.level, "mr_pyrrik");
  ASSERT_EQ(burn->GetChildCount(), 1u);
  // The fire is tied in twice: it is an object in the character's inventory, and its node hangs
  // under burn. Putting it out must undo both.
  GameObject* fire = pyrrik->inventory.NextObject(nullptr);
  ASSERT_NE(fire, nullptr);
  EXPECT_EQ(fire->Node->GetParent(), burn.Get());
  ZsPutOutFireInPyrriksHead(level.level);
  EXPECT_EQ(pyrrik->inventory.NextObject(nullptr), nullptr);
  EXPECT_EQ(burn->GetChildCount(), 0u);
}

}  // namespace
}  // namespace zov::game
