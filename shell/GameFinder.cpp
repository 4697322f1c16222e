/*
 * Settles which copy of the game to run and returns its path as a string, or an empty one when the
 * player gives up or a quit signal arrives. LocateGameData tries the remembered path first, then
 * what lies in the program folder, then whatever the player picks, and puts each through the same
 * validator. Dialogs and folders come from a GameFinderHost; the desktop one passes its dialogs to
 * RunDialogProcess, directly or through ShowErrorBox, and notes quit signals in one shared flag
 * that the search reads between dialogs.
 */
#include "shell/GameFinder.h"

#include "gamedata/GameSource.h"
#include "gamedata/XbeImage.h"

#include "base/CaseInsensitiveCompare.h"
#include "platform/win32/OpenablePath.h"
#include "shell/DialogProcess.h"
#include "shell/ErrorReport.h"
#include "shell/Settings.h"
#include "shell/Window.h"

#include <SDL3/SDL.h>

#include <algorithm>
#include <memory>

namespace zov::platform {

namespace fs = std::filesystem;

namespace {

// PickGameFile passes the number of these entries as a literal 3; change both together.
const SDL_DialogFileFilter kDialogFilters[] = {
    {"Zentrova (Xbox) disc image (*.iso)", "iso"},
    {"Extracted disc folder (its default.xbe)", "xbe"},
    {"All files", "*"},
};

bool AskPickAnother(const std::string& text) {
  const SDL_MessageBoxButtonData buttons[] = {
      {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 0, "Cancel"},
      {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, 1, "Pick another"},
  };
  SDL_MessageBoxData box{};
  box.flags = SDL_MESSAGEBOX_WARNING;
  box.window = nullptr;
  box.title = "Zentrova";
  box.message = text.c_str();
  box.numbuttons = 2;
  box.buttons = buttons;
  int pressed = -1;
  // Only button 1 means yes; a box that fails or is closed without a choice counts as Cancel.
  return SDL_ShowMessageBox(&box, &pressed) && pressed == 1;
}

// Directory entries sorted by name, ignoring ASCII case, so that "the first" sub-folder is
// the same on every run and file system.
std::vector<fs::directory_entry> SortedEntries(const fs::path& folder) {
  std::vector<fs::directory_entry> entries;
  std::error_code error;
  // The error_code overloads report instead of throwing: a folder that can't be opened gives an
  // empty list, and an error midway keeps the entries read so far.
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    entries.push_back(*it);
  }
  std::sort(entries.begin(), entries.end(), [](const fs::directory_entry& a, const fs::directory_entry& b) {
    const std::string an = PathToUtf8(a.path().filename());
    const std::string bn = PathToUtf8(b.path().filename());
    const int order = CaseInsensitiveCompare(an.c_str(), bn.c_str());
    // Names equal but for case are ordered by their bytes, so Disc comes before disc whatever
    // order the file system lists them in.
    return order != 0 ? order < 0 : an < bn;
  });
  return entries;
}

bool IsDirectory(const fs::directory_entry& entry) {
  std::error_code error;
  return entry.is_directory(error);
}

bool IsRegularFile(const fs::path& path) {
  std::error_code error;
  return fs::is_regular_file(path, error);
}

}  // namespace

// Clears the shared error text first, so a message doesn't outlive the candidate it was about. On
// failure narrow may already hold the rejected path, so use it only after true.
bool GameCandidateCheck::Try(const fs::path& path, std::string& narrow) const {
  error->clear();
  narrow = ToOpenablePath(path);
  if (narrow.empty()) {
    *error = kUnusablePathText;
    return false;
  }
  return (*validator)(narrow, *error);
}

