#pragma once
#include <cstdint>
#include <vector>

namespace zov::script {

// The allocator behind the game heap: one committed block of heapSize + 48 bytes whose byte
// offsets are the script machine's VM addresses. Small requests grow a bottom region upward,
// large ones a top region downward; free blocks wait in 134 size classes per region, each an
// address-ordered binary heap stored in the block itself.
//
// Two bitmaps beside the block, one bit per 4-byte word, keep scripts from damaging the heap:
// one marks the payload start of every block handed out (so a free of anything else, the
// heap's own tables included, is refused),
// the other the words that scripts may read and write (the payloads of blocks handed out by
// AllocAligned and not hidden). Headers, free blocks, the class tables and hidden records are
// never script memory.
class GameHeap {
 public:
  static constexpr std::uint32_t kDefaultSize = 0x2600000;
  static constexpr int kClassCount = 134;
  static constexpr int kBottom = 0;
  static constexpr int kTop = 1;
  static constexpr std::uint32_t kFreeBit = 0x80000000u;
  static constexpr std::uint32_t kSizeMask = 0x7ffffffeu;
  static constexpr std::uint32_t kTableBytes = 3216;

  explicit GameHeap(std::uint32_t heapSize = kDefaultSize);
  ~GameHeap();
  GameHeap(const GameHeap&) = delete;
  GameHeap& operator=(const GameHeap&) = delete;

  // Payload offset of a new block aligned to `alignment`, 0 when bytes < 1. The block is
  // script memory. Exhaustion is fatal.
  std::uint32_t AllocAligned(std::int32_t bytes, std::int16_t alignment);
  // The same, but answers 0 when nothing fits: for requests whose size a script chose.
  std::uint32_t TryAllocAligned(std::int32_t bytes, std::int16_t alignment);
  // Returns an allocated block. False, with a message on stderr, for anything else.
  bool Free(std::uint32_t offset);
  // Takes an allocated block out of script memory (records the machine keeps for itself).
  void HideFromScripts(std::uint32_t offset);

  // True when every byte of [addr, addr + bytes) is script memory (always for 0 bytes).
  bool IsScriptRange(std::uint32_t addr, std::uint32_t bytes) const {
    if (bytes == 4 && (addr & 3) == 0) return base_ && addr < BlockBytes() && Bit(scriptWords_, addr / 4);
    return IsScriptSpan(addr, bytes);
  }
  // The NUL-terminated string at addr when it lies wholly in script memory, else null.
  const char* ScriptString(std::uint32_t addr) const;
  bool IsAllocated(std::uint32_t offset) const;
  // Blocks handed out and not yet freed.
  std::uint32_t LiveBlocks() const { return liveBlocks_; }

  // The host address of offset 0; null until the first allocation commits the block.
  std::uint8_t* Base() const { return base_; }
  std::uint32_t HeapSize() const { return heapSize_; }
  std::uint32_t BlockBytes() const { return heapSize_ + 48; }
  std::uint32_t BottomStart() const { return kBottomStart; }
  std::uint32_t BottomTop() const { return bottomTop_; }
  std::uint32_t TopBottom() const { return topBottom_; }
  std::uint32_t TopEnd() const { return topEnd_; }
  std::uint32_t ClassTable(int region) const { return region == kTop ? topTable_ : bottomTable_; }
  std::uint32_t Header(std::uint32_t offset) const { return Word(offset - 4); }

  static int SizeClass(std::uint32_t n);

 private:
  static constexpr std::uint32_t kBottomStart = 16;
  // Class record fields (20 bytes each).
  static constexpr std::uint32_t kArray = 0, kPending = 4, kGrowing = 8, kCapacity = 12,
                                 kCount = 16, kRecordBytes = 20;

  std::uint32_t& Word(std::uint32_t offset) const {
    return *reinterpret_cast<std::uint32_t*>(base_ + offset);
  }
  std::uint32_t& Hdr(std::uint32_t offset) const { return Word(offset - 4); }
  std::uint32_t Size(std::uint32_t offset) const { return Hdr(offset) & kSizeMask; }
  std::uint32_t Record(int region, int cls) const {
    return ClassTable(region) + static_cast<std::uint32_t>(cls) * kRecordBytes;
  }
  std::uint32_t& Counter(int region, int cls) const {
    return Word(ClassTable(region) + kClassCount * kRecordBytes + static_cast<std::uint32_t>(cls) * 4);
  }

  void Initialize();
  std::uint32_t Allocate(std::int32_t bytes, std::int16_t alignment, bool fatal);
  std::uint32_t MarkHandedOut(std::uint32_t offset);
  bool IsScriptSpan(std::uint32_t addr, std::uint32_t bytes) const;
  std::uint32_t FindFree(std::uint32_t request, std::uint32_t align, int region);
  std::uint32_t BumpBottom(std::uint32_t request, std::uint32_t align);
  std::uint32_t BumpTop(std::uint32_t request, std::uint32_t align);
  void FreeBlock(std::uint32_t offset);
  void ClassInsert(std::uint32_t block, int region);
  void ClassRemove(std::uint32_t block);
  void DrainPending(std::uint32_t record, int region);
  void Regrow(std::uint32_t record);
  void ArrayInsert(std::uint32_t record, std::uint32_t block, int region);
  void SiftUp(std::uint32_t record, std::uint32_t pos, int region);
  void SiftDown(std::uint32_t record, std::uint32_t pos, int region);
  void Coalesce(int region);
  std::uint32_t LargestTopFree() const;

  void SetBits(std::vector<std::uint64_t>& bits, std::uint32_t firstWord, std::uint32_t words, bool on);
  static bool Bit(const std::vector<std::uint64_t>& bits, std::uint32_t word) {
    return (bits[word >> 6] >> (word & 63)) & 1;
  }

  std::uint32_t heapSize_;
  std::uint8_t* base_ = nullptr;
  bool initialized_ = false;
  std::uint32_t liveBlocks_ = 0;
  bool classesActive_ = false;
  bool coalescing_ = false;
  std::uint32_t bottomTop_ = 0, topBottom_ = 0, topEnd_ = 0;
  std::uint32_t topTable_ = 0, bottomTable_ = 0;
  std::uint32_t insertions_[2] = {0, 0};
  std::vector<std::uint64_t> starts_;
  std::vector<std::uint64_t> scriptWords_;
};

}  // namespace zov::script
