/*
 * Loads a level in numbered steps and ends the loading once its stages are in. Start fills in the
 * parts that need no file and queues one request; OnStreamStep consumes the file just read, then
 * runs the following steps until one names the next file. The member loadStep ties the two halves
 * together: it must still hold the step that asked when the file arrives. Alongside this,
 * UpdateLoading waits for the service to fall idle and for the stages to have rooms, then starts
 * the title fader and applies the saved progress.
 */
#include "world/Session.h"

#include <cstdio>
#include <new>

#include "base/CaseInsensitiveCompare.h"
#include "base/GameGlobals.h"
#include "gamedata/TextDatabase.h"
#include "hud/Hud.h"
#include "scene/NiBsp.h"
#include "scene/NiCamera.h"
#include "scene/NiNode.h"
#include "scene/NiScreenTexture.h"
#include "scene/NiSourceTexture.h"
#include "scene/NiStream.h"
#include "scene/StreamRequest.h"
#include "scene/StreamService.h"
#include "script/MemoryManager.h"
#include "script/LevelScriptTriggers.h"
#include "script/Program.h"
#include "characters/Player.h"
#include "shell/PadSet.h"
#include "world/Camera.h"
#include "world/DefLibrary.h"
#include "world/DefReader.h"
#include "world/DefScene.h"
#include "world/EffectScene.h"
#include "world/LevelData.h"
#include "world/LoadedLevel.h"
#include "world/Physic.h"
#include "world/Stage.h"

