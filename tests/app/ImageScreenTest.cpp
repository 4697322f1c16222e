#include <gtest/gtest.h>

#include "app/ImageScreen.h"
#include "app/MenuInput.h"
#include "base/GameGlobals.h"
#include "tests/app/MenuTestHost.h"

namespace zov::game::app::testing {
namespace {

// Pad 0 of the host, scripted a tick at a time.
struct ScriptedPad {
  explicit ScriptedPad(App& app) : app(app) {}
  void Tick(std::uint16_t buttons = 0, std::uint8_t a = 0, std::int16_t leftX = 0) {
    state = {};
    state.buttons = buttons;
    state.analog[input::kPadA] = a;
    state.leftX = leftX;
    app.padSet.Update(TickLength, [this](unsigned index) { return index == 0 ? &state : nullptr; });
  }
  App& app;
  input::GamepadState state{};
};

TEST(ImageScreenTest, EndsAfterItsMaximumOrOnStartOrAOnceTheMinimumPassed) {
  MenuHost host;
  ScriptedPad pad(*host.app);
  struct Case {
    float minimum, maximum;
    std::uint16_t buttons;
    std::uint8_t a;
    int ticks;  // the tick on which Update answers false; 0: never in 300 ticks
  } cases[] = {
      {1.0f, 0.0f, input::kPadStart, 0, 61},  // a held start counts once, when pressed
      {1.0f, 0.0f, 0, 0, 0},
      {1.0f, 1.51f, 0, 0, 91},
      {0.0f, 0.0f, 0, 255, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ticks);
    ImageScreen image(*host.app, "images\\English\\Death.nif", c.minimum, c.maximum, nullptr);
    int ended = 0;
    for (int tick = 1; tick <= 300 && ended == 0; ++tick) {
      // The button goes down on tick 61, just past the minimum.
      pad.Tick(tick >= 61 || c.minimum == 0.0f ? c.buttons : 0, tick >= 1 ? c.a : 0);
      if (!image.Update(*host.app, 1.0f / 60.0f)) ended = tick;
    }
    EXPECT_EQ(ended, c.ticks);
    pad.Tick();
  }
}

TEST(MenuInputTest, CommandsOnThePad) {
  MenuHost host;
  ScriptedPad pad(*host.app);
  pad.Tick(input::kPadDpadLeft);
  EXPECT_TRUE(MenuInput(*host.app, MenuCommand::Left));
  pad.Tick(input::kPadDpadLeft);
  EXPECT_TRUE(MenuInput(*host.app, MenuCommand::Left));  // every tick while held
  pad.Tick(0, 255);
  EXPECT_TRUE(MenuInput(*host.app, MenuCommand::Accept));
  EXPECT_FALSE(MenuInput(*host.app, MenuCommand::Back));
  pad.Tick(0, 255);
  EXPECT_FALSE(MenuInput(*host.app, MenuCommand::Accept));  // one tick per press
  pad.Tick(0, 0, 30000);
  EXPECT_TRUE(MenuInput(*host.app, MenuCommand::Right));
  EXPECT_FALSE(MenuInput(*host.app, static_cast<MenuCommand>(8)));
  // Unplugged: every command is false.
  host.app->pads[0]->inactive = 1;
  EXPECT_FALSE(MenuInput(*host.app, MenuCommand::Right));
}

}  // namespace
}  // namespace zov::game::app::testing
