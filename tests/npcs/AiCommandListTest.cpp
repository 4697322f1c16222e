/*
 * Checks how a command list hands out its commands, with and without looping, and what it does
 * when empty, used up, reset or full. Advance first moves the index and then returns the command
 * there, or Done, kind 0, when there is none.
 */
#include "npcs/AiCommandList.h"

#include <gtest/gtest.h>

#include <vector>

namespace zov::game {
namespace {

AiCommand KindOnly(std::int32_t kind) {
  AiCommand c;
  c.kind = kind;
  return c;
}

struct ListStep {
  std::int32_t kind;   // handed out
  std::int32_t index;  // afterwards
};

// The list keeps its index between calls, so a second call continues where the first stopped.
void ExpectSteps(AiCommandList& list, const std::vector<ListStep>& steps) {
  for (std::size_t i = 0; i < steps.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(list.Advance().kind, steps[i].kind);
    EXPECT_EQ(list.index, steps[i].index);
  }
}

TEST(AiCommandListTest, AdvanceLoopsRunsOnceOrHandsOutDone) {
  AiCommandList emptyLoop(true);
  ExpectSteps(emptyLoop, {{0, 0}, {0, 0}, {0, 0}});

  AiCommandList looping(true);
  for (std::int32_t k : {1, 2, 3}) looping.Append(KindOnly(k));
  ExpectSteps(looping, {{1, 0}, {2, 1}, {3, 2}, {1, 0}, {2, 1}});

  // Without loop the index keeps growing: commands appended later run only from there.
  AiCommandList once(false);
  for (std::int32_t k : {1, 2, 3}) once.Append(KindOnly(k));
  ExpectSteps(once, {{1, 0}, {2, 1}, {3, 2}, {0, 3}, {0, 4}});
  once.Append(KindOnly(5));  // index 3: already passed
  once.Append(KindOnly(7));  // index 4: passed
  once.Append(KindOnly(8));  // index 5: next
  ExpectSteps(once, {{8, 5}, {0, 6}});

  // Reset rewinds the index as well as the count: the 9 appended next is handed out at index 0,
  // not skipped as already passed.
  once.Reset();
  EXPECT_EQ(once.count, 0);
  once.Append(KindOnly(9));
  ExpectSteps(once, {{9, 0}, {0, 1}});
}

TEST(AiCommandListTest, AFullListIgnoresMoreCommands) {
  AiCommandList list(false);
  for (int i = 0; i < AiCommandList::Capacity; ++i) EXPECT_TRUE(list.Append(KindOnly(1)));
  EXPECT_FALSE(list.Append(KindOnly(2)));
  EXPECT_EQ(list.count, AiCommandList::Capacity);
  // The last slot still holds the earlier command, so the refused one overwrote nothing.
  EXPECT_EQ(list.commands.back().kind, 1);
}

}  // namespace
}  // namespace zov::game
