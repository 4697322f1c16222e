#include "characters/CharacterDefFactory.h"
#include "effects/EffectDefFactory.h"
#include "effects/PickupHooks.h"
#include "gamedata/GameSource.h"
#include "gamedata/XbeImage.h"
#include "hud/IngameVoiceQueue.h"
#include "movies/MovieService.h"
#include "npcs/NpcKinds.h"
#include "platform/win32/Console.h"
#include "render/xd3d/D3D11Device.h"
#include "script/natives/NativeFamilies.h"
#include "shell/CommandLine.h"
#include "shell/ErrorReport.h"
#include "shell/GameFinder.h"
#include "shell/LogicalScreen.h"
#include "shell/Settings.h"
#include "shell/Window.h"
#include "world/SoundListener.h"
#include "world/WorldHooks.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

int main(int argc, char** argv) {
  using namespace zov::platform;

  SetDpiAwareness();
  // The App pumps the in-game events' voice files through this hook each tick.
  zov::game::PumpIngameEventFiles = &zov::game::PumpIngameVoiceQueue;
  const bool showBoxes = SetUpConsole();

  std::string gamePath = argc >= 2 ? std::string(argv[1]) : LocateGameData(ValidateGamePath);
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

  GameSource source;
  if (!source.Open(gamePath, error)) return ReportError(showBoxes, gamePath + ": " + error, 1);
  std::vector<std::uint8_t> xbe;
  if (!source.ReadFile("default.xbe", xbe)) return ReportError(showBoxes, gamePath + ": " + kMissingXbeText, 1);
  // The movie codec section is copied out before the image takes the file.
  std::vector<std::uint8_t> codecSource = xbe;
  if (!LoadXbeImage(std::move(xbe), &error)) return ReportError(showBoxes, gamePath + ": " + error, 1);

  Window window;
  if (!OpenWindow(window, "Zentrova", options.width, options.height, false, options.fullscreen)) {
    return ReportError(showBoxes, "window creation failed", 1);
  }
  auto device = std::make_unique<zov::render::xd3d::D3D11Device>();
  const double aspect = options.aspect == 0.0 ? static_cast<double>(window.pixelWidth) / std::max(window.pixelHeight, 1)
                                              : options.aspect;
  zov::game::app::LogicalScreenWidth = zov::game::app::LogicalWidthForAspect(aspect);
  // The world reaches the App's screen widening and the App the world's sound listener.
  zov::game::hooks::WidenScreenCamera = &zov::game::app::WidenScreenCamera;
  zov::game::UpdateSoundListener = &zov::game::UpdateLevelSoundListener;
  // The level's effect step builds its effect Defs through the effects library.
  zov::game::InstallEffectHooks();
  // Pickups, destructables and debris spawn through the pickups' code.
  zov::game::InstallPickupHooks();

  // defs.nif's "CharacterDef::" nodes make the character Defs, which load their archives.
  zov::game::InstallCharacterHooks();
  // The NPC Defs spawn their kinds and take their kind tuning from the NPC library.
  zov::game::InstallNpcHooks();
  // Level scripts reach the level through the natives' families.
  zov::script::natives::InstallScriptNatives();
  const auto logicalWidth = static_cast<std::uint32_t>(zov::game::app::LogicalScreenWidth);
  device->SetBackBufferSize(logicalWidth, 480);
  device->SetRenderScale(options.renderScale);
  if (!device->Create(GetWindowHandle(window), static_cast<std::uint32_t>(window.pixelWidth),
                      static_cast<std::uint32_t>(window.pixelHeight), error)) {
    device.reset();
    CloseWindow(window);
    return ReportError(showBoxes, error, 1);
  }
  device->SetPresentFilter(options.presentFilter);
  device->SetViewport({0, 0, logicalWidth, 480, 0.0f, 1.0f});

  // Movies play without sound until the sound backend is made here.
  auto movieService = std::make_unique<MovieService>(&source, nullptr, codecSource);
  std::vector<std::uint8_t>().swap(codecSource);

  bool running = PumpEvents(window);
  for (std::uint64_t frame = 0; running; ++frame) {
    if (window.resizePending) {
      window.resizePending = false;
      device->Resize(static_cast<std::uint32_t>(window.pixelWidth), static_cast<std::uint32_t>(window.pixelHeight));
    }
    device->Clear(0, nullptr, 0xF3, 0xFF000000u, 1.0f, 0);
    device->Present();
    if (frame == 0) ShowWindow(window);
    running = PumpEvents(window);
  }

  movieService.reset();
  device.reset();
  CloseWindow(window);
  return 0;
}
