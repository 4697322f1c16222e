#include "app/MemorySaveStorage.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "app/SavePath.h"
#include "base/CaseInsensitiveCompare.h"

namespace zov::game::app {
namespace {

constexpr std::uint32_t FileHandleBase = 0x5AF00000;
constexpr std::uint32_t EnumerationHandleBase = 0x5AE00000;
constexpr std::uint32_t SignatureHandleBase = 0x5AD00000;

std::string RootPath(const std::string& id) { return "U:\\" + id + "\\"; }

void Fill(const SaveContainer& container, SaveGameFindData& out) {
  out.id = container.id;
  out.path = RootPath(container.id);
  out.name = container.name;
}

}  // namespace

std::uint32_t MemorySaveStorage::MakeHandle(std::uint32_t base) { return base + nextHandle_++; }

SaveContainer* MemorySaveStorage::FindContainer(const std::wstring* name, const std::string* id) {
  for (SaveContainer& container : containers_) {
    if (name && container.name == *name) return &container;
    if (id && EqualsIgnoreCase(container.id, *id)) return &container;
  }
  return nullptr;
}

StorageHandle* MemorySaveStorage::FindFileHandle(std::uint32_t handle) {
  auto it = handles_.find(handle);
  if (it == handles_.end() || it->second.isEnumeration) return nullptr;
  return &it->second;
}

SaveFileEntry* MemorySaveStorage::FindFile(const StorageHandle& handle) {
  SaveContainer* container = FindContainer(nullptr, &handle.containerId);
  if (!container) return nullptr;
  auto it = container->files.find(handle.fileKey);
  return it == container->files.end() ? nullptr : &it->second;
}

std::uint32_t MemorySaveStorage::FindFirstSaveGame(SaveGameFindData& out) {
  if (containers_.empty()) return InvalidSaveHandle;
  StorageHandle enumeration;
  enumeration.isEnumeration = true;
  for (const SaveContainer& container : containers_) enumeration.snapshot.push_back(container.name);
  enumeration.cursor = 1;
  Fill(containers_.front(), out);
  const std::uint32_t handle = MakeHandle(EnumerationHandleBase);
  handles_.emplace(handle, std::move(enumeration));
  return handle;
}

bool MemorySaveStorage::FindNextSaveGame(std::uint32_t handle, SaveGameFindData& out) {
  auto it = handles_.find(handle);
  if (it == handles_.end() || !it->second.isEnumeration) return false;
  StorageHandle& enumeration = it->second;
  while (enumeration.cursor < enumeration.snapshot.size()) {
    // Resolved by name: a save deleted since the snapshot is skipped, and two saves of the
    // same name both come out as the first of them.
    SaveContainer* container = FindContainer(&enumeration.snapshot[enumeration.cursor++], nullptr);
    if (container) {
      Fill(*container, out);
      return true;
    }
  }
  return false;
}

void MemorySaveStorage::FindClose(std::uint32_t handle) { handles_.erase(handle); }

std::uint32_t MemorySaveStorage::CreateSaveGame(const std::wstring& name, std::int32_t disposition,
                                                std::string& pathOut) {
  SaveContainer* container = FindContainer(&name, nullptr);
  if (disposition == CreateNew && container) return SaveErrorAlreadyExists;
  if (disposition == OpenExisting && !container) return SaveErrorPathNotFound;
  if (!container) {
    // A save may already bear the next number's id (in the host folder: one put there by
    // hand, or by another run of the program since this one loaded it).
    std::string id;
    do {
      char text[16];
      std::snprintf(text, sizeof text, "%012X", nextId_++);
      id = text;
    } while (IdTaken(id));
    containers_.push_back(SaveContainer{name, id, {}});
    if (!PersistSave(containers_.back())) {
      // The folder was never made: the save does not exist. Its number stays used.
      containers_.pop_back();
      return SaveErrorWriteFault;
    }
    container = &containers_.back();
  }
  pathOut = RootPath(container->id);
  return SaveErrorNone;
}

std::uint32_t MemorySaveStorage::DeleteSaveGame(const std::wstring& name) {
  auto it = std::find_if(containers_.begin(), containers_.end(),
                         [&](const SaveContainer& c) { return c.name == name; });
  if (it == containers_.end()) return SaveErrorFileNotFound;
  if (!RemoveSave(*it)) return SaveErrorWriteFault;
  containers_.erase(it);
  return SaveErrorNone;
}

std::uint32_t MemorySaveStorage::CreateFile(const std::string& path, std::int32_t disposition) {
  if (!IsSavePath(path)) return InvalidSaveHandle;
  std::string id, fileName;
  SplitSavePath(path, id, fileName);
  SaveContainer* container = FindContainer(nullptr, &id);
  if (!container || fileName.empty()) return InvalidSaveHandle;
  const std::string key = LowerAscii(fileName);
  auto it = container->files.find(key);
  if (disposition == CreateNew || disposition == CreateAlways) {
    container->files[key] = SaveFileEntry{fileName, {}};
  } else if (disposition == OpenExisting) {
    if (it == container->files.end()) return InvalidSaveHandle;
  } else if (it == container->files.end()) {
    container->files.emplace(key, SaveFileEntry{fileName, {}});
  }
  StorageHandle file;
  file.containerId = container->id;
  file.fileKey = key;
  const std::uint32_t handle = MakeHandle(FileHandleBase);
  handles_.emplace(handle, std::move(file));
  return handle;
}

bool MemorySaveStorage::ReadFile(std::uint32_t handle, std::uint32_t count, std::vector<std::uint8_t>& out) {
  StorageHandle* file = FindFileHandle(handle);
  if (!file) return false;
  out.clear();
  const SaveFileEntry* entry = FindFile(*file);
  if (!entry || file->position >= entry->bytes.size()) return true;
  const std::size_t start = static_cast<std::size_t>(file->position);
  const std::size_t n = std::min<std::size_t>(count, entry->bytes.size() - start);
  out.assign(entry->bytes.begin() + static_cast<std::ptrdiff_t>(start),
             entry->bytes.begin() + static_cast<std::ptrdiff_t>(start + n));
  file->position += n;
  return true;
}

std::uint32_t MemorySaveStorage::GetFileSize(std::uint32_t handle) {
  StorageHandle* file = FindFileHandle(handle);
  if (!file) return InvalidSaveHandle;
  const SaveFileEntry* entry = FindFile(*file);
  return entry ? static_cast<std::uint32_t>(entry->bytes.size()) : 0;
}

bool MemorySaveStorage::WriteFile(std::uint32_t handle, const void* data, std::uint32_t length,
                                  std::uint32_t key) {
  StorageHandle* file = FindFileHandle(handle);
  if (!file || file->dropped || (length > 0 && !data)) return false;
  if (SaveFileEntry* entry = FindFile(*file)) {
    const std::size_t start = static_cast<std::size_t>(file->position);
    if (entry->bytes.size() < start + length) entry->bytes.resize(start + length, 0);
    if (length > 0) std::memcpy(entry->bytes.data() + start, data, length);
    file->position += length;
    file->written = true;
  }
  completions_.push_back(WriteCompletion{key, 0, length});
  return true;
}

bool MemorySaveStorage::CloseHandle(std::uint32_t handle) {
  auto it = handles_.find(handle);
  if (it == handles_.end()) return false;
  const StorageHandle& file = it->second;
  bool stored = !file.dropped;
  if (!file.isEnumeration && !file.dropped && file.written && FindFile(file)) {
    stored = PersistSave(*FindContainer(nullptr, &file.containerId));
  }
  handles_.erase(it);
  return stored;
}

bool MemorySaveStorage::FileExists(const std::string& path) {
  if (!IsSavePath(path)) return false;
  std::string id, fileName;
  SplitSavePath(path, id, fileName);
  const SaveContainer* container = FindContainer(nullptr, &id);
  return container && container->files.count(LowerAscii(fileName)) > 0;
}

bool MemorySaveStorage::CopyFile(const std::string& gamePath, const std::string& savePath) {
  if (!IsSavePath(savePath) || !fileReader_) return false;
  std::string id, fileName;
  SplitSavePath(savePath, id, fileName);
  SaveContainer* container = FindContainer(nullptr, &id);
  if (!container || fileName.empty()) return false;

  std::string source = gamePath;
  std::replace(source.begin(), source.end(), '\\', '/');
  if (source.size() >= 3 && EqualsIgnoreCase(std::string_view(source).substr(0, 3), "d:/")) {
    source.erase(0, 3);
  } else {
    source.erase(0, source.find_first_not_of('/'));
  }
  std::vector<std::uint8_t> bytes;
  if (!fileReader_(source, bytes)) return false;
  container->files[LowerAscii(fileName)] = SaveFileEntry{fileName, std::move(bytes)};
  return PersistSave(*container);
}

std::uint64_t MemorySaveStorage::GetFreeSpace() { return freeSpace_; }

void MemorySaveStorage::DropOpenWrites(const std::string& containerId) {
  for (auto& [number, handle] : handles_) {
    if (!handle.isEnumeration && handle.containerId == containerId) handle.dropped = true;
  }
}

bool MemorySaveStorage::PollWriteCompletion(WriteCompletion& out) {
  if (completions_.empty()) return false;
  out = completions_.front();
  completions_.pop_front();
  return true;
}

std::uint32_t MemorySaveStorage::CalculateSignatureBegin() {
  const std::uint32_t handle = MakeHandle(SignatureHandleBase);
  signatures_.emplace(handle, std::vector<std::uint8_t>());
  return handle;
}

bool MemorySaveStorage::CalculateSignatureUpdate(std::uint32_t handle, const void* data, std::uint32_t length) {
  auto it = signatures_.find(handle);
  if (it == signatures_.end() || (length > 0 && !data)) return false;
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  it->second.insert(it->second.end(), bytes, bytes + length);
  return true;
}

bool MemorySaveStorage::CalculateSignatureEnd(std::uint32_t handle, std::uint8_t digest[20]) {
  std::vector<std::uint8_t> bytes;
  auto it = signatures_.find(handle);
  if (it != signatures_.end()) {
    bytes = std::move(it->second);
    signatures_.erase(it);
  }
  unsigned int size = 0;
  unsigned char md[EVP_MAX_MD_SIZE];
  if (EVP_Digest(bytes.data(), bytes.size(), md, &size, EVP_sha1(), nullptr) != 1 || size != 20) return false;
  std::memcpy(digest, md, 20);
  return true;
}

}  // namespace zov::game::app
