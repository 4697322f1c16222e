// Character animation per tick and model creation.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "characters/Character.h"
#include "characters/Footsteps.h"
#include "characters/GenericNPCDef.h"
#include "gamedata/XbeImage.h"
#include "scene/NiStream.h"
#include "tests/fixtures/CharacterArchiveBuilder.h"
#include "tests/fixtures/XbeBuilder.h"
#include "world/LevelData.h"
#include "world/LevelServices.h"

namespace {

using zov::fixtures::CharacterArchiveBuilder;
using zov::fixtures::XbeBuilder;
using namespace zov;

class BenchCharacter : public game::Character {
 public:
  using Character::Character;
};

void LoadNames() {
  static const bool loaded = [] {
    std::string error;
    return platform::LoadXbeImage(XbeBuilder().PlaceAnimationNames().Build(), &error);
  }();
  (void)loaded;
}

// A definition whose archive holds `sequences` sequences named after the animation table,
// each animating `bones` bones of the skeleton.
std::unique_ptr<game::GenericNPCDef> MakeDef(unsigned sequences, unsigned bones) {
  LoadNames();
  CharacterArchiveBuilder archive;
  archive.extraBones = bones - 2;  // the root bone and R_HAND are always there
  for (unsigned i = 0; i < sequences; ++i) {
    CharacterArchiveBuilder::Sequence s;
    s.name = XbeBuilder::AnimationName(i);
    s.duration = 1.0f + static_cast<float>(i % 3) * 0.5f;
    s.textKeys = {{0.25f, "sound:step"}, {0.75f, "hit"}};
    archive.Add(s);
  }
  const std::vector<std::uint8_t> bytes = archive.Build();
  auto def = std::make_unique<game::GenericNPCDef>("grunt");
  ni::NiStream stream;
  stream.Load(bytes.data(), bytes.size());
  def->OnArchiveLoaded(stream, game::LevelServices{});
  return def;
}

// 50 characters, each mixing two 40-bone sequences: one tick of animation steps and node
// updates for all of them.
void BM_AnimationTick50Characters(benchmark::State& state) {
  std::unique_ptr<game::GenericNPCDef> def = MakeDef(2, 40);
  game::LevelData level;
  std::vector<std::unique_ptr<BenchCharacter>> characters;
  for (int i = 0; i < 50; ++i) {
    auto c = std::make_unique<BenchCharacter>(&level, def.get());
    c->Init();
    c->CreateModel();
    c->clock = static_cast<float>(i) * 0.01f;
    c->CrossFadeAnimation(c->sequences[0], c->sequences[1], 0.4f);
    characters.push_back(std::move(c));
  }
  for (auto _ : state) {
    for (auto& c : characters) {
      c->clock += game::TickLength;
      c->AdvanceAnimation();
      c->Node->UpdateDownward(c->clock, true);
    }
  }
  state.SetItemsProcessed(state.iterations() * 50);
}
BENCHMARK(BM_AnimationTick50Characters)->Unit(benchmark::kMicrosecond);

// The model of a second character of a 150-sequence definition: its clone and 150 copied
// sequences bound to it.
void BM_CreateModelSecondCharacter(benchmark::State& state) {
  std::unique_ptr<game::GenericNPCDef> def = MakeDef(150, 12);
  game::LevelData level;
  BenchCharacter first(&level, def.get());
  first.Init();
  first.CreateModel();
  for (auto _ : state) {
    state.PauseTiming();
    auto second = std::make_unique<BenchCharacter>(&level, def.get());
    second->Init();
    state.ResumeTiming();
    second->CreateModel();
    state.PauseTiming();
    second.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_CreateModelSecondCharacter)->Unit(benchmark::kMicrosecond);

}  // namespace