GameFinderHost DesktopGameFinderHost() {
  GameFinderHost host;
  host.settingsPath = SettingsPath();
  host.programFolder = ProgramFolder();
  // Each dialog runs in a process of its own, which a quit signal ends with what the desktop
  // started for it (the file chooser is a program of its own that would outlive the game).
  auto quit = std::make_shared<bool>(false);
  host.pickGameFile = [quit](const fs::path& location) {
    std::string picked;
    // The dialog hands back only text, so the path crosses as UTF-8 and is rebuilt below; empty
    // text means nothing was picked.
    if (!RunDialogProcess([&location] { return PathToUtf8(PickGameFile(location)); }, picked)) {
      *quit = true;
      return fs::path();
    }
    return picked.empty() ? fs::path() : Utf8ToPath(picked);
  };
  host.showCandidateError = [quit](const std::string& text) {
    if (!ShowErrorBox(text)) *quit = true;
  };
  host.askPickAnother = [quit](const std::string& text) {
    std::string answer;
    if (!RunDialogProcess([&text] { return std::string(AskPickAnother(text) ? "pick" : ""); }, answer)) {
      *quit = true;
      return false;
    }
    return answer == "pick";
  };
  host.quitSignalled = [quit] { return *quit; };
  return host;
}

std::string LocateGameData(const GameValidator& validator) {
  return LocateGameData(validator, DesktopGameFinderHost());
}

std::string LocateGameData(const GameValidator& validator, const GameFinderHost& host) {
  const auto quit = [&host] { return host.quitSignalled && host.quitSignalled(); };
  std::string error;
  const GameCandidateCheck check{&error, &validator};
  std::string narrow;

  // A remembered copy that has gone or no longer passes is passed over without a word.
  const fs::path remembered = ReadSettingsDisc(host.settingsPath);
  std::error_code existsError;
  if (!remembered.empty() && fs::exists(remembered, existsError) && check.Try(remembered, narrow)) {
    return narrow;
  }

  for (const fs::path& candidate : FindGameCandidates(host.programFolder)) {
    if (check.Try(candidate, narrow)) return narrow;
    // error holds the reason from the Try just made, through the pointer in check. Unless a quit
    // was signalled, the search goes on to the next candidate after the box.
    host.showCandidateError("Found " + PathToUtf8(candidate) + " next to the game, but it can't be used:\n\n" +
                            error);
    if (quit()) return {};
  }

  fs::path picked = host.pickGameFile(host.programFolder);
  while (!picked.empty() && !quit()) {
    if (check.Try(picked, narrow)) {
      // Only a pick is remembered; a copy found in the program folder is returned above without
      // being written to the settings.
      WriteSettingsDisc(host.settingsPath, picked);
      return narrow;
    }
    const std::string text = "That one can't be used:\n\n" + error +
                             "\n\nThe game needs your own Zentrova (Xbox, NTSC-U or PAL) disc image (.iso), "
                             "or the default.xbe of the extracted disc.";
    if (!host.askPickAnother(text) || quit()) return {};
    picked = host.pickGameFile(host.programFolder);
  }
  return {};
}

fs::path ProgramFolder() {
  if (const char* base = SDL_GetBasePath()) return Utf8ToPath(base);
  std::error_code error;
  return fs::current_path(error);
}

std::vector<fs::path> FindGameCandidates(const fs::path& folder) {
  std::vector<fs::path> images;
  std::vector<fs::path> folders;
  fs::path named;  // the "zentrova" sub-folder, whatever its case
  for (const fs::directory_entry& entry : SortedEntries(folder)) {
    const fs::path& path = entry.path();
    std::error_code error;
    if (entry.is_regular_file(error)) {
      if (LowerAscii(PathToUtf8(path.extension())) == ".iso") images.push_back(path);
    } else if (IsDirectory(entry)) {
      if (FileNameIs(path, "zentrova")) {
        if (named.empty()) named = path;
      } else if (HasDefaultXbe(path)) {
        folders.push_back(path);
      }
    }
  }

  std::vector<fs::path> candidates;
  // Two or more .iso files give no image candidate at all; a single one is tried ahead of every
  // folder.
  if (images.size() == 1) candidates.push_back(images.front());
  if (!named.empty() && HasDefaultXbe(named)) candidates.push_back(named);
  // Entries came sorted, so this is the first by name; the other game folders aren't offered.
  if (!folders.empty()) candidates.push_back(folders.front());
  if (HasDefaultXbe(folder)) candidates.push_back(folder);
  return candidates;
}

