#pragma once
#include <filesystem>
#include <functional>
#include <string>

// settings.ini: the game copy picked in the file dialog, remembered for the next start.
// Lines end in LF with an optional CR before it; the one key is "disc=" at the very start
// of a line, in exactly that case, followed by the path in UTF-8.
namespace zov::platform {

// The per-user data folder of "ZentrovaRavlon"; the relative path "ZentrovaRavlon" when SDL
// cannot name one.
std::filesystem::path PrefPath();
std::filesystem::path SettingsPath();

// A path from UTF-8 bytes, and back.
std::filesystem::path Utf8ToPath(const std::string& utf8);
std::string PathToUtf8(const std::filesystem::path& path);

// The remembered path of the first "disc=" line, or an empty path (no file, no such line,
// an empty value, or a value that cannot be a path).
std::filesystem::path ReadSettingsDisc(const std::filesystem::path& settingsPath);

// The file operations of WriteSettingsDisc, in order; a test names one to make it fail.
enum class SettingsWriteStep { CreateFolder, Open, Write, Sync, Close, Rename };
using SettingsWriteFault = std::function<bool(SettingsWriteStep step)>;

// Replaces the file with the single line "disc=" + path + CR LF. It writes a temporary file
// beside it and renames it over the old one, so a crash leaves either the old file or the
// new one, never a part. Does nothing for an empty path; returns false, with the old file
// untouched, when any step fails (callers ignore the result).
bool WriteSettingsDisc(const std::filesystem::path& settingsPath, const std::filesystem::path& disc,
                       const SettingsWriteFault& fault = {});

}  // namespace zov::platform
