#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "scene/NiPointer.h"
#include "scene/NiSourceTexture.h"

namespace zov::ni {
class NiStream;
}

namespace zov::game::app {

class App;
struct ExtrasSection;

// One movie, music track or picture of the extras.
struct ExtrasEntry {
  std::string key;   // the title's text key
  std::string file;  // after its conditions
  std::string stem;  // the file up to its first '.', empty without one
  std::int32_t kind = 0;  // 1 movie, 2 music track, 3 picture, 0 other
  ni::NiPointer<ni::NiSourceTexture> thumbnail;
  ExtrasSection* section = nullptr;
};

// The extras one level unlocks ("always" for those open from the start).
struct ExtrasSection {
  bool locked = false;
  std::string name;
  std::vector<std::unique_ptr<ExtrasEntry>> entries;
};

// The extras the player unlocks, read from "menu/extras/unlock.txt". Both extras screens
// load it when they are made and release it when they go; the first load parses the file
// and the last release empties it again.
class ExtrasCatalogue {
 public:
  static constexpr std::size_t kValueLimit = 511;  // characters of an entry's value

  virtual ~ExtrasCatalogue() = default;

  void Load(App& app);
  void Release(App& app);
  // Takes every named texture at the top of the front end's thumbnail file.
  void AddThumbnails(ni::NiStream& stream);
  // Lets the thumbnails go unless an extras screen still uses the catalogue: the front end's
  // leave gives back what its load added also when no screen was made to release them (an
  // extras scene missing).
  void DropUnusedThumbnails() {
    if (userCount <= 0) thumbnails.clear();
  }
  ni::NiSourceTexture* FindTexture(std::string_view name) const;
  // The texture file's first object when it is a texture; null otherwise.
  static ni::NiPointer<ni::NiSourceTexture> LoadTextureFile(App& app, const std::string& path);
  void UpdateLocks(App& app);
  // Adds the sections of the text; false at the first malformed place, the sections
  // before it kept.
  bool Parse(App& app, std::string_view text);
  // Nothing is added when a condition drops the entry in this build or language.
  void AddEntry(ExtrasSection& section, App& app, std::string_view key, std::string_view value);

  std::vector<ni::NiPointer<ni::NiSourceTexture>> thumbnails;
  std::vector<std::unique_ptr<ExtrasSection>> sections;
  ni::NiPointer<ni::NiSourceTexture> movieIcon;
  ni::NiPointer<ni::NiSourceTexture> musicIcon;
  std::int32_t loadCount = 0;
  std::int32_t userCount = 0;
  bool unlockAll = false;  // every extra counts as unlocked

 private:
  ni::NiPointer<ni::NiSourceTexture> FindOrLoadIcon(App& app, std::string_view value, const char* folder);
};

// The pattern with its first "%s" replaced by the language and "%%" by "%", every other
// character copied as it stands, cut to `limit` characters.
std::string SubstituteLanguage(std::string_view pattern, std::string_view language, std::size_t limit);

}  // namespace zov::game::app
