// The gun end to end: the synthetic level loaded for real with the rides' pieces, Krosso
// on the gun's own level, and the Session ticking the level.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "characters/Cannon.h"
#include "characters/CharacterDefFactory.h"
#include "characters/Player.h"
#include "scene/StreamService.h"
#include "tests/characters/RideLevelKit.h"
#include "tests/fixtures/WalkerRide.h"
#include "world/Camera.h"
#include "world/DefLibrary.h"
#include "world/Stage.h"

namespace zov::game {
namespace {

float CannonLevelDistanceXZ(const ni::NiPoint3& a, const ni::NiPoint3& b) { return std::hypot(a.x - b.x, a.z - b.z); }

TEST(CannonLevelTest, KrossoMountsGunKaByNameAndFiresVolleysFromBothMuzzles) {
  test::LoadAnimationNames();
  test::RideLevel t("level2-5");
  ASSERT_TRUE(t.loadedOk) << t.loaded.error;
  LevelData& level = t.Level();
  ASSERT_NE(level.Player, nullptr);
  EXPECT_EQ(level.Player->walker, nullptr) << "no walker off its level";
  // Krosso takes Vek's place at the start; the archive comes through the level's file queue.
  const ni::NiPoint3 placed = level.Player->GetTranslate();
  delete level.Player;
  auto* def = static_cast<CharacterDef*>(level.Defs->Add(CreateCharacterDef("krosso")));
  stream::Service* previous = stream::CurrentService();
  stream::CurrentService() = t.loaded.ownService.get();
  RequestCharacterLoad(*def, level.Services);
  for (int i = 0; i < 100 && !t.loaded.ownService->IsIdle(); ++i) t.loaded.ownService->Pump();
  stream::CurrentService() = previous;
  ASSERT_TRUE(def->archiveDelivered);
  auto* krosso = dynamic_cast<Player*>(def->Spawn(level, &level, placed, ni::NiMatrix3(), "PLAYER"));
  ASSERT_NE(krosso, nullptr);
  level.CameraRef->SetChaseTarget(krosso);
  ASSERT_EQ(krosso->characterType, 3u);
  ASSERT_NE(krosso->cannon, nullptr) << "Krosso on level2-5 gets the gun";
  Cannon& cannon = *krosso->cannon;
  t.Tick();
  ASSERT_NE(level.CurrentStage, nullptr);

  // Mounted by name from the current stage's rooms, with both muzzles; the gunner hides.
  cannon.Activate("Gun_KB");
  EXPECT_FALSE(cannon.IsMounted()) << "an unknown gun";
  cannon.Activate("Gun_KA");
  ASSERT_TRUE(cannon.IsMounted());
  EXPECT_EQ(cannon.gunNode->name, "Gun_KA");
  ASSERT_TRUE(cannon.fireNodes[0]);
  ASSERT_TRUE(cannon.fireNodes[1]);
  EXPECT_EQ(cannon.fireNodes[0]->name, "Gun_KAfire_1");
  EXPECT_EQ(cannon.fireNodes[1]->name, "Gun_KAFire_2");
  EXPECT_NE(krosso->Node->flags & ni::NiAVObject::kAppCulled, 0);
  const ni::NiPoint3 gunAt{fixtures::kGunAt[0], fixtures::kGunAt[1], fixtures::kGunAt[2]};
  EXPECT_LT(CannonLevelDistanceXZ(cannon.gunNode->world.translation, gunAt), 1e-3f);

  // Two shots left and the fire held: two volleys of a laser from each muzzle, 0.3 s
  // apart, each kicking the gun up by the recoil; then the gun stays quiet.
  cannon.SetAmmo(2);
  t.Pad().buttons[input::kButtonA].value = 1.0f;
  std::vector<int> volleys;
  std::vector<int> shotsPerVolley;
  for (int tick = 0; tick < 60; ++tick) {
    const int before = t.Count("Cannon-Laser");
    const float pitch = cannon.pitch;
    t.Tick();
    const int fired = t.Count("Cannon-Laser") - before;
    if (fired > 0) {
      volleys.push_back(tick);
      shotsPerVolley.push_back(fired);
      EXPECT_NEAR(cannon.pitch - pitch, Cannon::kRecoil, 1e-5f);
    }
  }
  t.Pad().buttons[input::kButtonA].value = 0.0f;
  ASSERT_EQ(volleys.size(), 2u);
  EXPECT_EQ(volleys[1] - volleys[0], 18);
  EXPECT_EQ(shotsPerVolley, (std::vector<int>{2, 2}));
  EXPECT_EQ(cannon.GetAmmo(), 0);

  // Dismounted, the gunner shows again and the gun keeps its aim for the next mount.
  const float aimedPitch = cannon.pitch;
  cannon.Deactivate();
  EXPECT_FALSE(cannon.IsMounted());
  EXPECT_EQ(krosso->Node->flags & ni::NiAVObject::kAppCulled, 0);
  cannon.Activate("Gun_KA");
  EXPECT_EQ(cannon.pitch, aimedPitch);
  cannon.Deactivate();
}

}  // namespace
}  // namespace zov::game
