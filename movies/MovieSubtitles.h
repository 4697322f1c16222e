#pragma once
#include <string>

namespace zov::game {
class TextObject;
}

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

  // The one subtitle text object all movies share, made on the first open (font 0, wrapped,
  // centred, on the App's renderer) and kept for the run. Movies never draw it. While the
  // font cannot be made each open tries again.
  static void EnsureSharedText(App* app);
  static TextObject* SharedText();

  bool enabled;
  const void* markers[2] = {};  // never filled
  TextTable* texts = nullptr;
  float playTime = 0.0f;  // seconds
};

}  // namespace zov::game::app
