/*
 * Runs small hand-assembled script programs and checks how the virtual machine's threads execute,
 * call, spawn, wait, die and halt. A test emits instructions into a ScriptImageBuilder, gives the
 * image to a ScriptRunner, advances it tick by tick and then reads the program's globals or the
 * thread records themselves. The thread list has the newest thread first, so the main thread is
 * found at its end. The instruction budget and the thread id counter are shared by all programs,
 * so tests that depend on them set them first.
 */
#include "script/Thread.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "script/NativeCalls.h"
#include "tests/script/ScriptRunner.h"

namespace zov::script {
namespace {

using fixtures::ScriptImageBuilder;
using Label = ScriptImageBuilder::Label;
using Mode = ScriptImageBuilder::Mode;

// Index of the integer add in native family 0: it takes two words off the stack and leaves their
// sum. The sum wraps, so adding 0xffffffff subtracts one.
constexpr std::uint32_t kIntAdd = 23;

class ThreadTest : public ::testing::Test {
 protected:
  // Some tests lower the budget and do not put it back, so each test starts by restoring the
  // default.
  void SetUp() override { SetInstructionBudget(kDefaultInstructionBudget); }
};

// Each instruction leaves its result in a global word of its own, so a failed check points at the
// instruction at fault. The bare numbers in the comments beside the calls are opcodes.
TEST_F(ThreadTest, OperandInstructionsInEveryAddressingMode) {
  ScriptImageBuilder b;
  b.GlobalsSize(64);
  Label function = b.NewLabel();
  b.PushInt(0x11111111);                   // 8
  b.Pop(Mode::kGlobals, 0);                // 11, mode 2
  // Eight raw bytes, read back as two little-endian words: 1, 2, 3, 4 becomes 0x04030201 and 5, 6,
  // 7, 8 becomes 0x08070605.
  b.PushInline({1, 2, 3, 4, 5, 6, 7, 8});  // 7
  b.PopBlock(Mode::kGlobals, 4, 8);        // 10
  b.PushBlock(Mode::kGlobals, 4, 8);       // 4
  b.StoreBlock(Mode::kGlobals, 16, 8);     // 12 leaves the stack as it is
  b.Drop(8);                               // 14
  b.PushInt(0x2222);
  // The address goes on top of the value because the pop takes its base first. Base 24 plus the
  // offset 4 below puts 0x2222 into global 28.
  b.PushAddress(Mode::kGlobals, 24);  // 6
  b.Pop(Mode::kPopped, 4);            // mode 3: the base is popped first
  b.PushAddress(Mode::kGlobals, 0);
  b.Push(Mode::kPopped, 0);           // 5, mode 3
  b.Pop(Mode::kGlobals, 32);
  b.PushString("hi");                 // 9
  b.Pop(Mode::kGlobals, 36);
  b.Push(Mode::kContext, 0);          // mode 1: the main thread's context is the globals
  b.Pop(Mode::kGlobals, 40);
  // A caller pushes the context cell before the arguments. The callee's context addresses are then
  // relative to this one, so its context word 0 is global 52.
  b.PushAddress(Mode::kGlobals, 52);  // context cell of the call
  b.PushInt(5);
  b.Call(function, 4);
  b.Pop(Mode::kGlobals, 44);
  b.PushFloat(2.5f);
  // No time passes within a run, so the timer gives back exactly the 2.5 just stored.
  b.PopTimer();   // 3
  b.PushTimer();  // 2
  b.Pop(Mode::kGlobals, 48);
  b.End();
  // function(arg): local = arg; return local + context[0] (the context is globals + 52).
  b.Bind(function);
  // Four bytes of arguments and four of locals: frame offset 0 is the argument and offset 4 the
  // local. The call therefore returns 5 + 100 = 105 and leaves 100 behind in global 52.
  b.Enter(4, 4);
  b.Push(Mode::kFrame, 0);
  b.Pop(Mode::kFrame, 4);
  b.PushInt(100);
  b.Pop(Mode::kContext, 0);
  b.Push(Mode::kFrame, 4);
  b.Push(Mode::kContext, 0);
  b.Native(0, kIntAdd);
  b.Return(4);

  ScriptRunner r(b);
  r.Tick();
  EXPECT_EQ(r.Global(0), 0x11111111u);
  EXPECT_EQ(r.Global(4), 0x04030201u);
  EXPECT_EQ(r.Global(8), 0x08070605u);
  EXPECT_EQ(r.Global(16), 0x04030201u);
  EXPECT_EQ(r.Global(20), 0x08070605u);
  EXPECT_EQ(r.Global(28), 0x2222u);
  EXPECT_EQ(r.Global(32), 0x11111111u);
  // The global holds an address in the script's own form, which must be converted before the host
  // can read the text.
  EXPECT_STREQ(static_cast<const char*>(FromVmAddr(r.Global(36))), "hi");
  EXPECT_EQ(r.Global(40), 0x11111111u);
  EXPECT_EQ(r.Global(52), 100u);
  EXPECT_EQ(r.Global(44), 105u);
  EXPECT_EQ(r.GlobalFloat(48), 2.5f);
}

TEST_F(ThreadTest, BranchesOnZeroAndNonZero) {
  ScriptImageBuilder b;
  b.GlobalsSize(16);
  // Sum 1..10 with a loop; exercises 15, 16 and 17.
  Label loop = b.NewLabel(), done = b.NewLabel(), skipped = b.NewLabel();
  // Global 0 counts down from 10 and global 4 collects the sum, 10 + 9 + ... + 1 = 55.
  b.PushInt(10);
  b.Pop(Mode::kGlobals, 0);
  b.Bind(loop);
  b.Push(Mode::kGlobals, 0);
  b.JumpIfZero(done);
  b.Push(Mode::kGlobals, 4);
  b.Push(Mode::kGlobals, 0);
  b.Native(0, kIntAdd);
  b.Pop(Mode::kGlobals, 4);
  b.Push(Mode::kGlobals, 0);
  b.PushInt(0xffffffff);
  b.Native(0, kIntAdd);
  b.Pop(Mode::kGlobals, 0);
  b.Jump(loop);
  b.Bind(done);
  b.PushInt(3);
  // 3 is not zero, so the jump is taken and the store into global 8 is passed over.
  b.JumpIfNotZero(skipped);
  b.PushInt(1);
  b.Pop(Mode::kGlobals, 8);
  b.Bind(skipped);
  b.End();
  ScriptRunner r(b);
  r.Tick();
  EXPECT_EQ(r.Global(4), 55u);
  EXPECT_EQ(r.Global(8), 0u);
}

TEST_F(ThreadTest, CallAndReturnArithmetic) {
  ScriptImageBuilder b;
  b.GlobalsSize(16);
  Label f = b.NewLabel(), g = b.NewLabel();
  b.PushInt(0);  // context cell
  b.PushInt(7);
  b.PushInt(9);
  b.Call(f, 8);
  // Keeps the thread waiting after the tick, so that its stacks can still be examined.
  b.PushFloat(5.0f);
  b.Wait();
  b.End();
  // f(a, b): enter 8/4; local = a + g(); return local.
  b.Bind(f);
  // The two arguments fill frame offsets 0 to 7, so the local sits at offset 8. With a = 7 and g()
  // giving 1000 the result is 1007.
  b.Enter(8, 4);
  b.Push(Mode::kFrame, 0);
  b.PushInt(0);
  b.Call(g, 0);
  b.Native(0, kIntAdd);
  b.Pop(Mode::kFrame, 8);
  b.Push(Mode::kFrame, 8);
  b.Return(4);
  // g() without enter: the frame base is 0, so the result goes where the context cell was.
  b.Bind(g);
  b.PushInt(1000);
  b.Return(4);
  ScriptRunner r(b);
  r.Tick();
  ASSERT_EQ(r.Threads().size(), 1u);
  Thread* t = r.Threads()[0];
  // Before the call: context cell and two arguments (12 bytes); after it, the 4-byte result.
  EXPECT_EQ(t->dataStackTop - t->dataStackBase, 4u);
  EXPECT_EQ(ScriptRunner::Word(t->dataStackBase), 1007u);
  EXPECT_EQ(t->callStackTop, t->callStackBase);
  EXPECT_EQ(t->frameBase, 0u);
  EXPECT_EQ(t->contextBase, r.program().globals) << "restored from the call frame";
}

TEST_F(ThreadTest, SpawnRunsTheChildAtOnceWithItsArguments) {
  ScriptImageBuilder b;
  b.GlobalsSize(16);
  Label child = b.NewLabel();
  b.PushAddress(Mode::kGlobals, 8);  // the child's context
  b.PushInt(0xaaaa);
  b.PushInt(0xbbbb);
  // Passes eight bytes of arguments and gives the child a data stack of 64 bytes.
  b.Spawn(child, 8, 64);
  b.PushInt(2);
  b.Pop(Mode::kGlobals, 4);  // runs after the child waits
  b.PushFloat(1.0f);
  b.Wait();
  b.End();
  b.Bind(child);
  b.PushInt(1);
  b.Pop(Mode::kGlobals, 0);
  b.PushInt(0x77);
  // Context word 0 of the child is global 8, the address pushed before its arguments.
  b.Pop(Mode::kContext, 0);
  b.PushFloat(1.0f);
  b.Wait();
  b.End();
  ScriptRunner r(b);
  r.Tick();
  std::vector<Thread*> threads = r.Threads();
  ASSERT_EQ(threads.size(), 2u);
  Thread* kid = threads[0];  // new threads go to the head
  Thread* main = threads[1];
  EXPECT_EQ(r.Global(0), 1u);
  EXPECT_EQ(r.Global(4), 2u);
  EXPECT_EQ(r.Global(8), 0x77u);
  EXPECT_EQ(kid->contextBase, r.program().globals + 8);
  EXPECT_EQ(kid->dataStackSize, 64u);
  // The arguments move to the child's own stack in the order they were pushed. The child does not
  // use them, so they are still there while it waits.
  EXPECT_EQ(kid->dataStackTop - kid->dataStackBase, 8u);
  EXPECT_EQ(ScriptRunner::Word(kid->dataStackBase), 0xaaaau);
  EXPECT_EQ(ScriptRunner::Word(kid->dataStackBase + 4), 0xbbbbu);
  EXPECT_EQ(main->dataStackTop, main->dataStackBase) << "context cell and arguments were popped";
  EXPECT_EQ(kid->parent, ToVmAddr(main));
  EXPECT_EQ(main->firstChild, ToVmAddr(kid));
}

// Main spawns two waiting children that share id 5 (and one grandchild), then kills id 5.
TEST_F(ThreadTest, KillMarksEveryThreadWithTheIdAndItsDescendants) {
  ScriptImageBuilder b;
  b.GlobalsSize(16);
  Label child = b.NewLabel(), grandchild = b.NewLabel(), other = b.NewLabel();
  for (int i = 0; i < 2; ++i) {
    b.PushInt(0);
    b.Spawn(child, 0, 32);
  }
  b.PushInt(0);
  b.Spawn(other, 0, 32);
  // Ending the run here leaves all the threads alive after the first tick; the kill comes in the
  // second.
  b.PushFloat(0.0f);
  b.Wait();
  b.PushInt(5);
  b.Kill();
  b.PushFloat(1.0f);
  b.Wait();
  b.End();
  b.Bind(child);
  b.PushInt(5);
  b.SetId();
  b.PushInt(0);
  b.Spawn(grandchild, 0, 32);
  b.PushFloat(1.0f);
  b.Wait();
  b.End();
  // This thread sets no id of its own; it has to go because its parent does.
  b.Bind(grandchild);
  b.PushFloat(1.0f);
  b.Wait();
  b.End();
  b.Bind(other);
  b.PushInt(6);
  b.SetId();
  b.PushFloat(1.0f);
  b.Wait();
  b.End();
  ScriptRunner r(b);
  r.Tick();
  // Main, two children with a grandchild each, and the thread with id 6.
  ASSERT_EQ(r.Threads().size(), 6u);
  r.Tick();
  std::vector<Thread*> left = r.Threads();
  ASSERT_EQ(left.size(), 2u) << "both id-5 threads and their children freed in the same tick";
  EXPECT_EQ(left[0]->id, 6u);
  EXPECT_EQ(left[1]->firstChild, ToVmAddr(left[0]));
}

// The store after the kill must not happen, and the killed thread is gone from the list by the end
// of the same tick.
TEST_F(ThreadTest, KillingItsOwnIdStopsTheThreadAtOnce) {
  ScriptImageBuilder b;
  b.GlobalsSize(4);
  b.PushInt(9);
  b.SetId();
  b.PushInt(9);
  b.Kill();
  b.PushInt(1);
  b.Pop(Mode::kGlobals, 0);
  b.End();
  ScriptRunner r(b);
  r.Tick();
  EXPECT_EQ(r.Global(0), 0u);
  EXPECT_TRUE(r.Threads().empty());
}

TEST_F(ThreadTest, AParentThatEndsWithChildrenLivesUntilItsLastChildIsFreed) {
  ScriptImageBuilder b;
  Label child = b.NewLabel();
  b.PushInt(0);
  b.Spawn(child, 0, 32);
  b.End();
  b.Bind(child);
  b.PushFloat(0.0f);
  b.Wait();
  b.End();
  ScriptRunner r(b);
  r.Tick();
  ASSERT_EQ(r.Threads().size(), 2u);
  Thread* parent = r.Threads()[1];
  // Finished means the thread runs no more, dead that it may be freed. The parent must stay
  // linked, because its child's record still refers to it.
  EXPECT_EQ(parent->finished, 1);
  EXPECT_EQ(parent->dead, 0);
  r.Tick();  // the child ends, is freed and detached; the parent goes in the same sweep
  EXPECT_TRUE(r.Threads().empty());
}

// Native 393, called by the child, must clear the link on both sides: the child's parent and the
// parent's first child.
TEST_F(ThreadTest, DetachNativeLeavesTheParent) {
  ScriptImageBuilder b;
  Label child = b.NewLabel();
  b.PushInt(0);
  b.Spawn(child, 0, 32);
  b.PushFloat(1.0f);
  b.Wait();
  b.End();
  b.Bind(child);
  b.Native(0, 393);
  b.PushFloat(1.0f);
  b.Wait();
  b.End();
  ScriptRunner r(b);
  r.Tick();
  ASSERT_EQ(r.Threads().size(), 2u);
  EXPECT_EQ(r.Threads()[0]->parent, 0u);
  EXPECT_EQ(r.Threads()[1]->firstChild, 0u);
}

TEST_F(ThreadTest, SchedulerWaitsAndTimers) {
  ScriptImageBuilder b;
  b.GlobalsSize(16);
  Label waitsZero = b.NewLabel(), waitsOne = b.NewLabel(), waitsNaN = b.NewLabel();
  for (Label l : {waitsNaN, waitsOne, waitsZero}) {
    b.PushInt(0);
    b.Spawn(l, 0, 32);
  }
  b.End();
  // Each counts its runs in its own global.
  auto counter = [&b](Label l, std::uint32_t global, float wait) {
    b.Bind(l);
    Label loop = b.Here();
    b.Push(Mode::kGlobals, global);
    b.PushInt(1);
    b.Native(0, kIntAdd);
    b.Pop(Mode::kGlobals, global);
    b.PushFloat(wait);
    b.Wait();
    b.Jump(loop);
  };
  counter(waitsZero, 0, 0.0f);
  counter(waitsOne, 4, 1.0f);
  // Taking time off a NaN leaves a NaN, so this wait cannot count down to its end.
  counter(waitsNaN, 8, std::nanf(""));
  ScriptRunner r(b);
  // The spawns themselves run each child up to its first wait, which accounts for the first count
  // of 1.
  r.Tick(0.5f);
  EXPECT_EQ(r.Global(0), 1u);
  EXPECT_EQ(r.Global(4), 1u);
  EXPECT_EQ(r.Global(8), 1u);
  for (int i = 0; i < 5; ++i) r.Tick(0.0f);
  EXPECT_EQ(r.Global(0), 6u) << "a wait of 0 runs every tick, even while time stands";
  EXPECT_EQ(r.Global(4), 1u) << "a wait of 1 never ends while time stands";
  // Two steps of 0.6 make 1.2 seconds, enough to end one wait of 1 second but not a second one.
  r.Tick(0.6f);
  r.Tick(0.6f);
  EXPECT_EQ(r.Global(4), 2u);
  EXPECT_EQ(r.Global(8), 1u) << "a NaN wait never runs again";
}

// Each thread appends its tag to a decimal log in global 0 once per run.
TEST_F(ThreadTest, SchedulerRunsThreadsNewestFirstAndSkipsThoseBornInTheWalk) {
  ScriptImageBuilder b;
  b.GlobalsSize(8);
  Label tagged[4] = {b.NewLabel(), b.NewLabel(), b.NewLabel(), b.NewLabel()};
  // Computes log = log * 10 + tag, so the digits read from left to right in the order the threads
  // ran: 3, then 4, gives 34.
  auto appendTag = [&b](std::uint32_t tag) {
    b.Push(Mode::kGlobals, 0);
    b.PushInt(10);
    b.Native(0, 26);  // int multiply
    b.PushInt(tag);
    b.Native(0, kIntAdd);
    b.Pop(Mode::kGlobals, 0);
  };
  for (int i = 1; i <= 3; ++i) {
    b.PushInt(0);
    b.Spawn(tagged[i], 0, 32);
  }
  // Every thread waits once before it logs, so the first tick only sets up the list and the second
  // shows the order of one full walk.
  b.PushFloat(0.0f);
  b.Wait();
  appendTag(9);
  b.PushFloat(1.0f);
  b.Wait();
  b.End();
  for (std::uint32_t i = 1; i <= 3; ++i) {
    b.Bind(tagged[i]);
    b.PushFloat(0.0f);
    b.Wait();
    appendTag(i);
    if (i == 3) {  // thread 3 spawns a thread that logs at once, then waits
      b.PushInt(0);
      b.Spawn(tagged[0], 0, 32);
    }
    b.PushFloat(1.0f);
    b.Wait();
    b.End();
  }
  // Logs 4 inside its parent's run and 5 when the scheduler first resumes it. A 5 already in the
  // second tick's log would mean that the walk had visited a thread born during it.
  b.Bind(tagged[0]);
  appendTag(4);
  b.PushFloat(0.0f);
  b.Wait();
  appendTag(5);
  b.End();
  ScriptRunner r(b);
  r.Tick();
  EXPECT_EQ(r.Global(0), 0u);
  r.Tick();
  EXPECT_EQ(r.Global(0), 34219u) << "3 (and its child 4 at once), 2, 1, then main (9); 4 not again";
  r.Tick();
  EXPECT_EQ(r.Global(0), 342195u);
}

// The times are sums of powers of two, so the floats are exact and can be compared for equality.
TEST_F(ThreadTest, TimerCountsDownWhileWaitingAndReadsZeroAfterTheWait) {
  ScriptImageBuilder b;
  b.GlobalsSize(8);
  b.PushFloat(0.25f);
  b.Wait();
  b.PushTimer();
  b.Pop(Mode::kGlobals, 0);
  b.PushFloat(1.0f);
  b.Wait();
  b.End();
  ScriptRunner r(b);
  r.Tick(0.0f);
  Thread* t = r.Threads()[0];
  r.Tick(0.125f);
  // Half of the 0.25 wait is over: the timer has gone from 0 to -0.125 while the wait has shrunk
  // to 0.125.
  EXPECT_EQ(t->timer, -0.125f);
  EXPECT_EQ(t->wait, 0.125f);
  r.Tick(0.125f);
  // A quarter of a second has now passed, yet the resumed script reads 0 and not -0.25.
  EXPECT_EQ(r.GlobalFloat(0), 0.0f);
}

TEST_F(ThreadTest, NewIdsCountFrom64223AndSkipZero) {
  ScriptImageBuilder b;
  b.GlobalsSize(16);
  b.NewId();
  b.Pop(Mode::kGlobals, 0);
  b.NewId();
  b.Pop(Mode::kGlobals, 4);
  b.End();
  // The counter steps before it is handed out: 0xFADE is 64222, so the first new id is 64223.
  // Setting it here makes the result independent of the tests run earlier.
  SetThreadIdCounter(0xFADE);
  {
    ScriptRunner r(b);
    r.Tick();
    EXPECT_EQ(r.Global(0), 64223u);
    EXPECT_EQ(r.Global(4), 64224u);
  }
  // The next step wraps to 0, which is passed over, so the program gets 1 and then 2.
  SetThreadIdCounter(0xffffffffu);
  ScriptRunner r(b);
  r.Tick();
  EXPECT_EQ(r.Global(0), 1u);
  EXPECT_EQ(r.Global(4), 2u);
}

// These opcodes end the thread without a report, unlike the breaches of bounds tested further
// down. The store that follows must not run.
TEST_F(ThreadTest, UndefinedOpcodesAndHaltFinishTheThreadQuietly) {
  for (std::uint8_t op : {0, 1, 13, 28, 255}) {
    ScriptImageBuilder b;
    b.GlobalsSize(4);
    b.Op(op);
    b.PushInt(1);
    b.Pop(Mode::kGlobals, 0);
    b.End();
    ScriptRunner r(b);
    testing::internal::CaptureStderr();
    r.Tick();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(r.Global(0), 0u) << int{op};
    ASSERT_EQ(r.Threads().size(), 1u) << "a finished thread without children stays linked";
    EXPECT_EQ(r.Threads()[0]->finished, 1);
  }
}

TEST_F(ThreadTest, NativeCallWithoutNativesLeavesTheStack) {
  ScriptImageBuilder b;
  b.PushInt(1);
  b.PushInt(2);
  b.Native(0, kIntAdd);
  b.PushFloat(1.0f);
  b.Wait();
  ScriptRunner r(b);
  // Update is called directly so that it can be given no natives. The add then does nothing and
  // its two operands, eight bytes, stay on the stack.
  r.program().Update(1.0f / 60.0f, nullptr);
  Thread* t = r.Threads()[0];
  EXPECT_EQ(t->dataStackTop - t->dataStackBase, 8u);
}

// Scripts are outside input: each of these breaks a bound. The thread halts, the breach is
// reported once, and the rest of the program goes on.
TEST_F(ThreadTest, ThreadsThatBreakABoundHalt) {
  struct Case {
    const char* what;
    // Writes the offending instructions into the body of the main thread; an end instruction
    // follows them.
    void (*emit)(ScriptImageBuilder&);
  };
  // Large words here stand for negative or wrapping values: the jump by 0xffffff00 goes back 256
  // bytes, and a four-byte read at 0xfffffffc would end at address 0.
  const Case cases[] = {
      {"jump out of the image", [](ScriptImageBuilder& b) { b.Op(15); b.Word(0x100000); }},
      {"jump backward out of the image", [](ScriptImageBuilder& b) { b.Op(15); b.Word(0xffffff00u); }},
      {"operands past the end", [](ScriptImageBuilder& b) { b.Op(20); b.Word(0); }},
      {"inline data past the end", [](ScriptImageBuilder& b) { b.Op(7); b.Word(64); }},
      {"data stack overflow", [](ScriptImageBuilder& b) { Label l = b.Here(); b.PushInt(1); b.Jump(l); }},
      {"pop from an empty stack", [](ScriptImageBuilder& b) { b.Pop(Mode::kGlobals, 0); }},
      {"drop below the stack", [](ScriptImageBuilder& b) { b.Drop(4); }},
      {"globals address without globals", [](ScriptImageBuilder& b) { b.Push(Mode::kGlobals, 0x100); }},
      {"popped base into the thread records",
       [](ScriptImageBuilder& b) { b.PushInt(16); b.PushInt(0); b.Pop(Mode::kPopped, 0); }},
      {"address wrapping the heap", [](ScriptImageBuilder& b) { b.PushInt(0xfffffffc); b.Push(Mode::kPopped, 0); }},
      {"block copy off the stack end", [](ScriptImageBuilder& b) { b.PushBlock(Mode::kFrame, 0, 0x100000); }},
      {"call stack overflow", [](ScriptImageBuilder& b) { Label l = b.Here(); b.PushInt(0); b.Call(l, 0); }},
      {"call without a context cell", [](ScriptImageBuilder& b) { Label l = b.NewLabel(); b.Call(l, 8); b.Bind(l); b.End(); }},
      {"enter with more arguments than the stack holds", [](ScriptImageBuilder& b) { b.Enter(8, 0); }},
      {"locals past the stack end", [](ScriptImageBuilder& b) { b.Enter(0, 4096); }},
      {"spawn arguments larger than the child's stack",
       [](ScriptImageBuilder& b) { Label l = b.NewLabel(); b.PushInt(0); b.PushInt(0); b.Spawn(l, 4, 0); b.Bind(l); b.End(); }},
      {"spawns nested without end", [](ScriptImageBuilder& b) { Label l = b.Here(); b.PushInt(0); b.Spawn(l, 0, 16); b.End(); }},
      {"child stack larger than the heap",
       [](ScriptImageBuilder& b) { Label l = b.NewLabel(); b.PushInt(0); b.Spawn(l, 0, 0x7ffffff0); b.Bind(l); b.End(); }},
      {"endless loop", [](ScriptImageBuilder& b) { Label l = b.Here(); b.Jump(l); }},
      {"native arguments below the stack", [](ScriptImageBuilder& b) { b.Native(0, kIntAdd); }},
      {"string outside script memory",
       [](ScriptImageBuilder& b) { b.PushInt(16); b.PushInt(32); b.Native(0, 3); }},
  };
  // Puts a fixed limit on the cases that would otherwise run for ever, such as the endless loop.
  SetInstructionBudget(100000);
  for (const Case& c : cases) {
    ScriptImageBuilder b;
    b.StackSize(64);
    Label main = b.NewLabel(), watcher = b.NewLabel();
    b.Bind(watcher);
    b.PushFloat(0.0f);
    b.Wait();
    b.End();
    // The offending code comes last in the image, so that reads past its operands really run off
    // the end. The entry point must therefore be set explicitly below.
    b.Bind(main);
    c.emit(b);
    b.End();
    b.Entry(main);
    ScriptRunner r(b);
    testing::internal::CaptureStderr();
    r.Tick();
    std::string err = testing::internal::GetCapturedStderr();
    std::vector<Thread*> threads = r.Threads();
    ASSERT_FALSE(threads.empty()) << c.what;
    // The last in the list is the oldest thread, main, even when the case has spawned others ahead
    // of it.
    Thread* t = threads.back();
    EXPECT_EQ(t->finished, 1) << c.what;
    // Silence is accepted because a kind of breach is reported once only, and an earlier case or
    // test may already have used up its report.
    if (!err.empty()) {
      EXPECT_NE(err.find("script thread halted at"), std::string::npos) << c.what << ": " << err;
    }
    r.Tick();  // the program goes on
  }
}

// Each spinner burns a whole budget of 1000 instructions before it is halted. A scheduler call
// starts no further runs once four budgets are spent, so ten spinners finish as 4, 8 and then 10.
TEST_F(ThreadTest, OneSchedulerCallStopsStartingRunsAfterFourBudgets) {
  SetInstructionBudget(1000);
  ScriptImageBuilder b;
  Label spinner = b.NewLabel();
  for (int i = 0; i < 10; ++i) {
    b.PushInt(0);
    b.Spawn(spinner, 0, 16);
  }
  b.PushFloat(100.0f);
  b.Wait();
  b.Bind(spinner);
  // Without this wait the spinners would spin inside main's own run, as a spawned thread starts at
  // once.
  b.PushFloat(0.0f);
  b.Wait();
  Label loop = b.Here();
  b.Jump(loop);
  ScriptRunner r(b);
  r.Tick();
  auto finished = [&r] {
    int n = 0;
    // The flag is 0 or 1, so the sum is a count. Halted threads stay in the list, which makes it a
    // running total over the ticks.
    for (Thread* t : r.Threads()) n += t->finished;
    return n;
  };
  // Holds back the report that a halted spinner may write, so it does not clutter the test output.
  testing::internal::CaptureStderr();
  const int expected[] = {4, 8, 10};
  for (int count : expected) {
    r.Tick();
    EXPECT_EQ(finished(), count);
  }
  testing::internal::GetCapturedStderr();
}

// With no caller to go back to, the return counts as a normal end: the thread is freed in the same
// tick and not left in the list as a halted one would be.
TEST_F(ThreadTest, ReturningFromTheOutermostFunctionEndsTheThread) {
  ScriptImageBuilder b;
  b.Return(0);
  ScriptRunner r(b);
  r.Tick();
  EXPECT_TRUE(r.Threads().empty());
}

TEST_F(ThreadTest, EachBreachKindIsReportedOnce) {
  ScriptImageBuilder b;
  Label child = b.NewLabel();
  b.PushInt(0);
  b.Spawn(child, 0, 16);
  b.PushInt(0);
  b.Spawn(child, 0, 16);
  b.End();
  b.Bind(child);
  // Both children drop 64 bytes from an empty stack and halt here, so the code needs no end
  // instruction.
  b.Drop(0x40);
  ScriptRunner r(b);
  testing::internal::CaptureStderr();
  r.Tick();
  // Only the length is compared, as the address in the message varies. One line fits within the
  // limit and a second would exceed it.
  std::string err = testing::internal::GetCapturedStderr();
  // Another test may have reported this kind already; never twice.
  EXPECT_LE(err.size(), std::string("script thread halted at 0x00000000: data stack underflow\n").size());
}

}  // namespace
}  // namespace zov::script
