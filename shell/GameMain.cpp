#include "shell/GameMain.h"

#include "app/GameFlow.h"
#include "app/HostSaveStorage.h"
#include "audio/sdl/SdlSoundBackend.h"
#include "audio/sound/XboxSound.h"
#include "gamedata/GameSource.h"
#include "gamedata/XbeImage.h"
#include "hud/Font.h"
#include "scene/NiSourceTexture.h"
#include "movies/MovieService.h"
#include "platform/win32/Console.h"
#include "render/nixbox/NiXBoxRenderer.h"
#include "render/xd3d/D3D11Device.h"
#include "shell/App.h"
#include "shell/CommandLine.h"
#include "shell/ErrorReport.h"
#include "shell/GameFinder.h"
#include "shell/InputContext.h"
#include "shell/LogicalScreen.h"
#include "shell/Settings.h"
#include "shell/Window.h"

#include <SDL3/SDL.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace zov::platform {

namespace {

// Closes the window when start-up fails after it opened, and at the end of the run, after
// everything that draws into it is gone.
struct WindowCloser {
  Window* window;
  ~WindowCloser() { CloseWindow(*window); }
};

}  // namespace

int RunGame(int argc, char** argv, const GameRunHooks& hooks) {
  SetDpiAwareness();
  const bool showBoxes = SetUpConsole();

  std::string gamePath;
  if (argc >= 2) {
    gamePath = argv[1];
  } else {
    const GameFinderHost finder = DesktopGameFinderHost();
    gamePath = LocateGameData(ValidateGamePath, finder);
    // A quit signal while a dialog was open ends the run as a quit request does.
    if (gamePath.empty() && finder.quitSignalled()) return 0;
  }
  if (gamePath.empty()) {
    std::fprintf(stderr, "%s\n", kUsageLine);
    return 2;
  }

  StartOptions options;
  options.savesFolder = PrefPath() / "saves";
  std::vector<std::string> args;
  if (argc > 2) args.assign(argv + 2, argv + argc);
  std::string error;
  if (!ParseStartOptions(args, options, error)) return ReportError(showBoxes, error, 2);
  for (const std::string& note : options.notes) std::fprintf(stderr, "%s\n", note.c_str());

  GameSource source;
  if (!source.Open(gamePath, error)) return ReportError(showBoxes, gamePath + ": " + error, 1);
  std::vector<std::uint8_t> xbeBytes;
  if (!source.ReadFile("default.xbe", xbeBytes)) return ReportError(showBoxes, gamePath + ": " + kMissingXbeText, 1);
  if (!LoadXbeImage(std::move(xbeBytes), &error)) return ReportError(showBoxes, gamePath + ": " + error, 1);
  const XbeImage& xbe = GetXbeImage();

  Window window;
  if (!OpenWindow(window, "Zentrova", options.width, options.height, false, options.fullscreen, !options.sizeGiven)) {
    return ReportError(showBoxes, "window creation failed", 1);
  }
  WindowCloser windowCloser{&window};

  auto device = std::make_unique<render::xd3d::D3D11Device>();
  // The automatic aspect is the shape of what the player will see: in fullscreen the screen's,
  // whatever size the window was made at (the hidden window takes the screen when it shows).
  int shapeWidth = window.pixelWidth, shapeHeight = window.pixelHeight;
  if (options.aspect == 0.0 && window.fullscreen) FullscreenPixelSize(window, shapeWidth, shapeHeight);
  const double aspect =
      options.aspect == 0.0 ? static_cast<double>(shapeWidth) / std::max(shapeHeight, 1) : options.aspect;
  game::app::LogicalScreenWidth = game::app::LogicalWidthForAspect(aspect);
  const auto logicalWidth = static_cast<std::uint32_t>(game::app::LogicalScreenWidth);
  device->SetBackBufferSize(logicalWidth, 480);
  device->SetRenderScale(options.renderScale);
  if (!device->Create(GetWindowHandle(window), static_cast<std::uint32_t>(window.pixelWidth),
                      static_cast<std::uint32_t>(window.pixelHeight), error)) {
    return ReportError(showBoxes, error, 1);
  }
  device->SetPresentFilter(options.presentFilter);
  auto renderer = std::make_unique<render::nixbox::NiXBoxRenderer>(device.get());

  auto input = std::make_unique<InputContext>();
  input::GamepadState padZeroState{};

  const game::app::FileReader readFile = [&source](const std::string& name, std::vector<std::uint8_t>& out) {
    return source.ReadFile(name, out);
  };

  auto saveStorage = std::make_unique<game::app::HostSaveStorage>(options.savesFolder);
  saveStorage->SetFileReader(readFile);
  // The storage then refuses every write: each save fails with the flows' own prompt and the
  // folder keeps what it holds. Said once here, so that the player knows why. A quit signal
  // that closes the box ends the run as a quit request before the first frame does.
  if (!saveStorage->Loaded() &&
      !ReportWarning(showBoxes, "saves: " + saveStorage->LoadError() + " (saving is off for this run)")) {
    return 0;
  }

  auto backend = std::make_unique<SdlSoundBackend>(SdlBackendConfig{0, 1});
  if (hooks.offlineSound) {
    backend->SetOffline();
  } else if (!backend->InitAudio()) {
    std::fprintf(stderr, "audio output unavailable: the sound layer runs offline (silent)\n");
    std::fflush(stderr);
    backend->SetOffline();
  }
  std::vector<std::int32_t> offlineSamples;  // rendered and dropped: the hardware keeps time
  {
    std::vector<std::uint8_t> effectsImage;
    if (source.ReadFile("xbox/dsstdfx.bin", effectsImage)) backend->SetEffectsImage(effectsImage);
  }
  backend->SetXbeImage(xbe.bytes);

  // With the frame clock the movies keep its time too: the counter this frame was given.
  std::uint64_t frameClockNow = 0;
  MovieClock movieClock;
  if (hooks.frameClock) movieClock = {[&frameClockNow] { return frameClockNow; }, GameRunHooks::kFrameClockFrequency};
  auto movieService = std::make_unique<MovieService>(&source, backend.get(), xbe.bytes, std::move(movieClock));
  auto sound = std::make_unique<sound::XboxSound>(backend.get(), readFile);

  game::app::AppServices services;
  services.readFile = readFile;
  services.getPadState = [input = input.get(), &padZeroState](unsigned index) {
    return HostPadState(*input, index, padZeroState);
  };
  services.readEventFile = readFile;
  services.takePadChanges = [input = input.get()](unsigned& connected, unsigned& disconnected) {
    return input->TakePadChanges(connected, disconnected);
  };
  services.sound = sound.get();
  services.renderer = renderer.get();
  services.saveStorage = saveStorage.get();
  services.isPal = source.IsPal();
  services.movieService = movieService.get();
  const std::uint64_t frequency = hooks.frameClock ? GameRunHooks::kFrameClockFrequency : TimerFrequency();
  services.timerFrequency = frequency;
  game::Font::LoadDefault(services.readFile);
  // The fonts hold textures of this run's renderer: they go after the App, before the renderer.
  struct FontRelease {
    ~FontRelease() { game::Font::Registry().clear(); }
  } fontRelease;

  game::app::GameFlow flow;
  flow.skipIntroScreens = hooks.skipIntro;
  auto app = std::make_unique<game::app::App>(services);
  app->flow = &flow;
  const std::uint64_t startCounter = SDL_GetPerformanceCounter();
  app->elapsed = 0;
  app->padSet.rumbleCallback = [input = input.get()](const input::Pad& pad) {
    input->Rumble(static_cast<unsigned>(pad.index), pad.sentLow, pad.sentHigh);
  };
  if (!app->Init(nullptr)) {
    app.reset();
    return ReportError(showBoxes, "App::Init failed", 1);
  }

  bool running = PumpEvents(window);
  for (std::uint64_t frame = 0; running; ++frame) {
    if (window.resizePending) {
      window.resizePending = false;
      device->Resize(static_cast<std::uint32_t>(window.pixelWidth), static_cast<std::uint32_t>(window.pixelHeight));
    }
    if (hooks.padScript) hooks.padScript(frame, *app);
    PollInput(*input);
    app->frameIndex = static_cast<int>(frame);
    frameClockNow = (frame + 1) * static_cast<std::uint64_t>(GameRunHooks::kFrameClockStep) *
                    static_cast<std::uint64_t>(hooks.ticksPerFrame > 0 ? hooks.ticksPerFrame : 1);
    app->elapsed = hooks.frameClock ? static_cast<std::int64_t>(frameClockNow)
                                    : static_cast<std::int64_t>(SDL_GetPerformanceCounter() - startCounter);
    if (!app->Frame()) break;
    if (frame == 0) ShowWindow(window);
    // Also offline when the device was listed but could not be opened.
    if (backend->IsOffline()) {
      offlineSamples.clear();
      backend->RenderOffline(25u * static_cast<std::uint32_t>(app->ticksThisFrame), offlineSamples);
    }
    running = PumpEvents(window);
  }

  // The rest goes in reverse order of construction as the locals end.
  app.reset();
  return 0;
}

}  // namespace zov::platform
