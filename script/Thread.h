#pragma once
#include <cstddef>
#include <cstdint>

namespace zov::script {

struct NativeContext;

// A script thread: an 84-byte record in the game heap, hidden from scripts. Every address
// field is a VM address. A call frame on the 128-byte call stack is three words: context
// base, frame base, return pc.
class Thread {
 public:
  std::uint32_t callStackSize;
  std::uint32_t callStackBase;
  std::uint32_t callStackTop;
  std::uint32_t dataStackSize;
  std::uint32_t dataStackBase;
  std::uint32_t dataStackTop;
  std::uint32_t id;
  float timer;
  float wait;  // seconds left before the thread may run again
  std::uint8_t finished;  // ended with children, or halted: never runs again
  std::uint8_t dead;      // freed by the scheduler's next sweep
  std::uint8_t reserved[2];
  std::uint32_t globalsBase;
  std::uint32_t contextBase;
  std::uint32_t frameBase;
  std::uint32_t pc;
  std::uint32_t program;
  std::uint32_t next;
  std::uint32_t prev;
  std::uint32_t parent;
  std::uint32_t firstChild;
  std::uint32_t nextSibling;
  std::uint32_t prevSibling;

  // The interpreter: runs from pc until the thread waits, ends or halts. Its native calls go
  // to the natives with this context; without one they are skipped.
  void Run(NativeContext* natives);
  // Leaves the parent's child list; a finished parent left without children becomes dead.
  void Detach();
  // Marks every descendant dead and detaches it, deepest first.
  void KillDescendants();
  // Leaves the program's list and the thread tree and frees both stacks; the caller frees
  // the record.
  void Free();

 private:
  void Execute(NativeContext* natives);
};
static_assert(sizeof(Thread) == 84);

// A new thread linked at the head of the program's list; 0 when the game heap has no room.
std::uint32_t CreateThread(std::uint32_t program, std::uint32_t pc, std::uint32_t globalsBase,
                           std::uint32_t contextBase, std::uint32_t dataStackBytes);
Thread* ThreadAt(std::uint32_t vmAddr);
// The running thread, null between runs.
Thread* CurrentThread();
void DetachCurrentThread();
// Halts the running thread when the current instruction is done: for natives that find
// the script's arguments outside its memory. Reported once per reason.
void HaltCurrentThread(const char* reason);
// Copies count bytes between VM addresses: whole words while four or more bytes are left,
// then single bytes. Unchecked.
void CopyVm(std::uint32_t destination, std::uint32_t source, std::uint32_t count);
// Marks dead every thread of the program with this id, and all their descendants.
void KillThreadsWithId(std::uint32_t program, std::uint32_t id);

// Instructions one scheduled run (with the threads it spawns) may execute before the thread
// is halted: a script that never yields must not stop the game. One scheduler call starts no
// further run once its threads have used kRunsPerUpdate budgets together.
constexpr std::uint32_t kDefaultInstructionBudget = 1'000'000;
constexpr std::uint32_t kRunsPerUpdate = 4;
void SetInstructionBudget(std::uint32_t instructions);
std::uint32_t InstructionBudget();
// Counts work a native does for the running thread (reading a long string) against its
// budget: one instruction per 64 bytes.
void ChargeBytes(std::size_t bytes);
// Instructions run by finished top-level runs since start.
std::uint64_t InstructionsExecuted();
// Spawned threads run inside their parent's run; deeper nesting halts the spawner.
constexpr int kMaxSpawnDepth = 64;
// The thread-id counter: ids keep counting across levels from 64222.
void SetThreadIdCounter(std::uint32_t value);

}  // namespace zov::script
