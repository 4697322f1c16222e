#pragma once
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/SaveStorage.h"

namespace zov::game::app {

struct SaveFileEntry {
  std::string name;  // in the case in which it was first given
  std::vector<std::uint8_t> bytes;
};

struct SaveContainer {
  std::wstring name;  // display name, UTF-16 code units
  std::string id;     // "%012X" of the container's number for saves made by the game
  std::map<std::string, SaveFileEntry> files;  // by file name lower-cased (ASCII)
};

struct StorageHandle {
  bool isEnumeration = false;
  std::vector<std::wstring> snapshot;  // enumeration: display names when it began
  std::size_t cursor = 0;
  std::string containerId;  // file handles
  std::string fileKey;
  std::uint64_t position = 0;
  bool written = false;
  bool dropped = false;  // its container went back to its stored version: nothing it wrote stays
};

// The save API kept wholly in memory. Also the base of the host folder storage, which
// stores each change through PersistSave and RemoveSave.
class MemorySaveStorage : public SaveStorage {
 public:
  using FileReader = std::function<bool(const std::string&, std::vector<std::uint8_t>&)>;

  MemorySaveStorage() = default;
  MemorySaveStorage(const MemorySaveStorage&) = delete;
  MemorySaveStorage& operator=(const MemorySaveStorage&) = delete;

  std::uint32_t FindFirstSaveGame(SaveGameFindData& out) override;
  bool FindNextSaveGame(std::uint32_t handle, SaveGameFindData& out) override;
  void FindClose(std::uint32_t handle) override;
  std::uint32_t CreateSaveGame(const std::wstring& name, std::int32_t disposition, std::string& pathOut) override;
  std::uint32_t DeleteSaveGame(const std::wstring& name) override;
  std::uint32_t CreateFile(const std::string& path, std::int32_t disposition) override;
  bool ReadFile(std::uint32_t handle, std::uint32_t count, std::vector<std::uint8_t>& out) override;
  std::uint32_t GetFileSize(std::uint32_t handle) override;
  bool WriteFile(std::uint32_t handle, const void* data, std::uint32_t length, std::uint32_t key) override;
  bool CloseHandle(std::uint32_t handle) override;
  bool FileExists(const std::string& path) override;
  bool CopyFile(const std::string& gamePath, const std::string& savePath) override;
  std::uint64_t GetFreeSpace() override;
  bool PollWriteCompletion(WriteCompletion& out) override;
  std::uint32_t CalculateSignatureBegin() override;
  bool CalculateSignatureUpdate(std::uint32_t handle, const void* data, std::uint32_t length) override;
  bool CalculateSignatureEnd(std::uint32_t handle, std::uint8_t digest[20]) override;
  bool PersistSave(SaveContainer&) override { return true; }
  bool RemoveSave(SaveContainer&) override { return true; }

  // The first container with exactly this display name (when `name` is given) or with this
  // id ignoring ASCII case (when `id` is given); null when none.
  SaveContainer* FindContainer(const std::wstring* name, const std::string* id);

  void SetFileReader(FileReader reader) { fileReader_ = std::move(reader); }
  const std::vector<SaveContainer>& Containers() const { return containers_; }

 protected:
  // The open file handles of the container lose what they wrote: their writes and closes
  // fail from now on.
  void DropOpenWrites(const std::string& containerId);
  // True when a new save may not take this id: here, when a save in memory bears it.
  virtual bool IdTaken(const std::string& id) { return FindContainer(nullptr, &id) != nullptr; }

  std::vector<SaveContainer> containers_;
  std::uint64_t freeSpace_ = 0x10000000;
  FileReader fileReader_;
  std::uint32_t nextId_ = 1;

 private:
  std::uint32_t MakeHandle(std::uint32_t base);
  StorageHandle* FindFileHandle(std::uint32_t handle);
  SaveFileEntry* FindFile(const StorageHandle& handle);

  std::map<std::uint32_t, StorageHandle> handles_;
  std::map<std::uint32_t, std::vector<std::uint8_t>> signatures_;
  std::deque<WriteCompletion> completions_;
  std::uint32_t nextHandle_ = 1;
};

}  // namespace zov::game::app
