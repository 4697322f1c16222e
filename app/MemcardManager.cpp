/*
 * Runs the flow states one operation per tick and keeps the list of saves behind the save panel. A
 * start goes through PrepareFlow and PlaceEntryState, which leaves the first state in pending;
 * Update moves it to current and then calls Enter, Update or Exit as its phase says. saveList owns
 * the entries; top points at the one in the panel's first row, and row is the highlighted offset
 * below it. Labels and arrows are derived from these, so RefreshSavePanel has to run after the
 * list or top has changed.
 */
#include "app/MemcardManager.h"

#include "app/Context.h"
#include "app/MemorySaveStorage.h"
#include "app/MenuScene.h"
#include "app/SaveStorage.h"
#include "base/CaseInsensitiveCompare.h"
#include "gamedata/TextDatabase.h"
#include "hud/TextObject.h"
#include "scene/NiSwitchNode.h"
#include "shell/App.h"

namespace zov::game::app {

MemcardManager* GetMemcardManager(const App& app) {
  return dynamic_cast<MemcardManager*>(app.memcardManager.get());
}

MemcardManager::MemcardManager(App& appIn) : app(&appIn), savePanel(*this) {}

// The states hold a reference to the manager, so they are dropped while its panel and list still
// exist; in the members' reverse order savePanel would be gone before them.
MemcardManager::~MemcardManager() {
  pending.reset();
  current.reset();
  saveList.clear();
}

void MemcardManager::Init() {
  if (app->textDatabase) levelNames = app->textDatabase->Get("Language/LEVELNAMES.ldb");
  savePanel.Reset();
  savePanel.Load(*app);
  AddNewSaveEntry();
  dialog.Load(*app);
  LoadSounds();
}

void MemcardManager::LoadSounds() {
  sound::GameSound* sound = app != nullptr ? app->sound : nullptr;
  if (sound == nullptr) return;
  dialogOpenSound = sound->LoadSound("sounds/menu/Pause_fold_down.wav", false);
  dialogCloseSound = sound->LoadSound("sounds/menu/Pause_fold_up.wav", false);
  dialog.scrollSound = sound->LoadSound("sounds/menu/scroll.wav", false);
  dialog.limitSound = sound->LoadSound("sounds/menu/scrolllimit.wav", false);
  dialog.selectSound = sound->LoadSound("sounds/menu/select.wav", false);
  savePanel.scrollSound = sound->LoadSound("sounds/menu/scroll.wav", false);
  savePanel.limitSound = sound->LoadSound("sounds/menu/scrolllimit.wav", false);
  savePanel.selectSound = sound->LoadSound("sounds/menu/select.wav", false);
}

SaveStorage& MemcardManager::Storage() {
  if (app != nullptr && app->services.saveStorage != nullptr) return *app->services.saveStorage;
  // Created on first use and kept, so that without a storage service later calls find what earlier
  // ones stored.
  if (!privateStorage) privateStorage = std::make_unique<MemorySaveStorage>();
  return *privateStorage;
}

void MemcardManager::Update() {
  dialog.Tick();
  savePanel.Tick();
  pads.Update(app->padSet);
  if (!active) return;
  // Polled before the state runs, so that the state sees this tick's ioStatus.
  PollSaveWrite();
  if (FlowState* state = current.get()) {
    // The state may finish, and so delete itself, inside its own operation.
    switch (state->phase) {
      case FlowState::kEnter: state->Enter(); break;
      case FlowState::kUpdate: state->Update(); break;
      case FlowState::kExit: state->Exit(); break;
      default: break;
    }
  } else {
    // With no state left the manager stays active while the box is visible, then switches itself
    // off. A pending state only changes slots here; its Enter first runs on the next tick.
    if (!pending && !dialog.visible) {
      active = false;
      return;
    }
    current = std::move(pending);
  }
  // While a flow runs the box's clock gets a second half tick.
  dialog.Tick();
}

void MemcardManager::Draw() {
  if (savePanel.moving) savePanel.Draw();
  dialog.Draw();
}

void MemcardManager::PrepareFlow() {
  // Every flow opens the box or the save panel; their samples may have been unloaded since
  // the last flow (the front end's Leave unloads every sound). Loading a loaded sample only
  // finds it again.
  LoadSounds();
  if (active) return;
  pending.reset();
  current.reset();
  active = true;
}

bool MemcardManager::PlaceEntryState(std::unique_ptr<FlowState> state) {
  if (pending) return false;
  pending = std::move(state);
  return true;
}

void MemcardManager::Reset() {
  pending.reset();
  current.reset();
  // A prompt closes its box in its Exit, which a deleted state never runs: no box stays up
  // without the flow that answers it.
  dialog.Dismiss();
}

void MemcardManager::Deactivate() { active = false; }

bool MemcardManager::IsIngame() const {
  return app != nullptr && app->current != nullptr && EqualsIgnoreCase(app->current->name, "Ingame");
}

void MemcardManager::PlaySelectSound() { PlayPanelSound(savePanel.selectSound); }

void MemcardManager::PlayPanelSound(sound::GameSound::SampleHandle sample) {
  if (app != nullptr && app->sound != nullptr) app->sound->PlaySound(sample, false);
}

// The save list and its cursor.

std::size_t MemcardManager::IndexOf(const SaveListEntry* entry) const {
  // size() stands for not found, also for null. Adding row cannot bring it back into range, so
  // callers need one bounds check: with 5 entries a lost top gives 5 + 2 = 7.
  for (std::size_t i = 0; i < saveList.size(); ++i) {
    if (saveList[i].get() == entry) return i;
  }
  return saveList.size();
}

void MemcardManager::ClearSaveList() {
  saveList.clear();
  // top and savingEntry are plain pointers into the list and would dangle after the clear.
  top = nullptr;
  row = 0;
  savingEntry = nullptr;
}

SaveListEntry* MemcardManager::AppendSaveEntry(std::unique_ptr<SaveListEntry> entry) {
  // Entries live on the heap, so growth of the vector moves their owners but not the entries, and
  // pointers such as top stay valid. Each append also puts the cursor back to the first entry.
  SaveListEntry* added = entry.get();
  saveList.push_back(std::move(entry));
  top = saveList.front().get();
  row = 0;
  for (ni::NiSwitchNode* rowSwitch : savePanel.rowSwitches) ShowSwitchChild(rowSwitch, 0);
  ShowSwitchChild(savePanel.rowSwitches[0], 1);
  return added;
}

void MemcardManager::AddNewSaveEntry() {
  auto entry = std::make_unique<SaveListEntry>();
  entry->level = SaveListEntry::kNewSaveLevel;
  AppendSaveEntry(std::move(entry));
}

void MemcardManager::BuildSaveList() {
  // Appends to what is there, so the flows call ClearSaveList first. The path must be built as in
  // DeleteListedSave, which compares the two strings exactly.
  SaveStorage& storage = Storage();
  SaveGameFindData data;
  const std::uint32_t handle = storage.FindFirstSaveGame(data);
  if (handle == InvalidSaveHandle) return;
  do {
    if (IsSettingsSave(data.name)) continue;
    auto entry = std::make_unique<SaveListEntry>();
    entry->path = data.path + "Zentrova.dat";
    entry->name = data.name;
    AppendSaveEntry(std::move(entry));
  } while (storage.FindNextSaveGame(handle, data));
  storage.FindClose(handle);
}

void MemcardManager::RemoveSaveEntry(SaveListEntry* entry) {
  const std::size_t index = IndexOf(entry);
  if (index == saveList.size()) return;
  // A removed top becomes null, and RefreshSavePanel then takes the first entry; row stays as it
  // is.
  if (top == entry) top = nullptr;
  if (savingEntry == entry) savingEntry = nullptr;
  saveList.erase(saveList.begin() + static_cast<std::ptrdiff_t>(index));
}

SaveListEntry* MemcardManager::CurrentSaveEntry() {
  if (savePanel.delay > 0.0f || top == nullptr) return nullptr;
  // With top at index 2 and row 1 this is entry 3. A sum past the end gives null.
  const std::size_t index = IndexOf(top) + static_cast<std::size_t>(row);
  return index < saveList.size() ? saveList[index].get() : nullptr;
}

// newRow must be 0 to 2, as it indexes the row switches directly; both cursor moves step by one
// from a row where that holds.
void MemcardManager::HighlightRow(std::int32_t newRow) {
  if (row >= 0 && row < 3) ShowSwitchChild(savePanel.rowSwitches[row], 0);
  row = newRow;
  ShowSwitchChild(savePanel.rowSwitches[row], 1);
}

bool MemcardManager::MoveSaveCursorDown() {
  // Moves and limit hits both set moveDelay to 5, and further input is ignored until it has
  // dropped below 1.
  if (savePanel.moveDelay >= 1) return true;
  if (row == 0 || row == 1) {
    if (saveList.empty()) return false;
    const std::size_t highlighted = top != nullptr ? IndexOf(top) + static_cast<std::size_t>(row) : saveList.size();
    if (highlighted + 1 >= saveList.size()) {
      PlayPanelSound(savePanel.limitSound);
      savePanel.moveDelay = 5;
      return false;
    }
    HighlightRow(row + 1);
    PlayPanelSound(savePanel.scrollSound);
    savePanel.moveDelay = 5;
    return true;
  }
  // The last row: the window scrolls while an entry is hidden below it.
  const std::size_t topIndex = IndexOf(top);
  // With 5 entries the window can start at index 2 at most: from 1, 1 + 3 < 5 scrolls it; from 2
  // the sum is 5 and the limit sounds.
  if (top != nullptr && topIndex + 3 < saveList.size()) {
    top = saveList[topIndex + 1].get();
    PlayPanelSound(savePanel.scrollSound);
    savePanel.moveDelay = 5;
    RefreshSavePanel();
  } else {
    PlayPanelSound(savePanel.limitSound);
    savePanel.moveDelay = 5;
  }
  return true;
}

bool MemcardManager::MoveSaveCursorUp() {
  if (savePanel.moveDelay >= 1) return true;
  if (row == 1 || row == 2) {
    if (saveList.empty()) return false;
    const std::size_t highlighted = top != nullptr ? IndexOf(top) + static_cast<std::size_t>(row) : saveList.size();
    if (highlighted < saveList.size()) {
      HighlightRow(row - 1);
      PlayPanelSound(savePanel.scrollSound);
      savePanel.moveDelay = 5;
      return true;
    }
    PlayPanelSound(savePanel.limitSound);
    savePanel.moveDelay = 5;
    return false;
  }
  const std::size_t topIndex = IndexOf(top);
  // The test for index 0 also guards the subtraction below, where an unsigned 0 - 1 would wrap to
  // a huge index.
  if (saveList.empty() || top == nullptr || topIndex == 0) {
    PlayPanelSound(savePanel.limitSound);
    savePanel.moveDelay = 5;
  } else {
    top = saveList[topIndex - 1].get();
    PlayPanelSound(savePanel.scrollSound);
    savePanel.moveDelay = 5;
    RefreshSavePanel();
  }
  return true;
}

void MemcardManager::SetSaveRowTexts() {
  TextObject* text = savePanel.rowText.get();
  // Old labels are removed through their ids before new ones are added, or both would hang on the
  // same anchors. An id of 0 means no label, which rows past the end of the list keep.
  for (std::uint16_t& id : savePanel.rowTextIds) {
    if (text != nullptr && id != 0) text->RemoveString(id);
    id = 0;
  }
  if (text == nullptr || top == nullptr) return;
  std::size_t index = IndexOf(top);
  for (int i = 0; i < 3 && index < saveList.size(); ++i, ++index) {
    const SaveListEntry& entry = *saveList[index];
    std::u16string label;
    if (entry.IsNewSave()) {
      if (app != nullptr && app->textDatabase) label = app->textDatabase->Lookup(SaveListEntry::kNewSaveLevel, levelNames);
    } else {
      label.assign(entry.name.begin(), entry.name.end());
    }
    savePanel.rowTextIds[i] = text->AddStringToNode(label, savePanel.rowAnchors[i], -1.0f, -1.0f);
  }
}

void MemcardManager::UpdateSaveArrows() {
  ShowSwitchChild(savePanel.topArrow, 0);
  ShowSwitchChild(savePanel.bottomArrow, 0);
  if (top == nullptr) return;
  const std::size_t topIndex = IndexOf(top);
  // With 5 entries, top at index 1 shows both arrows and at 2 only the upper one.
  if (topIndex != 0) ShowSwitchChild(savePanel.topArrow, 1);
  if (topIndex + 3 < saveList.size()) ShowSwitchChild(savePanel.bottomArrow, 1);
}

void MemcardManager::RefreshSavePanel() {
  if (top == nullptr && !saveList.empty()) top = saveList.front().get();
  for (ni::NiSwitchNode* rowSwitch : savePanel.rowSwitches) ShowSwitchChild(rowSwitch, 0);
  SetSaveRowTexts();
  if (savePanel.rowText) savePanel.rowText->Update();
  UpdateSaveArrows();
  for (ni::NiSwitchNode* rowSwitch : savePanel.rowSwitches) ShowSwitchChild(rowSwitch, 0);
  if (row >= 0 && row < 3) ShowSwitchChild(savePanel.rowSwitches[row], 1);
}

void MemcardManager::ResetSavePanelRows() {
  // Puts the highlight back on the first row; a set top, and so the visible window, is not moved.
  row = 0;
  RefreshSavePanel();
  row = 0;
}

}  // namespace zov::game::app
