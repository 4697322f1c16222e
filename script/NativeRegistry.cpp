#include "script/NativeRegistry.h"

#include <array>
#include <cstdio>

namespace zov::script {

namespace {

// One slot per row of the native table, found by the row's place in the table.
constexpr std::size_t kMaxRows = 512;
std::array<NativeFunction, kMaxRows> registered{};

// The row's place in the table; kMaxRows for a record that is not one of its rows.
std::size_t Slot(const NativeInfo& row) {
  const auto at = reinterpret_cast<std::uintptr_t>(&row);
  const auto begin = reinterpret_cast<std::uintptr_t>(NativeTableBegin());
  const auto end = reinterpret_cast<std::uintptr_t>(NativeTableEnd());
  return at >= begin && at < end ? (at - begin) / sizeof(NativeInfo) : kMaxRows;
}

}  // namespace

bool RegisterNatives(std::span<const NativeEntry> family) {
  static_assert(kMaxRows >= 473);
  for (std::size_t i = 0; i < family.size(); ++i) {
    const NativeEntry& e = family[i];
    const NativeInfo* row = FindNative(e.cls, e.index);
    const char* problem = row == nullptr            ? "has no row"
                          : e.function == nullptr   ? "has no code"
                          : registered[Slot(*row)]  ? "already has code"
                                                    : nullptr;
    for (std::size_t j = 0; problem == nullptr && j < i; ++j) {
      if (family[j].cls == e.cls && family[j].index == e.index) problem = "is entered twice";
    }
    if (problem != nullptr) {
      std::fprintf(stderr, "native %u:%u %s; its family is not registered\n", e.cls, e.index, problem);
      return false;
    }
  }
  for (const NativeEntry& e : family) registered[Slot(*FindNative(e.cls, e.index))] = e.function;
  return true;
}

void ClearRegisteredNatives() { registered.fill(nullptr); }

NativeFunction RegisteredNative(const NativeInfo& row) {
  const std::size_t slot = Slot(row);
  return slot < kMaxRows ? registered[slot] : nullptr;
}

}  // namespace zov::script
