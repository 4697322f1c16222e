#include "world/LoadedLevel.h"

#include "gamedata/TextDatabase.h"
#include "scene/NiStream.h"
#include "scene/StreamRequest.h"
#include "scene/StreamService.h"
#include "shell/Pad.h"
#include "shell/PadSet.h"
#include "world/Def.h"
#include "world/DefLibrary.h"
#include "world/LevelData.h"
#include "world/Session.h"
#include "scene/NiCamera.h"
#include "scene/NiScreenTexture.h"
#include "scene/NiSourceTexture.h"
#include "world/Stage.h"

namespace zov::game {

LoadedLevel::LoadedLevel() : defs(std::make_unique<DefLibrary>()), level(std::make_unique<LevelData>()) {}

LoadedLevel::~LoadedLevel() {
  // The Session first (it holds requests and screens over the level), the level before the
  // Defs and animations it reaches, the streams that keep the scene objects alive last.
  session.reset();
  // The level's objects go after its own pads: they must find no pad set to reach.
  if (level != nullptr && level->Pads == ownPadSet.get()) level->Pads = nullptr;
  for (std::unique_ptr<input::Pad>& pad : ownPads) pad.reset();
  ownPadSet.reset();
  options = LevelLoadOptions();
  error.clear();
  level.reset();
  intermission = Intermission();
  ownText.reset();
  animations.Clear();
  defs.reset();
  services = LevelServices();
  ownService.reset();
  unclaimedStreams.clear();
}

void LoadedLevel::OnRequestDone(stream::Request& request, std::unique_ptr<ni::NiStream> stream) {
  if (stream) stream->RemoveDynamicEffects();
  const std::string& kind = request.GetKind();
  if (kind == "Stage") {
    if (auto* stage = dynamic_cast<Stage*>(request.GetClient())) {
      stage->HeldStream = std::move(stream);
      return;
    }
  } else if (kind == "CharacterDef" || kind == "FxView" || kind == "ExplosionDef") {
    return;
  }
  if (stream) unclaimedStreams.push_back(std::move(stream));
}

}  // namespace zov::game
