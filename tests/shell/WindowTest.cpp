/*
 * Checks the window layer on headless SDL: opening, showing and closing, size tracking, fullscreen
 * switching, quitting, fitting to the desktop and key state. The fixture's tests mostly queue SDL
 * events for its window, let PumpEvents turn them into fields of Window, then compare those fields
 * with what SDL itself reports. SDL's event queue and cursor are shared by the whole process, so
 * tests that touch them clean up for the next one.
 */
#include "shell/Window.h"

#include "tests/shell/HeadlessSdl.h"

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <string>

namespace {

using namespace zov::platform;

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(zov::testing::StartHeadlessSdl());
    ASSERT_TRUE(OpenWindow(window_, "Zentrova", 640, 480, false, false));
    PumpEvents(window_);  // what SDL queued while creating the window
    // Opening may already have counted as a resize, so the flag is cleared; a later true then
    // comes from the test's own events.
    window_.resizePending = false;
  }
  void TearDown() override {
    CloseWindow(window_);
    // Fullscreen tests hide the cursor, and unread events would otherwise reach the next test's
    // first pump.
    SDL_ShowCursor();
    SDL_FlushEvents(SDL_EVENT_FIRST, SDL_EVENT_LAST);
  }

  // Window and keyboard events hold windowID at the same place in the SDL_Event union, so setting
  // it through `window` serves both; a quit event has no such field and ignores it. A failed
  // ASSERT here leaves just this helper, not the calling test.
  void Push(SDL_Event event) {
    event.window.windowID = SDL_GetWindowID(window_.window);
    ASSERT_TRUE(SDL_PushEvent(&event));
  }
  void PushPixelSize(int w, int h) {
    SDL_Event e{};
    e.type = SDL_EVENT_WINDOW_PIXEL_SIZE_CHANGED;
    e.window.data1 = w;
    e.window.data2 = h;
    Push(e);
  }

  Window window_;
};

TEST_F(WindowTest, OpensHiddenAndShowsAndCloses) {
  EXPECT_EQ(window_.pixelWidth, 640);
  EXPECT_EQ(window_.pixelHeight, 480);
  EXPECT_FALSE(window_.fullscreen);
  EXPECT_NE(SDL_GetWindowFlags(window_.window) & SDL_WINDOW_HIDDEN, 0u);
  EXPECT_NE(SDL_GetWindowFlags(window_.window) & SDL_WINDOW_RESIZABLE, 0u);
  EXPECT_EQ(GetWindowHandle(window_), window_.window);

  ShowWindow(window_);
  EXPECT_EQ(SDL_GetWindowFlags(window_.window) & SDL_WINDOW_HIDDEN, 0u);

  // TearDown closes the same Window again, so this test also relies on a second close being
  // harmless.
  CloseWindow(window_);
  EXPECT_EQ(GetWindowHandle(window_), nullptr);
  ShowWindow(window_);  // no window: nothing happens
  EXPECT_GT(TimerFrequency(), 0u);
}

TEST_F(WindowTest, OpensFullscreenWithTheCursorHidden) {
  Window full;
  ASSERT_TRUE(OpenWindow(full, "Zentrova", 800, 600, false, true));
  EXPECT_TRUE(full.fullscreen);
  EXPECT_NE(SDL_GetWindowFlags(full.window) & SDL_WINDOW_FULLSCREEN, 0u);
  EXPECT_FALSE(SDL_CursorVisible());
  CloseWindow(full);
}

TEST_F(WindowTest, TracksPixelSizeAndIgnoresZeroSizes) {
  // A real resize through SDL.
  ASSERT_TRUE(SDL_SetWindowSize(window_.window, 800, 600));
  EXPECT_TRUE(PumpEvents(window_));
  EXPECT_TRUE(window_.resizePending);
  EXPECT_EQ(window_.pixelWidth, 800);
  EXPECT_EQ(window_.pixelHeight, 600);

  // Minimized (zero size), then restored to the same size: no resize.
  window_.resizePending = false;
  // None of the three sizes with a zero may be stored. If 800 x 0 were kept, the final 800 x 600
  // would differ from it and set resizePending.
  PushPixelSize(0, 0);
  PushPixelSize(800, 0);
  PushPixelSize(0, 600);
  PushPixelSize(800, 600);
  PumpEvents(window_);
  EXPECT_FALSE(window_.resizePending);
  EXPECT_EQ(window_.pixelWidth, 800);
  EXPECT_EQ(window_.pixelHeight, 600);

  // A change in one dimension is enough to count as a resize.
  PushPixelSize(1024, 600);
  PumpEvents(window_);
  EXPECT_TRUE(window_.resizePending);
  EXPECT_EQ(window_.pixelWidth, 1024);
}

