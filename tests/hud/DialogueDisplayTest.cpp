/*
 * Drives a DialogueDisplay with small hand-made dialogues and checks what it starts, stops and
 * ends, and at which tick. MakeDialogue gives each group a RecordingTrack, and the tracks and the
 * end callback write to one shared Log, so a single comparison proves both which calls came and
 * their order. Dialogue time moves only when a test calls Update after Play. The last test turns
 * to the subtitle text object, and puts the test font in place before CreateSubtitles.
 */
#include "hud/DialogueDisplay.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scene/NiRenderStateProperties.h"
#include "tests/hud/HudTestSupport.h"

namespace zov::game {
namespace {

using Log = std::vector<std::string>;

// Update only raises a counter, so the expected logs do not depend on the number of ticks. The log
// is borrowed and has to outlive the track.
class RecordingTrack : public DialogueTrack {
 public:
  RecordingTrack(Log* log, std::string name, float length = 1.0f) : log_(log), name_(std::move(name)), length_(length) {}
  void Start() override { log_->push_back(name_ + " start"); }
  void Stop() override { log_->push_back(name_ + " stop"); }
  void Pause() override { log_->push_back(name_ + " pause"); }
  void Update(float) override { ++updates; }
  float GetLength() const override { return length_; }
  int updates = 0;

 private:
  Log* log_;
  std::string name_;
  float length_;
};

// A dialogue of groups {start, end} with one recording track each, named g0, g1, ...
ni::NiPointer<Dialogue> MakeDialogue(Log* log, std::vector<std::pair<float, float>> groups, int priority = 3,
                                     const std::string& prefix = "g") {
  ni::NiPointer<Dialogue> dialogue = new Dialogue;
  dialogue->priority = priority;
  for (std::size_t i = 0; i < groups.size(); ++i) {
    auto group = std::make_unique<DialogueGroup>();
    group->start = groups[i].first;
    group->end = groups[i].second;
    group->tracks.push_back(std::make_unique<RecordingTrack>(log, prefix + std::to_string(i)));
    // The length becomes the latest group end, so groups may come in any order: ends 2.0 and 1.5
    // give 2.0.
    dialogue->length = std::max(dialogue->length, group->end);
    dialogue->groups.push_back(std::move(group));
  }
  // The prefix is copied into the callback but the log is a bare pointer, so the callback must not
  // run once the test's Log is gone.
  dialogue->onEnd = [log, prefix](Dialogue&) { log->push_back(prefix + " end"); };
  return dialogue;
}

TEST(DialogueDisplayTest, AGroupRunsForTheTicksInsideItsSpan) {
  Log log;
  auto dialogue = MakeDialogue(&log, {{0.5f, 1.5f}});
  auto* track = static_cast<RecordingTrack*>(dialogue->groups[0]->tracks[0].get());
  DialogueDisplay display;
  ASSERT_TRUE(display.Play(dialogue.Get()));
  std::vector<float> activeAt;
  for (int tick = 1; tick <= 8; ++tick) {
    // A changed counter means this tick reached the track. Steps of 0.25 are exact in binary, so
    // the times can be compared for equality; 1.5 is in the expected list, 1.75 is not.
    int before = track->updates;
    display.Update(0.25f);
    if (track->updates != before) activeAt.push_back(tick * 0.25f);
  }
  // Dialogue times 0.5, 0.75, 1.0 and 1.25 run the tracks; at 1.5 the group stops.
  EXPECT_EQ(activeAt, (std::vector<float>{0.5f, 0.75f, 1.0f, 1.25f, 1.5f}));
  EXPECT_EQ(log, (Log{"g0 start", "g0 stop", "g end"}));
  EXPECT_EQ(display.Current(), nullptr);
}

TEST(DialogueDisplayTest, TheEndComesOnlyOnceTheTimeExceedsTheLength) {
  Log log;
  auto dialogue = MakeDialogue(&log, {{0.0f, 0.5f}});
  DialogueDisplay display;
  ASSERT_TRUE(display.Play(dialogue.Get()));
  display.Update(0.25f);
  display.Update(0.25f);  // elapsed 0.5 = length: still current
  EXPECT_EQ(display.Current(), dialogue.Get());
  display.Update(0.25f);
  EXPECT_EQ(display.Current(), nullptr);
  EXPECT_EQ(log.back(), "g end");
}

// A lower number is more important: 2 displaces 3, while another 3 is turned away.
TEST(DialogueDisplayTest, OnlyAMoreImportantDialogueDisplacesTheCurrent) {
  Log log;
  auto current = MakeDialogue(&log, {{0.0f, 2.0f}}, 3, "a");
  auto same = MakeDialogue(&log, {{0.0f, 2.0f}}, 3, "b");
  auto urgent = MakeDialogue(&log, {{0.0f, 2.0f}}, 2, "c");
  DialogueDisplay display;
  ASSERT_TRUE(display.Play(current.Get()));
  display.Update(0.1f);
  EXPECT_FALSE(display.Play(same.Get()));
  EXPECT_EQ(display.Current(), current.Get());
  EXPECT_TRUE(display.Play(urgent.Get()));
  EXPECT_EQ(display.Current(), urgent.Get());
  // Displacing stops a's running group and then calls its end callback. There is no "c0 start"
  // yet, because groups start in Update and none has followed the second Play.
  EXPECT_EQ(log, (Log{"a0 start", "a0 stop", "a end"}));

  ni::NiPointer<Dialogue> empty = new Dialogue;
  EXPECT_FALSE(display.Play(empty.Get()));
  EXPECT_FALSE(display.Play(nullptr));
}

TEST(DialogueDisplayTest, StopRunsTheCallbackAndResetDoesNot) {
  Log log;
  DialogueDisplay display;
  auto dialogue = MakeDialogue(&log, {{0.0f, 2.0f}});
  display.Play(dialogue.Get());
  display.Update(0.1f);
  display.Stop();
  EXPECT_EQ(log, (Log{"g0 start", "g0 stop", "g end"}));
  EXPECT_EQ(display.Current(), nullptr);

  // Clearing leaves only the second run in the log, so the lone start shows that Reset adds
  // neither a stop nor an end entry.
  log.clear();
  display.Play(dialogue.Get());  // replayed from 0: its groups start again
  display.Update(0.1f);
  display.Reset();
  EXPECT_EQ(log, (Log{"g0 start"}));
  EXPECT_EQ(display.Current(), nullptr);
}

TEST(DialogueDisplayTest, AnEndCallbackMayDropTheLastOtherReference) {
  Log log;
  DialogueDisplay display;
  {
    // The callback captures held, and held points at the dialogue that owns the callback, so this
    // cycle keeps the dialogue alive after the block. When the callback clears it, the display
    // must still have a reference of its own, or the dialogue would be destroyed in the middle of
    // its own callback.
    auto held = std::make_shared<ni::NiPointer<Dialogue>>(MakeDialogue(&log, {{0.0f, 0.1f}}));
    (*held)->onEnd = [held](Dialogue&) { *held = nullptr; };
    display.Play(held->Get());
  }
  display.Update(0.25f);
  EXPECT_EQ(display.Current(), nullptr);
}

TEST(DialogueDisplayTest, SubtitlesAreTheCentredGameFontAndClearWithTheDialogue) {
  DialogueDisplay display;
  display.DrawSubtitles();  // without a subtitle object nothing happens
  display.Reset();

  test::UseFont();
  const DialoguePresenter::FileReader readFile = test::ReaderOf(fixtures::TestFont::Files());
  display.CreateSubtitles(readFile, nullptr);
  TextObject* text = display.Subtitles();
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->scaleX, 0.85f);
  EXPECT_EQ(text->scaleY, 1.1f);
  EXPECT_EQ(text->hAlign, 0);
  EXPECT_EQ(text->flowMode, 0);
  EXPECT_FALSE(text->wordWrap);
  ni::NiZBufferProperty* depth = nullptr;
  for (const auto& property : text->root->properties)
    if (!depth) depth = dynamic_cast<ni::NiZBufferProperty*>(property.Get());
  ASSERT_NE(depth, nullptr);
  EXPECT_EQ(depth->flags & 1, 0);  // no depth test