bool HasDefaultXbe(const fs::path& folder) {
  if (IsRegularFile(folder / "default.xbe")) return true;
  // The game copy's own names are matched ignoring case, so a folder extracted as
  // DEFAULT.XBE is a game folder too.
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    if (FileNameIs(it->path(), "default.xbe") && IsRegularFile(it->path())) return true;
  }
  return false;
}

// lowerName must already be in lower case, since only the path's own name is folded.
bool FileNameIs(const fs::path& path, const std::string& lowerName) {
  return LowerAscii(PathToUtf8(path.filename())) == lowerName;
}

void SDLCALL OnFileDialogDone(void* userdata, const char* const* files, int /*filter*/) {
  auto* handover = static_cast<FileDialogHandover*>(userdata);
  std::lock_guard<std::mutex> lock(handover->mutex);
  // A null files is a failure and a null first entry a cancel; both leave path empty yet must
  // still set done, or PickGameFile would wait for ever.
  if (files && files[0]) handover->path = files[0];
  handover->done = true;
}

fs::path PickGameFile(const fs::path& location, ShowFileDialogFunction show) {
  // Without SDL the dialog reports a failure and nothing is picked.
  InitSdl();
  FileDialogHandover handover;

  SDL_PropertiesID props = SDL_CreateProperties();
  SDL_SetPointerProperty(props, SDL_PROP_FILE_DIALOG_FILTERS_POINTER, const_cast<SDL_DialogFileFilter*>(kDialogFilters));
  SDL_SetNumberProperty(props, SDL_PROP_FILE_DIALOG_NFILTERS_NUMBER, 3);
  SDL_SetStringProperty(props, SDL_PROP_FILE_DIALOG_LOCATION_STRING, PathToUtf8(location).c_str());
  SDL_SetStringProperty(props, SDL_PROP_FILE_DIALOG_TITLE_STRING, "Select your Zentrova (Xbox) disc image");
  show(SDL_FILEDIALOG_OPENFILE, OnFileDialogDone, &handover, props);
  SDL_DestroyProperties(props);
  SDL_PumpEvents();

  // Pumping keeps the desktop's messages flowing while the dialog is open.
  std::unique_lock<std::mutex> lock(handover.mutex);
  // The lock is dropped while waiting and pumping, because the callback takes the same mutex,
  // possibly from inside SDL_PumpEvents on this thread. handover lives on this stack, so the
  // function must not return before done is set.
  while (!handover.done) {
    lock.unlock();
    SDL_Delay(10);
    SDL_PumpEvents();
    lock.lock();
  }
  const std::string picked = handover.path;
  lock.unlock();

  if (picked.empty()) return {};
  fs::path path = Utf8ToPath(picked);
  // An extracted disc is represented by its folder: picking /games/disc/DEFAULT.XBE yields
  // /games/disc, the form FindGameCandidates returns too.
  if (!FileNameIs(path, "default.xbe")) return path;
  std::string folder = path.parent_path().native();
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return fs::path(folder);
}

// Passes only if the source opens, default.xbe can be read from it and the bytes load as an
// XbeImage; the steps run in that order and the first to fail decides the result.
bool ValidateGamePath(const std::string& path, std::string& error) {
  GameSource source;
  if (!source.Open(path, error)) return false;
  std::vector<std::uint8_t> bytes;
  if (!source.ReadFile("default.xbe", bytes)) {
    error = kMissingXbeText;
    return false;
  }
  XbeImage image;
  return image.Load(std::move(bytes), &error);
}

}  // namespace zov::platform
