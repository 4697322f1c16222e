/*
 * Completes the load options with defaults, wires them into a level and starts the Session that
 * loads it. Order matters: the services are completed first, copied into the LoadedLevel, extended
 * there, then copied back into the options the Session reads. With a host, its pads, intermission
 * and stream service are used and the call returns once the Session has started. Without one, the
 * level gets its own and the queue is pumped here until it is idle or out of steps.
 */
#include "world/LoadLevel.h"

#include "audio/GameSound.h"
#include "audio/sound/SoundEventTable.h"
#include "base/Random.h"
#include "gamedata/TextDatabase.h"
#include "scene/NiStream.h"
#include "scene/NiVKTObjects.h"
#include "scene/StreamRequest.h"
#include "scene/StreamService.h"
#include "shell/Pad.h"
#include "script/natives/NativeContext.h"
#include "shell/PadSet.h"
#include "world/LevelData.h"
#include "world/LoadedLevel.h"
#include "world/Session.h"
#include "world/Stage.h"

namespace zov::game {

namespace {

// Makes a service current for the length of a scope, on every path out.
class CurrentServiceScope {
 public:
  // CurrentService() gives access to the slot itself, so the old value must be saved before the
  // body overwrites it.
  explicit CurrentServiceScope(stream::Service* service) : previous_(stream::CurrentService()) {
    stream::CurrentService() = service;
  }
  ~CurrentServiceScope() { stream::CurrentService() = previous_; }
  CurrentServiceScope(const CurrentServiceScope&) = delete;
  CurrentServiceScope& operator=(const CurrentServiceScope&) = delete;

