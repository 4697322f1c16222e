#pragma once
#include <string>

namespace zov::game::app {

class App;
class TextTable;

// The subtitle state of one movie. Subtitles are loaded as far as the game goes and never
// drawn: the enabled flag always ends cleared.
class MovieSubtitles {
 public:
  explicit MovieSubtitles(bool enable) : enabled(enable) {}

  // Reads "Video/<name>.txt"; when present, fetches the subtitle text table and reports that
  // the marker tables are not built.
  void Load(App* app, const std::string& name);

  // The one subtitle text object all movies share is made on the first open. Until the
  // screen-text object exists this only records that the first open happened.
  static void EnsureSharedText(App* app);
  static bool SharedTextMade();

  bool enabled;
  const void* markers[2] = {};  // never filled
  TextTable* texts = nullptr;
  float playTime = 0.0f;  // seconds
};

}  // namespace zov::game::app
