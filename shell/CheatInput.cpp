/*
 * Turns button releases on the active pad into a string of digits, looks that string up in the
 * executable's code table and carries out the matching effect. Update only clears the entry unless
 * typing is enabled and the left trigger is down; a submit passes the index of the first matching
 * code to ApplyCheat. The lower indices go on to ApplyLevelWarp, the rest act on the current
 * level, player, extras or intermission.
 */
#include "shell/CheatInput.h"

#include <cstdint>
#include <cstring>

#include "app/Context.h"
#include "app/ExtrasCatalogue.h"
#include "app/FrontendContext.h"
#include "app/SaveText.h"
#include "base/CaseInsensitiveCompare.h"
#include "characters/Player.h"
#include "gamedata/XbeImage.h"
#include "shell/App.h"
#include "world/Camera.h"
#include "world/LevelData.h"

namespace zov::game::app {

namespace {

constexpr int kSubmit = -2;
constexpr int kNoDigit = -1;

// The digit of a released button; the right trigger held picks the second column.
int DigitOf(int button, bool shifted) {
  switch (button) {
    case input::kButtonY:
      return shifted ? 5 : 1;
    case input::kButtonB:
      return shifted ? 6 : 2;
    case input::kButtonA:
      return shifted ? 7 : 3;
    case input::kButtonX:
      return shifted ? 8 : 4;
    case input::kButtonWhite:
      return 9;
    case input::kButtonBlack:
      return 0;
    case input::kButtonBack:
      return kSubmit;
    default:
      return kNoDigit;
  }
}

}  // namespace

void CheatInput::Clear() {
  std::memset(digits, 0, sizeof digits);
  length = 0;
  armedButton = -1;
}

void CheatInput::Update(App& app) {
  const input::Pad* pad = app.padSet.active;
  if (pad == nullptr || !enabled || !pad->IsDownRaw(input::kButtonLeftTrigger)) {
    Clear();
    return;
  }
  // A button counts on its release, not its press, and the right trigger is read at that moment: Y
  // let go while it is held types 5, otherwise 1.
  if (armedButton >= 0 && pad->WasReleasedRaw(static_cast<unsigned>(armedButton))) {
    int digit = DigitOf(armedButton, pad->IsDownRaw(input::kButtonRightTrigger));
    if (digit == kSubmit) {
      // A table entry the executable does not map reads as the empty code; it must never
      // match, or a bare submit would run it.
      std::string typed(digits, static_cast<std::size_t>(length));
      Clear();
      for (int n = 0; n < kCheatCodeCount; ++n) {
        const char* code = app.xbe->CStringAt(app.xbe->U32At(kCheatCodeTable + 4u * static_cast<std::uint32_t>(n)));
        if (code[0] != '\0' && typed == code) {
          app.ApplyCheat(n);
          break;
        }
      }
    } else if (digit == kNoDigit || length >= kMaxDigits) {
      Clear();
    } else {
      // length is at most 39 here, so the terminator lands at index 40 at the furthest, the last
      // element of digits.
      digits[length++] = static_cast<char>('0' + digit);
      digits[length] = '\0';
      armedButton = -1;
    }
    return;
  }
  // A new press replaces a button still armed, and of several pressed in one tick the lowest index
  // wins.
  for (unsigned i = 0; i < input::kPadButtonCount; ++i) {
    if (pad->WasPressedRaw(i)) {
      armedButton = static_cast<int>(i);
      break;
    }
  }
}

void App::ApplyLevelWarp(int n) {
  if (IsMoviePlaying()) return;
  std::uint32_t pointer = xbe->U32At(kCheatSaveTextTable + kCheatSaveTextStride * static_cast<std::uint32_t>(n));
  const char* text = xbe->CStringAt(pointer);
  std::size_t size = std::strlen(text);
  progressText.pending = std::string(text, size);
  if (std::optional<std::string> level = ReadSaveLevelName(text, size)) SetPendingLevel(level->c_str());
  // Outside the frontend only the pending text and level are set; no context is requested.
  if (current != nullptr && EqualsIgnoreCase(current->name, "frontend")) {
    RequestContext("Ingame");
    if (frontendContext != nullptr) frontendContext->keepRunning = false;
  }
}

void App::ApplyCheat(int n) {
  if (n < 0 || n >= kCheatCodeCount) return;
  if (n < kLevelWarpCheatCount) {
    ApplyLevelWarp(n);
    return;
  }
  LevelData* level = GetCurrentLevelData();
  Player* player = level != nullptr ? level->Player : nullptr;
  // Codes 22 to 25 need a level, and case 24 uses level with no test of its own, so this return
  // must stay ahead of the switch.
  if (level == nullptr && n <= 25) return;
  struct Colour {
    float r, g, b;
  } colour = {0.0f, 0.0f, 1.0f};
  switch (n) {
    case 22:
      if (player != nullptr) player->health = Player::kFullHealth;
      break;
    case 23:
      if (player != nullptr) {
        for (int slot = 0; slot < 5; ++slot) player->SetAmmo(slot, 999);
      }
      break;
    case 24:
      level->Lives = level->Lives > INT32_MAX - 5 ? INT32_MAX : level->Lives + 5;  // a saved count may be near the top
      colour = {1.0f, 1.0f, 1.0f};
      break;
    case 25:
      if (player != nullptr) {
        player->AddCharge(10000.0f);
        colour = {0.0f, 1.0f, 1.0f};
      }
      break;
    case 26:
      if (player != nullptr) {
        player->ToggleInvulnerable();
        // Read after the toggle, so green means invulnerability has just gone on and red that it
        // has gone off.
        colour = player->health == Player::kInvulnerableHealth ? Colour{0.0f, 1.0f, 0.0f} : Colour{1.0f, 0.0f, 0.0f};
      }
      // Flips the same flag as code 27, so entering one after the other restores it.
      extras->unlockAll = !extras->unlockAll;
      break;
    case 27:
      extras->unlockAll = !extras->unlockAll;
      break;
    case 28:
      intermission.forceDone = !intermission.forceDone;
      break;
  }
  if (level != nullptr && level->CameraRef != nullptr) {
    level->CameraRef->StartFade(colour.r, colour.g, colour.b, 0.5f, 0.1f, 0.2f, 0.2f);
  }
}

}  // namespace zov::game::app
