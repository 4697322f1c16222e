#include <gtest/gtest.h>

#include <algorithm>

#include "characters/PlayerDef.h"
#include "tests/characters/CharacterTestKit.h"
#include "tests/fixtures/TestLevel.h"
#include "world/DefLibrary.h"
#include "world/LoadLevel.h"
#include "world/LoadedLevel.h"
#include "world/WorldHooks.h"

namespace zov::game {
namespace {

using test::Anim;

// A character spawned as soon as its Def exists, before the archive can have arrived.
class EarlyCharacter : public test::TestCharacter {
 public:
  EarlyCharacter(LevelData* level, CharacterDef* def, std::vector<EarlyCharacter*>* started)
      : TestCharacter(level, def), started(started) {}
  void Init() override {
    started->push_back(this);
    Character::Init();
  }
  std::vector<EarlyCharacter*>* started;
};

TEST(CharacterLevelTest, VeksArchiveArrivesThroughTheLevelsQueue) {
  test::LoadAnimationNames();
  InstallCharacterHooks();
  std::vector<EarlyCharacter*> made;
  std::vector<EarlyCharacter*> started;
  const auto request = hooks::RequestCharacterLoad;
  hooks::RequestCharacterLoad = [&](Def& def, const LevelServices* services) {
    request(def, services);
    auto* character = dynamic_cast<CharacterDef*>(&def);
    ASSERT_NE(character, nullptr);
    ASSERT_NE(services, nullptr);
    for (int i = 0; i < 2; ++i) made.push_back(new EarlyCharacter(services->level, character, &started));
  };

  const fixtures::TestLevelFiles files = fixtures::WriteTestLevel();
  std::vector<std::string> reads;
  LevelLoadOptions options;
  options.readFile = files.MakeReader(&reads);
  LoadedLevel loaded;
  ASSERT_TRUE(LoadLevel("TestLv", options, loaded)) << loaded.error;

  auto* vek = dynamic_cast<PlayerDef*>(loaded.defs->Find("vek"));
  ASSERT_NE(vek, nullptr);
  EXPECT_EQ(vek->archivePath, "");
  EXPECT_EQ(vek->animations.size(), 3u);
  ASSERT_TRUE(vek->Model);
  EXPECT_EQ(vek->Model->name, "CharacterDef::vek");
  EXPECT_EQ(std::count(reads.begin(), reads.end(), "Chars\\vek.ucf"), 1);
  // The waiting characters start in the order they were spawned, as Vek by the root bone.
  ASSERT_EQ(made.size(), 2u);
  EXPECT_EQ(started, made);
  for (EarlyCharacter* character : made) {
    EXPECT_EQ(character->characterType, 1u);
    EXPECT_TRUE(character->model);
    EXPECT_NE(character->FindSequence(Anim(13).c_str()), nullptr);
  }
  hooks::CreateCharacterDef = nullptr;
  hooks::RequestCharacterLoad = nullptr;
}

}  // namespace
}  // namespace zov::game
