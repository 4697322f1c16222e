// One player tick (movement with the ladder and ledge searches, the physics step and the
// animation choice) on a level with 500 ladders and 5,000 ledge edges, none of them in
// reach, while the player runs in a circle on a floor.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "base/GameGlobals.h"
#include "characters/Player.h"
#include "characters/PlayerDef.h"
#include "scene/NiCamera.h"
#include "shell/Pad.h"
#include "shell/PadSet.h"
#include "tests/characters/CharacterTestKit.h"
#include "tests/world/PhysicsTestScene.h"
#include "world/Camera.h"
#include "world/Physic.h"
#include "world/Stage.h"

namespace {

using namespace zov;

void BM_PlayerTick(benchmark::State& state) {
  game::test::LoadAnimationNames();
  fixtures::PhysicsSceneBuilder builder;
  builder.AddFloor(-200.0f, 200.0f, -200.0f, 200.0f, 0.0f, 50.0f);
  phys::testing::PhysicsTestScene scene = phys::testing::LoadPhysicsScene(builder);

  game::LevelData level;
  level.Name = "BenchLv";
  level.PhysicRef = std::make_shared<phys::Physic>();
  level.PhysicRef->enabled = true;
  ni::NiPointer<ni::NiCamera> sceneCamera = ni::NiNew<ni::NiCamera>();
  sceneCamera->UpdateWorldTransform();
  level.CameraRef = std::make_shared<game::Camera>(&level);
  level.CameraRef->SetNiCamera(sceneCamera.Get());
  input::PadSet pads;
  input::Pad pad(&pads, 0);
  pad.present = true;
  pads.pads[0] = pads.active = &pad;
  level.Pads = &pads;

  // Ladders on a grid far above the floor (outside every height window); edges high up.
  game::Stage* stage = level.CreateStage("StageA");
  for (int i = 0; i < 500; ++i) {
    game::Ladder ladder;
    ladder.Position = {static_cast<float>(i % 25) * 16.0f - 200.0f, 500.0f, static_cast<float>(i / 25) * 16.0f - 160.0f};
    ladder.Extra[1] = 20.0f;
    ladder.Valid = true;
    stage->Ladders.push_back(ladder);
  }
  game::EdgeSet edges;
  for (int i = 0; i < 5000; ++i) {
    game::Edge edge;
    const float x = static_cast<float>(i % 100) * 4.0f - 200.0f;
    const float z = static_cast<float>(i / 100) * 8.0f - 200.0f;
    edge.P0 = {x, 300.0f, z};
    edge.P1 = {x + 3.0f, 300.0f, z};
    edge.MinX = x;
    edge.MaxX = x + 3.0f;
    edge.Valid = true;
    edges.Edges.push_back(edge);
  }
  level.EdgeSets.push_back(std::move(edges));

  game::PlayerDef def("vek");
  fixtures::CharacterArchiveBuilder archive;
  for (unsigned index : {0u, 13u, 14u, 15u, 16u, 17u, 21u, 22u, 23u}) archive.Add(game::test::Seq(game::test::Anim(index)));
  game::test::Deliver(def, archive.Build());
  auto* player = static_cast<game::Player*>(def.SpawnPlayer(level, &level, {0.0f, 0.0f, 0.0f}, ni::NiMatrix3(), nullptr));
  player->Init();
  player->ladderSearchTimer = 1.0f;

  int tick = 0;
  auto step = [&] {
    // The stick sweeps round once every four seconds.
    const float angle = static_cast<float>(tick++) * 0.026f;
    pad.sticks[0].x = 0.7f * std::cos(angle);
    pad.sticks[0].y = 0.7f * std::sin(angle);
    player->UpdateMovement(game::TickLength);
    level.PhysicRef->AddTime(game::TickLength);
    level.PhysicRef->Step();
    player->UpdateAnimation(game::TickLength);
  };
  for (int i = 0; i < 120; ++i) step();
  for (auto _ : state) step();
  state.counters["x"] = player->GetTranslate().x;
}
BENCHMARK(BM_PlayerTick)->Unit(benchmark::kMicrosecond);

}  // namespace
