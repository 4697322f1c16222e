#pragma once
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "script/MemoryManager.h"
#include "script/Program.h"
#include "script/Thread.h"
#include "script/natives/NativeContext.h"
#include "tests/fixtures/ScriptImageBuilder.h"

namespace zov::script {

// A Program record in the game heap with a built image loaded and started, as a level holds
// it, and the natives' context its threads call with (on `level`, null for none). Destroying
// the runner unloads and frees the record without running the exit code.
class ScriptRunner {
 public:
  explicit ScriptRunner(const fixtures::ScriptImageBuilder& builder, bool start = true,
                        game::LevelData* level = nullptr)
      : program_(new (MemoryManager::Alloc(sizeof(Program))) Program), natives_(level) {
    std::vector<std::uint8_t> file = builder.File();
    loaded_ = program_->Load(file.data(), file.size());
    if (loaded_ && start) program_->Start();
  }
  ~ScriptRunner() {
    program_->~Program();
    MemoryManager::Free(program_);
  }
  ScriptRunner(const ScriptRunner&) = delete;
  ScriptRunner& operator=(const ScriptRunner&) = delete;

  bool Loaded() const { return loaded_; }
  Program& program() { return *program_; }
  void Tick(float dt = 1.0f / 60.0f) { program_->Update(dt, &natives_); }
  NativeContext& natives() { return natives_; }

  std::uint32_t Global(std::uint32_t offset) const { return Word(program_->globals + offset); }
  float GlobalFloat(std::uint32_t offset) const {
    float f;
    std::uint32_t bits = Global(offset);
    std::memcpy(&f, &bits, 4);
    return f;
  }
  static std::uint32_t Word(std::uint32_t vmAddr) {
    std::uint32_t v;
    std::memcpy(&v, FromVmAddr(vmAddr), 4);
    return v;
  }
  // The program's threads in list order (newest first).
  std::vector<Thread*> Threads() const {
    std::vector<Thread*> threads;
    for (std::uint32_t at = program_->firstThread; at; at = ThreadAt(at)->next) threads.push_back(ThreadAt(at));
    return threads;
  }

 private:
  Program* program_;
  NativeContext natives_;
  bool loaded_ = false;
};

}  // namespace zov::script
