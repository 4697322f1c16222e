/*
 * Drives the input context with virtual joysticks instead of hardware. A test stages buttons and
 * axes on a VirtualPad, and Frame lets SDL take them in and then polls the context. The result is
 * read through State, HostPadState and TakePadChanges. Rumble travels the other way: the context
 * calls RecordRumble, which logs the call and passes it to SDL, and SDL ends in the virtual pad's
 * Rumble callback. The conversion and keyboard tests call pure functions and need neither SDL nor
 * the fixture.
 */
#include "shell/InputContext.h"

#include "tests/shell/HeadlessSdl.h"

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <memory>
#include <set>
#include <vector>

namespace {

using namespace zov::platform;
using zov::input::GamepadState;

// One rumble call as the context made it. The defaulted comparison lets a test compare whole call
// sequences with one EXPECT_EQ.
struct SentRumble {
  SDL_Gamepad* gamepad;
  Uint16 low, high;
  Uint32 duration;
  bool operator==(const SentRumble&) const = default;
};
// Shared between RecordRumble and the rumble test. SetUp empties it, so calls made during an
// earlier test are not counted in the next.
std::vector<SentRumble> sentRumbles;

// Logs before forwarding, so a call counts even if SDL refuses it. Forwarding is still needed:
// without it the virtual pad's motors would never change and the checks on them would fail.
bool RecordRumble(SDL_Gamepad* gamepad, Uint16 low, Uint16 high, Uint32 duration) {
  sentRumbles.push_back({gamepad, low, high, duration});
  return SDL_RumbleGamepad(gamepad, low, high, duration);
}

// A gamepad on SDL's virtual joystick driver: the same road through SDL as real hardware.
class VirtualPad {
 public:
  // Builds the device description, attaches it and opens a handle on it. The pad is on SDL's
  // device list from here on, but an InputContext learns of it only when it is next polled.
  VirtualPad() {
    SDL_VirtualJoystickDesc desc;
    // Clears the description and records its size for SDL, so it has to come before the fields are
    // filled in; afterwards it would wipe them.
    SDL_INIT_INTERFACE(&desc);
    desc.type = SDL_JOYSTICK_TYPE_GAMEPAD;
    // With as many axes and buttons as SDL's gamepad enums have, Button and Axis can pass the enum
    // value straight on as the raw joystick index.
    desc.naxes = SDL_GAMEPAD_AXIS_COUNT;
    desc.nbuttons = SDL_GAMEPAD_BUTTON_COUNT;
    desc.name = "virtual pad";
    // SDL hands this pointer back to the Rumble callback as `self`. The pad must therefore stay at
    // the same address while it is attached.
    desc.userdata = this;
    desc.Rumble = [](void* self, Uint16 low, Uint16 high) {
      static_cast<VirtualPad*>(self)->motors = {low, high};
      return true;
    };
    id = SDL_AttachVirtualJoystick(&desc);
    // Setting virtual buttons and axes takes an open joystick handle. This one belongs to the pad
    // and is closed in Unplug.
    joystick = SDL_OpenJoystick(id);
  }
  ~VirtualPad() { Unplug(); }
  // May be called more than once: the null handle marks a pad that is already gone, so the
  // destructor does nothing after a test has unplugged the pad itself. The handle is closed before
  // its device is detached.
  void Unplug() {
    if (!joystick) return;
    SDL_CloseJoystick(joystick);
    SDL_DetachVirtualJoystick(id);
    joystick = nullptr;
  }
  // The value is only staged here and becomes visible at the next SDL_UpdateJoysticks, which is
  // why tests call Frame between setting a control and reading the state. The same holds for Axis.
  void Button(SDL_GamepadButton button, bool down) { SDL_SetJoystickVirtualButton(joystick, button, down); }
  void Axis(SDL_GamepadAxis axis, Sint16 value) { SDL_SetJoystickVirtualAxis(joystick, axis, value); }

