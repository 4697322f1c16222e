/*
 * Tests the game-side pads without SDL. PadRig holds a GamepadState that a test edits, and Tick
 * passes it through PadSet::Update to pad 0, whose buttons, sticks, idle time and locks are then
 * inspected. Rumble comes back out through the set's callback and is collected in `sent`.
 * PadRepeat sits on top and reads the set after each tick.
 */
#include "shell/Pad.h"

#include <gtest/gtest.h>

#include <vector>

#include "shell/PadRepeat.h"
#include "shell/PadSet.h"

namespace zov::input {
namespace {

// A set of four pads with pad 0 present, fed from `state`.
struct PadRig {
  // The pads and the callback hold pointers into the rig, so a rig must not be copied or moved
  // once it is built.
  PadRig() {
    for (int n = 0; n < 4; ++n) {
      pads.emplace_back(&set, n);
    }
    // A second loop on purpose: emplace_back may move the pads while the vector grows, so
    // addresses taken in the first loop could dangle.
    for (int n = 0; n < 4; ++n) set.pads[n] = &pads[n];
    pads[0].present = true;
    set.rumbleCallback = [this](const Pad& pad) { sent.push_back({pad.index, pad.sentLow, pad.sentHigh}); };
  }
  // The state persists between ticks, so a button counts as held until the test clears it. Pads 1
  // to 3 get null, even when a test marks one as present.
  void Tick(float dt = 1.0f / 60.0f) {
    set.Update(dt, [this](unsigned index) { return index == 0 ? &state : nullptr; });
  }
  Pad& pad() { return pads[0]; }

