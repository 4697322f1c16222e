#pragma once
#include <cstddef>
#include <cstdint>

namespace zov::script {

struct NativeContext;

// A level's compiled script: a 24-byte record that lives in the game heap (threads name it by
// VM address). It owns the image copy, the globals block and every thread.
class Program {
 public:
  // The record must be constructed inside the game heap.
  Program();
  ~Program();
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  // Copies the first half of the file into the game heap and checks its header. A refused
  // image leaves nothing allocated and says why on stderr.
  bool Load(const std::uint8_t* bytes, std::size_t byteCount);
  // Creates the globals and the main thread, which first runs at the next Update.
  void Start();
  // Runs the exit code once, then frees every thread and the globals.
  void Stop(NativeContext* natives);
  void Unload();
  // The scheduler: once per tick. The threads' native calls act through `natives`, the
  // context of the level the program belongs to.
  void Update(float dt, NativeContext* natives);

  std::uint32_t globalsSize = 0;
  std::uint32_t globals = 0;
  std::uint8_t running = 0;
  std::uint8_t loaded = 0;
  std::uint32_t imageSize = 0;
  std::uint32_t firstThread = 0;
  std::uint32_t image = 0;

 private:
  std::uint32_t HeaderWord(std::uint32_t offset) const;
  std::uint32_t CreateEntryThread(std::uint32_t entryField);
  void FreeAllThreads();
  void FreeGlobals();
};
static_assert(sizeof(Program) == 24);

// Image header, in bytes from the image start; code begins at kCodeStart.
namespace image {
constexpr std::uint32_t kFormat = 4, kFormat2 = 8, kGlobalsSize = 12, kStackSize = 16, kEntry = 28,
                        kExitEntry = 32, kRuntimeSlot = 36, kCodeStart = 40;
constexpr std::uint32_t kFormatValue = 300, kFormat2Value = 6666;
}  // namespace image

}  // namespace zov::script
