#include "app/HostSaveStorage.h"

#include <algorithm>
#include <cstdio>
#include <set>

#include "app/DiskFileSystem.h"
#include "base/CaseInsensitiveCompare.h"

namespace zov::game::app {
namespace fs = std::filesystem;
namespace {

constexpr const char* NameFile = "name.txt";
constexpr const char* NewSuffix = "~new";
constexpr const char* OldSuffix = "~old";
constexpr const char* DeletedSuffix = "~del";

bool EndsWith(const std::string& text, const char* suffix) {
  const std::string_view s(suffix);
  return text.size() > s.size() && text.compare(text.size() - s.size(), s.size(), s) == 0;
}

bool IsStagingName(const std::string& name) {
  return EndsWith(name, NewSuffix) || EndsWith(name, OldSuffix) || EndsWith(name, DeletedSuffix);
}

// A name that stays one entry inside the save's folder.
bool IsPlainName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\") == std::string::npos &&
         name.find('\0') == std::string::npos;
}

// name.txt holds 16-bit units in one- to three-byte sequences; units are never combined into
// pairs, so whatever the game stores comes back unit for unit.
std::wstring DecodeName(const std::vector<std::uint8_t>& bytes) {
  std::wstring name;
  std::size_t i = 0;
  while (i < bytes.size()) {
    const unsigned b0 = bytes[i];
    const std::size_t left = bytes.size() - i - 1;
    if (b0 >= 0xE0 && left >= 2) {
      name.push_back(static_cast<wchar_t>(((b0 << 12) | ((bytes[i + 1] << 6) & 0xFFF) | (bytes[i + 2] & 0x3F)) & 0xFFFF));
      i += 3;
    } else if (b0 >= 0xC0 && left >= 1) {
      name.push_back(static_cast<wchar_t>(((b0 << 6) & 0x7FF) | (bytes[i + 1] & 0x3F)));
      i += 2;
    } else {
      name.push_back(static_cast<wchar_t>(b0));
      i += 1;
    }
  }
  return name;
}

std::vector<std::uint8_t> EncodeName(const std::wstring& name) {
  std::vector<std::uint8_t> bytes;
  for (wchar_t c : name) {
    const unsigned u = static_cast<unsigned>(c) & 0xFFFF;
    if (u < 0x80) {
      bytes.push_back(static_cast<std::uint8_t>(u));
    } else if (u < 0x800) {
      bytes.push_back(static_cast<std::uint8_t>(0xC0 | (u >> 6)));
      bytes.push_back(static_cast<std::uint8_t>(0x80 | (u & 0x3F)));
    } else {
      bytes.push_back(static_cast<std::uint8_t>(0xE0 | (u >> 12)));
      bytes.push_back(static_cast<std::uint8_t>(0x80 | ((u >> 6) & 0x3F)));
      bytes.push_back(static_cast<std::uint8_t>(0x80 | (u & 0x3F)));
    }
  }
  return bytes;
}

// The id read as hexadecimal as far as it parses, saturated to the counter's range.
std::uint32_t IdNumber(const std::string& id) {
  std::uint64_t value = 0;
  for (char c : id) {
    int digit;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    else break;
    value = std::min<std::uint64_t>(value * 16 + static_cast<unsigned>(digit), 0xFFFFFFFFu);
  }
  return static_cast<std::uint32_t>(value);
}

}  // namespace

HostSaveStorage::HostSaveStorage(fs::path root, SaveFileSystem* fileSystem) : root_(std::move(root)), fs_(fileSystem) {
  if (!fs_) {
    ownFileSystem_ = std::make_unique<DiskFileSystem>();
    fs_ = ownFileSystem_.get();
  }
  if (!Load()) containers_.clear();
}

HostSaveStorage::~HostSaveStorage() = default;

fs::path HostSaveStorage::Folder(const std::string& id, const char* suffix) const {
  return root_ / PathFromUtf8(id + suffix);
}

