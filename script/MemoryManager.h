#pragma once
#include <cstdint>

#include "script/GameHeap.h"

namespace zov::script {

// The process-wide game heap. Committed on the first allocation and never released.
class MemoryManager {
 public:
  // Host pointer of a new 16-byte aligned block; null when bytes < 1. Exhaustion is fatal.
  static void* Alloc(std::int32_t bytes);
  // VM address of a new block; 0 when bytes < 1. Exhaustion is fatal.
  static std::uint32_t AllocAligned(std::int32_t bytes, std::int16_t alignment);
  // Returns a block given by host pointer; null is ignored. A pointer that names no allocated
  // block of the heap is refused with a message and false.
  static bool Free(void* p);
  static GameHeap& Heap();
};

// VM address of a host pointer: 0 for null; fatal for a pointer outside the game heap.
std::uint32_t ToVmAddr(const void* p);
// Host pointer of a VM address: null for 0 (and before the heap exists). Unchecked: readers of
// script-given addresses check them with GameHeap::IsScriptRange or GameHeap::ScriptString.
void* FromVmAddr(std::uint32_t a);
// True when the heap exists and a lies inside its block.
bool IsVmAddr(std::uint32_t a);

}  // namespace zov::script
