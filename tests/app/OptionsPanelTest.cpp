// The options panels over a small scene of their switches and sliders, driven by the
// scripted pad on the App's real memory-card manager and a temporary save folder.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/FlowStateIds.h"
#include "app/FrontendOptionsPanel.h"
#include "app/MenuMode.h"
#include "app/PauseOptionsPanel.h"
#include "scene/NiCamera.h"
#include "scene/NiNode.h"
#include "scene/NiSwitchNode.h"
#include "tests/app/MemcardFlowHost.h"
#include "scene/NiScreenPolygon.h"
#include "scene/NiSourceTexture.h"
#include "scene/NiTexturingProperty.h"
#include "tests/fixtures/ExtrasFiles.h"
#include "tests/fixtures/RecordingGameSound.h"

namespace zov::game::app::testing {
namespace {

// Builds one named switch with two empty children, so that both index 0 and index 1 are valid
// states, and starts it on index 0.
ni::NiPointer<ni::NiSwitchNode> OptionsSwitch(const std::string& name) {
  ni::NiPointer<ni::NiSwitchNode> node = ni::NiNew<ni::NiSwitchNode>();
  node->name = name;
  for (int i = 0; i < 2; ++i) node->AttachChild(ni::NiNew<ni::NiNode>().Get());
  node->childIndex = 0;
  return node;
}

// The options scene of both owners: every item switch, both on/off switches, the sliders.
ni::NiPointer<ni::NiNode> OptionsScene() {
  ni::NiPointer<ni::NiNode> root = ni::NiNew<ni::NiNode>();
  for (const char* name : {"main_options_soundvolume", "main_options_musicvolume", "main_options_speechvolume",
                           "main_options_vibrations", "main_options_vibrations1", "main_options_adjustscreen",
                           "main_options_restoredefaultconfig", "main_options_apply", "main_options_onoff",
                           "main_options_onoff2"}) {
    root->AttachChild(OptionsSwitch(name).Get());
  }
  for (const char* name : {"slider_soundvolume:Animation (Translational)",
                           "slider_speechvolume:Animation (Translational)",
                           "slider_mucisvolume:Animation (Translational)"}) {
    ni::NiPointer<ni::NiNode> slider = ni::NiNew<ni::NiNode>();
    slider->name = name;
    root->AttachChild(slider.Get());
  }
  return root;
}

// Each test opens a panel through Frontend() or Pause(), or builds one by hand, then feeds it pad
// input tick by tick and reads the results from the App, the panel and the sound log. Both panels
// share one scene and one camera.
class OptionsPanelTest : public ::testing::Test {
 protected:
  OptionsPanelTest() {
    // Points the App at the fixture's own recorder, so that the tests can read everything it plays
    // in sound.log.
    host.app->sound = &sound;
    // The adjust-screen test needs this file in place before it enters that mode, since it expects
    // an alignment texture.
    host.files["menu\\align.nif"] = fixtures::AlignNif();
    root = OptionsScene();
    camera = ni::NiNew<ni::NiCamera>();
  }
  // The front end's panel, open and with the focus.
  FrontendOptionsPanel& Frontend() {
    host.InFrontend();
    frontend = std::make_unique<FrontendOptionsPanel>(host.app.get(), host.frontend);
    frontend->Bind(camera.Get(), root.Get());
    frontend->Appear();
    Tick(frontend.get());
    EXPECT_TRUE(frontend->active);
    return *frontend;
  }
  // Unlike the front end's panel, which is active after one tick, this one slides in first. The
  // limit of 40 ticks turns a slide that never ends into a failed test instead of a hang.
  PauseOptionsPanel& Pause() {
    host.InGame();
    pause = std::make_unique<PauseOptionsPanel>(host.app.get(), host.app->pauseMenu.get(), nullptr);
    pause->Bind(camera.Get(), root.Get());
    pause->Appear();
    for (int i = 0; i < 40 && pause->appearing; ++i) Tick(pause.get());
    EXPECT_TRUE(pause->active);
    return *pause;
  }
  // Advances the host, then the panel, by one tick. The pause panel gets half the tick length as
  // its time step, so its timed motion takes more ticks than the same time would in the front end.
  void Tick(OptionsPanel* panel) {
    host.Tick();
    panel->Update(panel == pause.get() ? TickLength * 0.5f : TickLength);
  }
  void Run(OptionsPanel* panel, int n) {
    for (int i = 0; i < n; ++i) Tick(panel);
  }
  // One press, then enough ticks for the input delay to run out.
  void Press(OptionsPanel* panel, std::uint16_t digital, int analog = -1) {
    // An analog index of -1 means no analog button, and 255 is a full press. The buttons are held
    // for exactly one tick and then cleared, so one call is one step. The 12 idle ticks outlast
    // the input delay of 5 that a volume step sets.
    if (analog >= 0) host.pad.analog[analog] = 255;
    host.pad.buttons = digital;
    Tick(panel);
    host.pad = input::GamepadState{};
    Run(panel, 12);
  }
  void Down(OptionsPanel* panel, int n) {
    for (int i = 0; i < n; ++i) Press(panel, input::kPadDpadDown);
  }
  // Counts how often the clip at this path was started as music, or returns 0 if it was never
  // loaded. It relies on handles being numbered in load order from 1: after loads of a, b and a,
  // the last load of a is the third, so "music 3" entries are counted. Clearing the log after a
  // load would shift that numbering.
  int Played(const std::string& path) {
    // The handle of the last load of that path.
    const auto load = std::find(sound.log.rbegin(), sound.log.rend(), "load " + path);
    if (load == sound.log.rend()) return 0;
    const std::string handle = std::to_string(std::count_if(load, sound.log.rend(), [](const std::string& e) {
      return e.rfind("load ", 0) == 0;
    }));
    return static_cast<int>(std::count(sound.log.begin(), sound.log.end(), "music " + handle));
  }

