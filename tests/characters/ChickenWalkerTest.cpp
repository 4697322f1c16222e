#include "characters/ChickenWalker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>

#include "characters/RideShared.h"
#include "effects/ProjectileDef.h"
#include "scene/NiRoom.h"
#include "scene/NiSequence.h"
#include "scene/NiRoomGroup.h"
#include "tests/characters/PlayerCombatKit.h"
#include "tests/fixtures/RecordingGameSound.h"
#include "tests/fixtures/RideFixtures.h"
#include "world/DefLibrary.h"
#include "world/Stage.h"

namespace zov::game {
namespace {

// Vek on two stages: "StageA" with the net "ChickenNet" (a chain along +x from the origin
// to a dead end at x = 40) and "ChickenStart" at its first node; "StageB" with
// "ChickenNet2" along +x from x = 100 and "ChickenStart2". One room without walls (it
// holds every point) belongs to StageA. The walker has its cockpit.
struct WalkerRig {
  WalkerRig() : combat("vek") {
    LevelData& level = combat.level;
    level.Defs = &defs;
    level.Sound = &sound;
    level.LoadSound = [this](const std::string& name, unsigned) {
      auto [it, added] = handles.emplace(name, static_cast<unsigned>(handles.size() + 100));
      return it->second;
    };
    Stage* a = level.CreateStage("StageA");
    Stage* b = level.CreateStage("StageB");
    level.Rooms = ni::NiNew<ni::NiRoomGroup>();
    ni::NiPointer<ni::NiRoom> room = ni::NiNew<ni::NiRoom>();
    level.Rooms->rooms.push_back(room);
    a->FilledRooms.push_back(room);
    a->Waypoints.push_back({{0, 0, 0}, 0.0f, "ChickenStart"});
    b->Waypoints.push_back({{100, 0, 0}, 0.0f, "ChickenStart2"});
    level.AiNets.push_back(fixtures::MakeChainNet("ChickenNet", fixtures::PointsAlongX(5, 10.0f)));
    level.AiNets.push_back(fixtures::MakeChainNet("ChickenNet2", fixtures::PointsAlongX(3, 10.0f, {100, 0, 0})));
    walker = std::make_unique<ChickenWalker>(&level, combat.player);
    walker->BuildCockpit(fixtures::MakeCockpitObjects());
  }
  // One walker tick; the player takes the facing, and the walk moves it straight on.
  void Tick() {
    ni::NiPoint3 move;
    ni::NiMatrix3 rotation;
    combat.player->clock += TickLength;
    walker->Update(move, rotation);
    combat.player->SetRotate(rotation);
    lastMove = move;
    lastRotation = rotation;
  }
  int Played(unsigned handle) const {
    return static_cast<int>(std::count(sound.log.begin(), sound.log.end(), "play at " + std::to_string(handle)));
  }
  // The walker inside, past its start-up and standing still (asleep).
  void StandInside() {
    walker->Activate("ChickenNet");
    walker->state = ChickenWalker::kStanding;
    walker->asleep = true;
  }
  // Inside with a HUD that records what it is sent, one tick on: the view edges are ready.
  std::shared_ptr<fixtures::MessageHud> StandInsideWithHud() {
    auto hud = test::NumberHud();
    combat.level.HudRef = hud;
    StandInside();
    Tick();
    EXPECT_TRUE(walker->viewEdgesReady);
    return hud;
  }
  std::vector<GameObject*> Shots(const char* name) const {
    std::vector<GameObject*> found;
    for (GameObject* o = combat.level.NextObject(nullptr); o != nullptr; o = combat.level.NextObject(o)) {
      if (name == nullptr ? !o->InstanceName : (o->InstanceName && *o->InstanceName == name)) found.push_back(o);
    }
    return found;
  }

