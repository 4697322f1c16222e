#include "movies/MovieSubtitles.h"

#include <cstdint>
#include <vector>

#include "base/ReportNotPorted.h"
#include "gamedata/TextDatabase.h"
#include "shell/App.h"

namespace zov::game::app {

namespace {
bool sharedTextMade = false;
}

void MovieSubtitles::Load(App* app, const std::string& name) {
  std::vector<std::uint8_t> script;
  const std::string path = "Video/" + name + ".txt";
  if (app != nullptr && app->services.readFile && app->services.readFile(path, script)) {
    texts = app->textDatabase ? app->textDatabase->Get("Language\\L1A1-INT.ldb") : nullptr;
    ReportNotPorted("MovieSubtitles::Load: the marker tables of " + path + " (0x000ED9A6..)");
  }
  enabled = false;
}

void MovieSubtitles::EnsureSharedText(App*) { sharedTextMade = true; }

bool MovieSubtitles::SharedTextMade() { return sharedTextMade; }

}  // namespace zov::game::app