TEST_F(WindowTest, AltReturnTogglesFullscreenOncePerPress) {
  struct Case {
    SDL_Keycode key;
    SDL_Keymod mod;
    bool repeat;
    bool fullscreenAfter;
  };
  // The rows build on each other, as the window keeps its state between them: the first turns
  // fullscreen on, the next four must leave it on, right Alt turns it off, and right Alt with
  // Shift turns it on again, so extra modifiers don't block the switch.
  const Case cases[] = {
      {SDLK_RETURN, SDL_KMOD_LALT, false, true},
      {SDLK_RETURN, SDL_KMOD_LALT, true, true},  // held: repeats are ignored
      {SDLK_RETURN, SDL_KMOD_LALT, true, true},
      {SDLK_RETURN, SDL_KMOD_NONE, false, true},   // Return alone
      {SDLK_KP_ENTER, SDL_KMOD_LALT, false, true}, // keypad Enter never toggles
      {SDLK_RETURN, SDL_KMOD_RALT, false, false},
      {SDLK_RETURN, static_cast<SDL_Keymod>(SDL_KMOD_RALT | SDL_KMOD_LSHIFT), false, true},
  };
  int step = 0;
  for (const Case& c : cases) {
    SDL_Event e{};
    e.type = SDL_EVENT_KEY_DOWN;
    e.key.key = c.key;
    e.key.mod = c.mod;
    e.key.repeat = c.repeat;
    e.key.down = true;
    Push(e);
    EXPECT_TRUE(PumpEvents(window_));
    EXPECT_EQ(window_.fullscreen, c.fullscreenAfter) << "step " << step;
    EXPECT_EQ(SDL_GetWindowFlags(window_.window) & SDL_WINDOW_FULLSCREEN, c.fullscreenAfter ? SDL_WINDOW_FULLSCREEN : 0u)
        << "step " << step;
    EXPECT_EQ(SDL_CursorVisible(), !c.fullscreenAfter) << "step " << step;
    ++step;
  }
}

TEST_F(WindowTest, QuitOrCloseEndsThePumpForGood) {
  for (SDL_EventType type : {SDL_EVENT_QUIT, SDL_EVENT_WINDOW_CLOSE_REQUESTED}) {
    Window window;
    // A fresh Window starts without quitRequested, so the second event type has to set it by
    // itself. It borrows the fixture's SDL window and must not close it, since TearDown does.
    window.window = window_.window;
    SDL_Event e{};
    e.type = type;
    Push(e);
    EXPECT_FALSE(PumpEvents(window));
    EXPECT_TRUE(window.quitRequested);
    EXPECT_FALSE(PumpEvents(window));  // never cleared
  }
}