  fixtures::RecordingGameSound sound;  // outlives the host, whose panels unload through it
  FlowHost host;
  // Members are destroyed in reverse order, so the panels go first, while the scene, the camera
  // and the App they were given still exist.
  ni::NiPointer<ni::NiNode> root;
  ni::NiPointer<ni::NiCamera> camera;
  std::unique_ptr<FrontendOptionsPanel> frontend;
  std::unique_ptr<PauseOptionsPanel> pause;
};

TEST_F(OptionsPanelTest, VolumeStepsStopAtTheCapAndTheFloorAndStillPlayASample) {
  struct Case {
    int item;
    float start;
    bool right;
    float expected;
  };
  // One step is 0.05, so 0.5 becomes 0.55 and 0.05 becomes 0. A step up from 0.95 or down from 0
  // leaves the value unchanged.
  const Case cases[] = {
      {OptionsPanel::kEffectsVolume, 0.95f, true, 0.95f}, {OptionsPanel::kEffectsVolume, 0.0f, false, 0.0f},
      {OptionsPanel::kSpeechVolume, 0.5f, true, 0.55f},   {OptionsPanel::kMusicVolume, 0.05f, false, 0.0f},
  };
  for (const Case& c : cases) {
    // A new panel for each case puts the selection back on the first row, from which Down counts
    // its c.item presses.
    FrontendOptionsPanel& panel = Frontend();
    Down(&panel, c.item);
    float& volume = c.item == 0 ? host.app->effectsVolume : c.item == 1 ? host.app->musicVolume : host.app->speechVolume;
    volume = c.start;
    Tick(&panel);  // the panel follows the App
    // Drops the sounds of opening the panel and moving down the rows, so that only the step itself
    // can count as heard.
    sound.log.clear();
    host.pad.buttons = c.right ? input::kPadDpadRight : input::kPadDpadLeft;
    // A single tick rather than Press, whose idle ticks would run the input delay down before it
    // is checked.
    Tick(&panel);
    host.pad = {};
    EXPECT_FLOAT_EQ(volume, c.expected) << c.item;
    EXPECT_EQ(panel.inputDelay, 5);
    const bool heard = std::any_of(sound.log.begin(), sound.log.end(), [](const std::string& e) {
      return e.rfind("play ", 0) == 0 || e.rfind("speech ", 0) == 0;
    });
    EXPECT_EQ(heard, c.item != OptionsPanel::kMusicVolume) << c.item;  // the front end's music plays already
  }
}

TEST_F(OptionsPanelTest, BackClosesAtOnceOrAsksAndYesRestoresEverything) {
  FrontendOptionsPanel& panel = Frontend();
  ASSERT_FALSE(host.mainMenu.active);
  Press(&panel, 0, input::kPadB);
  EXPECT_FALSE(panel.active);
  EXPECT_FALSE(panel.asking);
  EXPECT_TRUE(host.mainMenu.active) << "the main menu has the focus back";

  // Set before the panel opens, so 3 and 4 are the values to return to. The 9 and 9 set later
  // count as changes made while it is open.
  host.app->SetScreenOffset(3.0f, 4.0f);
  FrontendOptionsPanel& again = Frontend();
  const float effects = host.app->effectsVolume;
  Press(&again, input::kPadDpadRight);
  host.app->SetScreenOffset(9.0f, 9.0f);
  host.app->SetVibration(false);
  Press(&again, 0, input::kPadB);
  ASSERT_TRUE(again.asking);
  ASSERT_TRUE(host.RunTo(kCbConfirmPrompt));
  EXPECT_EQ(host.prompts.back(), fixtures::MemcardText("MEMCARD_036"));
  // Left moves to the answer that discards the changes, and A confirms it.
  host.PressLeft();
  host.PressA();
  for (int i = 0; i < 200 && again.asking; ++i) Tick(&again);
  EXPECT_FALSE(again.asking);
  EXPECT_FLOAT_EQ(host.app->effectsVolume, effects);
  EXPECT_TRUE(host.app->vibration);
  EXPECT_EQ(host.app->screenOffsetX, 3.0f);
  EXPECT_EQ(host.app->screenOffsetY, 4.0f);
  EXPECT_FALSE(again.snapshotValid);
}

TEST_F(OptionsPanelTest, RestoreDefaultsThenApplySavesTheDefaults) {
  // Moves both settings away from their defaults first, so that the checks below can tell whether
  // the restore did anything.
  host.app->SetMusicVolume(0.2f);
  host.app->SetFlag3(true);
  FrontendOptionsPanel& panel = Frontend();
  Down(&panel, OptionsPanel::kRestoreDefaults);
  Press(&panel, 0, input::kPadA);
  EXPECT_FLOAT_EQ(host.app->musicVolume, 0.75f);
  EXPECT_FALSE(host.app->flag3);
  // Apply is the row right below the restore row, so one press down reaches it.
  Press(&panel, input::kPadDpadDown);
  Press(&panel, 0, input::kPadA);
  ASSERT_TRUE(panel.saving);
  for (int i = 0; i < 3000 && panel.saving; ++i) {
    Tick(&panel);
    // The current state is fetched again on every tick because the save flow moves through
    // several. Only a dialog in its update phase is answered; other states are left to run by
    // themselves.
    const FlowState* state = host.manager->current.get();
    if (state != nullptr && state->phase == FlowState::kUpdate && dynamic_cast<const DialogState*>(state) != nullptr) {
      if (state->stateId == kOsConfirmOptions) host.PressLeft();  // yes, save them
      host.PressA();
    }
  }
  ASSERT_FALSE(panel.saving);
  EXPECT_EQ(host.prompts.front(), fixtures::MemcardText("MEMCARD_037"));
  // Overwrites the values in memory, so the defaults can only come back from the saved options.
  host.app->SetMusicVolume(0.3f);
  host.app->SetFlag3(true);
  ASSERT_TRUE(host.manager->LoadOptions());
  EXPECT_FLOAT_EQ(host.app->musicVolume, 0.75f);
  EXPECT_FALSE(host.app->flag3);
}

TEST_F(OptionsPanelTest, AdjustingMovesTheOffsetsAndBackRestoresThem) {
  FrontendOptionsPanel& panel = Frontend();
  // Set after the panel opened, so getting 10 and 10 back shows that leaving the adjust mode
  // returns to the offsets it was entered with, not to those from when the panel appeared.
  host.app->SetScreenOffset(10.0f, 10.0f);
  Down(&panel, OptionsPanel::kAdjustScreen);
  Press(&panel, 0, input::kPadA);
  ASSERT_TRUE(panel.adjusting);
  ASSERT_EQ(camera->screenPolygons.size(), 1u);
  ASSERT_NE(panel.alignTexture.Get(), nullptr);
  bool textured = false;
  for (const auto& property : camera->screenPolygons[0]->properties) {
    if (auto* texturing = dynamic_cast<ni::NiTexturingProperty*>(property.Get())) {
      // Compares pointers: the polygon must show the very texture the panel holds, not merely one
      // like it.
      textured = texturing->maps.at(ni::NiTexturingProperty::kBaseMap).texture.Get() == panel.alignTexture.Get();
    }
  }
  EXPECT_TRUE(textured);
  // Each press moves an offset by 2: two up take y from 10 to 6, and one left takes x from 10 to
  // 8. The selected row must stay put meanwhile.
  Press(&panel, input::kPadDpadUp);
  Press(&panel, input::kPadDpadUp);
  Press(&panel, input::kPadDpadLeft);
  EXPECT_EQ(host.app->screenOffsetX, 8.0f);
  EXPECT_EQ(host.app->screenOffsetY, 6.0f);
  EXPECT_EQ(panel.selection, OptionsPanel::kAdjustScreen);
  // The first Back leaves only the adjust mode; the panel itself stays open.
  Press(&panel, 0, input::kPadB);
  EXPECT_FALSE(panel.adjusting);
  EXPECT_TRUE(panel.active);
  EXPECT_EQ(host.app->screenOffsetX, 10.0f);
  EXPECT_EQ(host.app->screenOffsetY, 10.0f);
}

// The pause panel takes input while it slides in. A volume step made then is a change like
// one made after the slide-in: Back asks about it, and the first answer puts back the volume
// the panel found when it started to appear.
TEST_F(OptionsPanelTest, AStepWhileThePausePanelSlidesInIsAskedAboutLikeOneAfterIt) {
  for (bool sliding : {true, false}) {
    SCOPED_TRACE(sliding ? "step while sliding in" : "step after the slide-in");
    host.InGame();
    // Built by hand because Pause() waits until the slide-in is over, which would leave no moment
    // for the early step.
    pause = std::make_unique<PauseOptionsPanel>(host.app.get(), host.app->pauseMenu.get(), nullptr);
    pause->Bind(camera.Get(), root.Get());
    const float effects = host.app->effectsVolume;
    pause->Appear();
    if (sliding) {
      // Press takes 13 ticks in all, and the slide must still be running after them for this case
      // to mean anything.
      Press(pause.get(), input::kPadDpadRight);
      ASSERT_TRUE(pause->appearing) << "the step came after the slide-in";
    }
    for (int i = 0; i < 60 && pause->appearing; ++i) Tick(pause.get());
    ASSERT_FALSE(pause->appearing);
    if (!sliding) Press(pause.get(), input::kPadDpadRight);
    // Makes sure the step registered, as Back asks only when something has changed.
    ASSERT_GT(host.app->effectsVolume, effects);
    Press(pause.get(), 0, input::kPadB);
    ASSERT_TRUE(pause->asking);
    ASSERT_TRUE(host.RunTo(kCbConfirmPrompt));
    host.PressLeft();
    host.PressA();
    for (int i = 0; i < 200 && pause->asking; ++i) Tick(pause.get());
    EXPECT_FALSE(pause->asking);
    EXPECT_FLOAT_EQ(host.app->effectsVolume, effects);
    for (int i = 0; i < 60 && pause->disappearing; ++i) Tick(pause.get());
    EXPECT_FALSE(pause->active);
  }
}

TEST_F(OptionsPanelTest, TheMusicClipPlaysInThePauseMenuOnlyAndOnce) {
  PauseOptionsPanel& panel = Pause();
  EXPECT_FALSE(host.pauseList.active) << "the panel took the focus from the list";
  Down(&panel, OptionsPanel::kMusicVolume);
  // Makes the recorder report a sound as playing. The first step still starts the clip, but the
  // second must not start it again; once this is false, the next step does.
  sound.playing = true;
  Press(&panel, input::kPadDpadLeft);
  Press(&panel, input::kPadDpadLeft);
  EXPECT_EQ(Played("sounds/menu/MusicClip.wav"), 1);
  sound.playing = false;
  Press(&panel, input::kPadDpadLeft);
  EXPECT_EQ(Played("sounds/menu/MusicClip.wav"), 2);

  FrontendOptionsPanel& front = Frontend();
  // Cleared after opening, so only music started by the row moves and the step is counted. The
  // recorder reports nothing playing here, so a running clip can't be the reason for silence.
  sound.log.clear();
  Down(&front, OptionsPanel::kMusicVolume);
  Press(&front, input::kPadDpadLeft);
  EXPECT_EQ(std::count_if(sound.log.begin(), sound.log.end(), [](const std::string& e) { return e.rfind("music ", 0) == 0; }),
            0);
}

TEST_F(OptionsPanelTest, VibrationOnRumblesFromOneToNothingOverASecond) {
  host.app->SetVibration(false);
  host.app->padSet.SetRumbleEnabled(false, 0.0f);
  FrontendOptionsPanel& panel = Frontend();
  Down(&panel, OptionsPanel::kVibration);
  // Child 1 shows "off" and child 0 shows "on".
  EXPECT_EQ(panel.vibrationSwitch->childIndex, 1);
  host.pad.buttons = input::kPadDpadLeft;
  // One tick only, since the motor has to be read at full strength before it starts to fall.
  Tick(&panel);
  host.pad = {};
  input::Pad& pad = *host.app->pads[0];
  EXPECT_EQ(pad.motorLow, 1.0f);
  EXPECT_EQ(panel.vibrationSwitch->childIndex, 0);
  EXPECT_TRUE(host.app->vibration);
  std::vector<float> levels;
  int ticks = 0;
  while (panel.rumbleClock > 0.0f && ticks < 100) {
    Tick(&panel);
    levels.push_back(pad.motorLow);
    ++ticks;
  }
  // Sixty falling levels; the next tick turns the rumble off.
  EXPECT_EQ(ticks, 61);
  EXPECT_EQ(std::count_if(levels.begin(), levels.end(), [](float level) { return level > 0.0f; }), 60);
  // Read from the back, the levels must never drop, which means that in time order they never
  // rise. With 60 levels above zero out of 61, the single zero is the last one.
  EXPECT_TRUE(std::is_sorted(levels.rbegin(), levels.rend()));
  EXPECT_EQ(levels.back(), 0.0f);
  // The pads' rumble is switched off again once the pulse ends, while the player's vibration
  // setting stays on.
  EXPECT_FALSE(host.app->padSet.rumbleEnabled);
  EXPECT_TRUE(host.app->vibration);
}

}  // namespace
}  // namespace zov::game::app::testing