bool HostSaveStorage::Recover(const std::string& id) {
  const fs::path current = Folder(id), fresh = Folder(id, NewSuffix), old = Folder(id, OldSuffix);
  // A deleted save's remains: the rename that deleted it had already happened.
  if (!fs_->RemoveAll(Folder(id, DeletedSuffix))) return false;
  const bool hasCurrent = fs_->Exists(current), hasFresh = fs_->Exists(fresh), hasOld = fs_->Exists(old);
  if (hasCurrent) {
    // The swap never started (the new copy may be incomplete) or it ended: "<id>" counts.
    return fs_->RemoveAll(fresh) && fs_->RemoveAll(old);
  }
  if (hasFresh && hasOld) {
    // Stopped between the two renames: the old copy was moved aside only once the new one
    // was complete, so the new one goes in.
    if (!fs_->Rename(fresh, current) || !fs_->SyncFolder(root_)) return false;
    fs_->RemoveAll(old);
    return true;
  }
  if (hasOld) return fs_->Rename(old, current) && fs_->SyncFolder(root_);
  // A first write that never completed: the save did not exist before it.
  return fs_->RemoveAll(fresh);
}

bool HostSaveStorage::Load() {
  fs_->CreateFolders(root_);
  std::vector<SaveFileSystem::Entry> entries;
  if (!fs_->ListFolder(root_, entries, loadError_)) return false;

  std::set<std::string> unsettled;
  for (const SaveFileSystem::Entry& entry : entries) {
    const std::string name = Utf8FromPath(entry.name);
    if (entry.kind == SaveFileSystem::EntryKind::Folder && IsStagingName(name)) {
      unsettled.insert(name.substr(0, name.size() - 4));
    }
  }
  for (const std::string& id : unsettled) {
    if (!Recover(id)) {
      loadError_ = "cannot finish the interrupted write of the save " + Utf8FromPath(Folder(id));
      return false;
    }
  }
  if (!unsettled.empty() && !fs_->ListFolder(root_, entries, loadError_)) return false;

  std::vector<fs::path> folders;
  for (const SaveFileSystem::Entry& entry : entries) {
    if (entry.kind == SaveFileSystem::EntryKind::Folder && !IsStagingName(Utf8FromPath(entry.name))) {
      folders.push_back(entry.name);
    }
  }
  std::sort(folders.begin(), folders.end(), [](const fs::path& a, const fs::path& b) { return a.native() < b.native(); });

  for (const fs::path& folder : folders) {
    SaveContainer container;
    container.id = Utf8FromPath(folder);
    const std::uint32_t number = IdNumber(container.id);
    nextId_ = std::max(nextId_, number == 0xFFFFFFFFu ? number : number + 1);
    if (LoadContainer(root_ / folder, container.id, container)) {
      stored_[container.id] = container;
      containers_.push_back(std::move(container));
    }
    else if (!loadError_.empty()) return false;
  }
  return true;
}

bool HostSaveStorage::LoadContainer(const fs::path& folder, const std::string& id, SaveContainer& out) {
  std::vector<SaveFileSystem::Entry> entries;
  if (!fs_->ListFolder(folder, entries, loadError_)) return false;
  for (const SaveFileSystem::Entry& entry : entries) {
    if (entry.kind != SaveFileSystem::EntryKind::File) continue;
    const std::string name = Utf8FromPath(entry.name);
    std::vector<std::uint8_t> bytes;
    if (!fs_->ReadFile(folder / entry.name, bytes)) {
      // Loading it without this file would write the file back empty on the next change.
      std::fprintf(stderr, "saves: cannot read %s; the save %s is left alone for this run\n",
                   Utf8FromPath(folder / entry.name).c_str(), id.c_str());
      return false;
    }
    if (name == NameFile) out.name = DecodeName(bytes);
    else out.files[LowerAscii(name)] = SaveFileEntry{name, std::move(bytes)};
  }
  return true;
}

bool HostSaveStorage::PersistSave(SaveContainer& container) {
  if (Store(container)) return true;
  const auto it = stored_.find(container.id);
  if (it != stored_.end()) {
    container.name = it->second.name;
    container.files = it->second.files;
  } else {
    container.files.clear();
  }
  DropOpenWrites(container.id);
  return false;
}