  struct Sent {
    int index;
    std::uint16_t low, high;
    bool operator==(const Sent&) const = default;
  };
  PadSet set;
  std::vector<Pad> pads;
  GamepadState state{};
  std::vector<Sent> sent;
};

// A trigger is up at 29 and down at 30, which pins the threshold from both sides. The d-pad, thumb
// and back rows come from bits in the buttons word instead of an analog byte.
TEST(PadTest, ButtonsReadTheirSourceAgainstTheirThreshold) {
  struct Case {
    const char* what;
    std::uint16_t bits;
    int analog;  // -1: none
    std::uint8_t value;
    unsigned button;
    bool down;
  } cases[] = {
      {"trigger at 29", 0, kPadLeftTrigger, 29, kButtonLeftTrigger, false},
      {"trigger at 30", 0, kPadLeftTrigger, 30, kButtonLeftTrigger, true},
      {"A", 0, kPadA, 255, kButtonA, true},
      {"Black", 0, kPadBlack, 200, kButtonBlack, true},
      {"White", 0, kPadWhite, 200, kButtonWhite, true},
      {"d-pad left", kPadDpadLeft, -1, 0, kButtonDpadLeft, true},
      {"d-pad up", kPadDpadUp, -1, 0, kButtonDpadUp, true},
      {"back", kPadBack, -1, 0, kButtonBack, true},
      {"thumb click", kPadRightThumb, -1, 0, kButtonRightThumb, true},
      {"start is not back", kPadStart, -1, 0, kButtonBack, false},
  };
  for (const Case& c : cases) {
    PadRig rig;
    rig.state.buttons = c.bits;
    if (c.analog >= 0) rig.state.analog[c.analog] = c.value;
    rig.Tick();
    EXPECT_EQ(rig.pad().IsDownRaw(c.button), c.down) << c.what;
  }
  PadRig rig;
  rig.state.analog[kPadA] = 255;
  rig.Tick();
  // The byte is divided by 256, not 255, so a full press reads 255/256 and never quite reaches 1.
  EXPECT_EQ(rig.pad().AnalogValue(kButtonA), 0.99609375f);
  // Index 16 is past the last button and reads as not pressed.
  EXPECT_FALSE(rig.pad().IsDownRaw(16));
  EXPECT_FALSE(rig.pad().WasPressed(16));
  EXPECT_EQ(rig.pad().buttons[kButtonLeftThumb].threshold, 1.0f / 256.0f);
}

// The Raw queries report the physical button, while the plain ones also respect Consume and locks.
// The test takes both through press, hold and release.
TEST(PadTest, PressReleaseConsumeAndLocks) {
  PadRig rig;
  Pad& pad = rig.pad();
  rig.state.analog[kPadA] = 255;
  rig.Tick();
  EXPECT_TRUE(pad.WasPressed(kButtonA));
  EXPECT_TRUE(pad.IsHeld(kButtonA));
  rig.state.analog[kPadA] = 0;
  rig.Tick();
  EXPECT_TRUE(pad.WasReleasedRaw(kButtonA));
  EXPECT_FALSE(pad.WasPressedRaw(kButtonA));

  // A consumed press stays consumed until the button is let go.
  rig.state.analog[kPadA] = 255;
  rig.Tick();
  pad.Consume(kButtonA);
  EXPECT_FALSE(pad.WasPressed(kButtonA));
  EXPECT_TRUE(pad.WasPressedRaw(kButtonA));
  // The button is still down, and a further tick does not bring the consumed press back.
  rig.Tick();
  EXPECT_FALSE(pad.IsHeld(kButtonA));
  EXPECT_EQ(pad.AnalogValue(kButtonA), 0.0f);
  rig.state.analog[kPadA] = 0;
  rig.Tick();
  rig.state.analog[kPadA] = 255;
  rig.Tick();
  EXPECT_TRUE(pad.WasPressed(kButtonA));

  // The return value tells whether the button was locked already: false the first time, true the
  // second. The second call does not add to the first, as three decays are enough to free the
  // button.
  EXPECT_FALSE(pad.SetLock(kButtonA, 3));
  EXPECT_TRUE(pad.SetLock(kButtonA, 3));
  for (int i = 0; i < 2; ++i) {
    pad.DecayLocks(1);
    EXPECT_FALSE(pad.IsHeld(kButtonA)) << i;
  }
  pad.DecayLocks(1);
  EXPECT_TRUE(pad.IsHeld(kButtonA));
  pad.SetLock(kButtonB, 2);
  // Takes 200 from a count of 2 and expects 0, so a long frame cannot wrap the counter.
  pad.DecayLocks(200);  // never below zero
  EXPECT_EQ(pad.buttons[kButtonB].lockCount, 0);
}

TEST(PadTest, SticksLoseTheirDeadZone) {
  struct Case {
    std::int16_t x, y;
    double stickX;
  } cases[] = {
      {16384, 0, (0.5 - 0.4) * 1.2999999523162842 / 0.6},
      {16384, 16384, (0.5 - 0.2) * 1.2999999523162842 / (1 - 0.2)},
      {-16384, 0, -(0.5 - 0.4) * 1.2999999523162842 / 0.6},
      {32767, 0, 1.0},
      {-32768, 0, -1.0},
      {13107, 0, 0.0},  // inside the dead zone
  };
  for (const Case& c : cases) {
    PadRig rig;
    rig.state.leftX = c.x;
    rig.state.leftY = c.y;
    rig.state.rightX = c.y;  // the right stick with its axes exchanged
    rig.state.rightY = c.x;
    rig.Tick();
    EXPECT_NEAR(rig.pad().StickX(0), c.stickX, 1e-6) << c.x << "," << c.y;
    EXPECT_NEAR(rig.pad().StickY(1), c.stickX, 1e-6) << c.x << "," << c.y;
  }
  PadRig rig;
  EXPECT_EQ(rig.pad().StickX(2), 0.0);
}

// An analog byte has to exceed 30 to make a pad active, although a trigger already reads as down
// at 30. Stick input counts after the dead zone, so 10000 (about 0.31) is nothing.
TEST(PadTest, TheFirstPadWithInputBecomesActive) {
  struct Case {
    const char* what;
    GamepadState state;
    bool input;
  } cases[] = {
      {"nothing", {}, false},
      {"analog at 30", {0, {0, 0, 0, 0, 0, 0, 30, 0}, 0, 0, 0, 0}, false},
      {"analog at 31", {0, {0, 0, 0, 0, 0, 0, 31, 0}, 0, 0, 0, 0}, true},
      {"start", {kPadStart, {}, 0, 0, 0, 0}, true},
      {"right stick up", {0, {}, 0, 0, 0, 16384}, true},
      {"left stick small", {0, {}, 10000, 0, 0, 0}, false},
  };
  for (const Case& c : cases) {
    PadRig rig;
    // Pad 2 is present but receives no state, so it must not become the active pad.
    rig.pads[2].present = true;
    rig.state = c.state;
    rig.Tick();
    EXPECT_EQ(rig.set.active, c.input ? &rig.pad() : nullptr) << c.what;
    EXPECT_EQ(rig.set.inputSeen, c.input) << c.what;
  }
}

TEST(PadTest, IdleTimesGrowWrapAndReset) {
  PadRig rig;
  rig.Tick(7000.0f);
  // The wrap takes off 3600 instead of restarting from 0, so a long idle time stays long.
  rig.Tick(300.0f);  // 7300 wraps to 3700
  EXPECT_EQ(rig.pad().idleTime, 3700.0f);
  EXPECT_EQ(rig.set.idleTime, 3700.0f);
  rig.state.analog[kPadB] = 255;
  rig.Tick(1.0f);
  EXPECT_EQ(rig.set.idleTime, 0.0f);
  // The press clears the set's idle time, while the pad's own stays exactly where it was: neither
  // cleared nor advanced by this second.
  EXPECT_EQ(rig.pad().idleTime, 3700.0f);
  rig.state.analog[kPadB] = 0;
  rig.state.leftX = 16384;  // 0.2167 after the dead zone: still idle
  rig.Tick(1.0f);
  EXPECT_EQ(rig.set.idleTime, 1.0f);
}

TEST(PadTest, ConnectionChangesClearThePad) {
  PadRig rig;
  rig.state.analog[kPadA] = 255;
  rig.Tick();
  // Bit n is pad n: pad 1 arrives and pad 0, which is holding A, leaves.
  unsigned connect = 0b0010;
  unsigned disconnect = 0b0001;
  rig.set.ApplyConnectionChanges([&](unsigned& connected, unsigned& disconnected) {
    connected = connect;
    disconnected = disconnect;
    return true;
  });
  EXPECT_FALSE(rig.pad().present);
  EXPECT_EQ(rig.pad().inactive, 1);
  EXPECT_FALSE(rig.pad().IsDownRaw(kButtonA));
  EXPECT_TRUE(rig.pads[1].present);
  EXPECT_EQ(rig.pads[1].inactive, 0);
  // A pad that is not present refuses an update, even with a state that has A held.
  EXPECT_FALSE(rig.pad().Update(&rig.state));
}

TEST(PadTest, RumbleLevelsAndTheSwitch) {
  PadRig rig;
  rig.Tick();  // the first update sends the initial levels
  EXPECT_EQ(rig.sent, (std::vector<PadRig::Sent>{{0, 0, 0}}));
  rig.sent.clear();
  EXPECT_TRUE(rig.pad().SetRumble(1.5f, 0.5f, false));
  // A level above 1 is ignored and not clamped: the low motor keeps 0 while the valid 0.5 for the
  // high motor is taken. 0.5 * 65535 is cut down to 32767.
  EXPECT_EQ(rig.pad().motorLow, 0.0f);
  rig.Tick();
  EXPECT_EQ(rig.sent, (std::vector<PadRig::Sent>{{0, 0, 32767}}));
  rig.Tick();  // nothing changed, nothing sent
  EXPECT_EQ(rig.sent.size(), 1u);

  // Off sends zeros; nothing can be set while off unless forced.
  rig.set.rumbleAllowed = true;
  rig.set.SetRumbleEnabled(false, 0.0f);
  rig.Tick();
  EXPECT_EQ(rig.sent.back(), (PadRig::Sent{0, 0, 0}));
  EXPECT_FALSE(rig.pad().SetRumble(1.0f, 1.0f, false));
  // Forcing stores the levels although rumble is off. They are what comes back when it is switched
  // on below.
  EXPECT_TRUE(rig.pad().SetRumble(1.0f, 0.5f, true));

  // On after a delay: the stored levels come back when the timer runs out.
  rig.set.SetRumbleEnabled(true, 0.05f);
  rig.sent.clear();
  rig.Tick(0.03f);
  EXPECT_EQ(rig.sent, (std::vector<PadRig::Sent>{{0, 0, 0}}));  // the forced change, while still off
  // The two ticks make 0.06 s, past the 0.05 s delay; after the first, at 0.03 s, rumble was still
  // off.
  rig.Tick(0.03f);
  EXPECT_TRUE(rig.set.rumbleEnabled);
  EXPECT_EQ(rig.sent.back(), (PadRig::Sent{0, 65535, 32767}));

  // Without permission, enabling leaves rumble off.
  rig.set.rumbleAllowed = false;
  rig.set.SetRumbleEnabled(false, 0.0f);
  rig.set.SetRumbleEnabled(true, 0.0f);
  EXPECT_FALSE(rig.set.rumbleEnabled);
}

TEST(PadTest, RepeatFiresOnTheFirstTickThenEveryPeriod) {
  PadRig rig;
  PadRepeat repeat(10);
  rig.state.analog[kPadX] = 255;
  std::vector<int> fired;
  for (int tick = 1; tick <= 25; ++tick) {
    rig.Tick();
    // The repeater reads the set's active pad, so the set has to be ticked first.
    repeat.Update(rig.set);
    if (repeat.buttons[kButtonX].fired) fired.push_back(tick);
  }
  EXPECT_EQ(fired, (std::vector<int>{1, 11, 21}));

  // Sticks: reversing costs one tick without a fire.
  rig.state.analog[kPadX] = 0;
  rig.state.leftX = 32767;
  rig.Tick();
  repeat.Update(rig.set);
  EXPECT_TRUE(repeat.sticks[0].firedXPositive);
  // Letting go resets the count, so the next press would fire at once instead of waiting out the
  // old period.
  EXPECT_EQ(repeat.buttons[kButtonX].count, 0);
  rig.state.leftX = -32768;
  rig.Tick();
  repeat.Update(rig.set);
  EXPECT_FALSE(repeat.sticks[0].firedXNegative);
  rig.Tick();
  repeat.Update(rig.set);
  EXPECT_TRUE(repeat.sticks[0].firedXNegative);

  // Period 0 fires once per hold; no active pad clears everything.
  PadRepeat once(0);
  rig.state = {};
  rig.state.analog[kPadY] = 255;
  int count = 0;
  for (int tick = 0; tick < 5; ++tick) {
    rig.Tick();
    once.Update(rig.set);
    count += once.buttons[kButtonY].fired;
  }
  EXPECT_EQ(count, 1);
  // Losing the active pad clears the counters and directions but keeps the configured period.
  rig.set.active = nullptr;
  repeat.Update(rig.set);
  EXPECT_EQ(repeat.sticks[0].x, 0);
  EXPECT_EQ(repeat.period, 10);
}

}  // namespace
}  // namespace zov::input
