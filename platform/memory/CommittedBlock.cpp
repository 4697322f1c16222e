/*
 * Takes zeroed pages straight from mmap, turns its MAP_FAILED into null, and unmaps them by the
 * caller's byte count.
 */
#include "platform/memory/CommittedBlock.h"

#include <sys/mman.h>

namespace zov::platform {

void* CommitBlock(std::size_t bytes) {
  void* block = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return block == MAP_FAILED ? nullptr : block;
}

void ReleaseBlock(void* block, std::size_t bytes) {
  if (block) munmap(block, bytes);
}

}  // namespace zov::platform
