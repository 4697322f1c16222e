/*
 * Turns up to four SDL gamepads, or the keyboard, into the 18-byte pad state the game reads. Poll
 * matches SDL's current list against the open slots, and each open gamepad goes through
 * ReadSdlGamepad and PackSdlGamepad into the stored states. HostPadState then hands out those
 * states without asking SDL for gamepad data again, so Poll has to run first for them to be fresh.
 * Rumble levels and the connection masks live in the same object: Rumble stores levels that later
 * polls send again, and the masks gather changes until TakePadChanges empties them.
 */
#include "shell/InputContext.h"

#include "shell/Window.h"

#include <SDL3/SDL.h>

#include <algorithm>

namespace zov::platform {

using input::GamepadState;

namespace {

// While the game keeps a rumble set it is re-sent every frame; this covers frame gaps up
// to its length, and the motors stop by themselves when the game stops sending.
constexpr Uint32 kRumbleMs = 100;

}  // namespace

std::uint8_t ScaleTrigger(int axis) {
  const int clamped = std::clamp(axis, 0, 32767);
  // Adding 16383, half the divisor rounded down, rounds to the nearest byte: axis 16384 gives
  // (4177920 + 16383) / 32767 = 128, where plain division would give 127.
  return static_cast<std::uint8_t>((clamped * 255 + 16383) / 32767);
}

// Plain negation would turn -32768 into 32768, which does not fit in 16 bits. The extra -1 keeps
// every input in range: 32767 becomes -32768, and a centred 0 becomes -1.
std::int16_t FlipStickY(std::int16_t y) { return static_cast<std::int16_t>(-y - 1); }

HostPadReading ReadSdlGamepad(SDL_Gamepad* gamepad) {
  // The low byte holds the bits the game reads as they are, the high byte those that
  // PackSdlGamepad turns into analog values. Face buttons go by position, so the south button is A
  // whatever its label says.
  static constexpr struct {
    SDL_GamepadButton button;
    std::uint16_t bit;
  } kButtons[] = {
      {SDL_GAMEPAD_BUTTON_DPAD_UP, input::kPadDpadUp},
      {SDL_GAMEPAD_BUTTON_DPAD_DOWN, input::kPadDpadDown},
      {SDL_GAMEPAD_BUTTON_DPAD_LEFT, input::kPadDpadLeft},
      {SDL_GAMEPAD_BUTTON_DPAD_RIGHT, input::kPadDpadRight},
      {SDL_GAMEPAD_BUTTON_START, input::kPadStart},
      {SDL_GAMEPAD_BUTTON_BACK, input::kPadBack},
      {SDL_GAMEPAD_BUTTON_LEFT_STICK, input::kPadLeftThumb},
      {SDL_GAMEPAD_BUTTON_RIGHT_STICK, input::kPadRightThumb},
      {SDL_GAMEPAD_BUTTON_LEFT_SHOULDER, kHostLeftShoulder},
      {SDL_GAMEPAD_BUTTON_RIGHT_SHOULDER, kHostRightShoulder},
      {SDL_GAMEPAD_BUTTON_SOUTH, kHostA},
      {SDL_GAMEPAD_BUTTON_EAST, kHostB},
      {SDL_GAMEPAD_BUTTON_WEST, kHostX},
      {SDL_GAMEPAD_BUTTON_NORTH, kHostY},
  };
  HostPadReading reading;
  for (const auto& entry : kButtons) {
    if (SDL_GetGamepadButton(gamepad, entry.button)) reading.buttons |= entry.bit;
  }
  reading.leftTrigger = ScaleTrigger(SDL_GetGamepadAxis(gamepad, SDL_GAMEPAD_AXIS_LEFT_TRIGGER));
  reading.rightTrigger = ScaleTrigger(SDL_GetGamepadAxis(gamepad, SDL_GAMEPAD_AXIS_RIGHT_TRIGGER));
  reading.leftX = SDL_GetGamepadAxis(gamepad, SDL_GAMEPAD_AXIS_LEFTX);
  reading.leftY = FlipStickY(SDL_GetGamepadAxis(gamepad, SDL_GAMEPAD_AXIS_LEFTY));
  reading.rightX = SDL_GetGamepadAxis(gamepad, SDL_GAMEPAD_AXIS_RIGHTX);
  reading.rightY = FlipStickY(SDL_GetGamepadAxis(gamepad, SDL_GAMEPAD_AXIS_RIGHTY));
  return reading;
}

GamepadState PackSdlGamepad(const HostPadReading& reading) {
  // The game reads these buttons as pressures, so a digital press becomes full pressure, with
  // nothing in between.
  auto full = [&](std::uint16_t bit) -> std::uint8_t { return (reading.buttons & bit) ? 255 : 0; };
  GamepadState state{};
  // Drops the host-only high byte. With A and Start held, 0x1010 leaves 0x0010 here, and A shows
  // up only as analog 255.
  state.buttons = static_cast<std::uint16_t>(reading.buttons & 0x00FF);
  state.analog[input::kPadA] = full(kHostA);
  state.analog[input::kPadB] = full(kHostB);
  state.analog[input::kPadX] = full(kHostX);
  state.analog[input::kPadY] = full(kHostY);
  state.analog[input::kPadBlack] = full(kHostRightShoulder);
  state.analog[input::kPadWhite] = full(kHostLeftShoulder);
  state.analog[input::kPadLeftTrigger] = reading.leftTrigger;
  state.analog[input::kPadRightTrigger] = reading.rightTrigger;
  state.leftX = reading.leftX;
  state.leftY = reading.leftY;
  state.rightX = reading.rightX;
  state.rightY = reading.rightY;
  return state;
}

GamepadState KeyboardPadState() { return KeyboardPadState(IsKeyDown); }

GamepadState KeyboardPadState(const KeyDownSource& isKeyDown) {
  auto down = [&](SDL_Scancode key) { return isKeyDown(key); };
  // Opposite keys held together cancel to 0. The minus key alone gives -32767, so both directions
  // reach equally far.
  auto axis = [&](SDL_Scancode plus, SDL_Scancode minus) -> std::int16_t {
    return static_cast<std::int16_t>((down(plus) ? 32767 : 0) - (down(minus) ? 32767 : 0));
  };
  auto full = [&](bool on) -> std::uint8_t { return on ? 255 : 0; };
  const bool alt = down(SDL_SCANCODE_LALT) || down(SDL_SCANCODE_RALT);

  GamepadState state{};
  if (down(SDL_SCANCODE_UP)) state.buttons |= input::kPadDpadUp;
  if (down(SDL_SCANCODE_DOWN)) state.buttons |= input::kPadDpadDown;
  if (down(SDL_SCANCODE_LEFT)) state.buttons |= input::kPadDpadLeft;
  if (down(SDL_SCANCODE_RIGHT)) state.buttons |= input::kPadDpadRight;
  // Alt+Return toggles fullscreen and must not also press start.
  if (down(SDL_SCANCODE_RETURN) && !alt) state.buttons |= input::kPadStart;
  if (down(SDL_SCANCODE_ESCAPE)) state.buttons |= input::kPadBack;
  state.analog[input::kPadA] = full(down(SDL_SCANCODE_SPACE));
  state.analog[input::kPadB] = full(down(SDL_SCANCODE_E));
  state.analog[input::kPadX] = full(down(SDL_SCANCODE_LCTRL) || down(SDL_SCANCODE_RCTRL));
  state.analog[input::kPadY] = full(down(SDL_SCANCODE_R));
  state.analog[input::kPadBlack] = full(down(SDL_SCANCODE_F));
  state.analog[input::kPadWhite] = full(down(SDL_SCANCODE_Q));
  state.analog[input::kPadLeftTrigger] = full(down(SDL_SCANCODE_Z));
  state.analog[input::kPadRightTrigger] = full(down(SDL_SCANCODE_LSHIFT) || down(SDL_SCANCODE_RSHIFT));
  state.leftX = axis(SDL_SCANCODE_D, SDL_SCANCODE_A);
  state.leftY = axis(SDL_SCANCODE_W, SDL_SCANCODE_S);
  state.rightX = axis(SDL_SCANCODE_L, SDL_SCANCODE_J);
  state.rightY = axis(SDL_SCANCODE_I, SDL_SCANCODE_K);
  return state;
}

InputContext::InputContext(RumbleSender sendRumble) : sendRumble_(sendRumble) {}

InputContext::~InputContext() {
  for (Slot& slot : slots_) {
    if (slot.gamepad) SDL_CloseGamepad(slot.gamepad);
  }
}

// Works in two passes: the first matches or opens gamepads, the second closes the unlisted ones
// and reads the rest. A slot freed in the second pass is refilled at the next poll at the
// earliest, so a swapped gamepad always shows as a disconnect first.
void InputContext::Poll(bool reportChanges, input::Pad** pads) {
  bool seen[kSlots] = {};
  int count = 0;
  // A null list counts as no gamepads: the loop is skipped and the second pass closes every open
  // slot.
  SDL_JoystickID* ids = SDL_GetGamepads(&count);
  for (int i = 0; ids && i < count; ++i) {
    const SDL_JoystickID id = ids[i];
    bool known = false;
    // Matching by id keeps a gamepad in its slot for as long as SDL lists it, whatever its place
    // in the list.
    for (unsigned s = 0; s < kSlots; ++s) {
      if (slots_[s].gamepad && slots_[s].id == id) {
        seen[s] = true;
        known = true;
        break;
      }
    }
    if (known) continue;
    unsigned free = 0;
    while (free < kSlots && slots_[free].gamepad) ++free;
    if (free == kSlots) continue;  // a fifth gamepad waits until a slot frees
    // A gamepad that fails to open is tried again at the next poll.
    if (SDL_Gamepad* gamepad = SDL_OpenGamepad(id)) {
      slots_[free] = Slot{gamepad, id, 0, 0};
      // Without this mark the second pass would close the gamepad just opened.
      seen[free] = true;
    }
  }
  SDL_free(ids);

  for (unsigned s = 0; s < kSlots; ++s) {
    Slot& slot = slots_[s];
    if (slot.gamepad && !seen[s]) {
      SDL_CloseGamepad(slot.gamepad);
      // Also drops the rumble levels, so the next gamepad in this slot starts with its motors off.
      slot = Slot{};
    }
    if (slot.gamepad) {
      states_[s] = PackSdlGamepad(ReadSdlGamepad(slot.gamepad));
      if (slot.rumbleLow != 0 || slot.rumbleHigh != 0) {
        sendRumble_(slot.gamepad, slot.rumbleLow, slot.rumbleHigh, kRumbleMs);
      }
    }
    const bool now = slot.gamepad != nullptr;
    // connected_ still holds the previous poll's answer here; both checks need that, so it is
    // updated last.
    if (now != connected_[s] && pads && pads[s]) {
      pads[s]->present = now;
      if (!now) pads[s]->Clear();
    }
    if (now != connected_[s] && reportChanges && s != 0) {
      const unsigned bit = 1u << s;
      if (now) {
        connectedMask_ |= bit;
        // The latest change wins: if slot 2 drops out and returns before the masks are taken, only
        // its connected bit (4) remains.
        disconnectedMask_ &= ~bit;
      } else {
        disconnectedMask_ |= bit;
        connectedMask_ &= ~bit;
      }
    }
    // Updated even when reportChanges is false, so a change skipped then is not reported by a
    // later poll.
    connected_[s] = now;
  }
}

bool InputContext::TakePadChanges(unsigned& connected, unsigned& disconnected) {
  connected = connectedMask_;
  disconnected = disconnectedMask_;
  connectedMask_ = 0;
  disconnectedMask_ = 0;
  return connected != 0 || disconnected != 0;
}

void InputContext::Rumble(unsigned slot, std::uint16_t low, std::uint16_t high) {
  if (slot >= kSlots || !slots_[slot].gamepad) return;
  // Kept so that Poll can renew the effect before its 100 ms run out; zero levels end the renewal.
  slots_[slot].rumbleLow = low;
  slots_[slot].rumbleHigh = high;
  sendRumble_(slots_[slot].gamepad, low, high, (low != 0 || high != 0) ? kRumbleMs : 0);
}

void PollInput(InputContext& input) { input.Poll(true); }

const GamepadState* HostPadState(const InputContext& input, unsigned index, GamepadState& padZeroState) {
  return HostPadState(input, index, padZeroState, IsKeyDown);
}

const GamepadState* HostPadState(const InputContext& input, unsigned index, GamepadState& padZeroState,
                                 const KeyDownSource& isKeyDown) {
  if (index == 0) {
    // Pad 0 is copied because the keyboard state has no slot to point into. The caller's buffer
    // must outlive the use of the pointer, and the next call for pad 0 overwrites it.
    padZeroState = input.IsConnected(0) ? input.State(0) : KeyboardPadState(isKeyDown);
    return &padZeroState;
  }
  // Points into the context itself, so the contents change with the next poll. An index of 4 or
  // more counts as not connected and gives null.
  return input.IsConnected(index) ? &input.State(index) : nullptr;
}

}  // namespace zov::platform