bool HostSaveStorage::Store(SaveContainer& container) {
  // After a failed load the folder may hold saves this storage never saw; writing could
  // replace one of them.
  if (!Loaded()) return false;
  if (!IsPlainName(container.id) || IsStagingName(container.id)) return false;
  for (const auto& [key, entry] : container.files) {
    if (!IsPlainName(entry.name)) return false;
  }
  // Not this run's folder: another run (or a hand) put a save there after the load.
  if (!stored_.count(container.id) && OnDisk(container.id)) return false;
  if (!fs_->CreateFolders(root_) || !Recover(container.id)) return false;

  const fs::path current = Folder(container.id), fresh = Folder(container.id, NewSuffix),
                 old = Folder(container.id, OldSuffix);
  const bool replacing = fs_->Exists(current);
  if (!replacing && (container.files.empty() || (copying_ && unstored_.count(container.id)))) {
    unstored_.insert(container.id);
    return true;
  }
  bool ok = fs_->CreateFolders(fresh) && fs_->WriteFile(fresh / NameFile, EncodeName(container.name));
  for (auto it = container.files.begin(); ok && it != container.files.end(); ++it) {
    ok = fs_->WriteFile(fresh / PathFromUtf8(it->second.name), it->second.bytes);
  }
  if (ok && replacing) {
    // Whatever else the folder holds (sub-folders, files put there by hand) moves on with it.
    std::vector<SaveFileSystem::Entry> entries;
    std::string error;
    ok = fs_->ListFolder(current, entries, error);
    for (auto it = entries.begin(); ok && it != entries.end(); ++it) {
      const std::string name = Utf8FromPath(it->name);
      if (name == NameFile || container.files.count(LowerAscii(name))) continue;
      ok = fs_->Copy(current / it->name, fresh / it->name);
    }
  }
  ok = ok && fs_->SyncFolder(fresh);
  if (!ok) {
    fs_->RemoveAll(fresh);
    return false;
  }
  if (replacing && !fs_->Rename(current, old)) {
    fs_->RemoveAll(fresh);
    return false;
  }
  if (!fs_->Rename(fresh, current)) {
    if (replacing) fs_->Rename(old, current);
    // A first version left behind would keep the id taken and refuse the store made again.
    else fs_->RemoveAll(fresh);
    return false;
  }
  // In place: from here the folder holds the new version, even if the sync below fails.
  unstored_.erase(container.id);
  stored_[container.id] = container;
  if (!fs_->SyncFolder(root_)) return false;
  fs_->RemoveAll(old);
  return true;
}

bool HostSaveStorage::CopyFile(const std::string& gamePath, const std::string& savePath) {
  copying_ = true;
  const bool stored = MemorySaveStorage::CopyFile(gamePath, savePath);
  copying_ = false;
  return stored;
}

bool HostSaveStorage::RemoveSave(SaveContainer& container) {
  if (!Loaded() || !IsPlainName(container.id) || IsStagingName(container.id)) return false;
  // A save never stored has no folder; one under its id now is another's.
  if (!stored_.count(container.id)) {
    unstored_.erase(container.id);
    return true;
  }
  if (!Recover(container.id)) return false;
  const fs::path current = Folder(container.id), deleted = Folder(container.id, DeletedSuffix);
  unstored_.erase(container.id);
  if (!fs_->Exists(current)) {
    stored_.erase(container.id);
    return true;
  }
  if (!fs_->Rename(current, deleted)) return false;
  stored_.erase(container.id);
  // From here the save is gone; what is left of its files is removed now or at the next start.
  fs_->SyncFolder(root_);
  fs_->RemoveAll(deleted);
  return true;
}

bool HostSaveStorage::OnDisk(const std::string& id) {
  for (const char* suffix : {"", NewSuffix, OldSuffix, DeletedSuffix}) {
    if (fs_->Exists(Folder(id, suffix))) return true;
  }
  return false;
}

bool HostSaveStorage::IdTaken(const std::string& id) {
  return MemorySaveStorage::IdTaken(id) || (IsPlainName(id) && OnDisk(id));
}

std::uint64_t HostSaveStorage::GetFreeSpace() {
  std::uint64_t available = 0;
  if (!fs_->FreeSpace(root_, available)) available = 0;
  freeSpace_ = available;
  return available;
}

}  // namespace zov::game::app
