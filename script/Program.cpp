#include "script/Program.h"

#include <cstdio>
#include <cstring>

#include "script/MemoryManager.h"
#include "script/Thread.h"

namespace zov::script {

namespace {

void Refuse(const char* reason) { std::fprintf(stderr, "script image refused: %s\n", reason); }

}  // namespace

Program::Program() { MemoryManager::Heap().HideFromScripts(ToVmAddr(this)); }

Program::~Program() {
  Unload();
  FreeGlobals();
}

std::uint32_t Program::HeaderWord(std::uint32_t offset) const {
  std::uint32_t v;
  std::memcpy(&v, static_cast<const std::uint8_t*>(FromVmAddr(image)) + offset, 4);
  return v;
}

bool Program::Load(const std::uint8_t* bytes, std::size_t byteCount) {
  if (loaded) Unload();
  loaded = 1;
  GameHeap& heap = MemoryManager::Heap();
  // Only the first half of the file is the image; the second half is never read.
  std::size_t half = byteCount >> 1;
  imageSize = half > 0x7fffffffu ? 0u : static_cast<std::uint32_t>(half);
  const char* refusal = nullptr;
  if (half < image::kCodeStart) {
    refusal = "shorter than its 40-byte header";
  } else if (!imageSize || !(image = heap.TryAllocAligned(static_cast<std::int32_t>(imageSize), 16))) {
    refusal = "does not fit in the game heap";
  } else {
    std::memcpy(FromVmAddr(image), bytes, imageSize);
    if (HeaderWord(image::kFormat) != image::kFormatValue ||
        HeaderWord(image::kFormat2) != image::kFormat2Value) {
      refusal = "wrong format numbers";
    } else if (HeaderWord(image::kGlobalsSize) > heap.HeapSize() ||
               HeaderWord(image::kStackSize) > heap.HeapSize()) {
      refusal = "globals or stack size larger than the game heap";
    }
  }
  if (!refusal) return true;
  Refuse(refusal);
  running = loaded = 0;
  FreeAllThreads();
  FreeGlobals();
  // The run-time slot at +36 is never honoured: nothing in the system fills it, so any value
  // there came from the file, and freeing a file-chosen address would be unsafe.
  if (image) heap.Free(image);
  image = 0;
  return false;
}

std::uint32_t Program::CreateEntryThread(std::uint32_t entryField) {
  std::uint32_t pc = image + image::kCodeStart + HeaderWord(entryField);
  std::uint32_t thread = CreateThread(ToVmAddr(this), pc, globals, globals, HeaderWord(image::kStackSize));
  if (!thread) std::fprintf(stderr, "script thread not started: the game heap is full\n");
  return thread;
}

void Program::Start() {
  if (running) return;
  running = 1;
  if (!image) return;
  globalsSize = HeaderWord(image::kGlobalsSize);
  FreeGlobals();
  if (globalsSize) {
    globals = MemoryManager::Heap().TryAllocAligned(static_cast<std::int32_t>(globalsSize), 16);
    if (!globals) {
      std::fprintf(stderr, "script not started: its globals do not fit in the game heap\n");
      return;
    }
    std::memset(FromVmAddr(globals), 0, globalsSize);
  }
  CreateEntryThread(image::kEntry);
}

void Program::Stop(NativeContext* natives) {
  if (!running) return;
  running = 0;
  if (!image) return;
  if (std::uint32_t exitThread = CreateEntryThread(image::kExitEntry)) ThreadAt(exitThread)->Run(natives);
  FreeAllThreads();
  FreeGlobals();
}

void Program::Unload() {
  if (!loaded) return;
  running = loaded = 0;
  FreeAllThreads();
  FreeGlobals();
  if (image) MemoryManager::Heap().Free(image);
  image = 0;
}

void Program::Update(float dt, NativeContext* natives) {
  const std::uint64_t start = InstructionsExecuted();
  const std::uint64_t cap = std::uint64_t{InstructionBudget()} * kRunsPerUpdate;
  for (std::uint32_t at = firstThread; at;) {
    // Threads left when the cap is reached run at the next call, their waits untouched.
    if (InstructionsExecuted() - start >= cap) break;
    Thread* t = ThreadAt(at);
    at = t->next;
    if (t->dead || t->finished) continue;
    t->wait -= dt;
    t->timer -= dt;
    if (t->wait <= 0.0f) {
      if (t->timer < 0.0f) t->timer = 0.0f;
      t->Run(natives);
    }
  }
  // Freeing a thread can only make its parent dead, and a parent is always older, so it lies
  // further down the list: one walk frees every dead thread, in head-first order.
  GameHeap& heap = MemoryManager::Heap();
  for (std::uint32_t at = firstThread; at;) {
    Thread* t = ThreadAt(at);
    at = t->next;
    if (!t->dead) continue;
    std::uint32_t record = ToVmAddr(t);
    t->Free();
    heap.Free(record);
  }
}

void Program::FreeAllThreads() {
  GameHeap& heap = MemoryManager::Heap();
  while (firstThread) {
    std::uint32_t record = firstThread;
    ThreadAt(record)->Free();
    heap.Free(record);
  }
}

void Program::FreeGlobals() {
  if (globals) MemoryManager::Heap().Free(globals);
  globals = 0;
}

}  // namespace zov::script
