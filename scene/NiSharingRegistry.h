#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace zov::ni {

// Loaded objects offered for sharing by their sharing id. Entries are plain pointers: an
// object remembers its slot and empties it when it dies, so leaving takes constant time and
// the list never shrinks until sharing is switched off, which empties it.
template <class T>
class NiSharingRegistry {
 public:
  bool IsEnabled() const { return enabled_; }
  void SetEnabled(bool enabled) {
    enabled_ = enabled;
    if (!enabled) entries_.clear();
  }
  std::vector<T*>& Entries() { return entries_; }

  // The first live entry with this sharing id, or null.
  T* Find(std::uint32_t sharingId) const {
    for (T* entry : entries_) {
      if (entry && entry->sharingId == sharingId) return entry;
    }
    return nullptr;
  }

  // Adds the object unless it already holds its slot (a slot left stale by switching
  // sharing off is taken anew).
  void Add(T* object, std::int64_t& slot) {
    if (Holds(object, slot)) return;
    slot = static_cast<std::int64_t>(entries_.size());
    entries_.push_back(object);
  }

  void Remove(const T* object, std::int64_t slot) {
    if (Holds(object, slot)) entries_[static_cast<std::size_t>(slot)] = nullptr;
  }

 private:
  bool Holds(const T* object, std::int64_t slot) const {
    return slot >= 0 && static_cast<std::size_t>(slot) < entries_.size() &&
           entries_[static_cast<std::size_t>(slot)] == object;
  }

  bool enabled_ = true;
  std::vector<T*> entries_;
};

}  // namespace zov::ni