TEST(FitWindowToAreaTest, TheLargestFourByThreeThatFitsCentred) {
  struct Case {
    DesktopRect usable;
    unsigned width, height;
    bool fitted;
    DesktopRect expected;
  };
  // The expected sizes are the largest whole number of 4 x 3 steps. For 1366 x 741, the width
  // holds 341 steps and the height 247, so 247 steps give 988 x 741; the 378 spare pixels put x at
  // 189, and y stays at the area's own 27. An area of 3 x 2 holds no step at all.
  const Case cases[] = {
      {{0, 0, 1280, 720}, 1280, 960, true, {160, 0, 960, 720}},
      {{0, 0, 1024, 768}, 1280, 960, true, {0, 0, 1024, 768}},
      // A panel along the top, an odd width: whole 4 x 3 steps, the spare pixels split.
      {{0, 27, 1366, 741}, 1280, 960, true, {189, 27, 988, 741}},
      // Wide enough but too short, and the other way round.
      {{0, 0, 1300, 900}, 1280, 960, true, {50, 0, 1200, 900}},
      {{0, 0, 1000, 1200}, 1280, 960, true, {0, 225, 1000, 750}},
      // A second screen right of the first.
      {{1920, 0, 1280, 800}, 1280, 960, true, {2028, 1, 1064, 798}},
      // Fits as it is, to the pixel, or on a large screen: left to the desktop.
      {{0, 0, 1280, 960}, 1280, 960, false, {}},
      {{1920, 0, 2560, 1400}, 1280, 960, false, {}},
      // Nothing that could hold a window.
      {{0, 0, 0, 0}, 1280, 960, false, {}},
      {{0, 0, 3, 2}, 1280, 960, false, {}},
  };
  for (const Case& c : cases) {
    // The -1 values show that a false result leaves the output untouched.
    DesktopRect fitted{-1, -1, -1, -1};
    const std::string what = std::to_string(c.usable.width) + "x" + std::to_string(c.usable.height);
    ASSERT_EQ(FitWindowToArea(c.usable, c.width, c.height, fitted), c.fitted) << what;
    const DesktopRect expected = c.fitted ? c.expected : DesktopRect{-1, -1, -1, -1};
    EXPECT_EQ(fitted.x, expected.x) << what;
    EXPECT_EQ(fitted.y, expected.y) << what;
    EXPECT_EQ(fitted.width, expected.width) << what;
    EXPECT_EQ(fitted.height, expected.height) << what;
    if (c.fitted) {
      // Cross-multiplying tests the ratio without rounding: 988 * 3 and 741 * 4 are both 2964.
      EXPECT_EQ(fitted.width * 3, fitted.height * 4) << what;
    }
  }
}

// The offscreen display is 1024 x 768: the default 1280 x 960 does not fit it.
TEST(FitWindowToAreaTest, OpenWindowFitsOnlyWhenAsked) {
  ASSERT_TRUE(zov::testing::StartHeadlessSdl());
  SDL_Rect usable{};
  ASSERT_TRUE(SDL_GetDisplayUsableBounds(SDL_GetPrimaryDisplay(), &usable));
  // On a taller display the fitted and unfitted cases could no longer be told apart by size.
  ASSERT_LT(usable.h, 960) << "the offscreen display grew; the default fits it";
  struct Case {
    bool fit, fullscreen;
  };
  for (const Case c : {Case{true, false}, Case{false, false}, Case{true, true}}) {
    Window window;
    ASSERT_TRUE(OpenWindow(window, "Zentrova", 1280, 960, false, c.fullscreen, c.fit));
    int w = 0, h = 0;
    if (c.fullscreen) {
      EXPECT_TRUE(window.fullscreen);
      // Leaving fullscreen gives back the window that fits.
      ASSERT_TRUE(SDL_SetWindowFullscreen(window.window, false));
      // SDL may apply a fullscreen change later; waiting for it keeps SDL_GetWindowSize from
      // reading the fullscreen size.
      SDL_SyncWindow(window.window);
    }
    SDL_GetWindowSize(window.window, &w, &h);
    EXPECT_EQ(w, c.fit ? 1024 : 1280) << c.fit << c.fullscreen;
    EXPECT_EQ(h, c.fit ? 768 : 960) << c.fit << c.fullscreen;
    CloseWindow(window);
  }
  SDL_ShowCursor();
  SDL_FlushEvents(SDL_EVENT_FIRST, SDL_EVENT_LAST);
}

TEST(KeyStateTest, ScancodesOutsideTheTableAreNeverDown) {
  ASSERT_TRUE(zov::testing::StartHeadlessSdl());
  // SDL's key table has 512 entries, so -1 and 512 are the nearest values outside it, and the
  // larger ones would read far beyond it if used as an index. Space is inside the table and simply
  // not pressed.
  for (int scancode : {-1, -100000, 512, 100000}) EXPECT_FALSE(IsKeyDown(scancode)) << scancode;
  EXPECT_FALSE(IsKeyDown(SDL_SCANCODE_SPACE));
}

}  // namespace
