#include "script/NativeRegistry.h"

#include <cstdio>

#include "script/natives/NativeFamilies.h"

namespace zov::script {

namespace {

// The row's place in the table; `limit` for a record that is not one of its rows.
std::size_t Slot(const NativeInfo& row, std::size_t limit) {
  const auto at = reinterpret_cast<std::uintptr_t>(&row);
  const auto begin = reinterpret_cast<std::uintptr_t>(NativeTableBegin());
  const auto end = reinterpret_cast<std::uintptr_t>(NativeTableEnd());
  return at >= begin && at < end ? (at - begin) / sizeof(NativeInfo) : limit;
}

}  // namespace

bool NativeTable::Enter(std::span<const NativeEntry> family) {
  static_assert(kMaxRows >= 473);
  for (std::size_t i = 0; i < family.size(); ++i) {
    const NativeEntry& e = family[i];
    const NativeInfo* row = FindNative(e.cls, e.index);
    const char* problem = row == nullptr                 ? "has no row"
                          : e.function == nullptr        ? "has no code"
                          : slots_[Slot(*row, kMaxRows)] ? "already has code"
                                                         : nullptr;
    for (std::size_t j = 0; problem == nullptr && j < i; ++j) {
      if (family[j].cls == e.cls && family[j].index == e.index) problem = "is entered twice";
    }
    if (problem != nullptr) {
      std::fprintf(stderr, "native %u:%u %s; its family is not registered\n", e.cls, e.index, problem);
      return false;
    }
  }
  for (const NativeEntry& e : family) slots_[Slot(*FindNative(e.cls, e.index), kMaxRows)] = e.function;
  return true;
}

NativeFunction NativeTable::Find(const NativeInfo& row) const {
  const std::size_t slot = Slot(row, kMaxRows);
  return slot < kMaxRows ? slots_[slot] : nullptr;
}

NativeFunction RegisteredNative(const NativeInfo& row) {
  static const NativeTable table = [] {
    NativeTable made;
    for (natives::Family family : natives::AllFamilies()) made.Enter(family());
    return made;
  }();
  return table.Find(row);
}

}  // namespace zov::script
