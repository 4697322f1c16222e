/*
 * Hands out, takes back and merges blocks inside one committed range, addressing everything by
 * byte offset. A request goes from Allocate to FindFree, then to the bump of its region, then to a
 * Coalesce pass and last to the other region's free blocks; only blocks that went through
 * MarkHandedOut are accepted by Free. FreeBlock returns blocks to the size classes through
 * ClassInsert and DrainPending. ClassRemove must run before a listed block's header changes, since
 * it reads size and region from there. The heap allocates its own tables and arrays from itself,
 * so flags guard against re-entry.
 */
#include "script/GameHeap.h"

#include <bit>
#include <cstdio>
#include <cstring>

#include "base/Fatal.h"
#include "platform/memory/CommittedBlock.h"

namespace zov::script {

namespace {

constexpr std::uint32_t kLargestSmallRequest = 4665;
constexpr std::uint32_t kTableMarker = 0xf00dbeef;
constexpr std::uint32_t kAbsorbedOnFree = 0xfcfcfcfc;
constexpr std::uint32_t kAbsorbedOnPass = 0x4fcfcfcf;

// The sum is formed in 64 bits, so it cannot wrap before the division. The step need not be a
// power of two: 104 with step 16 gives 112.
std::uint32_t RoundUp(std::uint64_t v, std::uint32_t a) {
  return static_cast<std::uint32_t>((v + a - 1) / a * a);
}

}  // namespace

GameHeap::GameHeap(std::uint32_t heapSize) : heapSize_(heapSize) {}

GameHeap::~GameHeap() { platform::ReleaseBlock(base_, BlockBytes()); }

// Below 1024 the classes are 16 bytes wide and shifted by 3, so a bottom payload of 16k + 12 bytes
// shares class k with the requests that fit it tightly: 13 to 28 bytes give class 1. From 1024 on,
// each power of two splits into four classes: 1280 has f = 10 and quarter 1, giving 40 + 1 + 24 =
// 65.
int GameHeap::SizeClass(std::uint32_t n) {
  if (n < 1024) return static_cast<int>((n + 3) >> 4);
  int f = std::bit_width(n) - 1;
  return 4 * f + static_cast<int>((n >> (f - 2)) & 3) + 24;
}

void GameHeap::Initialize() {
  // Set first, because the Allocate calls below would otherwise enter Initialize again.
  initialized_ = true;
  base_ = static_cast<std::uint8_t*>(platform::CommitBlock(BlockBytes()));
  if (!base_) Fatal("MemoryManager: cannot reserve %u bytes", heapSize_);
  std::size_t words = (static_cast<std::size_t>(BlockBytes()) / 4 + 63) / 64;
  starts_.assign(words, 0);
  scriptWords_.assign(words, 0);
  bottomTop_ = kBottomStart;
  topBottom_ = topEnd_ = heapSize_ + 16;
  // No class is searched yet, so the tables and arrays come from the bottom bump.
  topTable_ = Allocate(kTableBytes, 16, true);
  bottomTable_ = Allocate(kTableBytes, 16, true);
  for (int cls = 0; cls < kClassCount; ++cls) {
    for (int region : {kBottom, kTop}) {
      std::uint32_t rec = Record(region, cls);
      // 255 entries of 4 bytes fill the 1020-byte array; Regrow replaces it when it is full.
      Word(rec + kCapacity) = 255;
      Word(rec + kArray) = Allocate(1020, 16, true);
      Word(rec + kCount) = 0;
      Word(rec + kPending) = 0;
      base_[rec + kGrowing] = 0;
      Counter(region, cls) = 0;
    }
  }
  // The last word of each table was zeroed as a counter by the loop above, so the marker has to be
  // written after it.
  Word(topTable_ + kTableBytes - 4) = kTableMarker;
  Word(bottomTable_ + kTableBytes - 4) = kTableMarker;
  classesActive_ = true;
}

std::uint32_t GameHeap::AllocAligned(std::int32_t bytes, std::int16_t alignment) {
  return MarkHandedOut(Allocate(bytes, alignment, true));
}

std::uint32_t GameHeap::TryAllocAligned(std::int32_t bytes, std::int16_t alignment) {
  return MarkHandedOut(Allocate(bytes, alignment, false));
}

// The bits cover the whole payload with its rounding slack: a 100-byte request that got 108 bytes
// opens 27 words to scripts. Blocks the heap allocates for itself skip this step and stay out of
// both bitmaps.
std::uint32_t GameHeap::MarkHandedOut(std::uint32_t offset) {
  if (offset) {
    ++liveBlocks_;
    SetBits(starts_, offset / 4, 1, true);
    SetBits(scriptWords_, offset / 4, Size(offset) / 4, true);
  }
  return offset;
}

std::uint32_t GameHeap::Allocate(std::int32_t bytes, std::int16_t alignment, bool fatal) {
  if (bytes < 1) return 0;
  if (!initialized_) Initialize();
  // A payload needs at least 8 bytes, since a free block keeps two link words there.
  std::uint32_t request = bytes < 8 ? 8u : static_cast<std::uint32_t>(bytes);
  std::uint32_t align = alignment < 4 ? 4u : static_cast<std::uint32_t>(alignment);
  bool large = request > kLargestSmallRequest;
  int region = large ? kTop : kBottom;
  auto bump = [&] { return large ? BumpTop(request, align) : BumpBottom(request, align); };

  std::uint32_t offset = classesActive_ ? FindFree(request, align, region) : 0;
  if (!offset) offset = bump();
  // Merging walks a whole region, so it is tried only after more than 20 (top) or 2000 (bottom)
  // insertions since the last pass.
  if (!offset && classesActive_ && insertions_[region] > (large ? 20u : 2000u)) {
    Coalesce(region);
    offset = FindFree(request, align, region);
    if (!offset) offset = bump();
  }
  // The last resort can place a small block in the top region or a large one in the bottom, which
  // is why FreeBlock tells the region by address and not by size.
  if (!offset && classesActive_) offset = FindFree(request, align, large ? kBottom : kTop);
  if (!offset) {
    if (fatal) {
      Fatal("out of memory: request %u bytes (align %d); largest free %d, gap %d", request,
            static_cast<int>(alignment), static_cast<int>(LargestTopFree()),
            static_cast<int>(topBottom_ - bottomTop_));
    }
    return 0;
  }
  return offset;
}

std::uint32_t GameHeap::FindFree(std::uint32_t request, std::uint32_t align, int region) {
  int first = SizeClass(request);
  if (first >= kClassCount) return 0;
  std::uint32_t offset = 0;
  for (int cls = first; cls < kClassCount && !offset; ++cls) {
    std::uint32_t rec = Record(region, cls);
    std::uint32_t array = Word(rec + kArray), count = Word(rec + kCount);
    // The first fit in array order wins. The root has the preferred address, while later entries
    // are only heap-ordered. The size is checked because one class covers a range of sizes.
    for (std::uint32_t i = 0; i < count; ++i) {
      std::uint32_t candidate = Word(array + 4 * i);
      std::uint64_t size = Size(candidate);
      bool aligned = candidate % align == 0;
      // An unaligned candidate must also pay for the split: the aligned start lies at most align +
      // 12 bytes further on.
      if ((aligned && size >= request) || (!aligned && size >= std::uint64_t{align} + request + 12)) {
        offset = candidate;
        break;
      }
    }
  }
  if (!offset) return 0;
  ClassRemove(offset);
  std::uint32_t size = Size(offset);
  if (offset % align != 0) {
    // The front bytes become a free block of their own; the aligned rest is used.
    std::uint32_t moved = (offset + 12 + align) / align * align;
    // With offset 80 and align 64, moved is 156 / 64 * 64 = 128. The front keeps 128 - 80 - 4 = 44
    // bytes, and the other 4 hold the header of the aligned block.
    std::uint32_t front = moved - offset - 4;
    size -= moved - offset;
    Hdr(offset) = front | kFreeBit;
    Hdr(moved) = size;
    Word(offset) = Word(offset + 4) = 0;
    bool inBottom = offset >= kBottomStart && offset < bottomTop_;
    // Bit 0 marks a free block of the top region. ClassRemove chooses the class table by it, and
    // kSizeMask keeps it out of sizes.
    if (!inBottom) Hdr(offset) |= 1;
    ClassInsert(offset, inBottom ? kBottom : kTop);
    offset = moved;
  }
  std::uint32_t span = RoundUp(std::uint64_t{request} + 4, region == kBottom ? 16 : align);
  // A tail is cut off only if its payload has room for the link words. A 100-byte request in a
  // 252-byte bottom block has span 112: it keeps 108 bytes and frees a tail of 140. Otherwise the
  // whole block goes out, and writing the bare size clears the free and region bits.
  if (size > std::uint64_t{span} + 8) {
    Hdr(offset) = span - 4;
    Hdr(offset + span) = size - span;
    FreeBlock(offset + span);
  } else {
    Hdr(offset) = size;
  }
  return offset;
}

std::uint32_t GameHeap::BumpBottom(std::uint32_t request, std::uint32_t align) {
  std::uint32_t start = bottomTop_;
  if (start % align != 0) {
    start = RoundUp(start, align);
    if (start - bottomTop_ < 8) start += align;
  }
  // The end is rounded up to 16 with 4 bytes kept for the next header: from start 16, 100 bytes
  // give next = 128 and a payload of 108.
  std::uint64_t next = (std::uint64_t{start} + request + 19) & ~std::uint64_t{15};
  if (next > topBottom_) return 0;
  if (start != bottomTop_) {
    std::uint32_t skipped = bottomTop_;
    Hdr(skipped) = start - skipped - 4;
    // The boundary moves first, so that FreeBlock sees the skipped bytes as part of the bottom
    // region.
    bottomTop_ = start;
    FreeBlock(skipped);
  }
  Hdr(start) = static_cast<std::uint32_t>(next) - start - 4;
  bottomTop_ = static_cast<std::uint32_t>(next);
  return start;
}

// Rounding down aligns the offset, and the slack joins the payload: with topBottom_ at 39845904,
// 5000 bytes at align 16 give low = 39840900, offset 39840896 and a payload of 5004. The signed
// 64-bit difference catches requests larger than topBottom_ itself.
std::uint32_t GameHeap::BumpTop(std::uint32_t request, std::uint32_t align) {
  std::int64_t low = static_cast<std::int64_t>(topBottom_) - request - 4;
  if (low < 0) return 0;
  std::uint32_t offset = static_cast<std::uint32_t>(low) / align * align;
  if (offset < bottomTop_) return 0;
  Hdr(offset) = topBottom_ - offset - 4;
  topBottom_ = offset;
  return offset;
}

bool GameHeap::Free(std::uint32_t offset) {
  if (!IsAllocated(offset)) {
    std::fprintf(stderr, "MemoryManager: refused to free %u: not an allocated block\n", offset);
    return false;
  }
  --liveBlocks_;
  SetBits(starts_, offset / 4, 1, false);
  // This must precede FreeBlock, which may merge neighbours and so enlarge the size read here.
  SetBits(scriptWords_, offset / 4, Size(offset) / 4, false);
  FreeBlock(offset);
  return true;
}

// The start bit stays set, so a hidden block can still be freed.
void GameHeap::HideFromScripts(std::uint32_t offset) {
  if (IsAllocated(offset)) SetBits(scriptWords_, offset / 4, Size(offset) / 4, false);
}

// Merges only with free blocks that follow, because a header leads to the next block but not to
// the previous one. Free blocks in front are left for Coalesce.
void GameHeap::FreeBlock(std::uint32_t offset) {
  bool bottom = offset >= kBottomStart && offset < bottomTop_;
  bool top = !bottom && offset >= topBottom_ && offset < topEnd_;
  std::uint32_t size = Size(offset);
  if (bottom || top) {
    std::uint32_t end = bottom ? bottomTop_ : topEnd_;
    for (;;) {
      std::uint32_t next = offset + size + 4;
      if (next >= end || !(Hdr(next) & kFreeBit)) break;
      std::uint32_t nextHeader = Hdr(next);
      ClassRemove(next);
      Hdr(next) = kAbsorbedOnFree | (nextHeader & 1);
      size += (nextHeader & kSizeMask) + 4;
    }
  }
  Word(offset) = Word(offset + 4) = 0;
  Hdr(offset) = size | kFreeBit;
  // The lowest top block goes back to the gap between the regions instead of into a class.
  if (offset == topBottom_) {
    topBottom_ = offset + size + 4;
    return;
  }
  if (bottom) {
    ClassInsert(offset, kBottom);
  } else if (top) {
    Hdr(offset) |= 1;
    ClassInsert(offset, kTop);
  }
}

void GameHeap::ClassInsert(std::uint32_t block, int region) {
  ++insertions_[region];
  int cls = SizeClass(Size(block));
  if (cls >= kClassCount) return;
  std::uint32_t rec = Record(region, cls);
  // The block waits at the head of the pending list; draining it at once keeps the array's
  // order whenever the array has room.
  std::uint32_t head = Word(rec + kPending);
  // The head links back to itself, so a waiting block has a nonzero second word. Once in the array
  // that word is 0 and the first holds the position; ClassRemove tells the two states apart by
  // this.
  Word(block) = head;
  Word(block + 4) = block;
  if (head) Word(head + 4) = block;
  Word(rec + kPending) = block;
  DrainPending(rec, region);
}

// Stops while Regrow replaces the array, because its Allocate can put blocks into the same class.
// During a merge pass a full array must not grow either, since allocating would change the region
// being walked; Coalesce drains what is left at its end.
void GameHeap::DrainPending(std::uint32_t rec, int region) {
  while (Word(rec + kPending) && !base_[rec + kGrowing]) {
    if (Word(rec + kCount) == Word(rec + kCapacity)) {
      if (coalescing_) break;
      Regrow(rec);
      continue;
    }
    std::uint32_t block = Word(rec + kPending);
    std::uint32_t next = Word(block);
    Word(rec + kPending) = next;
    if (next) Word(next + 4) = next;
    ArrayInsert(rec, block, region);
  }
}

void GameHeap::Regrow(std::uint32_t rec) {
  base_[rec + kGrowing] = 1;
  std::uint32_t capacity = Word(rec + kCapacity) * 2 + 1;
  std::uint32_t grown = Allocate(static_cast<std::int32_t>(capacity * 4), 16, true);
  // The array and its count are read after Allocate, which may have taken a block out of this very
  // class.
  std::uint32_t old = Word(rec + kArray);
  std::memcpy(base_ + grown, base_ + old, Word(rec + kCount) * 4);
  Word(rec + kArray) = grown;
  Word(rec + kCapacity) = capacity;
  FreeBlock(old);
  base_[rec + kGrowing] = 0;
}

void GameHeap::ArrayInsert(std::uint32_t rec, std::uint32_t block, int region) {
  std::uint32_t pos = Word(rec + kCount);
  Word(Word(rec + kArray) + 4 * pos) = block;
  Word(block) = pos;
  Word(block + 4) = 0;
  Word(rec + kCount) = pos + 1;
  ++Counter(region, SizeClass(Size(block)));
  SiftUp(rec, pos, region);
}

// Bottom classes keep the lowest address at the root, top classes the highest, so blocks far from
// the gap are preferred. Each block that moves gets its new position in its first word, by which
// ClassRemove finds it without searching.
void GameHeap::SiftUp(std::uint32_t rec, std::uint32_t pos, int region) {
  std::uint32_t array = Word(rec + kArray);
  std::uint32_t block = Word(array + 4 * pos);
  while (pos > 0) {
    std::uint32_t parentPos = (pos - 1) / 2;
    std::uint32_t parent = Word(array + 4 * parentPos);
    bool better = region == kBottom ? block < parent : block > parent;
    if (!better) break;
    Word(array + 4 * pos) = parent;
    Word(parent) = pos;
    pos = parentPos;
  }
  Word(array + 4 * pos) = block;
  Word(block) = pos;
}

void GameHeap::SiftDown(std::uint32_t rec, std::uint32_t pos, int region) {
  std::uint32_t array = Word(rec + kArray), count = Word(rec + kCount);
  std::uint32_t block = Word(array + 4 * pos);
  auto better = [region](std::uint32_t a, std::uint32_t b) { return region == kBottom ? a < b : a > b; };
  for (;;) {
    std::uint32_t child = pos * 2 + 1;
    if (child >= count) break;
    std::uint32_t best = Word(array + 4 * child);
    if (child + 1 < count && better(Word(array + 4 * (child + 1)), best)) best = Word(array + 4 * ++child);
    if (!better(best, block)) break;
    Word(array + 4 * pos) = best;
    Word(best) = pos;
    pos = child;
  }
  Word(array + 4 * pos) = block;
  Word(block) = pos;
}

void GameHeap::ClassRemove(std::uint32_t block) {
  int region = (Hdr(block) & 1) ? kTop : kBottom;
  int cls = SizeClass(Size(block));
  if (cls >= kClassCount) return;
  std::uint32_t rec = Record(region, cls);
  std::uint32_t link0 = Word(block), link1 = Word(block + 4);
  if (link1 == 0) {
    std::uint32_t array = Word(rec + kArray);
    std::uint32_t last = Word(rec + kCount) - 1;
    Word(rec + kCount) = last;
    --Counter(region, cls);
    if (link0 != last) {
      std::uint32_t moved = Word(array + 4 * last);
      Word(array + 4 * link0) = moved;
      Word(moved) = link0;
      // The last entry may come from another subtree and can need to go either way. Removing 176
      // from the bottom heap 16, 160, 32, 176, 192, 48 puts 48 under 160, so it must rise.
      SiftUp(rec, link0, region);
      SiftDown(rec, Word(moved), region);
    }
  } else if (link1 == block) {
    Word(rec + kPending) = link0;
    if (link0) Word(link0 + 4) = link0;
  } else {
    Word(link1) = link0;
    if (link0) Word(link0 + 4) = link1;
  }
}

// Walks from header to header, which works only while the blocks fill the region without holes.
// Every run of adjacent free blocks becomes one block.
void GameHeap::Coalesce(int region) {
  if (coalescing_) return;
  coalescing_ = true;
  insertions_[region] = 0;
  bool bottom = region == kBottom;
  std::uint32_t offset = bottom ? kBottomStart : topBottom_;
  while (offset < (bottom ? bottomTop_ : topEnd_)) {
    std::uint32_t end = bottom ? bottomTop_ : topEnd_;
    std::uint32_t size = Size(offset);
    std::uint32_t next = offset + size + 4;
    if ((Hdr(offset) & kFreeBit) && next < end && (Hdr(next) & kFreeBit)) {
      ClassRemove(offset);
      while (next < end && (Hdr(next) & kFreeBit)) {
        ClassRemove(next);
        size += Size(next) + 4;
        Hdr(next) = kAbsorbedOnPass;
        next = offset + size + 4;
      }
      Word(offset) = Word(offset + 4) = 0;
      Hdr(offset) = size | kFreeBit;
      // A merged run that reaches the gap is not listed but widens the gap.
      if (bottom && next == bottomTop_) {
        bottomTop_ = offset;
        break;
      }
      if (!bottom && offset == topBottom_) {
        topBottom_ = next;
      } else {
        if (!bottom) Hdr(offset) |= 1;
        ClassInsert(offset, region);
      }
    }
    offset = next;
  }
  coalescing_ = false;
  // The flag is cleared first, or DrainPending would stop at full arrays again.
  for (int r : {kBottom, kTop}) {
    for (int cls = 0; cls < kClassCount; ++cls) DrainPending(Record(r, cls), r);
  }
}

// Sees the arrays only, not blocks still pending.
std::uint32_t GameHeap::LargestTopFree() const {
  std::uint32_t largest = 0;
  for (int cls = 0; cls < kClassCount; ++cls) {
    std::uint32_t rec = Record(kTop, cls);
    std::uint32_t array = Word(rec + kArray), count = Word(rec + kCount);
    for (std::uint32_t i = 0; i < count; ++i) {
      std::uint32_t size = Size(Word(array + 4 * i));
      if (size > largest) largest = size;
    }
  }
  return largest;
}

bool GameHeap::IsAllocated(std::uint32_t offset) const {
  return base_ && offset % 4 == 0 && offset >= kBottomStart && offset < topEnd_ &&
         Bit(starts_, offset / 4);
}

// The end is computed in 64 bits, so addr 0xfffffffc with 8 bytes cannot wrap to a small value.
// The test is by whole words: 4 bytes at addr 18 need words 4 and 5.
bool GameHeap::IsScriptSpan(std::uint32_t addr, std::uint32_t bytes) const {
  if (bytes == 0) return true;
  std::uint64_t end = std::uint64_t{addr} + bytes;
  if (!base_ || end > BlockBytes()) return false;
  std::uint32_t last = static_cast<std::uint32_t>((end - 1) / 4);
  for (std::uint32_t word = addr / 4; word <= last; ++word) {
    if ((word & 63) == 0 && word + 63 <= last) {
      if (scriptWords_[word >> 6] != ~std::uint64_t{0}) return false;
      // The loop's own increment adds the 64th word.
      word += 63;
      continue;
    }
    if (!Bit(scriptWords_, word)) return false;
  }
  return true;
}

// The bit is tested before the byte is read, so the scan ends with null where script memory ends.
// The result points into the heap and is good only while the block lives.
const char* GameHeap::ScriptString(std::uint32_t addr) const {
  if (!base_ || addr == 0) return nullptr;
  for (std::uint64_t at = addr; at < BlockBytes(); ++at) {
    if (!Bit(scriptWords_, static_cast<std::uint32_t>(at / 4))) return nullptr;
    if (base_[at] == 0) return reinterpret_cast<const char*>(base_ + addr);
  }
  return nullptr;
}

void GameHeap::SetBits(std::vector<std::uint64_t>& bits, std::uint32_t firstWord, std::uint32_t words,
                       bool on) {
  std::uint32_t word = firstWord, end = firstWord + words;
  while (word < end) {
    if ((word & 63) == 0 && end - word >= 64) {
      bits[word >> 6] = on ? ~std::uint64_t{0} : 0;
      word += 64;
      continue;
    }
    std::uint64_t mask = std::uint64_t{1} << (word & 63);
    bits[word >> 6] = on ? (bits[word >> 6] | mask) : (bits[word >> 6] & ~mask);
    ++word;
  }
}

}  // namespace zov::script
