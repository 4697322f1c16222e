#pragma once
#include <cstdint>
#include <map>
#include <vector>

#include "render/nixbox/NiXBoxGeometryGroup.h"

namespace zov::render::nixbox {

struct NiXBoxPool;

// A shared vertex block of one pool.
struct NiXBoxBlock {
  NiXBoxPool* pool = nullptr;
  std::uint32_t index = 0;  // slot in the pool's block table
  xd3d::XD3DResource* buffer = nullptr;
  std::uint32_t capacity = 0;
  std::uint32_t usedEnd = 0;  // chips are carved from here
  std::uint32_t tailFree = 0;
  std::uint32_t unheld = 0;  // capacity minus the sizes of live chips
  std::vector<NiXBoxChip*> chips;
  NiXBoxBlock* next = nullptr;  // free list, fewest free bytes first
  NiXBoxBlock* previous = nullptr;
  bool listed = false;
  std::uint32_t id = 0;
};

// The blocks of one vertex format.
struct NiXBoxPool {
  std::uint32_t format = 0;
  static constexpr std::uint32_t blockSize = 0x10000;
  std::vector<NiXBoxBlock*> blocks;  // freed slots hold null
  NiXBoxBlock* freeHead = nullptr;
  static constexpr std::uint32_t threshold = 128;  // a block with this many free bytes or fewer stays off the list
};

// Packs many members into shared 64 KB vertex blocks, pooled by vertex format. Holes
// between live chips are reused only when their whole block empties.
class NiXBoxStaticGroup : public NiXBoxGeometryGroup {
 public:
  using NiXBoxGeometryGroup::NiXBoxGeometryGroup;
  ~NiXBoxStaticGroup() override;
  NiXBoxChip* AddObject(NiGeometryBufferData* renderData) override;
  void RemoveObject(NiGeometryBufferData* renderData) override;
  void Purge() override;

  const std::vector<NiXBoxBlock*>& GetBlocks() const { return blocks_; }

 private:
  NiXBoxChip* Allocate(NiXBoxPool* pool, std::uint32_t bytes);
  NiXBoxBlock* NewBlock(NiXBoxPool* pool, std::uint32_t bytes);
  void FreeChip(NiXBoxChip* chip);
  static void Unlist(NiXBoxBlock* block);
  static void List(NiXBoxBlock* block);
  void DeleteAll();

  std::map<std::uint32_t, NiXBoxPool*> pools_;
  std::vector<NiXBoxBlock*> blocks_;
};

}  // namespace zov::render::nixbox