  SDL_JoystickID id = 0;
  SDL_Joystick* joystick = nullptr;
  // The last levels SDL delivered to the device, low frequency first. The rumble test reads them
  // to see that a call went the whole way and not just as far as RecordRumble.
  std::pair<Uint16, Uint16> motors{0, 0};
};

class InputContextTest : public ::testing::Test {
 protected:
  // A failed assertion here makes GoogleTest skip the test body, so no test runs against an SDL
  // that did not start.
  void SetUp() override {
    ASSERT_TRUE(zov::testing::StartHeadlessSdl());
    // Other tests of this executable may leave windows without focus; let pad input through.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    sentRumbles.clear();
  }
  // What the main loop does each frame: SDL reads the devices, then the context polls.
  void Frame(InputContext& input) {
    // The order matters: this call applies the staged virtual values. Polling first would read the
    // state of the frame before.
    SDL_UpdateJoysticks();
    PollInput(input);
  }
  // On the heap because the device keeps the pad's address as userdata; a pad moved about inside a
  // vector would leave SDL with a stale pointer.
  static std::unique_ptr<VirtualPad> Plug() { return std::make_unique<VirtualPad>(); }
};

// Turns the state into one line of text. A failed comparison then prints both states in full,
// where GoogleTest would otherwise show a plain struct as raw bytes.
std::string Describe(const GamepadState& s) {
  std::string text = "buttons " + std::to_string(s.buttons) + " analog";
  for (int v : s.analog) text += " " + std::to_string(v);
  return text + " sticks " + std::to_string(s.leftX) + " " + std::to_string(s.leftY) + " " + std::to_string(s.rightX) +
         " " + std::to_string(s.rightY);
}

// Field by field, so that a mismatch names the field.
void ExpectState(const GamepadState& actual, const GamepadState& expected, const std::string& label = "") {
  EXPECT_EQ(Describe(actual), Describe(expected)) << label;
}

// Slot 0 falls back to the keyboard when it holds no gamepad: the state is written into the
// caller's padZero and its address is returned. The other slots have no such fallback and give
// null, including indexes 4 and 5, which lie past the last slot.
TEST_F(InputContextTest, WithoutGamepadsPadZeroIsTheKeyboard) {
  InputContext input;
  Frame(input);
  GamepadState padZero{};
  const GamepadState* pad = HostPadState(input, 0, padZero, [](int key) { return key == SDL_SCANCODE_SPACE; });
  ASSERT_EQ(pad, &padZero);
  EXPECT_EQ(pad->analog[zov::input::kPadA], 255);
  for (unsigned i = 1; i < 6; ++i) EXPECT_EQ(HostPadState(input, i, padZero), nullptr) << i;
  // Starting at 9 shows that TakePadChanges writes both masks even when it returns false;
  // untouched variables would still hold 9.
  unsigned connected = 9, disconnected = 9;
  EXPECT_FALSE(input.TakePadChanges(connected, disconnected));
  EXPECT_EQ(connected, 0u);
  EXPECT_EQ(disconnected, 0u);
}

// Follows one sequence of plugging and unplugging. Slots do not shift: when the first pad leaves,
// the second stays in slot 1, and the next newcomer takes slot 0 again. Slot 0 never appears in
// the change masks, because the keyboard stands in for it.
TEST_F(InputContextTest, GamepadsTakeTheLowestFreeSlotAndReportChangesFromSlotOne) {
  InputContext input;
  unsigned connected = 0, disconnected = 0;
  int keyboardReads = 0;
  // Answers that every key is down and counts the questions. If the keyboard leaked into a
  // connected slot 0, both the count and the A button would show it.
  auto keyboard = [&](int) {
    ++keyboardReads;
    return true;
  };
  GamepadState padZero{};

  auto first = Plug();
  Frame(input);
  EXPECT_TRUE(input.IsConnected(0));
  EXPECT_FALSE(input.TakePadChanges(connected, disconnected));  // slot 0 never reports
  first->Button(SDL_GAMEPAD_BUTTON_START, true);
  Frame(input);
  const GamepadState* pad = HostPadState(input, 0, padZero, keyboard);
  EXPECT_EQ(pad->buttons, zov::input::kPadStart);
  EXPECT_EQ(pad->analog[zov::input::kPadA], 0);
  EXPECT_EQ(keyboardReads, 0);

  auto second = Plug();
  Frame(input);
  ASSERT_TRUE(input.TakePadChanges(connected, disconnected));
  // Bit n stands for slot n, so 0b10 is slot 1.
  EXPECT_EQ(connected, 0b10u);
  EXPECT_EQ(disconnected, 0u);
  EXPECT_NE(HostPadState(input, 1, padZero), nullptr);
  EXPECT_FALSE(input.TakePadChanges(connected, disconnected));  // taken means cleared

  first->Unplug();
  Frame(input);
  EXPECT_FALSE(input.IsConnected(0));
  EXPECT_TRUE(input.IsConnected(1));
  EXPECT_FALSE(input.TakePadChanges(connected, disconnected));
  // With slot 0 empty the keyboard is asked again, and since it reports all keys as held, A reads
  // 255.
  pad = HostPadState(input, 0, padZero, keyboard);
  EXPECT_GT(keyboardReads, 0);
  EXPECT_EQ(pad->analog[zov::input::kPadA], 255);

  auto again = Plug();
  Frame(input);
  EXPECT_TRUE(input.IsConnected(0));

  second->Unplug();
  Frame(input);
  ASSERT_TRUE(input.TakePadChanges(connected, disconnected));
  EXPECT_EQ(connected, 0u);
  EXPECT_EQ(disconnected, 0b10u);
}

// There are four slots, so one of five pads has to wait. The connected mask is 0b1110: slots 1 to
// 3 are reported, slot 0 is taken silently, and the fifth pad has no bit at all.
TEST_F(InputContextTest, FifthGamepadWaitsForAFreeSlot) {
  InputContext input;
  std::vector<std::unique_ptr<VirtualPad>> pads;
  for (int i = 0; i < 5; ++i) pads.push_back(Plug());
  // The fifth pad is recognised by its held North button. Y reads 0 in all four slots while it
  // waits and 255 in slot 2 once it has moved in.
  pads[4]->Button(SDL_GAMEPAD_BUTTON_NORTH, true);
  Frame(input);
  unsigned connected = 0, disconnected = 0;
  ASSERT_TRUE(input.TakePadChanges(connected, disconnected));
  EXPECT_EQ(connected, 0b1110u);
  for (unsigned s = 0; s < 4; ++s) EXPECT_EQ(input.State(s).analog[zov::input::kPadY], 0) << s;

  // The freed slot is seen empty in this poll and taken by the waiting pad in the next;
  // the pending masks then hold only the slot's latest change.
  pads[2]->Unplug();
  Frame(input);
  EXPECT_FALSE(input.IsConnected(2));
  Frame(input);
  ASSERT_TRUE(input.TakePadChanges(connected, disconnected));
  // Slot 2 was lost and filled again before the changes were taken. The later connection replaces
  // the pending disconnection, so its bit is set in one mask and not in both.
  EXPECT_EQ(connected, 0b100u);
  EXPECT_EQ(disconnected, 0u);
  EXPECT_EQ(input.State(2).analog[zov::input::kPadY], 255);

  pads[4]->Unplug();
  Frame(input);
  ASSERT_TRUE(input.TakePadChanges(connected, disconnected));
  EXPECT_EQ(connected, 0u);
  EXPECT_EQ(disconnected, 0b100u);
}

// Takes one full reading through SDL, the virtual driver and the context, then compares the whole
// state, so a control that should have stayed at rest fails the test too.
TEST_F(InputContextTest, ReadsButtonsTriggersAndSticks) {
  InputContext input;
  auto pad = Plug();
  Frame(input);  // opened at rest
  for (SDL_GamepadButton b : {SDL_GAMEPAD_BUTTON_DPAD_UP, SDL_GAMEPAD_BUTTON_DPAD_RIGHT, SDL_GAMEPAD_BUTTON_BACK,
                              SDL_GAMEPAD_BUTTON_RIGHT_STICK, SDL_GAMEPAD_BUTTON_EAST, SDL_GAMEPAD_BUTTON_WEST,
                              SDL_GAMEPAD_BUTTON_RIGHT_SHOULDER}) {
    pad->Button(b, true);
  }
  // The virtual driver's trigger axes span the full signed range, which SDL maps to
  // 0..32767: 32767 is a full pull, 1 is half travel (16384).
  pad->Axis(SDL_GAMEPAD_AXIS_LEFT_TRIGGER, 32767);
  // Raw 1 lies just above the middle of -32768..32767. SDL turns it into 16384, and ScaleTrigger
  // makes that 128, the value expected below.
  pad->Axis(SDL_GAMEPAD_AXIS_RIGHT_TRIGGER, 1);
  pad->Axis(SDL_GAMEPAD_AXIS_LEFTX, 1234);
  pad->Axis(SDL_GAMEPAD_AXIS_LEFTY, -32768);
  pad->Axis(SDL_GAMEPAD_AXIS_RIGHTX, -32768);
  pad->Axis(SDL_GAMEPAD_AXIS_RIGHTY, 32767);
  Frame(input);

  GamepadState expected{};
  expected.buttons = zov::input::kPadDpadUp | zov::input::kPadDpadRight | zov::input::kPadBack |
                     zov::input::kPadRightThumb;
  // East, West and the right shoulder are plain on/off buttons in SDL but analog bytes in the pad
  // state, so a press becomes the full 255.
  expected.analog[zov::input::kPadB] = 255;
  expected.analog[zov::input::kPadX] = 255;
  expected.analog[zov::input::kPadBlack] = 255;
  expected.analog[zov::input::kPadLeftTrigger] = 255;
  expected.analog[zov::input::kPadRightTrigger] = 128;
  expected.leftX = 1234;
  // SDL counts down as positive and the pad state counts up as positive, so the Y axes come out
  // flipped: -32768 becomes 32767. The X axes pass unchanged.
  expected.leftY = 32767;
  expected.rightX = -32768;
  expected.rightY = -32768;
  ExpectState(input.State(0), expected);
}

TEST(HostPadConversionTest, TriggerScalingAndStickFlip) {
  // The pairs fit a division by 128 that drops the remainder: 128 gives 1, 16384 gives 128 and
  // 32767 gives 255. Negative values give 0 and do not wrap round into a pulled trigger.
  const std::pair<int, int> triggers[] = {{0, 0}, {1, 0}, {128, 1}, {16384, 128}, {32766, 255},
                                          {32767, 255}, {-1, 0}, {-32768, 0}};
  for (auto [axis, byte] : triggers) EXPECT_EQ(ScaleTrigger(axis), byte) << axis;
  // The flip is -1 - v, not -v, so 100 becomes -101 and 0 becomes -1. Plain negation would turn
  // -32768 into 32768, which does not fit in 16 bits.
  const std::pair<int, int> sticks[] = {{-32768, 32767}, {32767, -32768}, {0, -1}, {-1, 0}, {100, -101}};
  for (auto [sdl, pad] : sticks) EXPECT_EQ(FlipStickY(static_cast<int16_t>(sdl)), pad) << sdl;
}

TEST(HostPadConversionTest, PackedWordLandsInButtonsAndAnalogBytes) {
  // Each packed bit alone: where it must appear in the pad state.
  struct Case {
    uint16_t packed;
    uint16_t buttons;
    int analog;  // -1: none
  };
  // The low eight bits go to the buttons word unchanged. Shoulders and face buttons leave that
  // word and become analog bytes. Bits 0x0400 and 0x0800 have no place in the pad state and are
  // dropped.
  const Case cases[] = {
      {0x0001, 0x0001, -1}, {0x0002, 0x0002, -1}, {0x0004, 0x0004, -1}, {0x0008, 0x0008, -1},
      {0x0010, 0x0010, -1}, {0x0020, 0x0020, -1}, {0x0040, 0x0040, -1}, {0x0080, 0x0080, -1},
      {kHostLeftShoulder, 0, zov::input::kPadWhite}, {kHostRightShoulder, 0, zov::input::kPadBlack},
      {kHostA, 0, zov::input::kPadA}, {kHostB, 0, zov::input::kPadB},
      {kHostX, 0, zov::input::kPadX}, {kHostY, 0, zov::input::kPadY},
      {0x0400, 0, -1}, {0x0800, 0, -1},
  };
  for (const Case& c : cases) {
    HostPadReading reading;
    reading.buttons = c.packed;
    const GamepadState state = PackSdlGamepad(reading);
    EXPECT_EQ(state.buttons, c.buttons) << c.packed;
    // Checks all six bytes, so a bit that lands in the right place and in a wrong one as well is
    // caught. An expected index of -1 matches none, which demands six zeros.
    for (int i = 0; i < 6; ++i) EXPECT_EQ(state.analog[i], i == c.analog ? 255 : 0) << c.packed << " " << i;
  }
  // Triggers and sticks are copied as they are. Scaling and the Y flip have to happen before
  // packing: leftY 6 stays 6 here. The values all differ, so two exchanged fields would show.
  HostPadReading reading;
  reading.leftTrigger = 7;
  reading.rightTrigger = 200;
  reading.leftX = -5;
  reading.leftY = 6;
  reading.rightX = -7;
  reading.rightY = 8;
  const GamepadState state = PackSdlGamepad(reading);
  EXPECT_EQ(state.analog[zov::input::kPadLeftTrigger], 7);
  EXPECT_EQ(state.analog[zov::input::kPadRightTrigger], 200);
  EXPECT_EQ(state.leftX, -5);
  EXPECT_EQ(state.leftY, 6);
  EXPECT_EQ(state.rightX, -7);
  EXPECT_EQ(state.rightY, 8);
}

// A rumble call is sent at once and again at each poll. The last argument is a duration in
// milliseconds, so the motors would fall silent after 100 ms without the resending.
TEST_F(InputContextTest, RumbleIsResentEachFrameUntilTheGameStopsIt) {
  InputContext input(RecordRumble);
  auto pad = Plug();
  Frame(input);
  EXPECT_TRUE(sentRumbles.empty());

  input.Rumble(0, 1000, 2000);
  // The pad itself holds only a joystick handle, so the gamepad the context uses is learned from
  // the first recorded call. The emptiness check keeps a missing call from being an out-of-range
  // read.
  SDL_Gamepad* gamepad = sentRumbles.empty() ? nullptr : sentRumbles[0].gamepad;
  ASSERT_NE(gamepad, nullptr);
  Frame(input);
  Frame(input);
  // Three calls: one from Rumble itself and one from each of the two frames.
  const std::vector<SentRumble> resent = {
      {gamepad, 1000, 2000, 100}, {gamepad, 1000, 2000, 100}, {gamepad, 1000, 2000, 100}};
  EXPECT_EQ(sentRumbles, resent);
  EXPECT_EQ(pad->motors, std::make_pair(Uint16{1000}, Uint16{2000}));

  sentRumbles.clear();
  input.Rumble(0, 0, 0);
  Frame(input);
  Frame(input);
  // A stop is sent once, with zero duration, and the two frames that follow send nothing more.
  EXPECT_EQ(sentRumbles, std::vector<SentRumble>({{gamepad, 0, 0, 0}}));
  EXPECT_EQ(pad->motors, std::make_pair(Uint16{0}, Uint16{0}));

  // Out of range and empty slots take no rumble.
  sentRumbles.clear();
  // Slot 1 is empty, 4 is the first index past the slots, and ~0u is the largest index an unsigned
  // can hold.
  input.Rumble(1, 5, 5);
  input.Rumble(4, 5, 5);
  input.Rumble(~0u, 5, 5);
  Frame(input);
  EXPECT_TRUE(sentRumbles.empty());

  // A gamepad that takes over a slot starts without the old one's rumble.
  input.Rumble(0, 300, 0);
  pad->Unplug();
  Frame(input);
  auto next = Plug();
  Frame(input);
  // Emptied after the frame that lets `next` in, so calls made while the old pad left and the new
  // one arrived do not count. A level carried over would be resent in the frame below.
  sentRumbles.clear();
  Frame(input);
  EXPECT_TRUE(sentRumbles.empty());
}

TEST(KeyboardPadTest, KeysMapToThePad) {
  struct Case {
    std::set<int> keys;
    GamepadState expected;
  };
  // Starts from a zeroed state, so a row names just the fields it expects to change and all the
  // others are checked to be zero.
  auto with = [](auto change) {
    GamepadState s{};
    change(s);
    return s;
  };
  using namespace zov::input;
  // A key gives full deflection, 32767 either way, where a real stick can reach -32768. Opposite
  // stick keys add up to 0, but opposite d-pad keys are all reported together.
  const Case cases[] = {
      {{}, GamepadState{}},
      {{SDL_SCANCODE_UP, SDL_SCANCODE_DOWN, SDL_SCANCODE_LEFT, SDL_SCANCODE_RIGHT},
       with([](GamepadState& s) { s.buttons = kPadDpadUp | kPadDpadDown | kPadDpadLeft | kPadDpadRight; })},
      {{SDL_SCANCODE_RETURN}, with([](GamepadState& s) { s.buttons = kPadStart; })},
      {{SDL_SCANCODE_RETURN, SDL_SCANCODE_LALT}, GamepadState{}},  // Alt+Return is fullscreen
      {{SDL_SCANCODE_RETURN, SDL_SCANCODE_RALT}, GamepadState{}},
      {{SDL_SCANCODE_KP_ENTER}, GamepadState{}},
      {{SDL_SCANCODE_ESCAPE}, with([](GamepadState& s) { s.buttons = kPadBack; })},
      {{SDL_SCANCODE_SPACE, SDL_SCANCODE_E, SDL_SCANCODE_R, SDL_SCANCODE_F, SDL_SCANCODE_Q},
       with([](GamepadState& s) {
         s.analog[kPadA] = s.analog[kPadB] = s.analog[kPadY] = s.analog[kPadBlack] = s.analog[kPadWhite] = 255;
       })},
      {{SDL_SCANCODE_LCTRL}, with([](GamepadState& s) { s.analog[kPadX] = 255; })},
      {{SDL_SCANCODE_RCTRL}, with([](GamepadState& s) { s.analog[kPadX] = 255; })},
      {{SDL_SCANCODE_Z, SDL_SCANCODE_RSHIFT},
       with([](GamepadState& s) { s.analog[kPadLeftTrigger] = s.analog[kPadRightTrigger] = 255; })},
      {{SDL_SCANCODE_LSHIFT}, with([](GamepadState& s) { s.analog[kPadRightTrigger] = 255; })},
      {{SDL_SCANCODE_D, SDL_SCANCODE_W, SDL_SCANCODE_J, SDL_SCANCODE_K}, with([](GamepadState& s) {
         s.leftX = 32767;
         s.leftY = 32767;
         s.rightX = -32767;
         s.rightY = -32767;
       })},
      {{SDL_SCANCODE_A, SDL_SCANCODE_S, SDL_SCANCODE_L, SDL_SCANCODE_I}, with([](GamepadState& s) {
         s.leftX = -32767;
         s.leftY = -32767;
         s.rightX = 32767;
         s.rightY = 32767;
       })},
      {{SDL_SCANCODE_A, SDL_SCANCODE_D, SDL_SCANCODE_W, SDL_SCANCODE_S}, GamepadState{}},  // opposite keys cancel
  };
  // The rows have no names, so the failure message carries the row number, counted from 0.
  int row = 0;
  for (const Case& c : cases) {
    const GamepadState state = KeyboardPadState([&](int key) { return c.keys.count(key) != 0; });
    ExpectState(state, c.expected, "row " + std::to_string(row));
    ++row;
  }
}

}  // namespace

