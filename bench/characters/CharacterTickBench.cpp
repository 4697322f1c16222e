// One level tick of 64 characters with models and bodies: phase 0, the physics step, phase
// 1 and the visibility pass.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "base/GameGlobals.h"
#include "characters/Character.h"
#include "characters/GenericNPCDef.h"
#include "gamedata/XbeImage.h"
#include "scene/NiStream.h"
#include "tests/fixtures/CharacterArchiveBuilder.h"
#include "tests/fixtures/XbeBuilder.h"
#include "world/CharBody.h"
#include "world/LevelData.h"
#include "world/LevelServices.h"
#include "world/Physic.h"

namespace {

using namespace zov;

class TickCharacter : public game::Character {
 public:
  using Character::Character;
};

void BM_CharacterTick64(benchmark::State& state) {
  std::string error;
  platform::LoadXbeImage(fixtures::XbeBuilder().PlaceAnimationNames().Build(), &error);
  fixtures::CharacterArchiveBuilder archive;
  archive.extraBones = 8;
  // Index 13 has to stay in this list, since it is the entry of animationTable that every
  // character plays below.
  for (unsigned index : {0u, 13u, 14u}) {
    fixtures::CharacterArchiveBuilder::Sequence s;
    s.name = fixtures::XbeBuilder::AnimationName(index);
    s.duration = 1.0f;
    archive.Add(s);
  }
  const std::vector<std::uint8_t> bytes = archive.Build();
  game::LevelData level;
  // Created before the characters because each CharBody is handed the raw Physic pointer.
  level.PhysicRef = std::make_shared<phys::Physic>();
  game::GenericNPCDef def("grunt");
  ni::NiStream stream;
  stream.Load(bytes.data(), bytes.size());
  def.OnArchiveLoaded(stream, game::LevelServices{});
  // Declared after level and def, so the characters and their bodies are destroyed first, while
  // the physics and the definition still exist.
  std::vector<std::unique_ptr<TickCharacter>> characters;
  for (int i = 0; i < 64; ++i) {
    auto c = std::make_unique<TickCharacter>(&level, &def);
    c->Init();
    c->body = std::make_unique<phys::CharBody>(1.0f, 2.0f, 1.0f, level.PhysicRef.get());
    // The back pointer stays valid after the move into the vector, since only the unique_ptr moves
    // and not the character.
    c->body->owner = c.get();
    // An 8 by 8 grid with 4 units between neighbours: i = 9 stands at (4, 0, 4) and i = 63 at (28,
    // 0, 28).
    c->SetTranslate({static_cast<float>(i % 8) * 4.0f, 0.0f, static_cast<float>(i / 8) * 4.0f});
    c->UpdateVisibility();
    c->PlayAnimation(c->animationTable[13], false, true, true, 0.0f);
    characters.push_back(std::move(c));
  }
  for (auto _ : state) {
    // Each phase has its own loop, so all 64 characters finish phase 0 before the shared physics
    // step, and none enters phase 1 until that step is done.
    for (auto& c : characters) c->Update(game::TickLength, 0);
    level.PhysicRef->AddTime(game::TickLength);
    level.PhysicRef->Step();
    for (auto& c : characters) c->Update(game::TickLength, 1);
    for (auto& c : characters) c->UpdateVisibility();
  }
  // One item is a whole level tick, not one character, so the cost per character is the time
  // divided by 64.
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CharacterTick64)->Unit(benchmark::kMicrosecond);

}  // namespace
