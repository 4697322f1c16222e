#pragma once
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "app/MemorySaveStorage.h"
#include "app/SaveFileSystem.h"

namespace zov::game::app {

// The save storage the program uses: the in-memory saves, loaded from a host folder at start
// and stored back whenever one changes. One sub-folder per save, named by its id, holds
// "name.txt" (the display name in UTF-8) and the save's files.
//
// A save is always replaced as a whole: the new version is written into "<id>~new" beside
// the old one, and swapped in by two renames ("<id>" to "<id>~old", "<id>~new" to "<id>").
// A deleted save is first renamed to "<id>~del". Loading finishes or undoes whatever swap
// an earlier run left unfinished, so a crash at any moment leaves each save wholly old or
// wholly new.
//
// A new save gets its folder with its first written file. Until then (only created, or
// holding only what was copied from the game disc, such as its icon) it lives in memory
// alone, so that a program ended in between leaves nothing that would list as a save.
//
// A store that fails leaves the save in memory as the folder holds it (its last stored
// version; none for a save never stored), so that the run goes on with what a restart
// would find; open writes into it are dropped and report failure.
//
// The folder may be shared with another run of the program, which this storage never sees
// after its load. A new save therefore takes an id no folder bears, and a save this run
// neither loaded nor stored never writes or removes a folder that has since appeared under
// its id: its store is refused and its deletion leaves the folder alone.
class HostSaveStorage : public MemorySaveStorage {
 public:
  // Loads the folder, creating it when missing. `fileSystem` defaults to the disk; a given
  // one must outlive the storage.
  explicit HostSaveStorage(std::filesystem::path root, SaveFileSystem* fileSystem = nullptr);
  ~HostSaveStorage() override;

  // False when the folder could not be listed or an unfinished swap could not be settled;
  // the storage then starts empty, stores nothing, and LoadError says why.
  bool Loaded() const { return loadError_.empty(); }
  const std::string& LoadError() const { return loadError_; }
  const std::filesystem::path& Root() const { return root_; }

  // The space available to the user on the folder's volume; 0 when the query fails.
  std::uint64_t GetFreeSpace() override;
  bool CopyFile(const std::string& gamePath, const std::string& savePath) override;
  bool PersistSave(SaveContainer& container) override;
  bool RemoveSave(SaveContainer& container) override;

 protected:
  // Also taken: an id whose folder, or one of its staging folders, is in the folder now.
  bool IdTaken(const std::string& id) override;

 private:
  bool OnDisk(const std::string& id);
  bool Load();
  // Settles the staging folders of one save id, as an interrupted write or delete left them.
  bool Recover(const std::string& id);
  bool LoadContainer(const std::filesystem::path& folder, const std::string& id, SaveContainer& out);
  bool Store(SaveContainer& container);
  std::filesystem::path Folder(const std::string& id, const char* suffix = "") const;

  std::filesystem::path root_;
  std::unique_ptr<SaveFileSystem> ownFileSystem_;
  SaveFileSystem* fs_;
  std::string loadError_;
  // Each save as its folder holds it, by id: the saves this run loaded or stored, whose
  // folders are its own to replace and remove.
  std::map<std::string, SaveContainer> stored_;
  std::set<std::string> unstored_;  // ids of new saves without a folder yet
  bool copying_ = false;            // a copy from the game disc is being stored
};

}  // namespace zov::game::app
