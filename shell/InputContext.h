#pragma once
#include "shell/GamepadState.h"
#include "shell/Pad.h"

#include <SDL3/SDL_gamepad.h>

#include <array>
#include <cstdint>
#include <functional>

namespace zov::platform {

// One gamepad read the way the host controller API reports it: the packed button word
// (the eight Xbox digital bits, then left shoulder 0x0100, right shoulder 0x0200, A 0x1000,
// B 0x2000, X 0x4000, Y 0x8000), triggers 0..255 and sticks with up positive.
struct HostPadReading {
  std::uint16_t buttons = 0;
  std::uint8_t leftTrigger = 0;
  std::uint8_t rightTrigger = 0;
  std::int16_t leftX = 0;
  std::int16_t leftY = 0;
  std::int16_t rightX = 0;
  std::int16_t rightY = 0;
};

enum HostPadButtonBit : std::uint16_t {
  kHostLeftShoulder = 0x0100,
  kHostRightShoulder = 0x0200,
  kHostA = 0x1000,
  kHostB = 0x2000,
  kHostX = 0x4000,
  kHostY = 0x8000,
};

// SDL's trigger axis (0..32767) as a byte: (max(axis, 0) x 255 + 16383) / 32767.
std::uint8_t ScaleTrigger(int axis);
// SDL's stick Y grows downwards; the pad's grows upwards. -32768 becomes 32767.
std::int16_t FlipStickY(std::int16_t y);

HostPadReading ReadSdlGamepad(SDL_Gamepad* gamepad);
input::GamepadState PackSdlGamepad(const HostPadReading& reading);

using KeyDownSource = std::function<bool(int scancode)>;

// The keyboard read as a pad, through SDL's keyboard state unless a source is given.
input::GamepadState KeyboardPadState();
input::GamepadState KeyboardPadState(const KeyDownSource& isKeyDown);

// Up to four SDL gamepads in slots 0..3, with connection tracking and rumble.
class InputContext {
 public:
  using RumbleSender = bool (*)(SDL_Gamepad*, Uint16 low, Uint16 high, Uint32 durationMs);

  explicit InputContext(RumbleSender sendRumble = SDL_RumbleGamepad);
  ~InputContext();
  InputContext(const InputContext&) = delete;
  InputContext& operator=(const InputContext&) = delete;

  // Opens new gamepads into free slots, closes those SDL no longer lists, reads every open
  // one and re-sends its rumble. Connection changes of slots 1..3 are recorded in the masks
  // when reportChanges is set; slot 0 never reports, the keyboard stands in for it.
  // With a pad array (four entries, any may be null), a slot whose connection changed also
  // sets that pad's present flag, and a pad that went away is cleared.
  void Poll(bool reportChanges, input::Pad** pads = nullptr);

  // Copies both pending masks out and clears them; true when either was non-zero.
  bool TakePadChanges(unsigned& connected, unsigned& disconnected);

  // Sets a slot's motors; a non-zero level lasts 100 ms unless sent again, zero stops them.
  void Rumble(unsigned slot, std::uint16_t low, std::uint16_t high);

  bool IsConnected(unsigned slot) const { return slot < kSlots && connected_[slot]; }
  const input::GamepadState& State(unsigned slot) const { return states_[slot]; }

  static constexpr unsigned kSlots = 4;

 private:
  struct Slot {
    SDL_Gamepad* gamepad = nullptr;
    SDL_JoystickID id = 0;
    std::uint16_t rumbleLow = 0;
    std::uint16_t rumbleHigh = 0;
  };

  RumbleSender sendRumble_;
  std::array<Slot, kSlots> slots_{};
  std::array<input::GamepadState, kSlots> states_{};
  std::array<bool, kSlots> connected_{};
  unsigned connectedMask_ = 0;
  unsigned disconnectedMask_ = 0;
};

// Polls the gamepads once per frame, reporting connection changes.
void PollInput(InputContext& input);

// The host pad state of pad 0..3 that the game reads: pads 1..3 are their slot's state
// when connected, else null. Pad 0 is never null: slot 0's state when a gamepad holds it,
// else the keyboard (not read while a gamepad holds slot 0), copied into padZeroState.
const input::GamepadState* HostPadState(const InputContext& input, unsigned index,
                                        input::GamepadState& padZeroState);
const input::GamepadState* HostPadState(const InputContext& input, unsigned index,
                                        input::GamepadState& padZeroState, const KeyDownSource& isKeyDown);

}  // namespace zov::platform
