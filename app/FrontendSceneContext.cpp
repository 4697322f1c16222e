/*
 * Loads, animates, draws and tears down the front end's 3D menu scene. Enter prepares a staged
 * load; Update drives it through LoadStep while the stream service calls OnStreamStep with each
 * file, the first of which builds the scene in SetupScene. Start then opens the menu, unless the
 * load was only a preload. From there Update advances the clocks and decides what starts and ends,
 * and Draw poses the nodes at those clocks and renders them. Most animation runs on menuClock,
 * while the roller and the logo have clocks of their own. Leave releases everything, so the next
 * Enter loads again.
 */
#include "app/FrontendSceneContext.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "app/AttractContext.h"
#include "app/ErrorOverlay.h"
#include "app/ExtrasCatalogue.h"
#include "app/FrontendExtrasList.h"
#include "app/FrontendLoadPanel.h"
#include "app/FrontendMainMenu.h"
#include "app/FrontendOptionsPanel.h"
#include "app/MemcardManager.h"
#include "app/MenuLabels.h"
#include "app/MenuMode.h"
#include "app/MenuScene.h"
#include "app/MusicList.h"
#include "app/ThumbGrid.h"
#include "base/GameGlobals.h"
#include "base/Random.h"
#include "gamedata/TextDatabase.h"
#include "hud/TextObject.h"
#include "scene/NiCamera.h"
#include "scene/NiKeyframeManager.h"
#include "scene/NiNode.h"
#include "scene/NiRenderStateProperties.h"
#include "scene/NiRenderer.h"
#include "scene/NiScreenPolygon.h"
#include "scene/NiSequence.h"
#include "scene/NiStream.h"
#include "scene/NiSwitchNode.h"
#include "scene/StreamRequest.h"
#include "scene/StreamService.h"
#include "shell/App.h"
#include "shell/LogicalScreen.h"
#include "shell/Pad.h"
#include "world/LevelLoadOptions.h"
#include "world/LoadingScreen.h"

