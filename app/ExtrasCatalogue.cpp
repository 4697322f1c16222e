/*
 * Reads a text file of bracketed sections with quoted name=value pairs and builds the list of
 * extras, each with a file name, a kind and a thumbnail. Parse splits the text, and AddEntry
 * applies the region and language conditions and looks for a picture, first among the textures
 * collected by AddThumbnails and then on disk. Thumbnails are settled during loading, so
 * AddThumbnails has to run before Load for its textures to be used. Load and Release are counted
 * and must be paired; UpdateLocks then sets the lock of each section from the player's progress.
 */
#include "app/ExtrasCatalogue.h"

#include <algorithm>

#include "base/CaseInsensitiveCompare.h"
#include "gamedata/TextDatabase.h"
#include "scene/NiStream.h"
#include "shell/App.h"

namespace zov::game::app {

namespace {

constexpr std::string_view kCatalogueFile = "menu/extras/unlock.txt";

bool StartsWith(std::string_view text, std::string_view prefix, bool ignoreCase) {
  if (text.size() < prefix.size()) return false;
  text = text.substr(0, prefix.size());
  return ignoreCase ? EqualsIgnoreCase(text, prefix) : text == prefix;
}

// Movies are 1, music 2 and pictures 3. An entry of kind 0 is still listed, but gets no thumbnail.
int KindOfExtension(std::string_view extension) {
  if (EqualsIgnoreCase(extension, "avi")) return 1;
  if (EqualsIgnoreCase(extension, "wav")) return 2;
  if (EqualsIgnoreCase(extension, "tga")) return 3;
  return 0;
}

}  // namespace

// Only the first %s is replaced and %% becomes a single percent sign: "intro_%s.avi" with "French"
// gives "intro_French.avi". A second %s, or any other conversion, is copied as it stands.
std::string SubstituteLanguage(std::string_view pattern, std::string_view language, std::size_t limit) {
  // Done by hand rather than through printf: the value comes from a game file, and any other
  // conversion in it would read arguments that are not there.
  std::string out;
  bool substituted = false;
  for (std::size_t i = 0; i < pattern.size() && out.size() < limit; ++i) {
    if (pattern[i] == '%' && i + 1 < pattern.size() && pattern[i + 1] == '%') {
      out.push_back('%');
      ++i;
    } else if (pattern[i] == '%' && i + 1 < pattern.size() && pattern[i + 1] == 's' && !substituted) {
      out += language;
      substituted = true;
      ++i;
    } else {
      out.push_back(pattern[i]);
    }
  }
  // The loop checks the length before each step, but a language name is appended whole and can run
  // past the limit.
  if (out.size() > limit) out.resize(limit);
  return out;
}

// Both counts rise even when the file is missing or malformed, so each call needs its Release.
// Only the first load reads the file; later ones share its sections.
void ExtrasCatalogue::Load(App& app) {
  ++loadCount;
  ++userCount;
  if (loadCount != 1) return;
  std::vector<std::uint8_t> bytes;
  if (!app.services.readFile || !app.services.readFile(std::string(kCatalogueFile), bytes)) return;
  std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  // The file is a C string: a NUL byte in it ends the text.
  text = text.substr(0, std::min(text.size(), text.find('\0')));
  // A malformed file ends the load here, but the sections parsed before the fault stay in the
  // list.
  if (!Parse(app, text)) return;
  if (app.textDatabase) app.textDatabase->Get("Language/EXTRAS.ldb");
}

// The text [Dam] "Intro=intro.avi|Europe" gives a section Dam and an entry with key Intro and
// value intro.avi|Europe. Text outside brackets and quotes is skipped. False means an unclosed
// bracket or quote, or a pair without an equals sign; a value cannot contain "[", as that starts a
// new section.
bool ExtrasCatalogue::Parse(App& app, std::string_view text) {
  constexpr std::size_t npos = std::string_view::npos;
  std::size_t pos = 0;
  for (;;) {
    const std::size_t open = text.find('[', pos);
    if (open == npos) return true;
    const std::size_t close = text.find(']', open + 1);
    if (close == npos) return false;
    auto section = std::make_unique<ExtrasSection>();
    section->name = std::string(text.substr(open + 1, close - open - 1));
    // The section lives on the heap, so this reference, and the pointer its entries keep, stay
    // valid when the vector grows.
    ExtrasSection& current = *section;
    sections.push_back(std::move(section));

    // The next section's "[" bounds this one: a pair counts only when it closes before it.
    const std::size_t limit = text.find('[', close + 1);
    pos = close + 1;
    for (;;) {
      const std::size_t quote = text.find('"', pos);
      // For the last section limit is npos, the largest value, so the comparison with it lets
      // every found quote through.
      if (quote == npos || quote >= limit) break;
      const std::size_t endQuote = text.find('"', quote + 1);
      if (endQuote == npos) return false;
      if (endQuote >= limit) break;
      pos = endQuote + 1;
      const std::string_view pair = text.substr(quote + 1, endQuote - quote - 1);
      const std::size_t equals = pair.find('=');
      if (equals == npos) return false;
      const std::string_view name = pair.substr(0, equals);
      const std::string_view value = pair.substr(equals + 1);
      // The icon names are settings, not entries. An entry copies the icon at the moment it is
      // added, so these pairs must stand before the movies and music that use them.
      if (EqualsIgnoreCase(name, "@AVI_ICON")) {
        movieIcon = FindOrLoadIcon(app, value, "menu/extras/Thumbs_video/");
      } else if (EqualsIgnoreCase(name, "@WAV_ICON")) {
        musicIcon = FindOrLoadIcon(app, value, "menu/extras/Thumbs_music/");
      } else {
        AddEntry(current, app, name, value);
      }
    }
    if (limit == npos) return true;
    pos = limit;
  }
}

ni::NiPointer<ni::NiSourceTexture> ExtrasCatalogue::FindOrLoadIcon(App& app, std::string_view value,
                                                                    const char* folder) {
  // A value of "film" is looked up as "film.tga" among the collected thumbnails, then loaded as
  // "film.nif" from the given folder.
  ni::NiPointer<ni::NiSourceTexture> icon = FindTexture(std::string(value) + ".tga");
  if (!icon) icon = LoadTextureFile(app, folder + std::string(value) + ".nif");
  return icon;
}

// The value is a file name followed by conditions, separated by "|". With "a.avi|Europe" the entry
// is dropped when isNtsc is set, and with "a.avi|America" when it is not.
void ExtrasCatalogue::AddEntry(ExtrasSection& section, App& app, std::string_view key, std::string_view value) {
  std::string_view copy = value.substr(0, std::min(value.size(), kValueLimit));
  std::string file;
  bool formatted = false;
  std::size_t bar = copy.find('|');
  const std::string_view pattern = copy.substr(0, bar);
  while (bar != std::string_view::npos) {
    const std::size_t next = copy.find('|', bar + 1);
    // For the last condition the length is npos, which takes the rest of the text.
    const std::string_view condition = copy.substr(bar + 1, next == std::string_view::npos ? next : next - bar - 1);
    bar = next;
    if (StartsWith(condition, "Language", true)) {
      const std::string language = app.textDatabase ? app.textDatabase->CurrentLanguage() : "English";
      if (EqualsIgnoreCase(language, "italian")) return;
      file = SubstituteLanguage(pattern, language, kValueLimit);
      formatted = true;
      // Scanning stops at Language, so a region condition counts only when it stands before it.
      break;
    }
    if (StartsWith(condition, "Europe", false) && app.isNtsc) return;
    if (StartsWith(condition, "America", false) && !app.isNtsc) return;
  }
  // Without a Language condition the name is taken literally, and percent signs in it are not
  // converted.
  if (!formatted) file = std::string(pattern);

  auto entry = std::make_unique<ExtrasEntry>();
  entry->key = std::string(key);
  entry->section = &section;
  // The name is split at its first dot: "a.b.tga" gives the stem "a" and the extension "b.tga",
  // which is of kind 0.
  const std::size_t dot = file.find('.');
  if (dot != std::string::npos) {
    entry->stem = file.substr(0, dot);
    entry->kind = KindOfExtension(std::string_view(file).substr(dot + 1));
    if (entry->kind == 3) {
      entry->thumbnail = FindTexture(file);
      if (!entry->thumbnail && app.services.readFile) {
        entry->thumbnail = LoadTextureFile(app, "menu/extras/Thumbs_art/" + entry->stem + ".nif");
      }
    } else if (entry->kind == 2) {
      entry->thumbnail = musicIcon;
    } else if (entry->kind == 1) {
      entry->thumbnail = movieIcon;
    }
  }
  entry->file = std::move(file);
  section.entries.push_back(std::move(entry));
}

// Thumbnails follow userCount and sections follow loadCount, so each is freed when its own count
// reaches zero. The two icons are dropped at once, as they are needed only while entries are being
// built.
void ExtrasCatalogue::Release(App&) {
  --loadCount;
  --userCount;
  if (userCount == 0) thumbnails.clear();
  if (loadCount == 0) sections.clear();
  movieIcon = nullptr;
  musicIcon = nullptr;
}

void ExtrasCatalogue::AddThumbnails(ni::NiStream& stream) {
  for (std::uint32_t id : stream.GetTopLevelLinkIds()) {
    auto* texture = dynamic_cast<ni::NiSourceTexture*>(stream.ResolveLinkID(id));
    // Textures without a file name are left out, since FindTexture could not find them. The list
    // holds references, so the textures outlive the stream.
    if (texture != nullptr && !texture->fileName.empty()) thumbnails.emplace_back(texture);
  }
}

// Case is ignored, and when two textures share a name the one added first wins.
ni::NiSourceTexture* ExtrasCatalogue::FindTexture(std::string_view name) const {
  for (const ni::NiPointer<ni::NiSourceTexture>& texture : thumbnails) {
    if (EqualsIgnoreCase(texture->fileName, name)) return texture.Get();
  }
  return nullptr;
}

// Only the first top-level object is considered; the result is null when it is not a texture or
// when the file cannot be read.
ni::NiPointer<ni::NiSourceTexture> ExtrasCatalogue::LoadTextureFile(App& app, const std::string& path) {
  std::vector<std::uint8_t> bytes;
  if (!app.services.readFile || !app.services.readFile(path, bytes)) return nullptr;
  ni::NiStream stream;
  if (!stream.Load(bytes.data(), bytes.size()) || stream.GetTopLevelLinkIds().empty()) return nullptr;
  return dynamic_cast<ni::NiSourceTexture*>(stream.ResolveLinkID(stream.GetTopLevelLinkIds().front()));
}

// The section name doubles as the level name that is checked. The result is stored, so this must
// run again after progress or unlockAll changes.
void ExtrasCatalogue::UpdateLocks(App& app) {
  for (const std::unique_ptr<ExtrasSection>& section : sections) {
    section->locked = unlockAll ? false : !App::IsLevelAvailable(app.levelProgress, section->name.c_str());
  }
}

}  // namespace zov::game::app