namespace {

// The game-side pads follow their slot's connection: present while connected, cleared when
// the gamepad goes away.
TEST_F(InputContextTest, PadArrayFollowsConnections) {
  // Passes the game-side pads to Poll directly. Their set pointer is null, so this test covers
  // connection handling without a PadSet.
  InputContext input;
  zov::input::Pad pad0(nullptr, 0);
  zov::input::Pad pad1(nullptr, 1);
  // A null entry is allowed: slots 2 and 3 have no pad to keep up to date.
  zov::input::Pad* pads[4] = {&pad0, &pad1, nullptr, nullptr};
  auto poll = [&] {
    SDL_UpdateJoysticks();
    input.Poll(false, pads);
  };

  auto first = Plug();
  auto second = Plug();
  poll();
  EXPECT_TRUE(pad0.present);
  EXPECT_TRUE(pad1.present);
  // Written by hand, so that the zero expected after the unplug can only come from the pad being
  // cleared.
  pad1.buttons[0].value = 1.0f;

  second->Unplug();
  poll();
  EXPECT_TRUE(pad0.present);
  EXPECT_FALSE(pad1.present);
  EXPECT_EQ(pad1.buttons[0].value, 0.0f);
  unsigned connected = 0, disconnected = 0;
  EXPECT_FALSE(input.TakePadChanges(connected, disconnected));  // no reports without the flag
}

}  // namespace
