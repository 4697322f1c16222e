// The memory-card manager's save files: Options.dat, Unlock.dat and the game saves, each one
// signed 4096-byte block in a container of its own.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "app/MemcardManager.h"
#include "app/SaveBlock.h"
#include "app/SaveStorage.h"
#include "base/ReportNotPorted.h"
#include "gamedata/TextDatabase.h"
#include "shell/App.h"
#include "shell/LevelProgress.h"
#include "shell/OptionsBlock.h"
#include "world/LoadedLevel.h"
#include "world/Session.h"

namespace zov::game::app {

namespace {

// Finds, reads, writes and names the memory-card saves, reaching the card through Storage(). A
// save call fills blockBuffer; WriteSaveBlock then writes it into a container and returns with the
// file handle still open, and PollSaveWrite later closes that handle and settles ioStatus. A load
// finishes within one call: find the container, read the block, check its signature, unpack the
// payload. createdSave carries the name of a newly made container between these steps, so that a
// failed write can remove it. The constant gives each extras slot five bytes, one for allCollected
// and four for best.
constexpr std::size_t kExtrasPayloadSize = LevelProgress::kSlotCount * 5;

// Going through unsigned char keeps bytes above 127 positive: 0xE9 becomes 0x00E9, where a signed
// char would be sign-extended.
std::wstring Widen(const char* narrow) {
  std::wstring wide;
  for (const char* c = narrow; *c != '\0'; ++c) wide.push_back(static_cast<wchar_t>(static_cast<unsigned char>(*c)));
  return wide;
}

}  // namespace

// Display names compare by the low byte of each code unit, as the console's did.
bool MemcardManager::IsSettingsSave(const std::wstring& name) {
  // The high byte is dropped, so a unit of 0x015A counts as 'Z' (0x5A).
  std::string narrow;
  for (wchar_t unit : name) narrow.push_back(static_cast<char>(unit & 0xFF));
  return narrow == "Zentrova Options" || narrow == "Zentrova Extras";
}

// A write still held open is closed first, because closing is what stores it. Only a failure
// touches ioStatus here; on success the caller decides the final status after its own checks.
std::int32_t MemcardManager::ReadSaveBlock(const std::string& path, std::vector<std::uint8_t>& out) {
  CloseOpenWrite();
  const std::int32_t result = zov::game::app::ReadSaveBlock(Storage(), path, out);
  if (result != SaveBlockRead) ioStatus = kIoFailed;
  return result;
}

bool MemcardManager::VerifySaveBlock(const std::vector<std::uint8_t>& bytes) {
  return zov::game::app::VerifySaveBlock(Storage(), bytes);
}

bool MemcardManager::SignSaveBlock(std::vector<std::uint8_t>& bytes) { return zov::game::app::SignSaveBlock(Storage(), bytes); }

// Does nothing without an open handle, so it may be called at any time. The result stays in
// openWriteStored, so PollSaveWrite still learns it when a read or a new write closed the handle
// earlier.
void MemcardManager::CloseOpenWrite() {
  if (openHandle == InvalidSaveHandle) return;
  openWriteStored = Storage().CloseHandle(openHandle);
  openHandle = InvalidSaveHandle;
}

// Common end of a write that could not be started; it returns false so that callers can write
// "return FailWrite()".
bool MemcardManager::FailWrite() {
  ioStatus = kIoFailed;
  DropCreatedSave();
  ClearWriteBuffers();
  return false;
}

void MemcardManager::DropCreatedSave() {
  // A container made for this write alone would list as an empty, broken save.
  if (createdSave) Storage().DeleteSaveGame(*createdSave);
  createdSave.reset();
}

// A true result means that the write was started, not that the save is stored: the outcome comes
// through PollSaveWrite. A null containerName selects gameSaveName, which BuildGameSave must have
// set before.
bool MemcardManager::WriteSaveBlock(const std::string& fileName, const std::wstring* containerName,
                                    std::int32_t iconKind) {
  CloseOpenWrite();
  SaveStorage& storage = Storage();
  const std::wstring name = containerName != nullptr ? *containerName : gameSaveName;
  std::string root;
  // Forgets the container of an earlier write, which a failure in this one must not delete.
  createdSave.reset();
  // The probe has to come before the OpenAlways call, which would make the container and hide
  // whether it was there already. Only a container that is new here may be deleted on failure; an
  // older one may hold the player's save.
  const bool existed = storage.CreateSaveGame(name, OpenExisting, root) == SaveErrorNone;
  if (storage.CreateSaveGame(name, OpenAlways, root) != SaveErrorNone) return FailWrite();
  if (!existed) createdSave = name;
  // The icon goes first: once the file is created, the save's old version is gone.
  if (!CopySaveIcon(name, iconKind)) return FailWrite();
  const std::uint32_t handle = storage.CreateFile(root + fileName, CreateAlways);
  if (handle == InvalidSaveHandle) return FailWrite();
  if (!storage.WriteFile(handle, blockBuffer.data(), static_cast<std::uint32_t>(blockBuffer.size()), kWriteKey)) {
    // The file is closed before FailWrite, which may delete the container it lies in.
    storage.CloseHandle(handle);
    return FailWrite();
  }
  // The handle stays open until the completion arrives. openWriteStored starts as true and is
  // replaced by the real result in CloseOpenWrite.
  openHandle = handle;
  openWriteStored = true;
  return true;
}

// Takes at most one completion per call. One with a different key is used up without changing any
// state here.
void MemcardManager::PollSaveWrite() {
  WriteCompletion completion;
  if (!Storage().PollWriteCompletion(completion)) return;
  if (completion.key != kWriteKey) return;
  // Closing the handle is what stores the save; a save that was not stored has failed.
  CloseOpenWrite();
  ioStatus = completion.error == 0 && openWriteStored ? kIoDone : kIoFailed;
  if (ioStatus == kIoFailed) DropCreatedSave();
  // After a success the container is a real save, so its name is forgotten and a later failure
  // cannot delete it.
  createdSave.reset();
  blockBuffer.clear();
}

// The container must already exist, since OpenExisting is used to get its root path. An unknown
// iconKind returns false, which makes WriteSaveBlock fail before it creates the data file.
bool MemcardManager::CopySaveIcon(const std::wstring& containerName, std::int32_t iconKind) {
  SaveStorage& storage = Storage();
  std::string root;
  if (storage.CreateSaveGame(containerName, OpenExisting, root) != SaveErrorNone) return false;
  const char* source = nullptr;
  switch (iconKind) {
    case kGameIcon: source = "d:\\SaveGameIcons\\saveimage.xbx"; break;
    case kOptionsIcon: source = "d:\\SaveGameIcons\\options_saveimage.xbx"; break;
    case kExtrasIcon: source = "d:\\SaveGameIcons\\extras_saveimage.xbx"; break;
    default: return false;
  }
  const std::string target = root + "saveimage.xbx";
  const bool copied = storage.CopyFile(source, target);
  return copied && storage.FileExists(target);
}

// Matches on the container's display name and does not open the file, so a true result does not
// prove that fileName exists; a read has to find that out. pathOut may be null and is left
// unchanged when nothing matches.
bool MemcardManager::FindSaveFile(const char* displayName, const char* fileName, std::string* pathOut) {
  SaveStorage& storage = Storage();
  const std::wstring wanted = Widen(displayName);
  SaveGameFindData data;
  const std::uint32_t handle = storage.FindFirstSaveGame(data);
  if (handle == InvalidSaveHandle) return false;
  bool found = false;
  do {
    if (data.name == wanted) {
      if (pathOut != nullptr) *pathOut = data.path + fileName;
      found = true;
      break;
    }
  } while (storage.FindNextSaveGame(handle, data));
  // Reached both after the break and at the end of the list, so the search handle is released
  // either way.
  storage.FindClose(handle);
  return found;
}

// Counts the containers in which Zentrova.dat can be opened. The settings saves are written under
// other file names and so do not add to the count.
std::int32_t MemcardManager::CountGameSaves() {
  SaveStorage& storage = Storage();
  SaveGameFindData data;
  const std::uint32_t handle = storage.FindFirstSaveGame(data);
  if (handle == InvalidSaveHandle) return 0;
  std::int32_t count = 0;
  do {
    const std::uint32_t file = storage.CreateFile(data.path + "Zentrova.dat", OpenExisting);
    if (file != InvalidSaveHandle) {
      ++count;
      storage.CloseHandle(file);
    }
  } while (storage.FindNextSaveGame(handle, data));
  storage.FindClose(handle);
  return count;
}

bool MemcardManager::HasRoomForGameSave() {
  if (CountGameSaves() >= 25) return false;
  const bool extrasSaved = FindSaveFile("Zentrova Extras", "Unlock.dat", nullptr);
  // 65536 bytes cover one save. Without an extras save the demand doubles, which leaves room for
  // that one too; exactly the demanded amount is enough.
  return Storage().GetFreeSpace() >= (extrasSaved ? 65536u : 131072u);
}

// Filters by name and not by content, so a container without Zentrova.dat is listed although
// CountGameSaves skips it. Its name is taken all the same, and BuildGameSave must avoid it.
void MemcardManager::ListGameSaveNames(std::vector<std::wstring>& out) {
  out.clear();
  SaveStorage& storage = Storage();
  SaveGameFindData data;
  const std::uint32_t handle = storage.FindFirstSaveGame(data);
  if (handle == InvalidSaveHandle) return;
  do {
    if (!IsSettingsSave(data.name)) out.push_back(data.name);
  } while (storage.FindNextSaveGame(handle, data));
  storage.FindClose(handle);
}

bool MemcardManager::WriteOptions() {
  std::vector<std::uint8_t> options;
  if (app != nullptr) app->SaveOptions(&options);
  ioStatus = kIoBusy;
  // Without an app the vector stays empty and the call fails here, before the card is touched.
  if (options.empty() || options.size() > SaveBlockMaxPayload) {
    ioStatus = kIoFailed;
    return false;
  }
  if (!BuildSaveBlock(Storage(), options, blockBuffer)) return FailWrite();
  const std::wstring name = L"Zentrova Options";
  return WriteSaveBlock("Options.dat", &name, kOptionsIcon);
}

bool MemcardManager::LoadOptions() {
  ioStatus = kIoBusy;
  std::string path;
  if (!FindSaveFile("Zentrova Options", "Options.dat", &path)) {
    ioStatus = kIoFailed;
    return false;
  }
  std::vector<std::uint8_t> block;
  const std::int32_t read = ReadSaveBlock(path, block);
  // A block of the wrong size counts as corrupt; other read errors leave the flag as it was.
  if (read == SaveBlockWrongSize) lastReadCorrupt = true;
  if (read != SaveBlockRead) {
    ioStatus = kIoFailed;
    return false;
  }
  std::vector<std::uint8_t> payload;
  if (!VerifySaveBlock(block) || !SaveBlockPayload(block, payload)) {
    lastReadCorrupt = true;
    ioStatus = kIoFailed;
    return false;
  }
  // A shorter block leaves the remaining options zero.
  payload.resize(std::max(payload.size(), sizeof(OptionsBlock)), 0);
  OptionsBlock options;
  // The payload now has at least sizeof(OptionsBlock) bytes, so the copy stays within it; surplus
  // bytes of a longer one are ignored.
  std::memcpy(&options, payload.data(), sizeof options);
  const bool applied = app != nullptr && app->ApplyOptions(options);
  ioStatus = applied ? kIoDone : kIoFailed;
  return applied;
}

bool MemcardManager::SaveExtras(const LevelProgress& records) {
  ioStatus = kIoBusy;
  std::vector<std::uint8_t> payload;
  payload.reserve(kExtrasPayloadSize);
  for (const LevelProgress::Slot& slot : records.slots) {
    payload.push_back(slot.allCollected);
    const std::uint32_t value = static_cast<std::uint32_t>(slot.best);
    // Low byte first, whatever the host's byte order: allCollected 1 and best 300 (0x12C) give 01
    // 2C 01 00 00. LoadExtras must read the same layout.
    for (int i = 0; i < 4; ++i) payload.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
  }
  if (!BuildSaveBlock(Storage(), payload, blockBuffer)) return FailWrite();
  const std::wstring name = L"Zentrova Extras";
  return WriteSaveBlock("Unlock.dat", &name, kExtrasIcon);
}

bool MemcardManager::LoadExtras(LevelProgress& out) {
  ioStatus = kIoBusy;
  std::string path;
  if (!FindSaveFile("Zentrova Extras", "Unlock.dat", &path)) {
    ioStatus = kIoFailed;
    return false;
  }
  std::vector<std::uint8_t> block;
  const std::int32_t read = ReadSaveBlock(path, block);
  if (read == SaveBlockWrongSize) lastReadCorrupt = true;
  if (read != SaveBlockRead) {
    ioStatus = kIoFailed;
    return false;
  }
  std::vector<std::uint8_t> payload;
  if (!VerifySaveBlock(block) || !SaveBlockPayload(block, payload)) {
    lastReadCorrupt = true;
    ioStatus = kIoFailed;
    return false;
  }
  // The size is compared before the resize hides it. A payload of another length still fills out,
  // with zeros for missing bytes, but the call returns false and the caller should not use the
  // result.
  const bool exact = payload.size() == kExtrasPayloadSize;
  payload.resize(std::max(payload.size(), kExtrasPayloadSize), 0);
  for (int i = 0; i < LevelProgress::kSlotCount; ++i) {
    const std::uint8_t* record = payload.data() + 5 * i;
    out.slots[i].allCollected = record[0];
    out.slots[i].best = static_cast<std::int32_t>(static_cast<std::uint32_t>(record[1]) |
                                                  static_cast<std::uint32_t>(record[2]) << 8 |
                                                  static_cast<std::uint32_t>(record[3]) << 16 |
                                                  static_cast<std::uint32_t>(record[4]) << 24);
  }
  ioStatus = exact ? kIoDone : kIoFailed;
  return exact;
}

bool MemcardManager::LoadGameSave(const std::string& path, std::vector<std::uint8_t>& payload) {
  // Cleared on entry, so afterwards the flag describes this load alone. Unlike in the settings
  // loads, any failed read counts as corrupt here.
  lastReadCorrupt = false;
  payload.clear();
  std::vector<std::uint8_t> block;
  if (ReadSaveBlock(path, block) != SaveBlockRead || !VerifySaveBlock(block) || !SaveBlockPayload(block, payload)) {
    lastReadCorrupt = true;
    return false;
  }
  return true;
}

bool MemcardManager::WriteGameSave() {
  std::vector<std::wstring> names;
  ListGameSaveNames(names);
  // The save being replaced gives up its name: a replacement of the same name is written
  // into that very container.
  if (overwriteName) {
    auto it = std::find(names.begin(), names.end(), *overwriteName);
    if (it != names.end()) names.erase(it);
  }
  // Nothing is written without a save text, nor for a text over the payload area.
  if (!BuildGameSave(names) || !BuildSaveBlock(Storage(), gamePayload, blockBuffer)) return FailWrite();
  return WriteSaveBlock("Zentrova.dat", nullptr, kGameIcon);
}

bool MemcardManager::BuildGameSave(const std::vector<std::wstring>& existingNames) {
  LoadedLevel* level = app != nullptr ? app->GetCurrentLoadedLevel() : nullptr;
  Session* session = level != nullptr ? level->GetSession() : nullptr;
  std::string text;
  if (session != nullptr) {
    session->WriteSaveText(&text, app->pendingLevel);
  } else {
    ReportNotPorted("memory cards: the in-game save without a level (0x000C2770 on null)");
  }
  text.resize(std::strlen(text.c_str()));  // the text ends at its NUL
  if (text.empty()) return false;

  auto entry = std::make_unique<SaveListEntry>();
  // The key is the eight characters from index 6 to 13. The min keeps substr from throwing on a
  // shorter text: with four characters it starts at 4 and yields an empty key.
  entry->levelKey = text.substr(std::min<std::size_t>(6, text.size()), 8);
  entry->level = entry->levelKey;
  entry->payload.assign(text.begin(), text.end());
  // Must precede the naming loop, because MakeGameSaveName takes the level key from savingEntry.
  savingEntry = AppendSaveEntry(std::move(entry));
  gamePayload.assign(text.begin(), text.end());

  // Each n gives a different name and the list is finite, so the loop ends. If the plain name is
  // taken, the next try ends in " (2)".
  for (int n = 1;; ++n) {
    gameSaveName = MakeGameSaveName(n);
    if (std::find(existingNames.begin(), existingNames.end(), gameSaveName) == existingNames.end()) break;
  }
  return true;
}

std::wstring MemcardManager::MakeGameSaveName(int n) {
  std::wstring name;
  const char* levelKey = savingEntry != nullptr ? savingEntry->levelKey.c_str() : "";
  const char16_t* levelText = app != nullptr && app->textDatabase ? app->textDatabase->Lookup(levelKey, nullptr)
                                                                    : u"(Not translated)";
  for (const char16_t* c = levelText; *c != 0; ++c) name.push_back(static_cast<wchar_t>(*c));

  LoadedLevel* level = app != nullptr ? app->GetCurrentLoadedLevel() : nullptr;
  Session* session = level != nullptr ? level->GetSession() : nullptr;
  char clock[64];
  if (session != nullptr) {
    const float seconds = session->ageSeconds;
    // Minutes are cut off and seconds rounded: ageHours 1 and ageSeconds 125.4 give " 1h 2m 5s",
    // as 125.4 / 60 is cut to 2 and 125 % 60 is 5.
    std::snprintf(clock, sizeof clock, " %dh %dm %ds", session->ageHours, static_cast<int>(seconds / 60.0f),
                  static_cast<int>(seconds + 0.5f) % 60);
  } else {
    std::snprintf(clock, sizeof clock, " 00h 00m 00s");
  }
  name += Widen(clock);
  if (n > 1) {
    std::snprintf(clock, sizeof clock, " (%d)", n);
    name += Widen(clock);
  }
  return name;
}

// The name goes too, so a new game save has to pass through BuildGameSave again.
void MemcardManager::ClearWriteBuffers() {
  blockBuffer.clear();
  gamePayload.clear();
  gameSaveName.clear();
}

}  // namespace zov::game::app