namespace zov::game::app {

namespace {

// The index is the move number given to StartCameraMove: even numbers fly to a panel, the odd
// number after each flies back. The panels' kCameraThere and kCameraBack constants must match this
// order.
constexpr const char* kCameraMoveNames[FrontendSceneContext::kCameraMoves] = {
    "Camera_Newgame_there", "Camera_Newgame_back",  "Camera_Options_there",
    "Camera_Options_back",  "Camera_Continue_there", "Camera_Continue_back"};
// Entry i belongs with propNodes[i] in SetupScene, so both lists have to be reordered together.
constexpr const char* kPropSequences[FrontendSceneContext::kProps] = {
    "Glabbcans_Drop", "Cigarrs_Drop", "Furfist", "Robothead_Drop", "Tezoclock_Drop", "Mogglechow_Drop"};
constexpr const char* kBubbleSequences[FrontendSceneContext::kBubbles] = {"Bubbles1", "Bubbles2", "Bubbles3",
                                                                          "Bubbles4"};
constexpr const char* kBubbleNodes[FrontendSceneContext::kBubbles] = {
    "Bubbles1:Animation (Translational)", "Bubbles2:Animation (Translational)", "Bubbles3:Animation (Translational)",
    "Bubbles4:Animation (Translational)"};
constexpr const char* kSmokeSequences[FrontendSceneContext::kSmokes] = {"Smoke2", "Smoke3", "Smoke4"};
// Paired by index with the sequences above and not in numeric order: Smoke3 drives group7 and
// Smoke4 drives group6.
constexpr const char* kSmokeNodes[FrontendSceneContext::kSmokes] = {"group5:Animation (Translational)",
                                                                    "group7:Animation (Translational)",
                                                                    "group6:Animation (Translational)"};
constexpr const char* kRigName = "Cam2:Animation (Translational)";

// The files of the staged load, by the stage that waits for them.
const char* StageFile(int stage) {
  switch (stage) {
    case FrontendSceneContext::kStageScene:
    case FrontendSceneContext::kStageThumbs:
      return "menu\\frontend.nif";
    case FrontendSceneContext::kStageGrid:
      return "menu\\extras\\thumbs.nif";
    case FrontendSceneContext::kStageMusic:
      return "menu/extras/Extra_A.nif";
    case FrontendSceneContext::kStageLast:
      return "menu/extras/Extra_B.nif";
    default:
      return nullptr;
  }
}

// The stage after the one that waited for a file.
int NextStage(int stage) {
  switch (stage) {
    case FrontendSceneContext::kStageThumbs:
      return FrontendSceneContext::kStageGrid;
    case FrontendSceneContext::kStageGrid:
      return FrontendSceneContext::kStageMusic;
    case FrontendSceneContext::kStageMusic:
      return FrontendSceneContext::kStageLast;
    default:
      return FrontendSceneContext::kStageDone;
  }
}

// Starts the sequence at menu time `time` on its manager.
void StartAt(ni::NiKeyframeManager* manager, ni::NiSequence* sequence, float time) {
  if (manager == nullptr || sequence == nullptr) return;
  // Sequence time is the clock plus the offset, so an offset of -12.5 makes a sequence started at
  // menu time 12.5 begin at its own 0.
  sequence->timeOffset = -time;
  ni::NiSequence::Activate(manager, sequence, 0);
}

// Finds the track's node and gives it a keyframe manager holding the (clamped) sequence.
void BindTrack(FrontendAnimTrack& track, ni::NiAVObject* root, const char* nodeName) {
  track.node = FindMenuNode<ni::NiAVObject>(root, nodeName);
  // Without its node a track keeps its sequence but has no manager, so users of a track test both.
  if (!track.node) return;
  track.manager = ni::NiNew<ni::NiKeyframeManager>(track.node.Get());
  if (track.sequence) {
    SetSequenceCycle(track.sequence.Get(), false);
    track.manager->AddSequence(track.sequence.Get(), true);
  }
}

// The running sequence is stopped before the manager lets go of it. The track ends up empty, so
// releasing it twice does no harm.
void ReleaseTrack(FrontendAnimTrack& track) {
  if (track.manager && track.sequence && track.sequence->state != ni::NiSequence::kIdle) {
    ni::NiSequence::Deactivate(track.manager.Get(), track.sequence.Get());
  }
  if (track.manager) track.manager->RemoveAllSequences();
  track = FrontendAnimTrack{};
}

}  // namespace

FrontendSceneContext::FrontendSceneContext(App* appIn) : FrontendContext(appIn) {}

FrontendSceneContext::~FrontendSceneContext() { ReleaseScene(); }

std::uint32_t FrontendSceneContext::SeedFromClock(std::int64_t elapsed, float secondsPerCount) {
  // Through 64 bits: the 32-bit conversion is undefined once the product passes 2^31,
  // about 102 hours after start. The low 32 bits give the same seed while in range.
  const float value = static_cast<float>(elapsed) * secondsPerCount * 5846.0f;
  // The cast to a signed 64-bit integer is undefined for NaN, infinity and values beyond about
  // 9.22e18, so those give seed 0.
  if (!std::isfinite(value) || std::fabs(value) >= 9.2e18f) return 0;
  // Keeps the low 32 bits: a product of 5,000,000,000 gives 5,000,000,000 - 4,294,967,296 =
  // 705,032,704.
  return static_cast<std::uint32_t>(static_cast<std::uint64_t>(static_cast<std::int64_t>(value)));
}

// Only prepares the load; the files arrive over the following ticks through LoadStep. A scene that
// is still loaded is kept as it is.
bool FrontendSceneContext::Enter() {
  idleSuspended = false;
  if (sceneLoaded) return true;
  loadStage = kStageQueue;
  loading = true;
  if (app->services.renderer != nullptr) {
    const std::string language =
        app->textDatabase ? app->textDatabase->CurrentLanguage() : std::string("English");
    LevelLoadOptions options;
    options.readFile = app->services.readFile;
    // With the language set to English the first path is "images\English\Loadmenu.nif".
    loadingScreen = std::make_unique<LoadingScreen>(app->services.renderer, &options,
                                                    "images\\" + language + "\\Loadmenu.nif",
                                                    "images\\" + language + "\\default.nif");
  }
  if (input::Pad* pad = app->padSet.active) pad->SetRumble(0.0f, 0.0f, false);
  app->padSet.SetRumbleEnabled(false, 0.0f);
  app->padSet.Update(TickLength, app->services.getPadState);
  MenuMode = 0;
  menuClock = 0.0f;
  idleSeconds = 0.0f;
  propDropEnd = 0.0f;
  savedMusicVolume = 0.0f;
  if (app->sound != nullptr) {
    musicSample = app->sound->LoadSound("Sounds/Music/01 - front-end.wav", true);
    std::string voice;
    app->FormatLanguagePath(voice, "Sounds/Localized/%s/menu/6br06-01.wav");
    voiceSample = app->sound->LoadSound(voice, false);
  }
  // The root must exist before the first file arrives, because SetupScene attaches the streamed
  // objects to it.
  root = ni::NiNew<ni::NiNode>();
  return true;
}

// Called once per tick while loading. OnStreamStep moves the stage forward; this method queues the
// request, steps over missing files and finishes when the stage reaches kStageDone.
void FrontendSceneContext::LoadStep() {
  if (!loading) return;
  if (loadStage == kStageQueue) {
    request = app->streamService.Enqueue(this, "Frontend", "-");
    loadStage = kStageScene;
    return;
  }
  // Our load queue ends a request whose file is missing without asking us again: report
  // the file, skip its step and go on with the next file in a new request.
  if (request && request->GetState() == stream::Request::kMissing && loadStage != kStageDone) {
    const char* missing = StageFile(loadStage);
    std::fprintf(stderr, "front end: missing %s\n", missing != nullptr ? missing : "-");
    loadStage = NextStage(loadStage);
    request.reset();
    if (loadStage != kStageDone) request = app->streamService.Enqueue(this, "Frontend", "-");
    return;
  }
  // The last step only sets the stage, so the request is released here and not inside its own
  // callback.
  if (loadStage != kStageDone) return;
  request.reset();
  loading = false;
  loadingScreen.reset();
  sceneLoaded = true;
  // After a preload the scene is ready but not started, and Update and Draw stay idle until Start
  // is called.
  if (!introPreload) Start();
  introPreload = false;
}

// Handles the file that has just arrived, then names the next one. Returning true asks for the
// path that was set, returning false ends the request.
bool FrontendSceneContext::OnStreamStep(stream::Request& stepRequest) {
  if (stepRequest.GetState() == stream::Request::kNew) {
    // The first file, or the next one after a missing file.
    if (loadStage == kStageScene) loadStage = kStageThumbs;
    const char* file = StageFile(loadStage);
    if (file == nullptr) {
      loadStage = kStageDone;
      return false;
    }
    stepRequest.SetPath(file);
    return true;
  }
  ni::NiStream* stream = stepRequest.GetStream();
  // The stage stands for the file being waited for, so its name doesn't always fit the work:
  // kStageThumbs receives the scene itself and kStageMusic builds the thumbnail grid. A null
  // stream skips the work but still moves on.
  switch (loadStage) {
    case kStageThumbs:
      if (stream != nullptr) SetupScene(*stream);
      break;
    case kStageGrid:
      if (stream != nullptr && app->extras) app->extras->AddThumbnails(*stream);
      break;
    case kStageMusic:
      if (stream != nullptr) thumbGrid = std::make_unique<ThumbGrid>(app, *stream);
      break;
    case kStageLast:
      if (stream != nullptr) musicList = std::make_unique<MusicList>(app, *stream);
      break;
    default:
      loadStage = kStageDone;
      return false;
  }
  loadStage = NextStage(loadStage);
  const char* next = StageFile(loadStage);
  if (next == nullptr) return false;
  stepRequest.SetPath(next);
  return true;
}

// Builds everything that depends on the main scene file. The order matters: sequences must be in
// their slots before tracks are bound, and the camera and text must exist before the panels that
// are given them.
void FrontendSceneContext::SetupScene(ni::NiStream& stream) {
  ni::NiRenderer* renderer = app->services.renderer;
  // 1. The scene's objects under the root, its sequences into their slots.
  for (std::uint32_t id : stream.GetTopLevelLinkIds()) {
    ni::NiObject* object = stream.ResolveLinkID(id);
    if (auto* sequence = dynamic_cast<ni::NiSequence*>(object)) {
      const std::string& name = sequence->name;
      for (int i = 0; i < kProps; ++i) {
        if (name == kPropSequences[i]) props[i].sequence = sequence;
      }
      for (int i = 0; i < kCameraMoves; ++i) {
        if (name == kCameraMoveNames[i]) cameraMoves[i] = sequence;
      }
      for (int i = 0; i < kBubbles; ++i) {
        if (name == kBubbleSequences[i]) bubbles[i].sequence = sequence;
      }
      for (int i = 0; i < kSmokes; ++i) {
        if (name == kSmokeSequences[i]) smokes[i].sequence = sequence;
      }
      if (name == "Logotype") logo.sequence = sequence;
      if (name == "Roller1") roller.sequence = sequence;
    } else if (auto* avObject = dynamic_cast<ni::NiAVObject*>(object)) {
      // Objects that already have a parent come in with it; attaching them again would pull them
      // out of their place in the scene.
      if (avObject->GetParent() == nullptr && avObject != root.Get()) root->AttachChild(avObject);
    }
  }

  // 2. The camera and its rig.
  camera = FindMenuNode<ni::NiCamera>(root.Get(), "Cam3");
  if (camera) {
    camera->renderer = renderer;
    WidenScreenCamera(*camera);
    camera->UpdateDownward(0.0f, true);
    camera->UpdateProperties();
    camera->UpdateEffects();
  }
  rig = FindMenuNode<ni::NiAVObject>(root.Get(), kRigName);
  if (rig) {
    rigManager = ni::NiNew<ni::NiKeyframeManager>(rig.Get());
    rigManager->Update(0.0f);
    // All the moves share the rig's one manager. They are clamped so that the camera rests at the
    // end of a move instead of looping.
    for (ni::NiPointer<ni::NiSequence>& move : cameraMoves) {
      if (!move) continue;
      SetSequenceCycle(move.Get(), false);
      rigManager->AddSequence(move.Get(), true);
    }
  }

  // 3. The props on the conveyor.
  const char* propNodes[kProps] = {"Glabbcans:Animation (Translational)", "Cigarrs:Animation (Translational)",
                                   "Furfist:Animation (Translational)",   "Robothead",
                                   "tezoclock:Animation (Translational)", "mogglechow"};
  for (int i = 0; i < kProps; ++i) BindTrack(props[i], root.Get(), propNodes[i]);

  // 4. The logo.
  logo.node = FindMenuNode<ni::NiAVObject>(root.Get(), "ZENTROVA");
  if (logo.node) {
    logo.manager = ni::NiNew<ni::NiKeyframeManager>(logo.node.Get());
    if (logo.sequence) {
      SetSequenceCycle(logo.sequence.Get(), false);
      // The menu clock is still 0 here, since Enter resets it and Update doesn't advance it while
      // loading.
      logo.sequence->timeOffset = -menuClock;
      logo.manager->AddSequence(logo.sequence.Get(), true);
    }
    logo.manager->Update(0.0f);
  }

  // 5. The roller, whose period paces the drops.
  roller.node = FindMenuNode<ni::NiAVObject>(root.Get(), "Roller1");
  if (roller.node) {
    roller.manager = ni::NiNew<ni::NiKeyframeManager>(roller.node.Get());
    if (roller.sequence) {
      roller.sequence->timeOffset = -menuClock;
      roller.manager->AddSequence(roller.sequence.Get(), true);
      ni::NiSequence::Activate(roller.manager.Get(), roller.sequence.Get(), 0);
    }
  }
  rollerPeriod = SequenceLength(roller.sequence.Get());

  // 6. The smoke.
  for (int i = 0; i < kSmokes; ++i) {
    FrontendAnimTrack& smoke = smokes[i];
    smoke.node = FindMenuNode<ni::NiAVObject>(root.Get(), kSmokeNodes[i]);
    if (!smoke.node) continue;
    smoke.manager = ni::NiNew<ni::NiKeyframeManager>(smoke.node.Get());
    if (smoke.sequence) {
      smoke.sequence->timeOffset = -menuClock;
      smoke.manager->AddSequence(smoke.sequence.Get(), true);
    }
    smoke.manager->Update(0.0f);
  }
  root->UpdateDownward(0.0f, true);

  // 7. The panels' text, drawn in the scene through "Cam3".
  panelText.reset(TextObject::Create(0, app->services.readFile, renderer));
  if (panelText) {
    panelText->Bind(camera.Get(), root.Get());
    panelText->color = ni::NiColor{1.0f, 1.0f, 1.0f};
    panelText->scaleX = 1.4f;
    panelText->scaleY = 2.1f;
    panelText->flowMode = 0;
    panelText->hAlign = 0;
    panelText->SetDepthTest(true);
    panelText->tracking = 0.006f;
    panelText->wordWrap = false;
  }

  // 8. The menus.
  ownMainMenu = std::make_unique<FrontendMainMenu>(this);
  // mainMenu and loadPanel are plain pointers to the objects owned here, and ReleaseScene clears
  // them before it destroys those objects.
  mainMenu = ownMainMenu.get();
  ownLoadPanel = std::make_unique<FrontendLoadPanel>(app, this, panelText.get());
  ownLoadPanel->Bind(root.Get());
  loadPanel = ownLoadPanel.get();
  extrasList = std::make_unique<FrontendExtrasList>(this);
  optionsPanel = std::make_unique<FrontendOptionsPanel>(app, this);
  optionsPanel->Bind(camera.Get(), root.Get());
  currentMenu = Menu::kMain;

  // 9. The bubbles, each restarting a while after it ends.
  for (int i = 0; i < kBubbles; ++i) {
    FrontendAnimTrack& bubble = bubbles[i];
    bubble.node = FindMenuNode<ni::NiAVObject>(root.Get(), kBubbleNodes[i]);
    // Set before the node test so that each entry has a value, even for a bubble whose node is
    // missing. Update compares all of them with the clock.
    bubbleRestart[i] = SequenceLength(bubble.sequence.Get());
    if (!bubble.node) continue;
    bubble.manager = ni::NiNew<ni::NiKeyframeManager>(bubble.node.Get());
    if (bubble.sequence) {
      bubble.sequence->timeOffset = -menuClock;
      SetSequenceCycle(bubble.sequence.Get(), false);
      bubble.manager->AddSequence(bubble.sequence.Get(), true);
      ni::NiSequence::Activate(bubble.manager.Get(), bubble.sequence.Get(), 0);
    }
    bubble.node->UpdateDownward(0.0f, true);
  }

  // 10. The rest of the scene.
  root->UpdateDownward(0.0f, true);
  root->UpdateProperties();
  root->UpdateEffects();
  keepRunning = true;
  ownMainMenu->Activate();
  allwaysAnimated = FindMenuNode<ni::NiAVObject>(root.Get(), "Allways_animated");
  if (allwaysAnimated) allwaysAnimated->UpdateDownward(0.0f, true);
  smokenelectra = FindMenuNode<ni::NiAVObject>(root.Get(), "Smokenelectra");
  logo.node = FindMenuNode<ni::NiAVObject>(root.Get(), "ZENTROVA");
  if (logo.node) logo.node->UpdateDownward(0.0f, true);
  cameraMoving = false;
  rollerClock = 0.0f;

  // 11. The fade in from black over the whole screen.
  const ni::NiPoint3 corners[4] = {{0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 0.0f}, {0.0f, 1.0f, 0.0f}};
  // Starts fully opaque; Update lowers the alpha tick by tick and removes the polygon at the end.
  const ni::NiColorA black[4] = {{0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}};
  fade = ni::NiNew<ni::NiScreenPolygon>(std::uint16_t{4}, corners, nullptr, black);
  auto alpha = ni::NiNew<ni::NiAlphaProperty>();
  alpha->flags = 0xED;
  fade->AttachProperty(alpha.Get());
  auto vertexColors = ni::NiNew<ni::NiVertexColorProperty>();
  vertexColors->sourceMode = 1;
  fade->AttachProperty(vertexColors.Get());
  if (camera) camera->AddScreenPolygon(fade.Get());
  fading = true;

  // 12. The logo and the smoke start.
  RestartLogo();
  for (FrontendAnimTrack& smoke : smokes) {
    if (smoke.manager && smoke.sequence) ni::NiSequence::Activate(smoke.manager.Get(), smoke.sequence.Get(), 0);
  }

  // 13. The labels.
  labels = std::make_unique<MenuLabels>(root.Get(), camera.Get());
  labels->Init(*app);

  // 14. The random props follow the clock.
  SeedRandom(SeedFromClock(app->elapsed, app->secondsPerTick));
}

// Opens the loaded menu: clears the screen to black, starts reading the options, locks the input
// for a moment and starts voice and music. It runs after SetupScene, so the menu it activates is
// normally there, but a missing scene file leaves it null.
void FrontendSceneContext::Start() {
  if (ni::NiRenderer* renderer = app->services.renderer) {
    renderer->SetBackgroundColor(ni::NiColor{0.0f, 0.0f, 0.0f});
    renderer->ClearBuffer(nullptr, ni::NiRenderer::kClearColor);
  }
  if (MemcardManager* manager = GetMemcardManager(*app)) manager->StartOptionsLoad();
  inputLocked = true;
  inputLockCount = kInputLockTicks;
  if (app->sound != nullptr) {
    app->sound->PlaySpeech(voiceSample, false);
    StartMusic();
  }
  started = true;
  if (labels) labels->Apply(*app);
  if (ownMainMenu) ownMainMenu->Activate();
  keepRunning = true;
}

bool FrontendSceneContext::Update() {
  if (loading) {
    LoadStep();
    return true;
  }
  if (!started) return true;
  if (menuClock > kMenuClockWrap) {
    menuClock = 0.0f;
    // The end of a drop is a menu time, so it goes back with the clock; a drop that is running
    // then ends on the next tick.
    propDropEnd = 0.0f;
    idleSeconds = 0.0f;
  }

  // A minute without input: the music fades over the last three seconds, then the attract
  // movie runs and comes back here. The fade keeps the gain it found; once the idle time is
  // back below the fade (a press), the gain it found comes back.
  if (idleSuspended) idleSeconds = 0.0f;
  // A saved gain of 0 means that nothing is saved. The first fading tick stores the current gain,
  // and later ticks lower it by one step each, never below 0.
  if (idleSeconds <= kIdleFadeSeconds) {
    RestoreMusicGain();
  } else if (app->sound != nullptr) {
    if (savedMusicVolume == 0.0f) savedMusicVolume = app->sound->GetCategoryVolume(2);
    float gain = app->sound->GetCategoryVolume(2) - kMusicFadeStep;
    if (gain < 0.0f) gain = 0.0f;
    app->sound->SetCategoryVolume(2, gain);
  }
  if (idleSeconds > kIdleAttractSeconds) {
    // The gain is put back before the attract movie is requested, so the fade doesn't carry over
    // into it.
    RestoreMusicGain();
    if (auto* attract = dynamic_cast<AttractContext*>(app->attractContext)) attract->SetReturnContext("Frontend");
    app->RequestContext("Attract");
    keepRunning = false;
  }

  if (fading && fade && fade->vertexCount > 0) {
    // The four corners fade together, so the first stands for all. At 0.02 a tick the fade takes
    // about 50 ticks.
    if (fade->colors.front().a > 0.02f) {
      for (ni::NiColorA& colour : fade->colors) colour.a -= 0.02f;
    } else {
      if (camera) camera->RemoveScreenPolygon(fade.Get());
      fade = nullptr;
      fading = false;
    }
  }

  if (inputLocked) {
    // Tested before counting down: a count of 3 stays locked for three ticks and opens on the
    // fourth, before the menu is updated in that tick.
    if (inputLockCount <= 0) inputLocked = false;
    --inputLockCount;
  }

  if (propDropping && menuClock > propDropEnd) {
    if (drop != nullptr) {
      // The prop is posed at time 0 while its sequence is still active; once the manager has
      // stopped it, the sequence no longer moves the node.
      if (drop->node) drop->node->UpdateDownward(0.0f, true);
      if (drop->manager) drop->manager->DeactivateAll();
    }
    drop = nullptr;
    propDropping = false;
  }
  if (drop != nullptr && drop->node) {
    drop->node->UpdateWorldBound();
    // A falling prop also changes the bounds of the nodes above it, which updating the prop alone
    // doesn't refresh. The walk stops below the topmost node.
    for (ni::NiNode* up = drop->node->GetParent(); up != nullptr && up->GetParent() != nullptr; up = up->GetParent()) {
      up->UpdateWorldBound();
    }
  }

  if (rollerClock > rollerPeriod) {
    // The overshoot is passed on so that drops stay in step with the roller. With a period of 4.0
    // and a clock at 4.02, the drop starts 0.02 seconds in and the clock goes on from 0.02. If a
    // prop is still falling, this turn starts none.
    if (!propDropping) StartPropDrop(rollerClock - rollerPeriod);
    rollerClock -= rollerPeriod;
  }

  if (cameraMoving) {
    // The rig is posed before the end is tested, so the tick that ends the move still applies its
    // clamped last pose.
    if (rig) rig->UpdateDownward(menuClock, true);
    if (menuClock > cameraMoveEnd) {
      if (rigManager) {
        rigManager->Update(0.0f);
        rigManager->DeactivateAll();
      }
      currentCameraMove = nullptr;
      // The panels wait for this flag before they finish appearing or disappearing.
      cameraMoving = false;
    }
  }

  for (int i = 0; i < kBubbles; ++i) {
    FrontendAnimTrack& bubble = bubbles[i];
    if (bubble.node) bubble.node->UpdateDownward(menuClock, true);
    if (menuClock > bubbleRestart[i]) {
      const int r = Random();
      // The next start is this run's length plus a pause of 3 to 9 seconds for a non-negative r: r
      // = 12 gives 3 + 12 % 7 = 8 seconds.
      bubbleRestart[i] = menuClock + static_cast<float>(3 + r % 7) + SequenceLength(bubble.sequence.Get());
      if (bubble.manager && bubble.sequence) {
        // A clamped sequence that has reached its end may still be active, so it is stopped before
        // it is started again.
        if (bubble.sequence->state != ni::NiSequence::kIdle) {
          ni::NiSequence::Deactivate(bubble.manager.Get(), bubble.sequence.Get());
        }
        StartAt(bubble.manager.Get(), bubble.sequence.Get(), menuClock);
      }
    }
  }

  // A new game has just been requested, so the panels and clocks are left alone for this tick.
  if (ownMainMenu && !ownMainMenu->Update()) return keepRunning;
  if (ownLoadPanel && !ownLoadPanel->Update(TickLength)) {
    keepRunning = false;
    app->RequestContext("Ingame");
  }
  if (optionsPanel) optionsPanel->Update(TickLength);
  if (extrasList) extrasList->Update(TickLength);

  bool allIdle = true;
  for (input::Pad* pad : app->padSet.pads) {
    // Absent pads count as idle, so the attract movie also comes when none is connected. One busy
    // pad sets the count back to 0.
    if (pad != nullptr && pad->present && !pad->IsIdle()) allIdle = false;
  }
  idleSeconds = allIdle ? idleSeconds + TickLength : 0.0f;

  menuClock += TickLength;
  rollerClock += TickLength;
  // The logo's clock stops at the end of its run, which leaves the logo in its last pose until
  // RestartLogo.
  if (menuClock < logoEnd) logoClock += TickLength;
  return keepRunning;
}

void FrontendSceneContext::RestoreMusicGain() {
  if (savedMusicVolume == 0.0f) return;
  if (app->sound != nullptr) app->sound->SetCategoryVolume(2, savedMusicVolume);
  savedMusicVolume = 0.0f;
}

// Starts a random prop falling, with its sequence already offset seconds in.
void FrontendSceneContext::StartPropDrop(float offset) {
  // Furfist's sequence is loaded with the others but is never picked.
  static constexpr int kPick[6] = {kGlabbcans, kTezoclock, kMogglechow, kCigarrs, kRobothead, kGlabbcans};
  const int r = Random() % 6;
  // A negative remainder is turned positive: -8 % 6 is -2, which picks entry 2. Glabbcans fills
  // two of the six entries and so comes twice as often as each of the others.
  FrontendAnimTrack& track = props[kPick[r < 0 ? -r : r]];
  drop = &track;
  // Without a node there is nothing to wait for, so the next turn of the roller may pick again.
  propDropping = static_cast<bool>(track.node);
  propDropEnd = menuClock + SequenceLength(track.sequence.Get());
  if (track.sequence) {
    // With offset 0.02 at menu time 30 the value is -29.98, so the sequence stands at 0.02 now.
    track.sequence->timeOffset = offset - menuClock;
    if (track.manager) ni::NiSequence::Activate(track.manager.Get(), track.sequence.Get(), 0);
  }
}

// Plays the logo from its start on its own clock, hence the offset of 0. Only logoEnd is in menu
// time, and it tells Update and Draw when to stop advancing and posing the logo.
void FrontendSceneContext::RestartLogo() {
  if (logo.sequence) {
    logo.sequence->timeOffset = 0.0f;
    SetSequenceCycle(logo.sequence.Get(), false);
  }
  if (logo.manager) {
    logo.manager->Update(0.0f);
    if (logo.sequence) {
      if (logo.sequence->state != ni::NiSequence::kIdle) {
        ni::NiSequence::Deactivate(logo.manager.Get(), logo.sequence.Get());
      }
      ni::NiSequence::Activate(logo.manager.Get(), logo.sequence.Get(), 0);
    }
  }
  logoEnd = menuClock + SequenceLength(logo.sequence.Get());
  logoClock = 0.0f;
}

// Refuses a second move while one is running, so a caller that ignores the result gets no move at
// all.
bool FrontendSceneContext::StartCameraMove(int index) {
  if (cameraMoving) return false;
  if (index < 0 || index >= kCameraMoves) return false;
  // Set even when the sequence is missing: Update still clears the flag, and a panel waiting for
  // the camera can go on.
  cameraMoving = true;
  if (index == 1 || index == 3 || index == 5) RestartLogo();
  currentCameraMove = cameraMoves[index];
  cameraMoveEnd = menuClock + SequenceLength(currentCameraMove.Get());
  if (currentCameraMove) {
    currentCameraMove->timeOffset = -menuClock;
    if (rigManager) ni::NiSequence::Activate(rigManager.Get(), currentCameraMove.Get(), 0);
  }
  return true;
}

// Poses the moving parts at the clocks that Update has set, then renders the scene with the
// labels, the grid and the music list after it.
void FrontendSceneContext::Draw(float /*frameDelta*/) {
  if (loading) {
    if (loadingScreen) loadingScreen->Update(app->frameDelta);
    return;
  }
  if (!started || app->IsMoviePlaying()) return;
  // A pad left alone for a third of a second gives up the active role. This is skipped once the
  // front end is about to leave, so the pad stays active for what follows.
  if (keepRunning && app->padSet.active != nullptr && app->padSet.active->idleTime > 0.33f) {
    app->padSet.active = nullptr;
  }
  bool connected = false;
  for (input::Pad* pad : app->padSet.pads) {
    if (pad != nullptr && pad->present) connected = true;
  }
  // The message appears only after some input has been seen, not on a start without pads.
  if (!connected && app->padSet.inputSeen) {
    if (ErrorOverlay* overlay = GetErrorOverlay(*app)) overlay->ShowText("ERRCTRLFRONTEND");
  }

  if (drop != nullptr && drop->node && menuClock < propDropEnd) drop->node->UpdateDownward(menuClock, true);
  if (smokenelectra) smokenelectra->UpdateDownward(menuClock, true);
  if (ownMainMenu) {
    // Only the selected item is animated. The selection indexes the array directly, so it must
    // stay within 0 to kItems - 1.
    if (ni::NiSwitchNode* item = ownMainMenu->items[ownMainMenu->selection].Get()) item->UpdateDownward(menuClock, true);
  }
  if (allwaysAnimated) allwaysAnimated->UpdateDownward(menuClock, true);
  for (FrontendAnimTrack& smoke : smokes) {
    if (smoke.manager) smoke.manager->Update(menuClock);
    if (smoke.node) smoke.node->UpdateDownward(menuClock, true);
  }
  // The roller uses its own wrapping clock, the same one that times the drops.
  if (roller.node) roller.node->UpdateDownward(rollerClock, true);
  if (menuClock < logoEnd) {
    if (logo.manager) logo.manager->Update(logoClock);
    if (logo.node) logo.node->UpdateDownward(logoClock, true);
  }
  if (camera) camera->DrawScene(root.Get());
  if (labels) labels->Draw();
  if (thumbGrid && thumbGrid->visible) thumbGrid->Draw();
  if (musicList && musicList->visible) musicList->Draw();
}

void FrontendSceneContext::Leave() {
  RestoreMusicGain();
  loading = false;
  loadingScreen.reset();
  currentMenu = Menu::kNone;
  keepRunning = true;
  fading = true;
  // Comes before UnloadAll because it stops and unloads single sounds through their handles.
  ReleaseScene();
  if (app->extras) app->extras->DropUnusedThumbnails();
  if (MemcardManager* manager = GetMemcardManager(*app)) {
    manager->Reset();
    manager->Deactivate();
  }
  if (app->sound != nullptr) app->sound->UnloadAll();
  // Makes the next Enter load the scene again instead of taking the early return.
  sceneLoaded = false;
}

// Runs from both Leave and the destructor, so each step has to cope with a scene that is half
// loaded or already released.
void FrontendSceneContext::ReleaseScene() {
  // The request was queued with this context as its receiver, so it goes before the things its
  // steps would fill.
  request.reset();
  // Points into props, whose tracks are emptied below.
  drop = nullptr;
  propDropping = false;
  if (rigManager) {
    rigManager->DeactivateAll();
    rigManager->RemoveAllSequences();
  }
  for (ni::NiPointer<ni::NiSequence>& move : cameraMoves) move = nullptr;
  currentCameraMove = nullptr;
  cameraMoving = false;
  rigManager = nullptr;
  rig = nullptr;
  for (FrontendAnimTrack& track : props) ReleaseTrack(track);
  for (FrontendAnimTrack& track : bubbles) ReleaseTrack(track);
  for (FrontendAnimTrack& track : smokes) ReleaseTrack(track);
  ReleaseTrack(roller);
  ReleaseTrack(logo);
  smokenelectra = nullptr;
  allwaysAnimated = nullptr;
  // The camera holds the polygon as well, so it is taken off while both pointers are still set.
  if (camera && fade) camera->RemoveScreenPolygon(fade.Get());
  fade = nullptr;
  if (app != nullptr && app->sound != nullptr) {
    // The playing instance is stopped before the sample it plays is unloaded.
    if (musicInstance != 0) app->sound->StopSound(musicInstance);
    if (musicSample != 0) app->sound->UnloadSound(musicSample);
    if (voiceSample != 0) app->sound->UnloadSound(voiceSample);
  }
  musicInstance = 0;
  musicSample = 0;
  voiceSample = 0;
  // The menus before the text object their panels write into.
  mainMenu = nullptr;
  loadPanel = nullptr;
  ownMainMenu.reset();
  extrasList.reset();
  ownLoadPanel.reset();
  optionsPanel.reset();
  thumbGrid.reset();
  musicList.reset();
  // The labels write the save panel's title into the memory-card manager's scene, which
  // outlives the front end: it leaves with them.
  if (labels) labels->Clear();
  labels.reset();
  if (panelText) panelText->Clear();
  panelText.reset();
  // The camera and the root go last, since the panels, labels and text released above were bound
  // to them.
  camera = nullptr;
  root = nullptr;
}

}  // namespace zov::game::app
