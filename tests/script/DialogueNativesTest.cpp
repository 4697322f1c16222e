#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "characters/CharacterDef.h"
#include "gamedata/TextDatabase.h"
#include "hud/Dialogue.h"
#include "tests/fixtures/LdbBuilder.h"
#include "tests/script/LevelScriptHarness.h"

namespace zov::script::test {
namespace {

using fixtures::ScriptImageBuilder;
using S = std::string;

// Answers the whole presenter interface without sound or drawing. Play reports success, so a
// result of zero in a script comes from a line that was not found and not from the presenter.
class CountingPresenter : public game::DialoguePresenter {
 public:
  bool Play(game::Dialogue*) override { return true; }
  void Update(float) override {}
  void Stop() override { ++stops; }
  void Reset() override {}
  void CreateSubtitles(const FileReader&, ni::NiRenderer*) override {}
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
  // A null language name has to answer 0, just like a language that is not the current one.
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
  // The database is a local that dies before the harness, so the pointer is cleared at the end of
  // the test.
  h.level().Text = &text;
  auto presenter = std::make_shared<CountingPresenter>();
  h.level().DialogueRef = presenter;
  h.Tick();
  h.AddPlayer("Hero", {0, 0, 0});
  game::Player* villain = h.AddPlayer("Villain", {5, 0, 0});
  villain->lipSync.state = game::LipSyncController::kPlaying;  // a line of his is being spoken
  h.Tick();
  // The two results of 1 are slot 0, where the language matches whatever its case, and slot 10,
  // the question whether Villain is speaking. The rest are failed lines and silent or unknown
  // characters.
  const std::uint32_t expected[] = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0};
  for (std::uint32_t i = 0; i < 12; ++i) EXPECT_EQ(h.Global(4 * i), expected[i]) << "result " << i;
  EXPECT_EQ(presenter->stops, 1);
  h.level().Text = nullptr;
  h.level().DialogueRef.reset();
}

// Records the priority and length of each dialogue it is given.
class RecordingPresenter : public CountingPresenter {
 public:
  bool Play(game::Dialogue* dialogue) override {
    // Copies the values at the moment of the call, so the record does not depend on the dialogue
    // living on.
    played.emplace_back(dialogue->priority, dialogue->length);
    return true;
  }
  std::vector<std::pair<std::int32_t, float>> played;
};

TEST(DialogueNativesTest, LinesPlayFromTheirDatabaseWithTheScriptsPriority) {
  ScriptImageBuilder b;
  b.GlobalsSize(64);
  b.PushFloat(0.0f);
  b.Wait();  // the test adds the speaker
  CallNative(b, 149, {S("zs_hello"), std::uint32_t{4}}, 0, 4);
  // The script writes "b.ldb" for a database named "B.LDB", so this row also checks that case is
  // ignored.
  CallNative(b, 150, {S("zs_bye"), S("b.ldb"), std::uint32_t{5}}, 4, 4);
  CallNative(b, 150, {S("zs_hello"), S("B.LDB"), std::uint32_t{6}}, 8, 4);  // not in that database
  // With a null database name the key is looked for in the loaded databases, and "zs_bye" is found
  // in B.LDB.
  CallNative(b, 150, {S("zs_bye"), std::uint32_t{0}, std::uint32_t{7}}, 12, 4);
  CallNative(b, 146, {S("Hero"), S("zs_hello"), std::uint32_t{8}}, 16, 4);
  CallNative(b, 147, {S("Hero"), S("zs_bye"), S("B.ldb"), std::uint32_t{9}}, 20, 4);
  CallNative(b, 147, {S("Hero"), S("zs_hello"), S("B.ldb"), std::uint32_t{10}}, 24, 4);
  b.End();
  LevelScriptHarness h(b);
  ASSERT_TRUE(h.Ok()) << h.Error();
  game::LevelData& level = h.level();
  game::app::TextDatabase text;
  level.Text = &text;
  for (const auto& [name, key, sound] : {std::tuple{"A.LDB", "zs_hello", "a_snd"}, std::tuple{"B.LDB", "zs_bye", "b_snd"}}) {
    const std::vector<std::uint8_t> bytes = fixtures::LdbBuilder().AddEntry(key, "", sound).Build();
    level.TextDatabases[name] = text.LoadFromMemory(bytes.data(), bytes.size(), name);
    level.TextDatabaseNames.push_back(name);
  }
  // The databases name their sounds without an extension, while the table is keyed with ".wav".
  // Sample 7 lasts 2 seconds and sample 8 lasts 3, so the length tells which line was found.
  level.SoundDirIds["a_snd.wav"] = 7;
  level.SoundDirIds["b_snd.wav"] = 8;
  level.SoundLength = [](unsigned sample) { return sample == 7 ? 2.0 : 3.0; };
  auto presenter = std::make_shared<RecordingPresenter>();
  level.DialogueRef = presenter;
  h.Tick();
  h.AddPlayer("Hero", {0, 0, 0});
  h.Tick();
  const float lengths[] = {2.0f, 3.0f, 0.0f, 3.0f, 2.0f, 3.0f, 0.0f};
  for (std::uint32_t i = 0; i < 7; ++i) EXPECT_EQ(h.GlobalFloat(4 * i), lengths[i]) << "result " << i;
  // Priorities 6 and 10 are absent: both calls ask B.LDB for a key that only A.LDB has, so they
  // return 0 and do not reach the presenter.
  const std::vector<std::pair<std::int32_t, float>> played{{4, 2.0f}, {5, 3.0f}, {7, 3.0f}, {8, 2.0f}, {9, 3.0f}};
  EXPECT_EQ(presenter->played, played);
  level.Text = nullptr;
  level.DialogueRef.reset();
  level.SoundLength = nullptr;
}

// Native 152 moves the killer from the Player into the target of the death event and clears it on
// the Player, so a second call has nobody to pass on.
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
  hero->killer = villain;
  h.Tick();
  EXPECT_EQ(death.target.other, villain);
  EXPECT_EQ(hero->killer, nullptr);
  // A leftover value is put in on purpose, so the null below shows that the second call writes the
  // target and does not just skip it.
  death.target.other = hero;
  h.Tick();
  EXPECT_EQ(death.target.other, nullptr) << "the second time the target is empty";
}

}  // namespace
}  // namespace zov::script::test
