#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "characters/CharacterDef.h"
#include "gamedata/TextDatabase.h"
#include "tests/script/LevelScriptHarness.h"

namespace zov::script::test {
namespace {

using fixtures::ScriptImageBuilder;
using S = std::string;

class CountingPresenter : public game::DialoguePresenter {
 public:
  bool Play(game::Dialogue*) override { return true; }
  void Update(float) override {}
  void Stop() override { ++stops; }
  void Reset() override {}
  void CreateSubtitles(game::app::AppServices&, ni::NiRenderer*) override {}
  void DrawSubtitles() override {}
  int stops = 0;
};

TEST(DialogueNativesTest, LanguageSpeechAndUnknownKeys) {
  ScriptImageBuilder b;
  b.GlobalsSize(64);
  b.PushFloat(0.0f);
  b.Wait();  // the test adds the characters
  CallNative(b, 145, {S("ENGLISH")}, 0, 4);
  CallNative(b, 145, {S("French")}, 4, 4);
  CallNative(b, 145, {std::uint32_t{0}}, 8, 4);
  CallNative(b, 149, {S("NoSuchKey"), std::uint32_t{1}}, 12, 4);
  CallNative(b, 150, {S("NoSuchKey"), std::uint32_t{0}, std::uint32_t{1}}, 16, 4);
  CallNative(b, 150, {S("NoSuchKey"), S("NoSuchDb"), std::uint32_t{1}}, 20, 4);
  CallNative(b, 147, {S("Hero"), S("line1"), std::uint32_t{0}, std::uint32_t{1}}, 24, 4);
  CallNative(b, 146, {S("Hero"), S("NoSuchKey"), std::uint32_t{1}}, 28, 4);
  CallNative(b, 146, {S("Nobody"), S("line1"), std::uint32_t{1}}, 32, 4);
  CallNative(b, 148, {S("Hero")}, 36, 4);
  CallNative(b, 148, {S("Villain")}, 40, 4);
  CallNative(b, 148, {S("Nobody")}, 44, 4);
  CallNative(b, 151, {});
  b.End();
  LevelScriptHarness h(b);
  ASSERT_TRUE(h.Ok()) << h.Error();
  game::app::TextDatabase text;
  h.level().Text = &text;
  auto presenter = std::make_shared<CountingPresenter>();
  h.level().DialogueRef = presenter;
  h.Tick();
  h.AddPlayer("Hero", {0, 0, 0});
  game::Player* villain = h.AddPlayer("Villain", {5, 0, 0});
  villain->lipSync.state = game::LipSyncController::kPlaying;
  h.Tick();
  const std::uint32_t expected[] = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0};
  for (std::uint32_t i = 0; i < 12; ++i) EXPECT_EQ(h.Global(4 * i), expected[i]) << "result " << i;
  EXPECT_EQ(presenter->stops, 1);
  h.level().Text = nullptr;
  h.level().DialogueRef.reset();
}

TEST(DialogueNativesTest, PlayerKilledEventPassesTheKillerOnce) {
  ScriptImageBuilder b;
  b.GlobalsSize(16);
  b.PushFloat(0.0f);
  b.Wait();
  CallNative(b, 152, {});
  b.PushFloat(0.0f);
  b.Wait();
  CallNative(b, 152, {});
  b.End();
  LevelScriptHarness h(b);
  ASSERT_TRUE(h.Ok()) << h.Error();
  h.Tick();
  game::Player* hero = h.AddPlayer("Hero", {0, 0, 0});
  game::Player* villain = h.AddPlayer("Villain", {5, 0, 0});
  h.level().Player = hero;
  auto* def = dynamic_cast<game::CharacterDef*>(hero->DefRef);
  ASSERT_NE(def, nullptr);
  def->ingameEvents.events.push_back(std::make_unique<game::IngameEvent>());
  game::IngameEvent& death = *def->ingameEvents.events.back();
  death.id = 1;
  def->ingameEvents.enabled = true;
  hero->killer = villain;
  h.Tick();
  EXPECT_EQ(death.target.other, villain);
  EXPECT_EQ(hero->killer, nullptr);
  death.target.other = hero;
  h.Tick();
  EXPECT_EQ(death.target.other, nullptr) << "the second time the target is empty";
}

}  // namespace
}  // namespace zov::script::test
