/*
 * Remembers one path between runs in a small settings file in the user's data folder. Paths cross
 * between the file system's form and UTF-8 text through one pair of helpers, used for both reading
 * and writing. Writing replaces the whole file, so any other lines in it are lost.
 */
#include "shell/Settings.h"

#include <SDL3/SDL.h>

#include <cstdio>
#include <fstream>

#include <unistd.h>

namespace zov::platform {

std::filesystem::path PrefPath() {
  char* pref = SDL_GetPrefPath("", "ZentrovaRavlon");
  if (!pref) return std::filesystem::path("ZentrovaRavlon");
  // SDL allocates the string, so it is copied into the path before SDL_free releases it.
  std::filesystem::path path = Utf8ToPath(pref);
  SDL_free(pref);
  return path;
}

std::filesystem::path SettingsPath() { return PrefPath() / "settings.ini"; }

std::filesystem::path Utf8ToPath(const std::string& utf8) {
  // The u8string type tells the path that the bytes are UTF-8; a plain string would be read in the
  // platform's native encoding.
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string PathToUtf8(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

std::filesystem::path ReadSettingsDisc(const std::filesystem::path& settingsPath) {
  std::ifstream in(settingsPath, std::ios::binary);
  if (!in) return {};
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // The first matching line decides, even if its value is empty; later "disc=" lines are not
    // looked at.
    if (line.size() >= 5 && line.compare(0, 5, "disc=") == 0) {
      const std::string value = line.substr(5);
      // A NUL would cut the name short at the file system and name another file.
      if (value.find('\0') != std::string::npos) return {};
      return Utf8ToPath(value);
    }
  }
  return {};
}

bool WriteSettingsDisc(const std::filesystem::path& settingsPath, const std::filesystem::path& disc,
                       const SettingsWriteFault& fault) {
  if (disc.empty()) return false;
  auto fails = [&](SettingsWriteStep step) { return fault && fault(step); };

  if (settingsPath.has_parent_path() && !fails(SettingsWriteStep::CreateFolder)) {
    std::error_code ignored;
    // An error here needs no handling, because a folder that is still absent makes the open below
    // fail.
    std::filesystem::create_directories(settingsPath.parent_path(), ignored);
  }

  // The temporary file lies in the same folder, since a rename can replace a file in one step only
  // within one file system.
  std::filesystem::path temporary = settingsPath;
  temporary += ".tmp";
  const std::string line = "disc=" + PathToUtf8(disc) + "\r\n";

  std::FILE* file = fails(SettingsWriteStep::Open) ? nullptr : std::fopen(temporary.c_str(), "wb");
  if (!file) return false;
  bool ok = !fails(SettingsWriteStep::Write) && std::fwrite(line.data(), 1, line.size(), file) == line.size();
  // The data must be on disk before the rename makes it the settings file.
  ok = ok && !fails(SettingsWriteStep::Sync) && std::fflush(file) == 0 && ::fsync(fileno(file)) == 0;
  // fclose comes first in the test and runs even after a failed write, so the handle is released
  // either way. A failure to close also prevents the rename.
  const bool closed = std::fclose(file) == 0 && !fails(SettingsWriteStep::Close);
  ok = ok && closed;
  if (ok) {
    std::error_code error;
    if (!fails(SettingsWriteStep::Rename)) {
      std::filesystem::rename(temporary, settingsPath, error);
      if (!error) return true;
    }
  }
  // Reached after any failure past the open, so no partial temporary file is left behind.
  std::error_code ignored;
  std::filesystem::remove(temporary, ignored);
  return false;
}

}  // namespace zov::platform
