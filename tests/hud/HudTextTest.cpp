/*
 * Drives the pop-up texts of the HUD through messages and ticks, and reads their state back from
 * their fields and the sound log. Pop-ups share one queue of tickets: a shown text takes a ticket,
 * waits until those before it are done, then animates, and its ticket returns to -1 at the end.
 * HudRig must exist before the queue is used, and each of its ticks stands for 1/60 s.
 */
#include "hud/HudText.h"

#include <gtest/gtest.h>

#include "tests/hud/HudTestSupport.h"

namespace zov::game {
namespace {

using test::HudRig;

// Gives the alpha of the first string's material, or -1 when there is no string or no material, a
// value that no real alpha takes.
float StringAlpha(const TextObject& text) {
  if (text.strings.empty()) return -1.0f;
  for (const auto& property : text.strings.front().shape->properties) {
    if (auto* material = dynamic_cast<ni::NiMaterialProperty*>(property.Get())) return material->alpha;
  }
  return -1.0f;
}

TEST(HudTextTest, OneUpGrowsHoldsAndFades) {
  HudRig rig;
  auto* oneUp = rig.Element<Hud1Up>("1up");
  ASSERT_NE(oneUp, nullptr);
  rig.hud->SendNumber("1up", "SHOW", -1.0f);
  EXPECT_FLOAT_EQ(oneUp->duration, 1.5f);
  ASSERT_NE(oneUp->text, nullptr);
  EXPECT_EQ(std::u16string(oneUp->text), u"1 Up");
  // A tick poses the text at the current time and then moves on, so after n ticks the picture is
  // that of (n - 1)/60 s: 37 ticks show 0.6 s.
  rig.Ticks(1);
  EXPECT_FLOAT_EQ(oneUp->textObject->scaleX, 0.0f);  // grows from nothing
  rig.Ticks(35);                                      // elapsed 35/60 s
  EXPECT_LT(oneUp->textObject->scaleX, 1.5f);
  rig.Ticks(1);  // 0.6 s: full size, still opaque
  EXPECT_FLOAT_EQ(oneUp->textObject->scaleX, 1.5f);
  EXPECT_FLOAT_EQ(oneUp->textObject->scaleY, 1.8f);
  EXPECT_FLOAT_EQ(StringAlpha(*oneUp->textObject), 1.0f);
  rig.Ticks(45);  // 1.35 s
  // At 81 of 90 frames a tenth of the time is left, and 0.1 * 1.6667 gives about 0.167. The factor
  // reaches 1 at 0.6 s, where the fade starts.
  EXPECT_NEAR(StringAlpha(*oneUp->textObject), (1.0f - 81.0f / 90.0f) * 1.6666666f, 1e-4f);
  rig.Ticks(9);  // the last frames near 1.5 s are transparent, then it is done
  EXPECT_NEAR(StringAlpha(*oneUp->textObject), 0.0f, 0.02f);
  EXPECT_EQ(oneUp->text, nullptr);
  EXPECT_EQ(oneUp->ticket, -1);
  EXPECT_EQ(HudTextQueue::Current()->head, -1);
}

TEST(HudTextTest, CheckpointWaitsItsTurnAndPlaysItsSound) {
  HudRig rig;
  auto& log = rig.fixture.sound.log;
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0], "load sounds/HUD/Checkpoint.wav");
  auto* checkpoint = rig.Element<HudCheckpoint>("checkpoint");
  auto* oneUp = rig.Element<Hud1Up>("1up");
  rig.hud->SendNumber("1up", "show", -1.0f);
  rig.Ticks(10);
  rig.hud->SendNumber("checkpoint", "show", 1.0f);
  EXPECT_NE(checkpoint->ticket, -1);
  rig.hud->SendNumber("checkpoint", "show", 3.0f);  // waiting: ignored
  EXPECT_FLOAT_EQ(checkpoint->duration, 1.0f);
  rig.hud->SendNumber("1up", "show", -1.0f);  // showing: restarts
  EXPECT_FLOAT_EQ(oneUp->elapsed, 0.0f);
  int ticks = 0;
  bool oneUpShowing = true;
  // The state is taken before each tick, so after the loop it tells whether the 1up still held its
  // ticket just before the sound began. The limit of 200 ends the loop if no sound comes.
  while (log.size() == 1 && ticks < 200) {
    oneUpShowing = oneUp->ticket != -1;
    rig.Ticks(1);
    ++ticks;
  }
  // The sound starts on the tick the 1up pop-up finished, 1.5 s after its restart.
  EXPECT_TRUE(oneUpShowing);
  EXPECT_EQ(oneUp->ticket, -1);
  EXPECT_NEAR(ticks, 90, 1);
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[1], "play 1");
  rig.Ticks(5);
  EXPECT_EQ(log.size(), 2u);  // once, on its first tick
}

TEST(HudTextTest, ActivationAndMissingTexts) {
  HudRig rig;
  auto* charge = rig.Element<HudChargeText>("chargetext");
  rig.hud->SendNumber("chargetext", "Deactivate", 0.0f);
  EXPECT_FALSE(charge->visible);
  rig.hud->SendNumber("chargetext", "activate", 0.0f);
  EXPECT_TRUE(charge->visible);
  // Without a text database a pop-up never shows.
  rig.fixture.level->Text = nullptr;
  rig.hud->SendNumber("chargetext", "show", 2.0f);
  EXPECT_EQ(charge->ticket, -1);
  EXPECT_GT(charge->elapsed, charge->duration);
  // Both the rig's and the level's handle on the Hud are dropped before the log is read, as the
  // unload is expected when the Hud goes.
  rig.hud.reset();
  rig.fixture.level->HudRef.reset();
  EXPECT_EQ(rig.fixture.sound.log.back(), "unload 1");
}

TEST(HudTextTest, QueueGrowsInOrder) {
  HudRig rig;  // keeps the queue alive
  HudTextQueue queue;
  // Tickets 0 to 4 go in, 0 and 1 come out, then 5 to 8 follow, which leaves 2 to 8. Their order
  // must survive both growth and wrapping.
  for (int t = 0; t < 5; ++t) queue.Push(t);
  queue.Pop();
  queue.Pop();
  for (int t = 5; t < 9; ++t) queue.Push(t);  // wraps round the grown buffer
  std::vector<int> order;
  // The head is an index into the buffer, not a ticket, and is -1 once the queue is empty.
  while (queue.head != -1) {
    order.push_back(queue.buffer[static_cast<std::size_t>(queue.head)]);
    queue.Pop();
  }
  EXPECT_EQ(order, (std::vector<int>{2, 3, 4, 5, 6, 7, 8}));
}

}  // namespace
}  // namespace zov::game
