#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/DialogMenu.h"
#include "app/FlowState.h"
#include "app/MemcardManagerBase.h"
#include "app/SaveListEntry.h"
#include "app/SavePanel.h"
#include "audio/GameSound.h"
#include "shell/PadRepeat.h"

namespace zov::game::app {

class App;
class MemorySaveStorage;
class SaveStorage;
class TextTable;
struct LevelProgress;

// The memory-card conversations: the boot check, the options and extras, the in-game save,
// loading a game and a yes/no confirmation. Each is a flow of FlowStates that the manager
// runs one at a time, tick by tick; the prompts go to the dialog box, the save flow also
// uses the save panel, and every file goes through the save storage as one signed
// 4096-byte block. Other screens start flows and read the result flags.
class MemcardManager : public MemcardManagerBase {
 public:
  static constexpr std::uint32_t kWriteKey = 0xE0230;  // the completion key of our writes

  // The results of ioStatus.
  static constexpr std::int32_t kIoDone = 0;
  static constexpr std::int32_t kIoFailed = 1;
  static constexpr std::int32_t kIoBusy = 2;

  // Icons copied into a container.
  enum IconKind : std::int32_t { kGameIcon = 0, kOptionsIcon = 1, kExtrasIcon = 2 };

  explicit MemcardManager(App& app);
  ~MemcardManager() override;
  MemcardManager(const MemcardManager&) = delete;
  MemcardManager& operator=(const MemcardManager&) = delete;

  // From App::Init: the tables, the save panel, the new-save entry, the dialog box, sounds.
  void Init() override;
  void Update() override;  // once per tick
  void Draw() override;    // once per frame while active
  // Again after every level load, which unloads all sounds.
  void LoadSounds();
  SaveStorage& Storage();

  // Flow control.
  // Empties both slots and becomes active when the manager was idle.
  void PrepareFlow();
  // Places a flow's entry state in `pending` when it is free; otherwise deletes it.
  bool PlaceEntryState(std::unique_ptr<FlowState> state);
  void Reset();       // deletes both states without their Exit, and takes their box down
  void Deactivate();  // clears `active`
  bool IsIngame() const;
  void PlaySelectSound();

  // The flows; each answers whether its entry state was placed.
  bool StartBootCheck();
  bool StartConfirm(const char* promptKey);
  bool StartGameSave();
  bool StartLoad();
  bool StartExtrasLoad();
  bool StartOptionsLoad();
  bool StartOptionsSave();
  // Sets or clears the front end's idle-suspend flag, when the App has a front end.
  void SuspendFrontendIdle(bool suspend);
  // Merges stored progress into the App's: flags ORed, the lower of two results, where -1
  // is no result.
  static void MergeProgress(const LevelProgress& stored, LevelProgress& app);
  // Deletes the container of a listed save: only when exactly one container bears its name
  // and that one lies at `path` (the save's file path). A Win32 error number, 0 on success;
  // `checkOnly` answers without deleting.
  std::uint32_t DeleteListedSave(const std::wstring& name, const std::string& path, bool checkOnly = false);

  // Save blocks and files; see ioStatus and lastReadCorrupt for the outcome.
  std::int32_t ReadSaveBlock(const std::string& path, std::vector<std::uint8_t>& out);
  bool VerifySaveBlock(const std::vector<std::uint8_t>& bytes);
  bool SignSaveBlock(std::vector<std::uint8_t>& bytes);
  bool WriteSaveBlock(const std::string& fileName, const std::wstring* containerName, std::int32_t iconKind);
  void PollSaveWrite();
  bool CopySaveIcon(const std::wstring& containerName, std::int32_t iconKind);
  bool FindSaveFile(const char* displayName, const char* fileName, std::string* pathOut);
  std::int32_t CountGameSaves();
  bool HasRoomForGameSave();
  void ListGameSaveNames(std::vector<std::wstring>& out);
  // "Zentrova Options" and "Zentrova Extras" hold the settings; every other container is a game save.
  static bool IsSettingsSave(const std::wstring& name);
  bool LoadOptions();
  bool WriteOptions();
  bool LoadExtras(LevelProgress& out);
  bool SaveExtras(const LevelProgress& records);
  bool LoadGameSave(const std::string& path, std::vector<std::uint8_t>& payload);
  bool WriteGameSave();
  // The in-game save's payload, list entry and display name; false without a save text.
  bool BuildGameSave(const std::vector<std::wstring>& existingNames);
  std::wstring MakeGameSaveName(int n);
  void ClearWriteBuffers();

  // The save list and its cursor.
  void ClearSaveList();
  SaveListEntry* AppendSaveEntry(std::unique_ptr<SaveListEntry> entry);
  void AddNewSaveEntry();
  void BuildSaveList();
  void RemoveSaveEntry(SaveListEntry* entry);
  SaveListEntry* CurrentSaveEntry();
  bool MoveSaveCursorUp();
  bool MoveSaveCursorDown();
  void RefreshSavePanel();
  void ResetSavePanelRows();
  void SetSaveRowTexts();
  void UpdateSaveArrows();

  App* app = nullptr;
  bool optionsSaveDone = false;
  DialogMenu dialog;
  std::unique_ptr<FlowState> pending;
  std::unique_ptr<FlowState> current;
  input::PadRepeat pads{12};
  std::int32_t confirmResult = 0;
  bool savingEnabled = true;

  std::int32_t ioStatus = kIoDone;
  bool lastReadCorrupt = false;
  std::uint32_t openHandle = 0xFFFFFFFFu;
  bool openWriteStored = true;  // whether closing the last write stored its save
  std::vector<std::uint8_t> blockBuffer;
  std::vector<std::uint8_t> gamePayload;
  std::wstring gameSaveName;

  SavePanel savePanel;
  std::vector<std::unique_ptr<SaveListEntry>> saveList;
  SaveListEntry* top = nullptr;
  std::int32_t row = 0;
  SaveListEntry* savingEntry = nullptr;  // the entry of the in-game save being written
  // The container the write in flight created; it goes again when the write fails.
  std::optional<std::wstring> createdSave;

  // What the running flows keep.
  std::int32_t confirmAnswer = -1;  // -1 unset, 0 first option, 1 second
  int optionsSaveMenuMode = 0;      // MenuMode when the options save started
  int loadMenuMode = 0;             // MenuMode when the load flow started
  std::optional<std::string> loadedLevel;
  // The save an in-game save replaces: its name and file path. Its container goes only
  // once the new save is stored.
  std::optional<std::wstring> overwriteName;
  std::string overwritePath;

  bool optionsLoadFailed = false;
  bool optionsFailureShown = false;
  sound::GameSound::SampleHandle dialogOpenSound = 0;
  sound::GameSound::SampleHandle dialogCloseSound = 0;
  TextTable* levelNames = nullptr;
  std::unique_ptr<MemorySaveStorage> privateStorage;

 private:
  std::size_t IndexOf(const SaveListEntry* entry) const;
  void PlayPanelSound(sound::GameSound::SampleHandle sample);
  void HighlightRow(std::int32_t newRow);
  bool FailWrite();
  void DropCreatedSave();
  // Closes a write still in flight, which stores it; its answer goes to openWriteStored.
  void CloseOpenWrite();
};

// The App's memory-card manager; null when the App has none, or a test double.
MemcardManager* GetMemcardManager(const App& app);

}  // namespace zov::game::app