  DefLibrary defs;
  fixtures::RecordingGameSound sound;
  std::map<std::string, unsigned> handles;
  test::CombatRig combat;
  std::unique_ptr<ChickenWalker> walker;
  ni::NiPoint3 lastMove;
  ni::NiMatrix3 lastRotation;
};

TEST(ChickenWalkerTest, CockpitAndDefs) {
  WalkerRig rig;
  ChickenWalker& walker = *rig.walker;
  ASSERT_TRUE(walker.cockpit);
  ASSERT_NE(walker.turretNode, nullptr);
  ASSERT_NE(walker.cameraNode, nullptr);
  EXPECT_EQ(walker.sequences.size(), 15u);
  EXPECT_EQ(walker.sequences[static_cast<std::size_t>(walker.walkIndex)]->name, "Walker_walk");
  EXPECT_EQ(walker.sequences[static_cast<std::size_t>(walker.joystickIndices[8])]->name,
            "joystick_pointing_down_right");
  EXPECT_EQ(walker.sequences[static_cast<std::size_t>(walker.pushButtonIndex)]->name, "push_button");
  EXPECT_TRUE(walker.walkerManager);
  EXPECT_TRUE(walker.joystickManager);
  ASSERT_NE(walker.laserDef, nullptr);
  EXPECT_EQ(walker.laserDef->LaserDamage, 75.0f);
  EXPECT_EQ(walker.laserDef->Speed, 400.0f);
  ASSERT_NE(walker.rocketDef, nullptr);
  EXPECT_EQ(walker.rocketDef->Name, "ChickRocket");
  EXPECT_EQ(walker.rocketDef->Damage1, 700.0f);
  EXPECT_EQ(walker.rocketDef->ScorchKind, 1) << "the rocket lays no scorch mark";
  EXPECT_EQ(walker.rocketDef->SweepRadius, -1.0f);
  ASSERT_NE(walker.rocketDef->TrailEffect, nullptr);
  EXPECT_EQ(walker.rocketDef->TrailEffect->Name, "effect_ChickRocket");
  EXPECT_EQ(walker.rockets, 5);
  EXPECT_EQ(walker.rocketSound, rig.handles.at("Sounds/Level1/Walker/rocket.wav"));
}

TEST(ChickenWalkerTest, EnteringAndLeaving) {
  WalkerRig rig;
  ChickenWalker& walker = *rig.walker;
  Player& player = *rig.combat.player;
  player.SetTranslate({3, 0, 7});
  player.health = 60.0f;
  player.maxHealth = 100.0f;
  player.walker = &walker;
  walker.Activate("ChickenNet");
  EXPECT_TRUE(walker.active);
  EXPECT_EQ(player.GetTranslate(), (ni::NiPoint3{0, 0, 0})) << "moved to ChickenStart";
  EXPECT_EQ(walker.net, rig.combat.level.FindAiNet("ChickenNet"));
  EXPECT_EQ(walker.currentNode, &walker.net->Nodes[0]);
  EXPECT_EQ(player.health, 400.0f);
  EXPECT_EQ(walker.cockpit->GetParent(), player.Node.Get());
  EXPECT_TRUE(player.IsOutOfAction()) << "riding an active walker";
  EXPECT_TRUE(player.body->excludeOwnerModel);
  walker.Deactivate();
  EXPECT_FALSE(walker.active);
  EXPECT_FALSE(player.IsOutOfAction());
  player.walker = nullptr;
  EXPECT_EQ(player.health, 60.0f);
  EXPECT_EQ(player.maxHealth, 100.0f);
  EXPECT_EQ(walker.cockpit->GetParent(), nullptr);
  EXPECT_FALSE(player.body->excludeOwnerModel);
  // Leaving a walker that was never entered hands back no stale health.
  walker.Deactivate();
  EXPECT_EQ(player.health, 60.0f);
}

TEST(ChickenWalkerTest, LasersWithinEnergyAndRocketsUntilNone) {
  WalkerRig rig;
  ChickenWalker& walker = *rig.walker;
  rig.StandInside();
  walker.rockets = 3;  // as the rocket natives leave them
  // Both triggers pulled, as the pad controls read them into the player's attack inputs.
  rig.combat.player->attackInput0 = 1.0f;
  rig.combat.player->attackInput1 = 1.0f;
  const unsigned gun = walker.gunSound;
  const unsigned rocket = walker.rocketSound;
  std::vector<int> lasers;
  std::vector<int> rockets;
  for (int tick = 0; tick < 600; ++tick) {
    const int gunBefore = rig.Played(gun);
    const int rocketBefore = rig.Played(rocket);
    rig.Tick();
    if (rig.Played(gun) != gunBefore) lasers.push_back(tick);
    if (rig.Played(rocket) != rocketBefore) rockets.push_back(tick);
    ASSERT_GE(walker.energy, 0.0f);
  }
  // Lasers every 0.15 s while the energy lasts: 25 a shot against 100 a second back.
  ASSERT_GE(lasers.size(), 8u);
  for (std::size_t i = 1; i < lasers.size(); ++i) EXPECT_GE(lasers[i] - lasers[i - 1], 9) << i;
  EXPECT_NEAR(lasers[1] - lasers[0], 9, 1);
  // Ten seconds give 500 + 1000 energy: at most 60 shots, and the last ones wait for it.
  EXPECT_LE(lasers.size(), 60u);
  EXPECT_GT(lasers.back() - lasers[lasers.size() - 2], 9);
  // Rockets 0.55 s apart until none is left.
  ASSERT_EQ(rockets.size(), 3u);
  EXPECT_NEAR(rockets[1] - rockets[0], 33, 1);
  EXPECT_NEAR(rockets[2] - rockets[1], 33, 1);
  EXPECT_EQ(walker.rockets, 0);
}

TEST(ChickenWalkerTest, RocketsTakeTurnsFromOffsetOne) {
  WalkerRig rig;
  ChickenWalker& walker = *rig.walker;
  rig.StandInside();
  ChickenWalker::RocketTurn() = 0;
  rig.combat.player->attackInput1 = 1.0f;
  const ni::NiPoint3 offsets[] = {{2.5f, 4.0f, 6.0f}, {2.5f, -8.0f, -6.0f}, {2.5f, 4.0f, -6.0f}, {2.5f, -8.0f, 6.0f},
                                  {2.5f, 4.0f, 6.0f}};
  for (const ni::NiPoint3& offset : offsets) {
    const std::vector<GameObject*> before = rig.Shots(nullptr);
    walker.rocketTimer = 0.0f;  // the rocket interval has run out
    rig.Tick();
    std::vector<GameObject*> shots = rig.Shots(nullptr);
    ASSERT_EQ(shots.size(), before.size() + 1);
    std::erase_if(shots, [&](GameObject* o) { return std::find(before.begin(), before.end(), o) != before.end(); });
    // The turret looks along +x, so the launch point is the camera's plus the offset.
    const ni::NiPoint3 expected = walker.cameraNode->world.translation + offset;
    const ni::NiPoint3 actual = shots.front()->GetTranslate();
    EXPECT_NEAR(actual.x, expected.x, 1e-3f);
    EXPECT_NEAR(actual.y, expected.y, 1e-3f);
    EXPECT_NEAR(actual.z, expected.z, 1e-3f);
  }
  EXPECT_EQ(walker.rockets, 0);
}

TEST(ChickenWalkerTest, TurnsAtMostAFiftiethRadianATickBeforeWalking) {
  WalkerRig rig;
  ChickenWalker& walker = *rig.walker;
  Player& player = *rig.combat.player;
  walker.Activate("ChickenNet");
  walker.state = ChickenWalker::kWalking;  // set off along its net
  walker.speed = 4.0f;  // the next node lies 10 away
  // Facing -x, away from the next node at +x.
  player.SetRotate(RotationY(3.0f));
  float previous = walker.yawAim;
  int still = 0;
  for (int tick = 0; tick < 200 && rig.lastMove == ni::NiPoint3{}; ++tick) {
    rig.Tick();
    EXPECT_LE(std::fabs(walker.yawAim - previous), 0.05f + 1e-6f) << tick;
    previous = walker.yawAim;
    if (rig.lastMove == ni::NiPoint3{}) ++still;
  }
  EXPECT_GE(still, 2.9f / 0.05f) << "no step while more than 0.05 rad remains";
  ASSERT_NE(rig.lastMove, ni::NiPoint3{});
  EXPECT_NEAR(rig.lastMove.x, walker.speed, 1e-2f) << "then it walks to the next node";
  EXPECT_NEAR(rig.lastRotation.m[0][0], 1.0f, 2e-3f);
}

TEST(ChickenWalkerTest, ADeadEndLeadsToTheNextStagesRoute) {
  WalkerRig rig;
  ChickenWalker& walker = *rig.walker;
  walker.Activate("ChickenNet");
  const AiNet* first = walker.net;
  walker.currentNode = &first->Nodes[4];
  walker.previousNode = &first->Nodes[3];
  const AiNetNode* next = walker.NextNode();
  const AiNet* second = rig.combat.level.FindAiNet("ChickenNet2");
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(next, &second->Nodes[0]) << "the node nearest ChickenStart2";
  EXPECT_TRUE(walker.advanceNet);
  // Standing at that node, the walker reaches it and follows the second net.
  walker.state = ChickenWalker::kWalking;
  rig.combat.player->SetTranslate({100, 0, 0});
  rig.Tick();
  EXPECT_EQ(walker.netIndex, 1);
  EXPECT_EQ(walker.net, second);
  EXPECT_EQ(walker.currentNode, &second->Nodes[0]);
  // Past the last stage the route ends and the walker stands.
  walker.currentNode = &second->Nodes[2];
  walker.previousNode = &second->Nodes[1];
  EXPECT_EQ(walker.NextNode(), nullptr);
}

TEST(ChickenWalkerTest, RouteWalksEndOnLoopsAndBrokenLinks) {
  WalkerRig rig;
  ChickenWalker& walker = *rig.walker;
  struct Case {
    const char* what;
    std::vector<std::vector<int>> links;
    int expected;  // index of the predecessor of node 3 walking from node 0, -1 null
  };
  for (const Case& c : {Case{"a chain", {{1}, {0, 2}, {1, 3}, {2}}, 2},
                        Case{"a ring that skips the target", {{1}, {0, 2}, {1, 0}, {}}, 2},
                        Case{"a link outside the net", {{1}, {0, 9}, {}, {}}, 1},
                        Case{"no links at all", {{}, {}, {}, {}}, 0}}) {
    SCOPED_TRACE(c.what);
    auto net = fixtures::MakeNet("Loop", fixtures::PointsAlongX(4, 10.0f), c.links);
    walker.net = net.get();
    const AiNetNode* found = walker.Predecessor(&net->Nodes[3], &net->Nodes[0]);
    if (c.expected < 0) {
      EXPECT_EQ(found, nullptr);
    } else {
      EXPECT_EQ(found, &net->Nodes[static_cast<std::size_t>(c.expected)]);
    }
    EXPECT_EQ(walker.Predecessor(&net->Nodes[0], &net->Nodes[0]), nullptr);
    walker.net = nullptr;
  }
}

// A count below 0 would be a store that never runs out: the walker fires while it is not 0.
TEST(ChickenWalkerTest, RocketsAreHeldWithinZeroAndNinetyNine) {
  for (const auto& [start, add, result] :
       {std::tuple{5, 200, 99}, {98, 3, 99}, {5, -3, 2}, {99, 0, 99}, {5, -8, 0}, {0, -1, 0}}) {
    ChickenWalker walker;
    walker.rockets = start;
    walker.AddRockets(add);
    EXPECT_EQ(walker.rockets, result) << start << " + " << add;
  }
}

TEST(ChickenWalkerTest, PadControlsEnterItAgainOnItsLevel) {
  WalkerRig rig;
  Player& player = *rig.combat.player;
  player.walker = rig.walker.release();  // the player deletes it
  rig.combat.level.Name = "LEVEL1-6";
  rig.combat.Tick();
  EXPECT_TRUE(player.walker->active) << "entered on the first controlled tick";
  player.walker->Deactivate();
  EXPECT_FALSE(player.walker->active);
  rig.combat.Tick();
  EXPECT_TRUE(player.walker->active);
  // Elsewhere the controls leave it alone.
  player.walker->Deactivate();
  rig.combat.level.Name = "Level1-5";
  rig.combat.Tick();
  EXPECT_FALSE(player.walker->active);
}

TEST(ChickenWalkerTest, HitsShowTheirSideAndPlayAnImpact) {
  WalkerRig rig;
  ChickenWalker& walker = *rig.walker;
  const std::shared_ptr<fixtures::MessageHud> hud = rig.StandInsideWithHud();
  test::Target* behind = rig.combat.AddTarget({-50, 0, 0});
  hud->numbers.clear();
  rig.sound.log.clear();
  walker.OnHit(behind);
  EXPECT_EQ(hud->numbers, (std::vector<std::string>{"cw_hud show_indicator 4.000000"}));
  EXPECT_EQ(std::count_if(rig.sound.log.begin(), rig.sound.log.end(),
                          [](const std::string& line) { return line.rfind("play at ", 0) == 0; }),
            1);
  // An attacker that is no live character shows nothing but still sounds.
  hud->numbers.clear();
  walker.OnHit(nullptr);
  EXPECT_TRUE(hud->numbers.empty());
}

// In front of the view, a point past its top, bottom, left or right edge shows the side
// (2, 3, 0, 1); past a top and a side edge both; inside the view nothing.
TEST(ChickenWalkerTest, HitsInFrontShowEachSideOfTheView) {
  WalkerRig rig;
  ChickenWalker& walker = *rig.walker;
  const std::shared_ptr<fixtures::MessageHud> hud = rig.StandInsideWithHud();
  const ni::NiCamera* view = rig.combat.level.CameraRef->GetNiCamera();
  ASSERT_NE(view, nullptr);
  struct Case {
    ni::NiPoint3 forwardUpRight;
    std::vector<std::string> sent;
  };
  const auto show = [](const char* value) { return std::string("cw_hud show_indicator ") + value; };
  const Case cases[] = {
      {{10, 100, 0}, {show("2.000000")}},
      {{10, -100, 0}, {show("3.000000")}},
      {{10, 0, -100}, {show("0.000000")}},
      {{10, 0, 100}, {show("1.000000")}},
      {{10, 100, 100}, {show("2.000000"), show("1.000000")}},
      {{10, 0, 0}, {}},
  };
  for (const Case& c : cases) {
    const ni::NiPoint3 at = view->world.translation + view->world.rotation * c.forwardUpRight;
    test::Target* attacker = rig.combat.AddTarget(at);
    hud->numbers.clear();
    walker.OnHit(attacker);
    EXPECT_EQ(hud->numbers, c.sent) << c.forwardUpRight.y << " up, " << c.forwardUpRight.z << " right";
  }
}

// Without spread, a laser leaves the muzzle (2.5 ahead, 2 down) toward the point 50 ahead
// along the turret, turned by the turret's aim.
TEST(ChickenWalkerTest, ALaserFliesFromTheMuzzleAlongTheTurret) {
  WalkerRig rig;
  ChickenWalker& walker = *rig.walker;
  rig.StandInside();
  rig.Tick();
  ni::NiMatrix3::FromAxisAngle(walker.turretNode->local.rotation, 0.5f, 0.0f, 1.0f, 0.0f);
  rig.combat.player->attackInput0 = 1.0f;
  rig.Tick();
  const std::vector<GameObject*> shots = rig.Shots("Chicken-Laser");
  ASSERT_EQ(shots.size(), 1u);
  const ni::NiMatrix3& aim = walker.turretNode->local.rotation;
  ni::NiPoint3 u = aim * ni::NiPoint3{47.5f, 2.0f, 0.0f};
  u = u * (1.0f / std::sqrt(u.Dot(u)));
  const auto expectNear = [](const ni::NiPoint3& got, const ni::NiPoint3& want, float tolerance, const char* what) {
    EXPECT_NEAR(got.x, want.x, tolerance) << what;
    EXPECT_NEAR(got.y, want.y, tolerance) << what;
    EXPECT_NEAR(got.z, want.z, tolerance) << what;
  };
  const ni::NiMatrix3 flight = shots[0]->GetRotate();
  expectNear(flight.GetColumn(0), u, 1e-5f, "forward");
  expectNear(flight.GetColumn(1), {0, 1, 0}, 1e-6f, "up");
  expectNear(flight.GetColumn(2), {-u.z, 0, u.x}, 1e-5f, "side");
  const ni::NiPoint3 muzzle = walker.cameraNode->world.translation + aim * ni::NiPoint3{2.5f, -2.0f, 0.0f};
  expectNear(shots[0]->Node->local.translation, muzzle, 1e-4f, "muzzle");
}

// The cockpit plays by state: the startup alone, then big aims, green line and small aim,
// with the walk while walking; a state change stops what the last state played, the push
// button included.
TEST(ChickenWalkerTest, TheCockpitPlaysTheSequencesOfEachState) {
  WalkerRig rig;
  ChickenWalker& walker = *rig.walker;
  const auto playing = [&walker](std::int32_t index) {
    return walker.sequences[static_cast<std::size_t>(index)]->state != ni::NiSequence::kIdle;
  };
  const auto pushing = [&] { return playing(walker.pushButtonIndex); };
  struct Want {
    std::int32_t state;
    bool startup, aims, walk;
  };
  walker.Activate("ChickenNet");
  for (Want want : {Want{ChickenWalker::kStartup, true, false, false}, {ChickenWalker::kStanding, false, true, false},
                    {ChickenWalker::kWalking, false, true, true}, {ChickenWalker::kStanding, false, true, false}}) {
    SCOPED_TRACE(want.state);
    walker.state = want.state;
    walker.asleep = want.state == ChickenWalker::kStanding;
    rig.Tick();
    ASSERT_EQ(walker.state, want.state);
    EXPECT_EQ(playing(walker.startupIndex), want.startup);
    for (std::int32_t index : {walker.bigAimsIndex, walker.greenlineIndex, walker.smallAimIndex}) {
      EXPECT_EQ(playing(index), want.aims) << index;
    }
    EXPECT_EQ(playing(walker.walkIndex), want.walk);
    if (want.state == ChickenWalker::kWalking) {
      rig.combat.player->attackInput0 = 1.0f;
      rig.Tick();
      EXPECT_TRUE(walker.pushButtonDown);
      EXPECT_TRUE(pushing());
      rig.combat.player->attackInput0 = 0.0f;
    }
  }
  EXPECT_FALSE(walker.pushButtonDown) << "the state change let go of the button";
  EXPECT_FALSE(pushing());
}

}  // namespace
}  // namespace zov::game
