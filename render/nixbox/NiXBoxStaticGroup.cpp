#include "render/nixbox/NiXBoxStaticGroup.h"

#include <algorithm>

#include "render/nixbox/NiGeometryBufferData.h"
#include "render/xd3d/XD3DDevice.h"

namespace zov::render::nixbox {

NiXBoxStaticGroup::~NiXBoxStaticGroup() { DeleteAll(); }

void NiXBoxStaticGroup::DeleteAll() {
  for (NiXBoxBlock* block : blocks_) {
    for (NiXBoxChip* chip : block->chips) delete chip;
    delete block;
  }
  blocks_.clear();
  for (auto& [format, pool] : pools_) delete pool;
  pools_.clear();
}

void NiXBoxStaticGroup::Unlist(NiXBoxBlock* block) {
  if (!block->listed) return;
  NiXBoxPool* pool = block->pool;
  if (block->previous) {
    block->previous->next = block->next;
  } else {
    pool->freeHead = block->next;
  }
  if (block->next) block->next->previous = block->previous;
  block->next = block->previous = nullptr;
  block->listed = false;
}

// After every block with at most as many free bytes.
void NiXBoxStaticGroup::List(NiXBoxBlock* block) {
  NiXBoxPool* pool = block->pool;
  NiXBoxBlock* previous = nullptr;
  NiXBoxBlock* at = pool->freeHead;
  while (at && at->tailFree <= block->tailFree) {
    previous = at;
    at = at->next;
  }
  block->previous = previous;
  block->next = at;
  if (previous) {
    previous->next = block;
  } else {
    pool->freeHead = block;
  }
  if (at) at->previous = block;
  block->listed = true;
}

NiXBoxChip* NiXBoxStaticGroup::AddObject(NiGeometryBufferData* renderData) {
  NiXBoxPool*& pool = pools_[renderData->vertexFormat];
  if (!pool) {
    pool = new NiXBoxPool;
    pool->format = renderData->vertexFormat;
  }
  NiXBoxChip* chip = Allocate(pool, renderData->stride * renderData->vertexCount);
  if (chip) renderData->baseVertexIndex = renderData->stride ? chip->offset / renderData->stride : 0;
  return chip;
}

NiXBoxChip* NiXBoxStaticGroup::Allocate(NiXBoxPool* pool, std::uint32_t bytes) {
  NiXBoxBlock* block = pool->freeHead;
  while (block && block->tailFree < bytes) block = block->next;
  if (block) {
    Unlist(block);
  } else {
    block = NewBlock(pool, bytes);
    if (!block) return nullptr;
  }
  auto* chip = new NiXBoxChip{0, block, block->buffer, block->usedEnd, bytes};
  const auto empty = std::find(block->chips.begin(), block->chips.end(), nullptr);
  if (empty != block->chips.end()) {
    chip->index = static_cast<std::uint32_t>(empty - block->chips.begin());
    *empty = chip;
  } else {
    chip->index = static_cast<std::uint32_t>(block->chips.size());
    block->chips.push_back(chip);
  }
  block->usedEnd += bytes;
  block->tailFree -= bytes;
  block->unheld -= bytes;
  if (block->tailFree > pool->threshold) List(block);
  return chip;
}

NiXBoxBlock* NiXBoxStaticGroup::NewBlock(NiXBoxPool* pool, std::uint32_t bytes) {
  const std::uint32_t capacity = std::max(pool->blockSize, bytes);
  xd3d::XD3DResource* buffer = device_->CreateVertexBuffer(capacity);
  if (!buffer) return nullptr;
  auto* block = new NiXBoxBlock;
  block->pool = pool;
  block->buffer = buffer;
  block->capacity = capacity;
  block->tailFree = block->unheld = capacity;
  block->id = nextBlockId_ ? nextBlockId_() : 0;
  const auto empty = std::find(pool->blocks.begin(), pool->blocks.end(), nullptr);
  if (empty != pool->blocks.end()) {
    block->index = static_cast<std::uint32_t>(empty - pool->blocks.begin());
    *empty = block;
  } else {
    block->index = static_cast<std::uint32_t>(pool->blocks.size());
    pool->blocks.push_back(block);
  }
  blocks_.push_back(block);
  return block;
}

void NiXBoxStaticGroup::RemoveObject(NiGeometryBufferData* renderData) {
  FreeChip(renderData->chip);
  renderData->chip = nullptr;
}

void NiXBoxStaticGroup::FreeChip(NiXBoxChip* chip) {
  if (!chip) return;
  NiXBoxBlock* block = chip->block;
  if (!block || chip->index >= block->chips.size() || block->chips[chip->index] != chip) return;
  const std::uint32_t oldTail = block->tailFree;
  if (chip->offset + chip->size == block->usedEnd) {
    // Allocation reuses the first empty slot, so a live chip in a later slot may end
    // above this one's start: the used end is the largest end of all the others.
    std::uint32_t end = 0;
    for (const NiXBoxChip* other : block->chips) {
      if (other && other != chip) end = std::max(end, other->offset + other->size);
    }
    block->usedEnd = end;
  }
  block->unheld += chip->size;
  block->tailFree = block->capacity - block->usedEnd;
  block->chips[chip->index] = nullptr;
  delete chip;
  if (block->tailFree == oldTail) return;
  Unlist(block);
  if (block->unheld != block->capacity) {
    List(block);
    return;
  }
  NiXBoxPool* pool = block->pool;
  pool->blocks[block->index] = nullptr;
  while (!pool->blocks.empty() && !pool->blocks.back()) pool->blocks.pop_back();
  blocks_.erase(std::find(blocks_.begin(), blocks_.end(), block));
  for (NiXBoxChip* left : block->chips) delete left;
  device_->Release(block->buffer);
  delete block;
}

void NiXBoxStaticGroup::Purge() {
  for (NiXBoxBlock* block : blocks_) device_->Release(block->buffer);
  DeleteAll();
  for (NiGeometryBufferData* member : members_) member->chip = nullptr;
}

}  // namespace zov::render::nixbox