  // Stop and Reset each clear whatever the subtitle text holds, with or without a dialogue.
  Log log;
  for (bool stop : {true, false}) {
    ASSERT_NE(text->AddString(u"Hello", 0.5f, 0.2f, -1.0f, -1.0f, nullptr), 0);
    auto dialogue = MakeDialogue(&log, {{0.0f, 1.0f}});
    ASSERT_TRUE(display.Play(dialogue.Get()));
    display.Update(0.25f);
    display.DrawSubtitles();  // no renderer: updated, drawn to nothing
    DialoguePresenter& held = display;  // as the level and the App hold it
    if (stop)
      held.Stop();
    else
      held.Reset();
    EXPECT_EQ(text->stringCount, 0) << stop;
    EXPECT_TRUE(text->strings.empty()) << stop;
    EXPECT_EQ(display.Current(), nullptr) << stop;
  }
  // The log spans both rounds: the first three entries come from the round with Stop, the last
  // from the round with Reset.
  EXPECT_EQ(log, (Log{"g0 start", "g0 stop", "g end", "g0 start"}));  // Reset does not stop the dialogue

  // A second creation replaces the object.
  display.CreateSubtitles(readFile, nullptr);
  ASSERT_NE(display.Subtitles(), nullptr);
}

}  // namespace
}  // namespace zov::game
