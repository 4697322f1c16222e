// Loads arbitrary bytes as a script image and runs it for a few ticks, its exit code and its
// unload, with a small instruction budget so that endless loops end quickly.
#include <cstdint>
#include <new>
#include <vector>

#include "script/MemoryManager.h"
#include "script/natives/NativeContext.h"
#include "script/Program.h"
#include "script/Thread.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zov::script;
  static const bool ready = [] {
    SetInstructionBudget(20000);
    return true;
  }();
  (void)ready;
  static NativeContext* natives = new NativeContext;  // natives without a level
  // The whole input is the image: the loader reads the first half of what it is given.
  std::vector<std::uint8_t> file(data, data + size);
  file.resize(size * 2, 0);
  auto* program = new (MemoryManager::Alloc(sizeof(Program))) Program;
  if (program->Load(file.data(), file.size())) {
    program->Start();
    for (int tick = 0; tick < 3; ++tick) program->Update(tick == 1 ? 0.0f : 1.0f / 60.0f, natives);
    program->Stop(natives);
  }
  program->~Program();
  MemoryManager::Free(program);
  return 0;
}
