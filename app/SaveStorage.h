#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace zov::game::app {

struct SaveContainer;

// The Xbox save API's handle and error conventions, kept so the memory-card code reads like
// the console's: Win32 error numbers and CreateFile dispositions.
inline constexpr std::uint32_t InvalidSaveHandle = 0xFFFFFFFFu;

inline constexpr std::uint32_t SaveErrorNone = 0;
inline constexpr std::uint32_t SaveErrorFileNotFound = 2;
inline constexpr std::uint32_t SaveErrorPathNotFound = 3;
// The host could not write or remove the save; nothing changed on disk.
inline constexpr std::uint32_t SaveErrorWriteFault = 29;
inline constexpr std::uint32_t SaveErrorAlreadyExists = 183;

inline constexpr std::int32_t CreateNew = 1;
inline constexpr std::int32_t CreateAlways = 2;
inline constexpr std::int32_t OpenExisting = 3;
inline constexpr std::int32_t OpenAlways = 4;
inline constexpr std::int32_t TruncateExisting = 5;

struct SaveGameFindData {
  std::string id;
  std::string path;  // "U:\" + id + "\"
  std::wstring name;
};

struct WriteCompletion {
  std::uint32_t key = 0;
  std::uint32_t error = 0;
  std::uint32_t bytes = 0;
};

// The emulated Xbox save-game API that the memory-card code works through. Saves are
// containers on the drive "U:", each with a 12-digit id, a display name (UTF-16 code units)
// and a few files. Every operation reports failure by its result only.
class SaveStorage {
 public:
  virtual ~SaveStorage() = default;

  // Enumeration handle, or InvalidSaveHandle when there are no saves.
  virtual std::uint32_t FindFirstSaveGame(SaveGameFindData& out) = 0;
  virtual bool FindNextSaveGame(std::uint32_t handle, SaveGameFindData& out) = 0;
  virtual void FindClose(std::uint32_t handle) = 0;

  // Opens or creates the save of this display name; a Win32 error number, 0 on success.
  virtual std::uint32_t CreateSaveGame(const std::wstring& name, std::int32_t disposition,
                                       std::string& pathOut) = 0;
  virtual std::uint32_t DeleteSaveGame(const std::wstring& name) = 0;

  virtual std::uint32_t CreateFile(const std::string& path, std::int32_t disposition) = 0;
  virtual bool ReadFile(std::uint32_t handle, std::uint32_t count, std::vector<std::uint8_t>& out) = 0;
  virtual std::uint32_t GetFileSize(std::uint32_t handle) = 0;
  // Queues a completion for `key`; the bytes reach the host when the handle is closed.
  virtual bool WriteFile(std::uint32_t handle, const void* data, std::uint32_t length, std::uint32_t key) = 0;
  // False for an unknown handle, and when a written file's save could not be stored (the
  // handle is closed all the same).
  virtual bool CloseHandle(std::uint32_t handle) = 0;
  virtual bool FileExists(const std::string& path) = 0;
  // Copies a file of the game copy into a save.
  virtual bool CopyFile(const std::string& gamePath, const std::string& savePath) = 0;
  virtual std::uint64_t GetFreeSpace() = 0;
  virtual bool PollWriteCompletion(WriteCompletion& out) = 0;

  // SHA-1 over the bytes given between Begin and End; no key enters the digest.
  virtual std::uint32_t CalculateSignatureBegin() = 0;
  virtual bool CalculateSignatureUpdate(std::uint32_t handle, const void* data, std::uint32_t length) = 0;
  virtual bool CalculateSignatureEnd(std::uint32_t handle, std::uint8_t digest[20]) = 0;

  // Called after a container or one of its files changed, and before a container goes.
  // False when the change could not be stored; the previous stored state is then intact.
  virtual bool PersistSave(SaveContainer& container) = 0;
  virtual bool RemoveSave(SaveContainer& container) = 0;
};

}  // namespace zov::game::app