 private:
  stream::Service* previous_;
};

// Ends when the service is idle or the steps run out; the caller is not told which.
void Pump(stream::Service& service, std::uint32_t maxSteps) {
  for (std::uint32_t i = 0; i < maxSteps && !service.IsIdle(); ++i) service.Pump();
}

}  // namespace

bool LoadLevel(const std::string& name, LevelLoadOptions options, LoadedLevel& loaded) {
  LevelData& level = *loaded.level;
  sound::GameSound* sound = options.sound;
  level.Sound = sound;

  LevelServices& services = options.services;
  // Only empty entries get a default. The lambdas hold the plain sound pointer, which may be null
  // (loading then gives handle 0), and copies of them stay in the level, so the sound object must
  // outlive their use.
  if (!services.loadSound) {
    services.loadSound = [sound](const std::string& file, unsigned streamed) -> unsigned {
      return sound != nullptr ? sound->LoadSound(file, streamed != 0) : 0;
    };
  }
  if (!services.unloadSound) {
    services.unloadSound = [sound](unsigned handle) {
      if (sound != nullptr) sound->UnloadSound(handle);
    };
  }
  if (!options.loadSoundFromFileObject) {
    options.loadSoundFromFileObject = [sound](ni::NiVKTFileObject& file) -> unsigned {
      return sound != nullptr ? sound->LoadSoundFromFileObject(file) : 0;
    };
  }
  if (!options.soundLength) {
    options.soundLength = [sound](unsigned handle) -> double {
      return sound != nullptr ? static_cast<double>(sound->GetSoundLength(handle)) : 0.0;
    };
  }
  if (!services.random) services.random = [] { return Random(); };

  if (options.textDatabase == nullptr) {
    // The loaded level owns this database because the level and its services keep only plain
    // pointers to it.
    loaded.ownText = std::make_unique<app::TextDatabase>(options.readFile);
    loaded.ownText->SetLanguage("English");
    options.textDatabase = loaded.ownText.get();
  }
  services.text = options.textDatabase;

  level.Name = name;
  // level.Services points at this copy, so entries added from here on must go into
  // loaded.services, not the local one.
  loaded.services = services;
  loaded.services.level = &level;
  loaded.services.levelName = name;
  level.LoadSound = services.loadSound;
  // Relies on services.loadSound having been completed above.
  if (!options.loadLevelSound) options.loadLevelSound = services.loadSound;

  level.Animations = &loaded.animations;
  level.Services = &loaded.services;
  level.Defs = loaded.defs.get();
  level.Text = options.textDatabase;
  if (options.fileExists) {
    level.FileExists = options.fileExists;
  } else {
    // The reader is copied because options is moved away further down. The test reads the whole
    // file into a scratch buffer; without a reader every file counts as absent.
    GameFileReader reader = options.readFile;
    level.FileExists = [reader](const std::string& path) {
      std::vector<std::uint8_t> scratch;
      return reader && reader(path, scratch);
    };
  }
  level.SoundLength = options.soundLength;

  if (options.gameFlow && !options.readSoundLookup) {
    // Shared by the level and both lambdas, so the table lives as long as its last holder. Its
    // source is set when readSoundLookup gets a stream; a stream without top-level objects leaves
    // the source as it was.
    auto table = std::make_shared<SoundEventTable>();
    level.SoundEvents = table;
    options.readSoundLookup = [table](ni::NiStream& stream) {
      const std::vector<std::uint32_t>& top = stream.GetTopLevelLinkIds();
      if (top.empty()) return;
      table->SetSource(dynamic_cast<ni::NiVKTFileObject*>(stream.ResolveLinkID(top.front())));
    };
    LevelData* data = &level;
    loaded.services.findSoundEvent = [table, data](const std::string& event) -> int {
      // Read from the level at each call, so a loader that is replaced later takes effect.
      const SoundLoader load = data->LoadSound;
      return table->ResolveEvent(event, [load](const std::string& file, std::uint32_t flag) -> std::uint32_t {
        return load ? load(file, flag) : 0;
      });
    };
  }

  LevelHost* host = options.host;
  if (host != nullptr) {
    level.Pads = host->pads;
    level.IntermissionRef = host->intermission;
    // These three host entries are optional: a null one leaves what the level already has.
    if (host->dialogue) level.DialogueRef = host->dialogue;
    if (host->progressText != nullptr) level.ProgressText = host->progressText;
    if (host->lineOfSight != nullptr) level.Natives->lineOfSight = host->lineOfSight;
  } else {
    loaded.ownPadSet = std::make_unique<input::PadSet>();
    for (int i = 0; i < 4; ++i) {
      loaded.ownPads[i] = std::make_unique<input::Pad>(loaded.ownPadSet.get(), i);
      loaded.ownPadSet->pads[i] = loaded.ownPads[i].get();
    }
    input::Pad& first = *loaded.ownPads[0];
    first.present = true;
    first.Clear();
    first.inactive = 0;
    level.Pads = loaded.ownPadSet.get();
    loaded.intermission.padSet = loaded.ownPadSet.get();
    if (!options.playMovie) {
      // Plays nothing and returns false, but a null movie name still resumes the sounds.
      options.playMovie = [sound](const char* movie) {
        if (movie == nullptr && sound != nullptr) sound->ResumeAll();
        return false;
      };
    }
    loaded.intermission.playMovie = options.playMovie;
    loaded.intermission.isMoviePlaying = options.isMoviePlaying;
    loaded.intermission.clock = [] { return std::int64_t{0}; };
    loaded.intermission.renderer = options.renderer;
    level.IntermissionRef = &loaded.intermission;
  }

  if (host == nullptr) {
    LoadedLevel* owner = &loaded;
    // Built before options is moved, since it takes the reader and the log from there. The
    // callback keeps a plain pointer to loaded, which can be neither copied nor moved.
    loaded.ownService = std::make_unique<stream::Service>(
        options.readFile, options.traceLog,
        [owner](stream::Request& request, std::unique_ptr<ni::NiStream>& stream) {
          owner->OnRequestDone(request, std::move(stream));
        });
  }
  stream::Service* service = host != nullptr ? host->service : loaded.ownService.get();
  // Stays in force through Start and the pumping, and is undone at each return below.
  CurrentServiceScope current(service);

  // Brings back what was added since the first copy, such as findSoundEvent. The Session is given
  // a pointer to loaded.options, so the move has to come before it is built.
  options.services = loaded.services;
  loaded.options = std::move(options);
  loaded.session = std::make_unique<Session>(&loaded.options, &loaded, service);
  loaded.session->Start(name);

  if (host != nullptr) return true;
  if (loaded.options.gameFlow) {
    loaded.error = name + ": the game's flow needs the App (LevelLoadOptions::host)";
    return false;
  }
  const std::uint32_t maxSteps = loaded.options.maxPumpSteps;
  Pump(*service, maxSteps);
  if (loaded.options.loadAllStages) {
    // The size is read again on each pass, so stages added meanwhile have their own links
    // followed. A link to a stage already known is skipped, which also ends a circular chain. Each
    // requested stage gets the full step limit.
    for (std::size_t i = 0; i < level.Stages.size(); ++i) {
      const std::string next = level.Stages[i]->LinkEnd;
      if (next.empty() || level.FindStage(next) != nullptr) continue;
      Stage* stage = level.CreateStage(next);
      stage->Request();
      Pump(*service, maxSteps);
    }
  }

  Session& session = *loaded.session;
  // A missing file is a failure only past step 3; at step 3 or below the call still returns true.
  if (session.request && session.request->GetState() == stream::Request::kMissing && session.loadStep > 3) {
    const std::optional<std::string>& path = session.request->GetPath();
    loaded.error = name + ": missing " + (path ? *path : std::string("?"));
    return false;
  }
  return true;
}

}  // namespace zov::game
