/*
 * Keeps the load panel's rows as an owning chain of entries with a four-row window of plain
 * pointers into it. Fill appends to what is there, so a fresh list needs Clear first. Changes to
 * the chain must also renew the window, or its rows would point at deleted entries.
 */
#include "app/SaveList.h"

#include "app/MemcardManager.h"
#include "gamedata/TextDatabase.h"
#include "shell/App.h"

namespace zov::game::app {

SaveList::~SaveList() { Clear(); }

void SaveList::Clear() {
  // Unlinked one by one: a long chain of owning pointers must not recurse.
  while (head) head = std::move(head->next);
  for (Entry*& row : window) row = nullptr;
}

void SaveList::ShowFrom(Entry* first) {
  Entry* entry = first;
  for (Entry*& row : window) {
    row = entry;
    if (entry != nullptr) entry = entry->next.get();
  }
}

void SaveList::ResetWindow() {
  ShowFrom(head.get());
  cursor = 0;
}

void SaveList::Fill(App& app) {
  Entry* last = head.get();
  while (last != nullptr && last->next) last = last->next.get();
  bool made = false;
  auto append = [&](std::unique_ptr<Entry> entry) {
    entry->previous = last;
    Entry* added = entry.get();
    if (last != nullptr) {
      last->next = std::move(entry);
    } else {
      head = std::move(entry);
    }
    last = added;
  };
  if (MemcardManager* manager = GetMemcardManager(app)) {
    for (const std::unique_ptr<SaveListEntry>& record : manager->saveList) {
      auto entry = std::make_unique<Entry>();
      entry->text.assign(record->name.begin(), record->name.end());
      entry->path = record->path;
      // Borrowed from the manager, so it is valid only while the manager keeps that record.
      entry->record = record.get();
      append(std::move(entry));
      made = true;
    }
  }
  if (!made) {
    auto placeholder = std::make_unique<Entry>();
    if (app.textDatabase) placeholder->text = app.textDatabase->Lookup("nolevels", names);
    // The placeholder heads the list.
    placeholder->next = std::move(head);
    if (placeholder->next) placeholder->next->previous = placeholder.get();
    head = std::move(placeholder);
  }
  ResetWindow();
}

void SaveList::Remove(Entry* entry) {
  if (entry == nullptr) return;
  // The link that owns the entry: removing B from A, B, C makes A's next point to C and C's
  // previous to A.
  std::unique_ptr<Entry>& owner = entry->previous != nullptr ? entry->previous->next : head;
  if (owner.get() != entry) return;  // not one of ours
  std::unique_ptr<Entry> removed = std::move(owner);
  owner = std::move(removed->next);
  if (owner) owner->previous = removed->previous;
  ResetWindow();
}

bool SaveList::StepUp() {
  // On the top row the window scrolls instead of the cursor: rows 3 to 6 become 2 to 5, until the
  // head is reached.
  if (cursor == 0) {
    if (window[0] == nullptr || window[0]->previous == nullptr) return false;
    ShowFrom(window[0]->previous);
    return true;
  }
  if (cursor > 0) {
    --cursor;
    return true;
  }
  return false;
}

}  // namespace zov::game::app