namespace zov::game {

namespace {

struct SelectorRow {
  const char* level;
  int value;
};
constexpr SelectorRow kTriangleQuerySelectors[] = {
    {"level1-1", 0}, {"level1-2", 1}, {"level2-1", 0}, {"level2-2", 0}, {"level2-4", 0}, {"level2-6", 0},
    {"level3-3", 1}, {"level3-4", 0}, {"level5-1", 0}, {"level5-2", 0}, {"level5-3", 0},
};

bool HasPrefixIgnoreCase(const std::string& text, std::string_view prefix) {
  return text.size() >= prefix.size() && EqualsIgnoreCase(std::string_view(text).substr(0, prefix.size()), prefix);
}

// The first top-level object of the stream when it is a scene object.
ni::NiAVObject* FirstSceneObject(ni::NiStream& stream) {
  const std::vector<std::uint32_t>& top = stream.GetTopLevelLinkIds();
  return top.empty() ? nullptr : stream.ResolveLinkAs<ni::NiAVObject>(top.front());
}

}  // namespace

Session::Session(LevelLoadOptions* loadOptions, LoadedLevel* owner, stream::Service* queue)
    : options(loadOptions), loadedLevel(owner), service(queue) {}

Session::~Session() {
  // The level outlives its Session: its script's exit code runs when the level goes and
  // may still ask for a level change or a stage stream, which must reach no one.
  if (loadedLevel != nullptr && loadedLevel->level != nullptr) {
    loadedLevel->level->StreamStagesCallback = nullptr;
    loadedLevel->level->ChangeLevelCallback = nullptr;
  }
  request.reset();
  fader.Destroy();
  loadingScreen.reset();
}

std::string Session::EffectsPath(const std::string& level, bool full) {
  if (full) return "Effects\\" + level + ".nif";
  // "level1-2" is cut to "level1", so level1-1 and level1-2 share "Effects\level1.nif" when they
  // have no file of their own.
  return "Effects\\" + level.substr(0, 6) + ".nif";
}

int Session::TriangleQuerySelector(const std::string& level) {
  for (const SelectorRow& row : kTriangleQuerySelectors) {
    if (EqualsIgnoreCase(level, row.level)) return row.value;
  }
  return -1;
}

bool Session::FileExists(const std::string& path) const {
  if (options == nullptr || !options->readFile) return false;
  // The test reads the file through the host and throws the bytes away, so it costs as much as a
  // real read. Without a host reader the answer is false, and the optional load steps are passed
  // over.
  std::vector<std::uint8_t> scratch;
  return options->readFile(path, scratch);
}

void Session::Start(const std::string& text) {
  LevelData& level = *loadedLevel->level;

  std::string name = text;
  if (HasPrefixIgnoreCase(text, "Level=")) {
    const std::size_t end = text.find('\n');
    // In a text whose first line is "Level=level1-2" the newline sits at 14, so 14 - 6 = 8
    // characters make the name, and what follows the newline goes into the slot. A plain level
    // name leaves the slot as it was, so a text already pending there still applies.
    name = text.substr(6, end == std::string::npos ? std::string::npos : end - 6);
    const std::string rest = end == std::string::npos ? std::string() : text.substr(end + 1);
    level.ProgressText->pending = rest;
    level.ProgressText->applied = rest;
  }
  level.Name = name;

  const std::string language =
      options->textDatabase != nullptr ? options->textDatabase->CurrentLanguage() : std::string("English");
  // The old screen goes first; the assignment alone would build the new one while the old still
  // exists.
  loadingScreen.reset();
  loadingScreen = std::make_unique<LoadingScreen>(options->renderer, options, "images\\" + language + "\\" + name + ".nif",
                                                  "images\\" + language + "\\default.nif");

  ni::NiPointer<ni::NiCamera> camera = ni::NiNew<ni::NiCamera>();
  camera->viewport = ni::NiViewport{0.0f, 1.0f, 1.0f, 0.0f};
  camera->renderer = options->renderer;
  level.Renderer = options->renderer;
  level.SceneCamera = camera;
  level.SceneRoot->AttachChild(camera.Get(), true);
  camera->UpdateProperties();
  camera->UpdateEffects();

  level.CameraRef = std::make_shared<Camera>(&level);
  level.CameraRef->SetNiCamera(camera.Get());
  level.ScriptTriggersRef = std::make_shared<LevelScriptTriggers>(&level);

  // Both callbacks hold this Session by raw pointer, so they must be cleared, as the destructor
  // does, before it goes.
  level.StreamStagesCallback = [this] { StreamStages(); };
  level.ChangeLevelCallback = [this](const char* next) { ChangeLevel(next); };

  level.PhysicRef = std::make_shared<phys::Physic>();
  level.PhysicRef->enabled = true;  // the collision pass runs from the first tick
  ni::NiBsp::BeginTriangleQuery(0, TriangleQuerySelector(name));
  LevelData* data = &level;
  // Captures the level and not this Session, because the level lives longer. A false answer leaves
  // the point untouched.
  level.PhysicRef->proximityPoint = [data](ni::NiPoint3& point) {
    if (data->Player == nullptr || data->Player->characterType != 3) return false;
    point = data->Player->GetTranslate();
    return true;
  };

  // Decides in step 3 between the level's own effects file and the shared one with the
  // six-character name.
  hasLevelEffects = FileExists("Effects\\" + name + ".nif");
  // OnStreamStep increments before it prepares, so -1 makes step 0 the first.
  loadStep = -1;
  request = service != nullptr ? service->Enqueue(this, "Session", name) : nullptr;
  phase = kLoading;
}

bool Session::OnStreamStep(stream::Request& current) {
  // A new request carries no file yet, so there is nothing to consume. When a later call finds no
  // stream, that step's file is passed over and loading goes on.
  if (current.GetState() != stream::Request::kNew) {
    if (ni::NiStream* stream = current.GetStream()) ConsumeStep(*stream);
  }
  // After the file of step 1, step 2 builds the HUD and names no file, so the loop goes on to step
  // 3, which sets its path and returns true with loadStep at 3. The next call consumes under that
  // number. When step 10 is done too, loadStep ends at 11 and the answer is false.
  for (++loadStep; loadStep <= kLastLoadStep; ++loadStep) {
    if (PrepareStep(current)) return true;
  }
  request.reset();
  return false;
}

void Session::ConsumeStep(ni::NiStream& stream) {
  LevelData& level = *loadedLevel->level;
  // Steps 0 and 2 have no case because they never name a file.
  switch (loadStep) {
    case 1:
      level.ScanSoundCache(stream, options->loadSoundFromFileObject);
      break;
    case 3:
      // The effect Defs go into the same library that step 9 fills from defs.nif.
      LoadEffectDefs(loadedLevel->defs.get(), &level, stream, &options->services, options->onLoadEffects);
      level.Defs = loadedLevel->defs.get();
      break;
    case 4:
      level.ScanLevelScene(stream);
      break;
    case 5:
      if (!level.CameraPath) {
        level.CameraPath = FirstSceneObject(stream);
        if (level.CameraPath) {
          level.CameraPath->name = "Session::m_spCameraPath";
          level.CameraPath->UpdateEffects();
          level.CameraPath->UpdateProperties();
          level.CameraPath->UpdateDownward(0.0f, true);
        }
      }
      break;
    case 6:
    case 7:
      // The first backdrop that arrives wins.
      if (!level.Backdrop) {
        level.Backdrop = FirstSceneObject(stream);
        if (level.Backdrop) {
          AttachNoFog(level.Backdrop.Get());
          level.Backdrop->name = "Session::m_spBackdrop";
          level.SceneRoot->AttachChild(level.Backdrop.Get(), true);
          level.Backdrop->UpdateEffects();
          level.Backdrop->UpdateProperties();
          level.Backdrop->UpdateDownward(0.0f, true);
          // Only the backdrop of step 6 stands still; Update moves the other one along with the
          // camera. Since step 6 comes first, a static backdrop is kept where both files hold one,
          // and the second file is read but not used.
          level.StaticBackdrop = loadStep == 6;
        }
      }
      break;
    case 8:
      if (options->readSoundLookup) options->readSoundLookup(stream);
      break;
    case 9: {
      DefLibrary* defs = loadedLevel->defs.get();
      level.Defs = defs;
      // A copy of the list: Def readers may load further files into the stream's objects.
      const std::vector<std::uint32_t> top = stream.GetTopLevelLinkIds();
      for (std::uint32_t id : top) {
        ni::NiObject* object = stream.ResolveLinkID(id);
        CreateDef(defs, object, &options->services);
        auto* named = dynamic_cast<ni::NiObjectNET*>(object);
        // An unnamed object is finished after CreateDef, and so is one that ReadLevelNode answers
        // true for; only the rest can be a stage or the animation list.
        if (named == nullptr || level.ReadLevelNode(object, options->loadLevelSound)) continue;
        if (HasPrefixIgnoreCase(named->name, "Stage::")) {
          // 7 is the length of "Stage::", so "Stage::Hall" creates and requests the stage "Hall",
          // one of those UpdateLoading then waits for.
          const std::string stageName = named->name.substr(7);
          if (service != nullptr) service->Trace("STAGE " + stageName + " c6546");
          level.CreateStage(stageName)->Request();
        } else if (EqualsIgnoreCase(named->name, "Animations")) {
          if (auto* node = dynamic_cast<ni::NiNode*>(object)) {
            for (const ni::NiPointer<ni::NiAVObject>& child : node->GetChildren()) {
              if (auto* declaration = dynamic_cast<ni::NiNode*>(child.Get())) loadedLevel->animations.Add(declaration);
            }
          }
        }
      }
      break;
    }
    case 10:
      level.ScanDialogueScene(stream, options->loadSoundFromFileObject, options->services.text);
      break;
    default:
      break;
  }
}

bool Session::PrepareStep(stream::Request& current) {
  LevelData& level = *loadedLevel->level;
  const std::string& name = level.Name;
  const std::string dir = "Levels\\" + name + "\\";
  // Hides the member of the same name and sets the path on the request being served. It always
  // answers true, so a line that tests FileExists first gives false for an absent file without
  // touching the path, and the caller's loop moves on to the next step.
  auto request = [&current](const std::string& path) {
    current.SetPath(path);
    return true;
  };
  switch (loadStep) {
    case 0: {
      std::vector<std::uint8_t> bytes;
      if (options->readFile && options->readFile("scripts\\" + name + ".Zul", bytes) && level.Script == nullptr) {
        void* memory = script::MemoryManager::Alloc(sizeof(script::Program));
        auto* program = new (memory) script::Program();
        if (program->Load(bytes.data(), bytes.size())) {
          program->Start();
        } else {
          std::fputs("SCRIPT IS NOT RUNNING!\n", stderr);
        }
        // A program that failed to load is kept as well, only not started, so a non-null Script
        // does not prove that a script is running. Its memory comes from the script MemoryManager
        // through placement new, not from plain new.
        level.Script = program;
      }
      return false;
    }
    case 1: {
      const std::string path = "SoundCache\\" + name + ".nif";
      return FileExists(path) && request(path);
    }
    case 2:
      if (!level.HudRef) {
        level.HudRef = std::make_shared<Hud>(&level, options->readFile);
        level.HudRef->CreateElements(name);
      }
      return false;
    case 3:
      return request(EffectsPath(name, hasLevelEffects));
    case 4:
      return request(dir + name + ".nif");
    case 5:
      return FileExists(dir + "camerapathtest.nif") && request(dir + "camerapathtest.nif");
    case 6:
      return FileExists(dir + "backdrop_static.nif") && request(dir + "backdrop_static.nif");
    case 7:
      return FileExists(dir + "backdrop.nif") && request(dir + "backdrop.nif");
    case 8:
      return request("Sounds\\SoundLookup.nif");
    case 9:
      return request(dir + "defs.nif");
    case 10: {
      const app::TextDatabase* text = options->services.text;
      const std::string language = text != nullptr ? text->CurrentLanguage() : std::string("English");
      return request(dir + "ingame_dlg_" + language + ".nif");
    }
    default:
      return false;
  }
}

void Session::UpdateLoading() {
  LevelData& level = *loadedLevel->level;
  loadingTime += TickLength;
  if (service != nullptr && !service->IsIdle()) return;
  for (const std::shared_ptr<Stage>& stage : level.Stages) {
    // A stage whose file is missing would hold the level in its loading phase for good.
    if (stage->PendingRequest && stage->PendingRequest->GetState() == stream::Request::kMissing) {
      const std::optional<std::string>& path = stage->PendingRequest->GetPath();
      std::fprintf(stderr, "Stage: missing %s\n", path ? path->c_str() : "?");
      // Dropped only after the message is printed, because path may refer into the request.
      stage->PendingRequest.reset();
      stage->Missing = true;
    }
    // The first stage still without rooms ends this tick's check, and those behind it are looked
    // at once it is through. A stage marked missing no longer holds anything up.
    if (!stage->Missing && stage->RoomObjects.empty()) return;
  }
  // This only starts the fade; Draw removes the screen when the fade has run out. The world stands
  // still until both the screen and the title fader are gone, although the phase is already
  // kRunning.
  if (loadingScreen) loadingScreen->StartFade(1.0f);
  if (!fader.up) StartFader();
  phase = kRunning;
  ApplySaveText();
  if (level.Pads != nullptr) level.Pads->SetRumbleEnabled(true, 0.0f);
  level.MaterialDamage = 10.0f;
}

void Session::StartFader() {
  const std::string& name = loadedLevel->level->Name;
  const std::string path = "images\\levels\\" + name + ".nif";
  fader.Destroy();
  if (options->renderer != nullptr) {
    fader = Fader(options->renderer, options, path, 0.5f, 0.42f);
    fader.up = true;
    fader.SetTitle(options->textDatabase, name.c_str(), 0.5f, 0.3f, options->renderer, options);
  } else {
    // Without a renderer no image is made, yet the fader still counts as up. If the title file is
    // absent too, shown is false and the next Draw ends the fader at once.
    fader = Fader();
    fader.up = true;
    fader.shown = FileExists(path);
  }
  fader.StartFadeIn();
}

}  // namespace zov::game
