/*
 * Checks the life of a script Program: loading an image, starting it, stopping it with its exit
 * code, and unloading. Load takes the first half of the file and leaves the program stopped; Start
 * makes the globals and the main thread, whose code runs from the next Tick; Stop ends the threads
 * and frees the globals but keeps the image. The first tests drive a bare record through
 * NewProgram and DeleteProgram, the later ones let ScriptRunner own it. Records, images and
 * globals share the MemoryManager heap, which is why some tests look at the heap itself.
 */
#include "script/Program.h"

#include <gtest/gtest.h>

#include <cstring>

#include "script/MemoryManager.h"
#include "tests/script/ScriptRunner.h"

namespace zov::script {
namespace {

using fixtures::ScriptImageBuilder;
using Mode = ScriptImageBuilder::Mode;

// The record is built in place in a MemoryManager block, so it must go back through DeleteProgram;
// a plain delete would hand the block to the wrong allocator.
Program* NewProgram() { return new (MemoryManager::Alloc(sizeof(Program))) Program; }

void DeleteProgram(Program* p) {
  p->~Program();
  MemoryManager::Free(p);
}

TEST(ProgramTest, LoadsTheFirstHalfOfTheFile) {
  ScriptImageBuilder b;
  b.End();
  std::vector<std::uint8_t> file = b.Image();
  file.resize(100, 0);
  for (std::size_t size : {std::size_t{100}, std::size_t{101}}) {
    // The odd size adds one 0xee byte at the end; half of 101 rounds down, so both sizes give an
    // image of 50 bytes.
    file.resize(size, 0xee);
    Program* p = NewProgram();
    ASSERT_TRUE(p->Load(file.data(), file.size()));
    EXPECT_EQ(p->imageSize, 50u) << size;
    EXPECT_EQ(p->loaded, 1);
    EXPECT_EQ(p->running, 0);
    DeleteProgram(p);
  }
}

// Each case spoils one header word or cuts the file short, and Load must then fail with the heap
// as it was and the record still fit for Start and Stop.
TEST(ProgramTest, RefusedImagesLeaveNothingAllocated) {
  struct Case {
    const char* what;
    std::uint32_t headerOffset, value;
    std::size_t fileBytes;  // 0: the built file
  };
  const Case cases[] = {
      {"wrong first format", 4, 301, 0},
      {"300 without 6666", 8, 6667, 0},
      {"globals larger than the heap", 12, 0x7fffffff, 0},
      {"stack larger than the heap", 16, 0xffffffff, 0},
      {"shorter than the header", 4, 300, 78},
      {"empty", 4, 300, 1},
  };
  for (const Case& c : cases) {
    ScriptImageBuilder b;
    b.Header(c.headerOffset, c.value);
    for (int i = 0; i < 8; ++i) b.End();
    std::vector<std::uint8_t> file = b.File();
    if (c.fileBytes) file.resize(c.fileBytes);
    // The record is allocated before the probe; made afterwards, it could take the block the probe
    // had just freed and spoil the comparison of addresses.
    Program* p = NewProgram();
    // A freed block of the image's size is what the image would take; it must be free again.
    void* probe = MemoryManager::Alloc(static_cast<std::int32_t>(file.size() / 2));
    MemoryManager::Free(probe);
    EXPECT_FALSE(p->Load(file.data(), file.size())) << c.what;
    EXPECT_EQ(p->image, 0u) << c.what;
    EXPECT_EQ(p->loaded, 0) << c.what;
    EXPECT_EQ(p->firstThread, 0u);
    void* again = MemoryManager::Alloc(static_cast<std::int32_t>(file.size() / 2));
    EXPECT_EQ(again, probe) << c.what;
    MemoryManager::Free(again);
    p->Start();
    EXPECT_EQ(p->firstThread, 0u) << "no image, no thread";
    p->Stop(nullptr);
    DeleteProgram(p);
  }
}

TEST(ProgramTest, StartCreatesGlobalsAndTheMainThreadWhichRunsAtTheNextTick) {
  ScriptImageBuilder b;
  b.GlobalsSize(8).StackSize(64);
  ScriptImageBuilder::Label main = b.NewLabel();
  b.Halt();  // code offset 0 is not the entry
  b.Bind(main);
  b.PushInt(7);
  b.Pop(Mode::kGlobals, 4);
  b.End();
  b.Entry(main);
  ScriptRunner r(b);
  Program& p = r.program();
  ASSERT_NE(p.globals, 0u);
  EXPECT_EQ(p.globalsSize, 8u);
  EXPECT_EQ(r.Global(4), 0u) << "zeroed, and the thread has not run yet";
  ASSERT_EQ(r.Threads().size(), 1u);
  Thread* t = r.Threads()[0];
  // 40 bytes of header, then the 4 bytes of the Halt at code offset 0, lead to the entry label.
  EXPECT_EQ(t->pc, p.image + 40 + 4);
  EXPECT_EQ(t->globalsBase, p.globals);
  EXPECT_EQ(t->contextBase, p.globals);
  EXPECT_EQ(t->dataStackSize, 64u);
  EXPECT_EQ(t->callStackSize, 128u);
  p.Start();  // running already: nothing
  EXPECT_EQ(r.Threads().size(), 1u);
  r.Tick();
  EXPECT_EQ(r.Global(4), 7u);
  EXPECT_TRUE(r.Threads().empty()) << "ended without children: freed in the same tick";
}

// Without a globals size no block is made, and the thread's bases stay 0 instead of pointing at
// something empty.
TEST(ProgramTest, NoGlobalsGivesZeroBases) {
  ScriptImageBuilder b;
  b.End();
  ScriptRunner r(b);
  EXPECT_EQ(r.program().globals, 0u);
  ASSERT_EQ(r.Threads().size(), 1u);
  EXPECT_EQ(r.Threads()[0]->globalsBase, 0u);
  EXPECT_EQ(r.Threads()[0]->contextBase, 0u);
}

TEST(ProgramTest, StopRunsTheExitCodeUpToItsFirstWait) {
  // Stop frees the globals, so the exit code leaves its mark in a separate heap block that can
  // still be read afterwards.
  void* probe = MemoryManager::Alloc(4);
  std::memset(probe, 0, 4);
  const std::uint32_t probeAddr = ToVmAddr(probe);
  ScriptImageBuilder b;
  b.GlobalsSize(8);
  ScriptImageBuilder::Label exit = b.NewLabel();
  // The main thread sleeps for ten seconds and is therefore still alive when Stop comes, which has
  // to remove it.
  b.PushFloat(10.0f);
  b.Wait();
  b.End();
  b.Bind(exit);
  // Writes 1 to the probe, waits, then writes 2. The value is pushed before the address because
  // the pop takes the address from the top. Even a wait of zero seconds ends the exit code's run,
  // so the probe stays at 1.
  for (std::uint32_t value : {1u, 2u}) {
    b.PushInt(value);
    b.PushInt(probeAddr);
    b.Pop(Mode::kPopped, 0);
    b.PushFloat(0.0f);
    b.Wait();
  }
  b.End();
  b.Exit(exit);
  ScriptRunner r(b);
  r.Tick();
  r.program().Stop(&r.natives());
  EXPECT_EQ(ScriptRunner::Word(probeAddr), 1u) << "the code after the wait never runs";
  EXPECT_EQ(r.program().running, 0);
  EXPECT_EQ(r.program().globals, 0u);
  EXPECT_TRUE(r.Threads().empty());
  EXPECT_NE(r.program().image, 0u) << "the image stays until unload";
  r.program().Stop(&r.natives());  // stopped already: nothing
  EXPECT_EQ(ScriptRunner::Word(probeAddr), 1u);
  MemoryManager::Free(probe);
}

TEST(ProgramTest, UnloadNeverFreesTheAddressInTheRuntimeSlot) {
  void* chosen = MemoryManager::Alloc(32);
  ScriptImageBuilder b;
  // The image carries the address of a live block in header word 36. Unload must leave that block
  // alone, since the word came from the file and not from an allocation of the program.
  b.Header(36, ToVmAddr(chosen));
  b.End();
  ScriptRunner r(b, false);
  ASSERT_TRUE(r.Loaded());
  r.program().Unload();
  EXPECT_TRUE(MemoryManager::Heap().IsAllocated(ToVmAddr(chosen)));
  EXPECT_TRUE(MemoryManager::Free(chosen));
}

TEST(ProgramTest, ReloadingUnloadsFirst) {
  ScriptImageBuilder b;
  b.GlobalsSize(4);
  b.PushFloat(1.0f);
  b.Wait();
  ScriptRunner r(b);
  std::vector<std::uint8_t> file = b.File();
  // The runner has already started the program, so a thread and globals exist here; Load has to
  // drop both, and it does not start the new image by itself.
  ASSERT_TRUE(r.program().Load(file.data(), file.size()));
  EXPECT_TRUE(r.Threads().empty());
  EXPECT_EQ(r.program().globals, 0u);
  EXPECT_EQ(r.program().running, 0);
}

}  // namespace
}  // namespace zov::script
