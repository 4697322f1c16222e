/*
 * Exercises the script heap through small fixed scenarios, then through a long random run. The
 * scenarios pin exact offsets and sizes: the bottom region bumps upward for requests up to 4665
 * bytes, the top region grows downward for larger ones, and freed blocks wait in size classes
 * until a request or a merge takes them. The random run keeps its own record of live blocks and,
 * after each operation, has a checker compare that record with a full walk of both regions and
 * their class tables. Much of this reads raw words at fixed offsets, so a change of block or
 * record layout has to be made here too.
 */
#include "script/GameHeap.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "script/MemoryManager.h"

namespace zov::script {
namespace {

constexpr std::uint32_t kFree = GameHeap::kFreeBit;
constexpr std::uint32_t kMask = GameHeap::kSizeMask;

// The heap's own two tables (3216 bytes each) and 268 class arrays (1020 bytes each) come
// first from the bottom bump: 16 + 3232 + 3232 + 268 * 1024.
constexpr std::uint32_t kFirstUserBlock = 280912;

// Payload bytes only: the 4-byte header in front is not counted, so neighbouring blocks lie Size +
// 4 apart.
std::uint32_t Size(const GameHeap& heap, std::uint32_t offset) { return heap.Header(offset) & kMask; }

TEST(GameHeapTest, LayoutOfFirstBlocks) {
  GameHeap heap;
  EXPECT_EQ(heap.AllocAligned(0, 16), 0u);
  EXPECT_EQ(heap.Base(), nullptr) << "a request of 0 bytes commits nothing";

  std::uint32_t one = heap.AllocAligned(1, 16);
  EXPECT_EQ(heap.ClassTable(GameHeap::kTop), 16u);
  EXPECT_EQ(heap.ClassTable(GameHeap::kBottom), 3248u);
  std::uint32_t marker;
  std::memcpy(&marker, heap.Base() + 16 + GameHeap::kTableBytes - 4, 4);
  EXPECT_EQ(marker, 0xf00dbeefu);

  EXPECT_EQ(one, kFirstUserBlock);
  EXPECT_EQ(Size(heap, one), 12u) << "8-byte minimum plus header, rounded to 16";
  EXPECT_EQ(heap.AllocAligned(1, 16), kFirstUserBlock + 16);

  std::uint32_t small = heap.AllocAligned(4665, 16);
  EXPECT_LT(small, heap.BottomTop()) << "4665 bytes is the largest bottom request";
  std::uint32_t large = heap.AllocAligned(4666, 16);
  // Top blocks grow down from heap size + 16 and are 16-aligned.
  EXPECT_EQ(large, (GameHeap::kDefaultSize + 16 - 4666 - 4) / 16 * 16);
  EXPECT_EQ(large, heap.TopBottom());
  // The size reaches up to the region's end, so it includes the padding from aligning down. With a
  // heap size that is a multiple of 16, the request for 4666 gets 4668.
  EXPECT_EQ(Size(heap, large), GameHeap::kDefaultSize + 16 - large - 4);
}

TEST(GameHeapTest, SizeClasses) {
  struct Case { std::uint32_t n; int cls; };
  // Up to 1020 the classes step by 16 bytes: 12 is the last size of class 0 and 12 + 16 * 63 =
  // 1020 the last of class 63. From 1024 each power of two is cut into four: 1024 to 1279 is 64,
  // 1280 starts 65, 4096 starts 72. So 0xc0000000, the third quarter from 2^31, is 64 + 4 * 21 + 2
  // = 150.
  const Case cases[] = {{8, 0}, {12, 0}, {13, 1}, {1020, 63}, {1023, 64}, {1024, 64}, {1279, 64},
                        {1280, 65}, {4665, 72}, {0x2600000, 124}, {0x8000000, 132}, {0xc0000000u, 150}};
  for (const Case& c : cases) EXPECT_EQ(GameHeap::SizeClass(c.n), c.cls) << c.n;
}

TEST(GameHeapTest, FreeingTheLowestTopBlockReturnsItsSpaceWithItsFreeNeighbours) {
  GameHeap heap;
  std::uint32_t upper = heap.AllocAligned(5000, 16);
  std::uint32_t lower = heap.AllocAligned(5000, 16);
  ASSERT_EQ(heap.TopBottom(), lower);
  ASSERT_TRUE(heap.Free(upper));
  EXPECT_EQ(heap.TopBottom(), lower) << "a block above the lowest waits in its class";
  // In a free block's header bit 0 names the region, 1 for top and 0 for bottom.
  EXPECT_EQ(heap.Header(upper) & (kFree | 1), kFree | 1) << "free, top region";
  ASSERT_TRUE(heap.Free(lower));
  EXPECT_EQ(heap.TopBottom(), heap.TopEnd()) << "merged forward with the free block above";
}

TEST(GameHeapTest, BottomBlocksMergeForwardAtOnceButNotBackward) {
  GameHeap heap;
  std::uint32_t a = heap.AllocAligned(100, 16);
  std::uint32_t b = heap.AllocAligned(100, 16);
  std::uint32_t c = heap.AllocAligned(100, 16);
  std::uint32_t top = heap.BottomTop();
  const std::uint32_t size = Size(heap, a);
  // 100 plus the 4-byte header is 104, rounded up to 112, which leaves a payload of 108.
  ASSERT_EQ(size, 108u);
  ASSERT_TRUE(heap.Free(b));
  // The order matters: b is already free when a goes, so a can take it in, header included: 108 +
  // 4 + 108 = 220.
  ASSERT_TRUE(heap.Free(a));
  EXPECT_EQ(heap.Header(a), kFree | (size + 4 + size)) << "a absorbed b";
  ASSERT_TRUE(heap.Free(c));
  EXPECT_EQ(heap.BottomTop(), top) << "the last bottom block does not give back the bump area";
  EXPECT_EQ(heap.Header(a), kFree | (size + 4 + size)) << "c was not merged backward";
  EXPECT_EQ(heap.Header(c), kFree | size);
  // The search starts at the request's own class, where only c is.
  EXPECT_EQ(heap.AllocAligned(100, 16), c);
  // 200 bytes become a 204-byte payload. Out of 220 that leaves 16, just enough for a header and a
  // 12-byte payload.
  EXPECT_EQ(heap.AllocAligned(200, 16), a) << "a's merged block splits for a larger request";
}

TEST(GameHeapTest, CoalescingPassMergesBackwardAndLowersTheBottomTop) {
  GameHeap heap(512 * 1024);
  // More than 2000 insertions into the bottom classes make the next failing request run a pass.
  std::uint32_t c = 0;
  for (int i = 0; i < 2001; ++i) {
    c = heap.AllocAligned(40, 16);
    // The block goes back into its class each round, so the insertions add up while hardly any
    // memory is used.
    ASSERT_TRUE(heap.Free(c));
  }
  std::uint32_t a = heap.AllocAligned(3000, 16);
  std::uint32_t b = heap.AllocAligned(3000, 16);
  ASSERT_LT(c, a);
  // a goes first, while b is still live, so the two stay separate blocks of 3004 bytes, each too
  // small for 4665. The other way round, a would absorb b at once and the request below could be
  // met without a pass.
  ASSERT_TRUE(heap.Free(a));
  ASSERT_TRUE(heap.Free(b));
  // Fill the gap from the top until a bottom bump of 4665 bytes cannot fit.
  for (std::int32_t size : {65536, 32768, 16384, 8192, 4666}) {
    // Each of these sizes is above 4665, so the filling comes from the top and leaves the bottom
    // blocks alone. The Try form is needed because running out is expected here and AllocAligned
    // would end the process.
    while (heap.TopBottom() - heap.BottomTop() > 4700 && heap.TryAllocAligned(size, 16)) {
    }
  }
  ASSERT_LT(heap.TopBottom() - heap.BottomTop(), 4665u + 20);
  EXPECT_EQ(heap.AllocAligned(4665, 16), c) << "c, a and b merged; the bump restarted at c";
}

TEST(GameHeapTest, RefusesFreesOfAnythingButAnAllocatedBlock) {
  GameHeap heap;
  std::uint32_t a = heap.AllocAligned(64, 16);
  std::uint32_t b = heap.AllocAligned(64, 16);
  // In order: an aligned offset inside a's payload, zero, a misaligned offset, one of the heap's
  // own tables, a place past the end, and an offset so high that adding a size to it could wrap.
  const std::uint32_t refused[] = {a + 16, 0, 3, heap.ClassTable(GameHeap::kTop), heap.TopEnd() + 100,
                                   0xfffffff0u};
  for (std::uint32_t offset : refused) EXPECT_FALSE(heap.Free(offset)) << offset;
  EXPECT_TRUE(heap.Free(a));
  EXPECT_FALSE(heap.Free(a)) << "double free";
  EXPECT_EQ(heap.Header(b) & kFree, 0u) << "the refusals changed nothing";
  EXPECT_TRUE(heap.Free(b));
}

TEST(GameHeapTest, ScriptMemoryIsExactlyTheHandedOutPayloads) {
  GameHeap heap;
  std::uint32_t a = heap.AllocAligned(32, 16);
  std::uint32_t hidden = heap.AllocAligned(32, 16);
  heap.HideFromScripts(hidden);
  EXPECT_TRUE(heap.IsScriptRange(a, Size(heap, a)));
  EXPECT_FALSE(heap.IsScriptRange(a, Size(heap, a) + 1)) << "runs into the next header";
  EXPECT_FALSE(heap.IsScriptRange(a - 4, 4)) << "the header";
  EXPECT_FALSE(heap.IsScriptRange(hidden, 4));
  EXPECT_FALSE(heap.IsScriptRange(heap.ClassTable(GameHeap::kBottom), 4));
  // In 32 bits the end of this range wraps round to 4, so comparing only the end with a limit
  // would let it through.
  EXPECT_FALSE(heap.IsScriptRange(0xfffffffcu, 8));
  std::memcpy(heap.Base() + a, "abc", 4);
  EXPECT_STREQ(heap.ScriptString(a), "abc");
  // Fills the payload to its last byte, so a search for the NUL has to stop at the block's end and
  // not read on into the next header.
  std::memset(heap.Base() + a, 'x', Size(heap, a));
  EXPECT_EQ(heap.ScriptString(a), nullptr) << "no NUL before the end of script memory";
  ASSERT_TRUE(heap.Free(a));
  EXPECT_FALSE(heap.IsScriptRange(a, 4)) << "freed memory";
}

TEST(GameHeapTest, VmAddressConversions) {
  EXPECT_EQ(ToVmAddr(nullptr), 0u);
  EXPECT_EQ(FromVmAddr(0), nullptr);
  void* p = MemoryManager::Alloc(20);
  std::uint32_t vm = ToVmAddr(p);
  EXPECT_EQ(vm % 16, 0u);
  EXPECT_EQ(FromVmAddr(vm), p);
  EXPECT_TRUE(IsVmAddr(vm));
  EXPECT_FALSE(IsVmAddr(GameHeap::kDefaultSize + 48));
  EXPECT_EQ(MemoryManager::Alloc(0), nullptr);
  int local = 0;
  EXPECT_FALSE(MemoryManager::Free(&local));
  EXPECT_TRUE(MemoryManager::Free(p));
  EXPECT_TRUE(MemoryManager::Free(nullptr));
}

TEST(GameHeapDeathTest, ExhaustionIsFatal) {
  GameHeap heap(512 * 1024);
  // The request is twice the whole heap. The largest free block is reported as 0 because nothing
  // has been freed yet.
  EXPECT_DEATH(heap.AllocAligned(1 << 20, 16),
               "FATAL: out of memory: request 1048576 bytes \\(align 16\\); largest free 0, gap ");
  EXPECT_DEATH(
      { int x = 0; ToVmAddr(&x); }, "ToVmAddr: pointer 0x[0-9a-f]+ is outside the game heap");
}

// Walks both regions and every class, checking what the allocator relies on. Returns "" or
// the first fault found. `requested` holds the bytes asked for per live block (by offset / 16).
class HeapChecker {
 public:
  // One state byte per 16-byte slot, enough because block offsets are multiples of 16. The heap is
  // held by reference and must outlive the checker.
  explicit HeapChecker(const GameHeap& heap) : heap_(heap), state_(heap.BlockBytes() / 16 + 1, 0) {}

