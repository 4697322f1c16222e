#include "movies/MovieSubtitles.h"

#include <cstdint>
#include <vector>

#include "base/ReportNotPorted.h"
#include "gamedata/TextDatabase.h"
#include "hud/TextObject.h"
#include "shell/App.h"

namespace zov::game::app {

namespace {
// Kept for the whole run and never destroyed: at exit the scene's shared texture registry
// may already be gone when a static owner would release the font texture.
TextObject*& Shared() {
  static TextObject* text = nullptr;
  return text;
}
}  // namespace

void MovieSubtitles::Load(App* app, const std::string& name) {
  std::vector<std::uint8_t> script;
  const std::string path = "Video/" + name + ".txt";
  if (app != nullptr && app->services.readFile && app->services.readFile(path, script)) {
    texts = app->textDatabase ? app->textDatabase->Get("Language\\L1A1-INT.ldb") : nullptr;
    ReportNotPorted("MovieSubtitles::Load: the marker tables of " + path + " (0x000ED9A6..)");
  }
  enabled = false;
}

void MovieSubtitles::EnsureSharedText(App* app) {
  TextObject*& shared = Shared();
  if (shared != nullptr || app == nullptr) return;
  shared = TextObject::Create(0, app->services.readFile, app->services.renderer);
  if (shared == nullptr) return;
  shared->wordWrap = true;
  shared->scaleX = 0.85f;
  shared->scaleY = 1.3f;
  shared->hAlign = 0;  // centred
  shared->SetRenderer(app->services.renderer);
}

TextObject* MovieSubtitles::SharedText() { return Shared(); }

}  // namespace zov::game::app
