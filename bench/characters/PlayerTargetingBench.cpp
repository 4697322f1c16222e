// The player's lock-on search, run every tick in first person: 200 targetable characters
// within reach in front of the player on the 100,000-triangle level, so that every
// candidate is ranked and the sight lines cross terrain and loose triangles.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include "bench/scene/BspBenchLevel.h"
#include "characters/GenericNPCDef.h"
#include "characters/Player.h"
#include "characters/PlayerDef.h"
#include "scene/NiBsp.h"
#include "scene/NiStream.h"
#include "tests/characters/CharacterTestKit.h"
#include "tests/fixtures/NifWriter.h"
#include "world/CharBody.h"
#include "world/Physic.h"

namespace {

using namespace zov;

void BM_FindLockOnTarget(benchmark::State& state) {
  game::test::LoadAnimationNames();
  const fixtures::BspSoup soup = bench::MakeBspBenchSoup(bench::BspBenchUp::kY);
  fixtures::NifWriter writer;
  fixtures::WriteBsp(writer, soup, 4, {}, {}, fixtures::BspTreeShape::kCost);
  const std::vector<std::uint8_t> bytes = writer.Finish({0});
  ni::NiStream stream;
  // The soup is written out and read back through the stream loader; if that fails, the process
  // ends before anything is timed.
  if (!stream.Load(bytes.data(), bytes.size())) std::abort();
  ni::NiPointer<ni::NiBsp> bsp(dynamic_cast<ni::NiBsp*>(stream.GetObjects().at(0).Get()));

  game::LevelData level;
  level.PhysicRef = std::make_shared<phys::Physic>();
  level.PhysicRef->enabled = true;
  game::PlayerDef playerDef("vek");
  const float x0 = 400.0f;
  const float z0 = 400.0f;
  // The player's height comes from the terrain function at the same x and z, as it does for each
  // target, so all of them stand on the ground.
  auto* player = static_cast<game::Player*>(playerDef.SpawnPlayer(
      level, &level, {x0, bench::BspBenchHeight(x0, z0), z0}, ni::NiMatrix3(), nullptr));
  player->boundCenter = 2.0f;

  game::GenericNPCDef npcDef("grunt");
  game::test::Deliver(npcDef, game::test::CharacterArchiveBuilder().Add(game::test::Seq(game::test::Anim(0))).Build());
  std::vector<std::unique_ptr<game::test::TestCharacter>> targets;
  // The fixed seed repeats the same layout on each run. The angle is drawn before the distance,
  // and swapping the two draws would change every position.
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  for (int i = 0; i < 200; ++i) {
    // Within 100 units and 75 degrees of +x.
    const float angle = (unit(rng) - 0.5f) * 2.6f;
    // Distances run from 8 to 96, which keeps everyone inside the 100 units. A draw of 0.5 for
    // both values gives angle 0 and distance 52, so the target stands at x = 452, z = 400.
    const float distance = 8.0f + unit(rng) * 88.0f;
    const float x = x0 + distance * std::cos(angle);
    const float z = z0 + distance * std::sin(angle);
    auto t = std::make_unique<game::test::TestCharacter>(&level, &npcDef);
    t->Init();
    t->health = 100.0f;
    t->boundCenter = 2.0f;
    t->body = std::make_unique<phys::CharBody>(1.0f, 2.0f, 1.0f, level.PhysicRef.get());
    // The character lives on the heap, so this pointer survives the move into targets.
    t->body->owner = t.get();
    t->SetTranslate({x, bench::BspBenchHeight(x, z), z});
    targets.push_back(std::move(t));
  }
  int cycle = 0;
  for (auto _ : state) {
    // Starts from 0 in every iteration, so no search sees a value left by the one before.
    float cosine = 0.0f;
    benchmark::DoNotOptimize(player->FindLockOnTarget(cosine, cycle, (cycle & 1) != 0));
    // Steps through 0, 1, 2, 3 and back to 0; the last argument is true for 1 and 3, so the timing
    // averages over four different calls.
    cycle = (cycle + 1) & 3;
  }
  // Destroys the characters and their bodies while the level, its physics and npcDef still exist.
  targets.clear();
}
BENCHMARK(BM_FindLockOnTarget)->Unit(benchmark::kMicrosecond);

}  // namespace