  std::string Check(const std::vector<std::uint32_t>& requested, std::size_t liveCount) {
    std::string fault = Walk(requested, liveCount);
    // Walk can return at any fault, so the clearing is done here. Only the touched slots are
    // reset, which keeps a call from sweeping the whole array.
    for (std::uint32_t slot : touched_) state_[slot] = 0;
    touched_.clear();
    return fault;
  }

 private:
  std::uint32_t Word(std::uint32_t at) const {
    std::uint32_t v;
    std::memcpy(&v, heap_.Base() + at, 4);
    return v;
  }
  void Mark(std::uint32_t offset, std::uint8_t value) {
    state_[offset / 16] = value;
    touched_.push_back(offset / 16);
  }

  std::string Walk(const std::vector<std::uint32_t>& requested, std::size_t liveCount) {
    // state: 1 free bottom, 2 free top, 3 free and filed in a class.
    std::size_t freeCount = 0, liveSeen = 0;
    for (int region : {GameHeap::kBottom, GameHeap::kTop}) {
      std::uint32_t at = region == GameHeap::kBottom ? heap_.BottomStart() : heap_.TopBottom();
      std::uint32_t end = region == GameHeap::kBottom ? heap_.BottomTop() : heap_.TopEnd();
      while (at < end) {
        std::uint32_t header = heap_.Header(at), size = header & kMask;
        // The sum is made in 64 bits so that a damaged size cannot wrap and pass. The lower limit
        // of 8 also keeps the walk moving forward.
        if (size < 8 || at % 16 || std::uint64_t{at} + size + 4 > end) return "bad block at " + std::to_string(at);
        if (header & kFree) {
          if (static_cast<int>(header & 1) != region) return "free block with the wrong region bit";
          Mark(at, static_cast<std::uint8_t>(region + 1));
          ++freeCount;
        } else if (std::uint32_t want = requested[at / 16]) {
          // Only blocks with a recorded request get here; the heap's own tables and arrays have
          // none and are merely stepped over.
          if (size < want) return "allocated block shrank";
          // The test writes each block's offset into its first payload word, so any other value
          // means something wrote over live memory.
          if (Word(at) != at) return "payload overwritten at " + std::to_string(at);
          ++liveSeen;
        }
        at += size + 4;
      }
      if (at != end) return "blocks do not tile the region";
    }
    if (liveSeen != liveCount) return "a live block is missing from the walk";
    std::size_t filed = 0;
    for (int region : {GameHeap::kBottom, GameHeap::kTop}) {
      for (int cls = 0; cls < GameHeap::kClassCount; ++cls) {
        // Class record: array, pending, growing (byte), capacity, count.
        std::uint32_t rec = heap_.ClassTable(region) + 20 * static_cast<std::uint32_t>(cls);
        std::uint32_t array = Word(rec), count = Word(rec + 16);
        if (count > Word(rec + 12)) return "class count above capacity";
        for (std::uint32_t i = 0; i < count; ++i) {
          std::uint32_t block = Word(array + 4 * i);
          // A filed block's state becomes 3, so this also catches one that is filed twice.
          if (block % 16 || state_[block / 16] != region + 1) return "class holds a block that is not free there";
          if (GameHeap::SizeClass(heap_.Header(block) & kMask) != cls) return "block in the wrong class";
          // A free block keeps its array index in its first payload word and 0 in the second,
          // which is why a payload needs at least 8 bytes.
          if (Word(block) != i || Word(block + 4) != 0) return "array position links broken";
          if (i > 0) {
            std::uint32_t parent = Word(array + 4 * ((i - 1) / 2));
            // The array is a binary heap by address, entry 4 having entry 1 as its parent. The
            // lowest block comes first in the bottom region and the highest in the top region.
            if (region == GameHeap::kBottom ? parent > block : parent < block) return "class heap order broken";
          }
          state_[block / 16] = 3;
          ++filed;
        }
        // Pending blocks are chained through their first payload word, ending at 0. A loop in the
        // chain would meet a state of 3 and stop.
        for (std::uint32_t b = Word(rec + 4); b; b = Word(b)) {
          if (b % 16 || state_[b / 16] != region + 1) return "pending list holds a block that is not free";
          state_[b / 16] = 3;
          ++filed;
        }
      }
    }
    // No block can be counted twice above, so equal counts mean that each free block is filed
    // exactly once.
    if (filed != freeCount) return "a free block is in no class";
    return "";
  }

