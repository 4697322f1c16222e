#pragma once
#include <SDL3/SDL_dialog.h>

#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

// Finds the player's game copy when the program starts without a path: the path remembered
// in settings.ini, then an image or game folder next to the program, then the file dialog.
namespace zov::platform {

// Checks one candidate (a narrow path); on false the error holds the reason.
using GameValidator = std::function<bool(const std::string& path, std::string& error)>;

inline constexpr const char* kMissingXbeText =
    "default.xbe not found (the port needs a Zentrova (Xbox, NTSC-U or PAL) disc image or its extracted folder)";

inline constexpr const char* kUnusablePathText =
    "the path has characters that cannot be opened here (try a folder with a plain name)";

// Tries one candidate: its openable narrow form, then the validator.
struct GameCandidateCheck {
  std::string* error;
  const GameValidator* validator;

  bool Try(const std::filesystem::path& path, std::string& narrow) const;
};

// What the finder needs of the desktop. main uses DesktopGameFinderHost; tests script one.
struct GameFinderHost {
  std::filesystem::path settingsPath;
  std::filesystem::path programFolder;
  // Runs the file dialog starting at a folder; an empty path when the player gave up.
  std::function<std::filesystem::path(const std::filesystem::path& location)> pickGameFile;
  // The error box about a candidate next to the program.
  std::function<void(const std::string& text)> showCandidateError;
  // The warning box about a picked path: true for "Pick another", false to give up.
  std::function<bool(const std::string& text)> askPickAnother;
  // True once a quit signal ended one of the dialogs above: the finder gives up at once, and
  // main ends the run as it does on any quit request. May be empty (never).
  std::function<bool()> quitSignalled;
};

GameFinderHost DesktopGameFinderHost();

// The validator main passes: opens the copy and test-loads its default.xbe into an image of
// its own; the process-wide image is not touched.
bool ValidateGamePath(const std::string& path, std::string& error);

// The game path as a narrow string, or "" when the player gave up or a quit signal came.
std::string LocateGameData(const GameValidator& validator);
std::string LocateGameData(const GameValidator& validator, const GameFinderHost& host);

// The folder the program was started from; the current folder when SDL cannot tell.
std::filesystem::path ProgramFolder();

// The candidates next to the program, in the order they are tried: the one ".iso" file
// (none when there are two or more), the "zentrova" sub-folder, the first other sub-folder
// holding default.xbe, and the folder itself.
std::vector<std::filesystem::path> FindGameCandidates(const std::filesystem::path& folder);

// True when the folder holds a regular file default.xbe (links followed, name in any case).
bool HasDefaultXbe(const std::filesystem::path& folder);

// The file name, lower-cased with ASCII rules, equals lowerName.
bool FileNameIs(const std::filesystem::path& path, const std::string& lowerName);

// The record the file dialog's callback fills, possibly on another thread.
struct FileDialogHandover {
  std::mutex mutex;
  bool done = false;
  std::string path;  // UTF-8; empty when the dialog was cancelled or failed
};

void SDLCALL OnFileDialogDone(void* handover, const char* const* files, int filter);

using ShowFileDialogFunction = void(SDLCALL*)(SDL_FileDialogType, SDL_DialogFileCallback, void*,
                                               SDL_PropertiesID);

// Runs the open-file dialog and waits for it, pumping events every 10 ms. A picked
// default.xbe gives its folder. An empty path when nothing was picked.
std::filesystem::path PickGameFile(const std::filesystem::path& location,
                                   ShowFileDialogFunction show = SDL_ShowFileDialogWithProperties);

}  // namespace zov::platform
