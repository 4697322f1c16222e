// Occluders fading while they stand between the camera and the player.
#include "world/OccluderFade.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "characters/Character.h"
#include "characters/CharacterDef.h"
#include "scene/NiGeometry.h"
#include "scene/NiGeometryData.h"
#include "scene/NiRenderStateProperties.h"
#include "script/TriggerManager.h"
#include "tests/world/WorldTestLevel.h"

namespace zov::game {
namespace {

// The level's handles: a "PLAYER" entry bound to the test's character.
class PlayerHandles : public TriggerManager {
 public:
  Trigger* FindByObject(GameObject*) override { return nullptr; }
  void BindObject(GameObject*) override {}
  void RebindAll() override {}
  ni::NiPoint3 GetPosition(Trigger*) override { return {}; }
  Trigger* Find(const char* name) override { return entries.count(name) != 0 ? &entries[name] : nullptr; }
  Trigger* GetOrCreate(const char* name) override {
    Trigger& entry = entries[name];
    entry.name = name;
    return &entry;
  }
  const std::vector<Trigger*>& GetMagnets() override { return magnets; }
  std::map<std::string, Trigger> entries;
  std::vector<Trigger*> magnets;
};

class FadeHero : public Character {
 public:
  using Character::Character;
  void Init() override {}
};

struct OccluderRig : testing::WorldTestLevel {
  OccluderRig() : def("Hero"), hero(&level, &def) {
    AddPlayer();
    auto handles = std::make_shared<PlayerHandles>();
    Trigger* entry = handles->GetOrCreate("PLAYER");
    entry->kind = 5;
    entry->bound = static_cast<GameObject*>(&hero);
    hero.controllable = true;
    level.TriggerManagerRef = handles;

    shape = ni::NiNew<ni::NiTriShape>();
    shape->data = ni::NiNew<ni::NiTriShapeData>();
    shape->data->vertexCount = 3;
    shape->data->colors.assign(3, ni::NiColorA{1, 1, 1, 1});
    own = ni::NiNew<ni::NiMaterialProperty>();
    own->diffuse = {0.1f, 0.2f, 0.3f};
    own->specular = {0.9f, 0.9f, 0.9f};
    shape->AttachProperty(own.Get());
    fade = OccluderFade::Create(shape.Get());
  }
  // The occluder's bound, the player's position, and one tick's fade time.
  void Frame(const ni::NiPoint3& centre, float radius, const ni::NiPoint3& player) {
    shape->worldBound = {centre, radius};
    this->player.position = player;
    level.OcclusionDirty = true;
    fade->Time += 1.0f / 60.0f;  // one tick, as the stage update adds it
    fade->Update(level);
  }

  CharacterDef def;
  FadeHero hero;
  ni::NiPointer<ni::NiTriShape> shape;
  ni::NiPointer<ni::NiMaterialProperty> own;
  std::unique_ptr<OccluderFade> fade;
};

TEST(OccluderFadeTest, CreateCopiesTheMaterialAndBlends) {
  OccluderRig rig;
  OccluderFade& fade = *rig.fade;
  EXPECT_EQ(fade.GeometryMaterial.Get(), rig.own.Get());
  EXPECT_EQ(fade.Material->diffuse, (ni::NiColor{0.1f, 0.2f, 0.3f}));
  EXPECT_EQ(fade.Material->specular, (ni::NiColor{0.0f, 0.0f, 0.0f}));
  EXPECT_EQ(fade.Blend->flags, 237);
  int materials = 0;
  for (const auto& property : rig.shape->properties) {
    if (property.Get() == rig.own.Get()) ADD_FAILURE() << "the geometry's own material stayed";
    if (property.Get() == fade.Material.Get()) ++materials;
  }
  EXPECT_EQ(materials, 1);
}

TEST(OccluderFadeTest, FadesWhileBetweenCameraAndPlayer) {
  // One unit behind the camera (which looks along +x from the origin), radius 2: it
  // occludes once the player is more than 4 units away.
  struct Case {
    ni::NiPoint3 centre;
    float radius;
    ni::NiPoint3 player;
    bool occludes;
  };
  for (const Case& c : {Case{{-1, 0, 0}, 2.0f, {4.5f, 0, 0}, true}, Case{{-1, 0, 0}, 2.0f, {3.9f, 0, 0}, false},
                        Case{{-1, 0, 0}, 0.5f, {10, 0, 0}, false}, Case{{8, 0, 0}, 1.0f, {10, 0, 0}, false},
                        Case{{5, 0, 0}, 1.0f, {10, 0, 0}, true}}) {
    OccluderRig rig;
    rig.Frame(c.centre, c.radius, c.player);
    EXPECT_FLOAT_EQ(rig.fade->Alpha, c.occludes ? 1.0f - 2.0f / 60.0f : 1.0f) << c.player.x;
  }
}

TEST(OccluderFadeTest, OpacityMovesTwoPerSecondAndBlendsOnlyBelowOne) {
  OccluderRig rig;
  OccluderFade& fade = *rig.fade;
  int ticks = 0;
  while (fade.Alpha > fade.MinAlpha) {
    rig.Frame({5, 0, 0}, 1.0f, {10, 0, 0});
    ASSERT_LT(++ticks, 100);
  }
  EXPECT_EQ(ticks, 23);  // 0.75 at 2 per second: 0.375 s
  EXPECT_EQ(fade.Material->alpha, 0.25f);
  EXPECT_EQ(fade.Blend->flags & 1, 1);
  EXPECT_EQ(rig.shape->data->colors[1].a, 0.25f);
  // A frame without a tick before it changes nothing.
  fade.Update(rig.level);
  EXPECT_EQ(fade.Alpha, 0.25f);
  while (fade.Alpha < 1.0f) {
    rig.Frame({5, 0, 0}, 1.0f, {2, 0, 0});
    EXPECT_EQ(fade.Blend->flags & 1, fade.Alpha == 1.0f ? 0 : 1);
  }
  // The player not under the pad's control: nothing hides.
  rig.hero.HoldControl(Character::kControlOffByLevel, true);  // as a script's switch takes them
  rig.Frame({5, 0, 0}, 1.0f, {10, 0, 0});
  EXPECT_EQ(fade.Alpha, 1.0f);
  EXPECT_FALSE(rig.level.OcclusionActive);
}

}  // namespace
}  // namespace zov::game