  const GameHeap& heap_;
  std::vector<std::uint8_t> state_;
  std::vector<std::uint32_t> touched_;
};

TEST(GameHeapTest, SeededStressKeepsTheHeapWhole) {
  GameHeap heap(1 << 20);
  // The fixed seed repeats the same sequence, so a failing operation number can be reproduced.
  std::mt19937 rng(17);
  std::vector<std::uint32_t> requested(heap.BlockBytes() / 16 + 1, 0);
  std::vector<std::uint32_t> order;
  HeapChecker checker(heap);
  auto size = [&rng]() -> std::int32_t {
    switch (rng() % 8) {
      // One request in eight is 4666 bytes or more and goes to the top, one is 1000 to 4665, and
      // the rest are 1 to 200.
      case 0: return static_cast<std::int32_t>(4666 + rng() % 40000);
      case 1: return static_cast<std::int32_t>(1000 + rng() % 3666);
      default: return static_cast<std::int32_t>(1 + rng() % 200);
    }
  };
  for (int op = 0; op < 100000; ++op) {
    // Slightly more allocations than frees, so the heap fills up and requests start to fail; a 0
    // from the Try form is then simply passed over.
    bool alloc = order.empty() || rng() % 100 < 55;
    if (alloc) {
      std::int32_t bytes = size();
      std::uint32_t offset = heap.TryAllocAligned(bytes, 16);
      if (offset) {
        ASSERT_EQ(offset % 16, 0u);
        ASSERT_EQ(requested[offset / 16], 0u);
        std::memcpy(heap.Base() + offset, &offset, 4);
        requested[offset / 16] = static_cast<std::uint32_t>(bytes);
        order.push_back(offset);
      }
    } else {
      std::size_t pick = rng() % order.size();
      std::uint32_t offset = order[pick];
      // The last entry fills the gap, which avoids shifting the list; its order carries no
      // meaning.
      order[pick] = order.back();
      order.pop_back();
      requested[offset / 16] = 0;
      ASSERT_TRUE(heap.Free(offset));
    }
    std::string fault = checker.Check(requested, order.size());
    ASSERT_EQ(fault, "") << "after operation " << op;
  }
}

}  // namespace
}  // namespace zov::script
