#include "shell/Window.h"

#include "tests/shell/HeadlessSdl.h"

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

namespace {

using namespace zov::platform;

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(zov::testing::StartHeadlessSdl());
    ASSERT_TRUE(OpenWindow(window_, "Zentrova", 640, 480, false, false));
    PumpEvents(window_);  // what SDL queued while creating the window
    window_.resizePending = false;
  }
  void TearDown() override {
    CloseWindow(window_);
    SDL_ShowCursor();
    SDL_FlushEvents(SDL_EVENT_FIRST, SDL_EVENT_LAST);
  }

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
  PushPixelSize(0, 0);
  PushPixelSize(800, 0);
  PushPixelSize(0, 600);
  PushPixelSize(800, 600);
  PumpEvents(window_);
  EXPECT_FALSE(window_.resizePending);
  EXPECT_EQ(window_.pixelWidth, 800);
  EXPECT_EQ(window_.pixelHeight, 600);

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
    window.window = window_.window;
    SDL_Event e{};
    e.type = type;
    Push(e);
    EXPECT_FALSE(PumpEvents(window));
    EXPECT_TRUE(window.quitRequested);
    EXPECT_FALSE(PumpEvents(window));  // never cleared
  }
}

TEST(KeyStateTest, ScancodesOutsideTheTableAreNeverDown) {
  ASSERT_TRUE(zov::testing::StartHeadlessSdl());
  for (int scancode : {-1, -100000, 512, 100000}) EXPECT_FALSE(IsKeyDown(scancode)) << scancode;
  EXPECT_FALSE(IsKeyDown(SDL_SCANCODE_SPACE));
}

}  // namespace
