#pragma once
#include <cstdint>
#include <memory>

#include "app/FrontendContext.h"
#include "scene/NiPointer.h"
#include "scene/StreamClient.h"

namespace zov::ni {
class NiAVObject;
class NiCamera;
class NiKeyframeManager;
class NiNode;
class NiScreenPolygon;
class NiSequence;
class NiStream;
}  // namespace zov::ni
namespace zov::stream {
class Request;
}
namespace zov::game {
class LoadingScreen;
class TextObject;
}  // namespace zov::game

namespace zov::game::app {

class FrontendExtrasList;
class FrontendOptionsPanel;
class MenuLabels;
class MusicList;
class ThumbGrid;

// One animated part of the front-end scene: a sequence played on a node through the
// node's own keyframe manager. Any of the three may be missing in a damaged scene.
struct FrontendAnimTrack {
  ni::NiPointer<ni::NiSequence> sequence;
  ni::NiPointer<ni::NiAVObject> node;
  ni::NiPointer<ni::NiKeyframeManager> manager;
};

// The front end ("Frontend"): the animated title scene "menu\frontend.nif" seen through its
// camera "Cam3", with the main menu, the extras list, the load and options panels and the
// two extras screens. It loads its scene files in stages through the load queue, fades the
// music and shows the attract movie after a minute without input, and starts the first
// level on a new game. Leave releases all of it, so every entry but the intro's preloaded
// one loads the scene again.
class FrontendSceneContext : public FrontendContext, public stream::Client {
 public:
  static constexpr int kCameraMoves = 6;
  static constexpr int kProps = 6;
  static constexpr int kBubbles = 4;
  static constexpr int kSmokes = 3;
  static constexpr float kIdleFadeSeconds = 57.0f;
  static constexpr float kIdleAttractSeconds = 60.0f;
  static constexpr float kMusicFadeStep = 1.0f / 180.0f;
  static constexpr float kMenuClockWrap = 3600.0f;
  static constexpr int kInputLockTicks = 30;
  // The props, in the order of their slots; Furfist is loaded but never dropped.
  enum Prop { kGlabbcans = 0, kCigarrs, kFurfist, kRobothead, kTezoclock, kMogglechow };
  // The load stages, in the order they run.
  enum LoadStage { kStageQueue = 0, kStageScene = 1, kStageThumbs = 3, kStageGrid = 6, kStageMusic = 4,
                   kStageLast = 5, kStageDone = 7 };
  // Which menu has the input focus.
  enum class Menu { kNone, kMain, kExtras, kLoad, kOptions };

  explicit FrontendSceneContext(App* app);
  ~FrontendSceneContext() override;

  bool Update() override;
  void Draw(float frameDelta) override;
  bool Enter() override;
  void Leave() override;

  bool StartCameraMove(int index) override;
  void FocusMainMenu() override { currentMenu = Menu::kMain; }
  bool IsLoading() const override { return loading; }
  void LoadStep() override;
  void StartFromIntro() override { Start(); }

  bool OnStreamStep(stream::Request& request) override;

  void Start();
  void SetupScene(ni::NiStream& stream);
  void StartPropDrop(float offset);
  void RestartLogo();
  // The random generator's seed at scene set-up: the App clock in seconds x 5846.
  static std::uint32_t SeedFromClock(std::int64_t elapsed, float secondsPerCount);

  // Flags.
  bool started = false;
  bool sceneLoaded = false;
  bool fading = false;
  bool propDropping = false;
  bool inputLocked = false;
  int inputLockCount = 0;
  bool loading = false;
  int loadStage = kStageQueue;

  // Clocks, in seconds.
  float menuClock = 0.0f;
  float savedMusicVolume = 0.0f;  // the music gain the idle fade found; 0: not saved
  float logoClock = 0.0f;
  float logoEnd = 0.0f;
  float cameraMoveEnd = 0.0f;
  float propDropEnd = 0.0f;
  float rollerClock = 0.0f;
  float rollerPeriod = 0.0f;
  float bubbleRestart[kBubbles] = {};

  // The scene.
  ni::NiPointer<ni::NiNode> root;
  ni::NiPointer<ni::NiCamera> camera;  // "Cam3"
  ni::NiPointer<ni::NiAVObject> rig;   // the camera rig node
  ni::NiPointer<ni::NiKeyframeManager> rigManager;
  ni::NiPointer<ni::NiSequence> cameraMoves[kCameraMoves];
  ni::NiPointer<ni::NiSequence> currentCameraMove;
  FrontendAnimTrack props[kProps];
  FrontendAnimTrack bubbles[kBubbles];
  FrontendAnimTrack smokes[kSmokes];
  FrontendAnimTrack roller;
  FrontendAnimTrack logo;
  FrontendAnimTrack* drop = nullptr;  // the prop dropping now
  ni::NiPointer<ni::NiAVObject> smokenelectra;
  ni::NiPointer<ni::NiAVObject> allwaysAnimated;
  ni::NiPointer<ni::NiScreenPolygon> fade;
  std::unique_ptr<LoadingScreen> loadingScreen;
  std::shared_ptr<stream::Request> request;

  // The menus.
  std::unique_ptr<FrontendMainMenu> ownMainMenu;
  std::unique_ptr<FrontendExtrasList> extrasList;
  std::unique_ptr<FrontendLoadPanel> ownLoadPanel;
  std::unique_ptr<FrontendOptionsPanel> optionsPanel;
  std::unique_ptr<ThumbGrid> thumbGrid;
  std::unique_ptr<MusicList> musicList;
  Menu currentMenu = Menu::kNone;
  std::unique_ptr<TextObject> panelText;
  std::unique_ptr<MenuLabels> labels;

  sound::GameSound::SampleHandle voiceSample = 0;

 private:
  void ReleaseScene();
  // Gives the music category back the gain the idle fade saved, if it saved one.
  void RestoreMusicGain();
};

}  // namespace zov::game::app
