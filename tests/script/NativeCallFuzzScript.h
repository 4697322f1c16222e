#pragma once
// The script the natives' fuzz harnesses run: fuzz bytes read five to a call.
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <span>
#include <vector>

#include "script/NativeCalls.h"
#include "script/natives/NativeFamilies.h"
#include "tests/fixtures/ScriptImageBuilder.h"

namespace zov::script::test {

// Every entry of the families, in their order.
inline std::vector<const NativeEntry*> EntriesOfFamilies(std::span<const natives::Family> families) {
  std::vector<const NativeEntry*> all;
  for (natives::Family family : families) {
    for (const NativeEntry& e : family()) all.push_back(&e);
  }
  return all;
}

inline std::vector<const NativeEntry*> EntriesOfFamilies(std::initializer_list<natives::Family> families) {
  return EntriesOfFamilies(std::span<const natives::Family>(families.begin(), families.size()));
}

// Per call: the first byte picks the entry; the next four pick its argument cells (a name,
// one of `slots` global words, a small int — with `negativeInts` the high bit makes it
// negative —, a float); the last also picks the global word a one-word result goes to.
// Longer results go to the globals past the slots.
inline std::vector<std::uint8_t> NativeCallScript(const std::uint8_t* data, std::size_t size,
                                                  const std::vector<const NativeEntry*>& entries,
                                                  std::span<const char* const> names, std::uint32_t slots,
                                                  bool negativeInts = false) {
  using fixtures::ScriptImageBuilder;
  ScriptImageBuilder b;
  b.GlobalsSize(slots * 4 + 128);
  for (std::size_t at = 0; at + 5 <= size; at += 5) {
    const NativeEntry& e = *entries[data[at] % entries.size()];
    const NativeInfo& row = *FindNative(e.cls, e.index);
    for (std::uint32_t cell = 0; cell < row.argBytes / 4; ++cell) {
      const std::uint8_t c = data[at + 1 + (cell % 4)] + static_cast<std::uint8_t>(cell * 37);
      switch (c % 4) {
        case 0: b.PushString(names[(c / 4) % names.size()]); break;
        case 1: b.Push(ScriptImageBuilder::kGlobals, ((c / 4) % slots) * 4); break;
        case 2: b.PushInt(negativeInts && (c & 0x80) ? 0xFFFFFFFFu - c / 4 : c / 4); break;
        default: b.PushFloat(static_cast<float>(c / 4) - 16.0f); break;
      }
    }
    b.Native(e.cls, e.index);
    if (row.retBytes == 4) b.Pop(ScriptImageBuilder::kGlobals, (data[at + 4] % slots) * 4);
    else if (row.retBytes > 0) b.PopBlock(ScriptImageBuilder::kGlobals, slots * 4, row.retBytes);
  }
  b.End();
  return b.File();
}

}  // namespace zov::script::test
