/*
 * Owns the single game heap and converts between host pointers and VM addresses, which are byte
 * offsets from the heap's base. Converting needs the base, so nothing resolves until the block
 * exists.
 */
#include "script/MemoryManager.h"

#include <cstdio>

#include "base/Fatal.h"

namespace zov::script {

GameHeap& MemoryManager::Heap() {
  // Never destroyed: the block outlives every level and static that still names it.
  static GameHeap* heap = new GameHeap();
  return *heap;
}

void* MemoryManager::Alloc(std::int32_t bytes) { return FromVmAddr(AllocAligned(bytes, 16)); }

std::uint32_t MemoryManager::AllocAligned(std::int32_t bytes, std::int16_t alignment) {
  return Heap().AllocAligned(bytes, alignment);
}

bool MemoryManager::Free(void* p) {
  if (!p) return true;
  GameHeap& heap = Heap();
  auto* bytes = static_cast<std::uint8_t*>(p);
  // Checked before the subtraction, which would turn a foreign pointer into a plausible offset.
  // The end is exclusive. A pointer 0x40 bytes past the base is freed as address 0x40.
  if (!heap.Base() || bytes < heap.Base() || bytes >= heap.Base() + heap.BlockBytes()) {
    std::fprintf(stderr, "MemoryManager: refused to free %p: outside the game heap\n", p);
    return false;
  }
  return heap.Free(static_cast<std::uint32_t>(bytes - heap.Base()));
}

std::uint32_t ToVmAddr(const void* p) {
  if (!p) return 0;
  const GameHeap& heap = MemoryManager::Heap();
  auto* bytes = static_cast<const std::uint8_t*>(p);
  if (!heap.Base() || bytes < heap.Base() || bytes >= heap.Base() + heap.BlockBytes()) {
    Fatal("ToVmAddr: pointer %p is outside the game heap", p);
  }
  return static_cast<std::uint32_t>(bytes - heap.Base());
}

void* FromVmAddr(std::uint32_t a) {
  std::uint8_t* base = MemoryManager::Heap().Base();
  return a == 0 || !base ? nullptr : base + a;
}

bool IsVmAddr(std::uint32_t a) {
  const GameHeap& heap = MemoryManager::Heap();
  // Tests the range only: 0 passes, and so does an address in a free part of the block.
  return heap.Base() && a < heap.BlockBytes();
}

}  // namespace zov::script
