#pragma once
#include <cstdint>
#include <memory>
#include <string>

namespace zov::game::app {

class App;
class TextTable;
struct SaveListEntry;

// The list of a load panel: the game saves of the memory-card manager's save list as a
// doubly linked list, shown through a window of four rows with a cursor on one of them.
class SaveList {
 public:
  static constexpr int kRows = 4;

  // One row of the list; the list owns every entry from its head on.
  struct Entry {
    std::u16string text;
    std::string path;                // copy of the save record's path
    SaveListEntry* record = nullptr;  // the manager's record; null for the placeholder
    std::unique_ptr<Entry> next;
    Entry* previous = nullptr;
  };

  SaveList() = default;
  ~SaveList();
  SaveList(const SaveList&) = delete;
  SaveList& operator=(const SaveList&) = delete;

  // One entry per record of the manager's save list, or the "nolevels" placeholder when it
  // has none; the window from the head, cursor 0.
  void Fill(App& app);
  // Deletes every entry; the cursor stays.
  void Clear();
  // Unlinks and deletes the entry; the window starts at the head again, cursor 0.
  void Remove(Entry* entry);
  // Without sounds or highlight: the cursor or the window one row up; false at the top.
  bool StepUp();
  Entry* Selected() const { return cursor >= 0 && cursor < kRows ? window[cursor] : nullptr; }
  Entry* Head() const { return head.get(); }
  // The window from the head, cursor 0.
  void ResetWindow();
  // The window's rows from `first` on (null past the end).
  void ShowFrom(Entry* first);

  std::unique_ptr<Entry> head;
  Entry* window[kRows] = {};
  std::int32_t cursor = 0;
  TextTable* names = nullptr;  // "Language/LEVELNAMES.ldb"; null without a text database
};

}  // namespace zov::game::app
