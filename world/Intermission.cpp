/*
 * Takes a cutscene through Prepare, Start and one Update per tick, while the host's callbacks do
 * the playing. For a movie, stepPending makes the first update issue the play call, and
 * movieStarted makes later updates poll the host until the movie is over. Anything else just stays
 * running until Reset. Prepare has to come before Start, because it decides which of the two paths
 * is taken.
 */
#include "world/Intermission.h"

#include <cmath>
#include <cstring>

#include "base/CaseInsensitiveCompare.h"
#include "base/ReportNotPorted.h"
#include "scene/NiCamera.h"
#include "shell/PadSet.h"

namespace zov::game {

namespace {

bool EndsWithAvi(const char* name) {
  const std::size_t size = std::strlen(name);
  return size >= 4 && EqualsIgnoreCase(std::string_view(name + size - 4, 4), ".avi");
}

}  // namespace

void Intermission::Prepare(const char* name) {
  isNull = name != nullptr && EqualsIgnoreCase(name, "NULL");
  for (Entry& entry : entries) {
    entry.matched = name != nullptr && EqualsIgnoreCase(name, entry.name);
    // The count rises with each preparation, not each finished showing; IsDone refuses at 1 and
    // allows from 2.
    if (entry.matched) ++entry.count;
  }
  if (name != nullptr && EndsWithAvi(name)) {
    camera = CreateCamera();
    const char* dot = std::strchr(name, '.');
    // The name is cut at its first dot, so "a.b.avi" would be played as "a". The dot is never null
    // here because the name ends in ".avi".
    movieName.assign(name, static_cast<std::size_t>(dot - name));
    movie = true;
  } else {
    movie = false;
    ReportNotPorted("Intermission: an RTM cutscene (0x000D4AD0)");
  }
}

void Intermission::Start() {
  startTicks = clock ? static_cast<std::uint64_t>(clock()) : 0;
  if (movie) {
    stepPending = true;
  } else {
    ReportNotPorted("Intermission: ZsStartCutscene without a movie (fade quads, cutscene nodes)");
    if (!isNull) ReportNotPorted("Intermission: the RTM objects (0x000D6450)");
  }
  if (padSet != nullptr) padSet->SetRumbleEnabled(false, 0.0f);
  running = true;
}

bool Intermission::Update() {
  if (!running) return false;
  if (!movie) {
    ReportNotPorted("Intermission: the RTM / NULL update (0x000D5C40, 0x000D3F10)");
    return true;
  }
  if (stepPending) {
    stepPending = false;
    if (movieStarted) {
      movieStarted = movie = running = false;
    } else {
      movieStarted = true;
      if (playMovie) playMovie(movieName.c_str());
    }
  } else if (movieStarted) {
    // Without an isMoviePlaying callback the movie counts as ended, so it is stopped one update
    // after it started. The ending update still returns true; the next one returns false.
    if (isMoviePlaying && isMoviePlaying()) return true;
    if (playMovie) playMovie(nullptr);
    movieStarted = running = movie = false;
    camera = nullptr;
    if (padSet != nullptr) padSet->SetRumbleEnabled(true, 1.0f);
    stepPending = true;
  }
  return true;
}

bool Intermission::IsDone() const {
  if (forceDone) return true;
  for (const Entry& entry : entries) {
    if (entry.matched && entry.count < 2) return false;
  }
  if (!clock || ticksPerSecond == 0) return false;
  const std::uint64_t now = static_cast<std::uint64_t>(clock());
  // With 1000000 ticks per second, exactly 2500000 elapsed ticks still refuse and one more allows.
  return static_cast<double>(now - startTicks) / static_cast<double>(ticksPerSecond) > 2.5;
}

void Intermission::Reset() {
  if (movie && playMovie) playMovie(nullptr);
  movie = movieStarted = running = false;
  camera = nullptr;
  if (padSet != nullptr) padSet->SetRumbleEnabled(true, 1.0f);
  stepPending = true;
}

void Intermission::Draw() {
  if (camera) camera->DrawScene(nullptr);
}

ni::NiPointer<ni::NiCamera> Intermission::CreateCamera() {
  ni::NiPointer<ni::NiCamera> made = ni::NiNew<ni::NiCamera>();
  // The angle is a quarter of pi, so t is about 1: the view spans -1 to 1 across and -0.75 to 0.75
  // upwards, a 4:3 shape.
  const float t = std::tan(0.7853982f);
  ni::NiFrustum frustum;
  frustum.left = -t;
  frustum.right = t;
  frustum.top = 0.75f * t;
  frustum.bottom = -0.75f * t;
  frustum.nearDistance = 1.0f;
  frustum.farDistance = 1000.0f;
  made->SetFrustum(frustum);
  made->viewport = ni::NiViewport{0.0f, 1.0f, 1.0f, 0.0f};
  made->renderer = renderer;
  return made;
}

}  // namespace zov::game
