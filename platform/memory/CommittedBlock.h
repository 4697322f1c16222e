#pragma once
#include <cstddef>

namespace zov::platform {

// One read-write block of process memory, committed at once and zero-filled: the memory the
// game heap lives in. Null when the system refuses it.
void* CommitBlock(std::size_t bytes);

// Returns a block from CommitBlock to the system.
void ReleaseBlock(void* block, std::size_t bytes);

}  // namespace zov::platform
