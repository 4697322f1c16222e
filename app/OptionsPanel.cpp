/*
 * Runs the settings page from one Update call per tick, which reads the menu commands and writes
 * each edit straight into the App, so a change is seen and heard before it is saved. The panel
 * keeps its own copies of the three volumes to notice when the App's values move, and a byte
 * snapshot of the options to tell whether there is anything to save or undo. Bind must run before
 * Update, since it finds the switches and sliders and makes the alignment picture. Update works as
 * a ladder of states: rumble pulse, fold, input delay, pending save, pending question, then input.
 */
#include "app/OptionsPanel.h"

#include <cmath>
#include <cstring>

#include "app/Context.h"
#include "app/MemcardManager.h"
#include "app/MenuInput.h"
#include "app/MenuMode.h"
#include "app/MenuScene.h"
#include "base/GameGlobals.h"
#include "scene/NiCamera.h"
#include "scene/NiNode.h"
#include "scene/NiRenderStateProperties.h"
#include "scene/NiScreenPolygon.h"
#include "scene/NiSourceTexture.h"
#include "scene/NiStream.h"
#include "scene/NiSwitchNode.h"
#include "scene/NiTexturingProperty.h"
#include "shell/App.h"
#include "shell/OptionsBlock.h"
#include "shell/OptionsSamplePlayer.h"

namespace zov::game::app {

namespace {

// Indexed by the Item values, so the order here must match that enum. The slider list below has
// another order: music is item 1 but slider 2, and speech is item 2 but slider 1.
const char* const kItemSwitches[OptionsPanel::kItemCount] = {
    "main_options_soundvolume",  "main_options_musicvolume",  "main_options_speechvolume",
    "main_options_vibrations",   "main_options_vibrations1",  "main_options_adjustscreen",
    "main_options_restoredefaultconfig", "main_options_apply"};
// Effects, speech, music: the order of the panel's slider list.
const char* const kSliders[3] = {"slider_soundvolume:Animation (Translational)",
                                 "slider_speechvolume:Animation (Translational)",
                                 "slider_mucisvolume:Animation (Translational)"};
// These delays count Update calls with the focus, not seconds: a delay of 10 swallows ten calls,
// and the eleventh reads input again.
constexpr int kInputDelay = 10;
constexpr int kAdjustDelay = 4;
constexpr int kVolumeDelay = 5;

// Falls back to the first pad when none is active. The result can still be null, so callers test
// it.
input::Pad* OptionsPad(App& app) { return app.padSet.active != nullptr ? app.padSet.active : app.pads[0].get(); }

// A NaN on either side counts as different, so such a value is copied and posed again on the next
// Update.
bool Differs(float a, float b) { return std::isnan(a) || std::isnan(b) || a != b; }

}  // namespace

OptionsPanel::OptionsPanel(App* appIn) : PanelBase(appIn) {}

OptionsPanel::~OptionsPanel() {
  // Scroll and select stay loaded: other menus share them.
  Unload(speechLoopSound);
  Unload(effectsLoopSound);
  Unload(musicClipSound);
  Unload(toggleOkSound);
  Unload(toggleErrorSound);
  // The camera is shared with the owner and can outlive the panel, so a picture still on show has
  // to be taken off it here.
  if (screenCamera && alignPolygon && adjusting) screenCamera->RemoveScreenPolygon(alignPolygon.Get());
}

void OptionsPanel::Play(sound::GameSound::SampleHandle sample) {
  if (app != nullptr && app->sound != nullptr && sample != 0) app->sound->PlaySound(sample, false);
}

// The handle is zeroed even without a sound system, which makes a second Unload or a later Play of
// the same handle do nothing.
void OptionsPanel::Unload(sound::GameSound::SampleHandle& sample) {
  if (app != nullptr && app->sound != nullptr && sample != 0) app->sound->UnloadSound(sample);
  sample = 0;
}

void OptionsPanel::Highlight(int item, int child) {
  if (item >= 0 && item < kItemCount) ShowSwitchChild(items[item].Get(), child);
}

// The value serves as the animation time: a volume of 0.5 poses the slider at time 0.5. The
// controllers run for just this one update, so that later updates of the scene with its own clock
// don't drag the slider away.
void OptionsPanel::PoseSlider(ni::NiNode* slider, float value) {
  if (slider == nullptr) return;
  ni::ActivateControllers(slider);
  slider->UpdateDownward(value, true);
  ni::DeactivateControllers(slider);
}

// Needs a valid app, unlike Update and LoadSounds, which test for null. The volume copies are
// taken before the sliders are posed, so both start from the App's values.
void OptionsPanel::Bind(ni::NiCamera* camera, ni::NiAVObject* root) {
  screenCamera = camera;
  samplePlayer = std::make_unique<OptionsSamplePlayer>(app);
  for (int i = 0; i < kItemCount; ++i) {
    items[i] = FindMenuNode<ni::NiSwitchNode>(root, kItemSwitches[i]);
    ShowSwitchChild(items[i].Get(), 0);
  }
  vibrationSwitch = FindMenuNode<ni::NiSwitchNode>(root, "main_options_onoff");
  secondSwitch = FindMenuNode<ni::NiSwitchNode>(root, "main_options_onoff2");
  ShowSwitchChild(vibrationSwitch.Get(), 0);
  ShowSwitchChild(secondSwitch.Get(), 0);
  selection = 0;
  for (int i = 0; i < 3; ++i) sliders[i] = FindMenuNode<ni::NiNode>(root, kSliders[i]);
  speechCopy = app->speechVolume;
  effectsCopy = app->effectsVolume;
  musicCopy = app->musicVolume;
  PoseSlider(sliders[0].Get(), effectsCopy);
  PoseSlider(sliders[1].Get(), speechCopy);
  PoseSlider(sliders[2].Get(), musicCopy);
  SyncSwitches();
  LoadSounds();

  // If the picture can't be read the texture stays null and the polygon is still made, so the
  // adjustment works without it.
  alignTexture = nullptr;
  std::vector<std::uint8_t> bytes;
  if (app->services.readFile && app->services.readFile("menu\\align.nif", bytes)) {
    ni::NiStream stream;
    if (stream.Load(bytes.data(), bytes.size()) && !stream.GetTopLevelLinkIds().empty()) {
      alignTexture = dynamic_cast<ni::NiSourceTexture*>(stream.ResolveLinkID(stream.GetTopLevelLinkIds().front()));
    }
  }
  const ni::NiPoint3 corners[4] = {{0, 0, 0.001f}, {1, 0, 0.001f}, {1, 1, 0.001f}, {0, 1, 0.001f}};
  const ni::NiTexCoord coords[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  const ni::NiColorA colours[4] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 0, 1}};
  alignPolygon = ni::NiNew<ni::NiScreenPolygon>(4, corners, coords, colours);
  alignPolygon->anchor = ni::NiScreenPolygon::kAnchorCenter;
  auto alpha = ni::NiNew<ni::NiAlphaProperty>();
  alpha->flags = 0x00ED;  // blending, source alpha over inverse source alpha
  alignPolygon->AttachProperty(alpha.Get());
  auto texturing = ni::NiNew<ni::NiTexturingProperty>();
  texturing->SetBaseTexture(alignTexture.Get());
  texturing->applyMode = 0;
  // Without a texture there may be no base map entry to set the filter on.
  if (texturing->HasMap(ni::NiTexturingProperty::kBaseMap)) {
    texturing->maps[ni::NiTexturingProperty::kBaseMap].filterMode = 0;
  }
  alignPolygon->AttachProperty(texturing.Get());
  asking = false;
}

// Can run before Bind or again after it, so it makes the sample player only when there is none.
// One effect and one speech sample are picked and loaded ahead, ready for the first volume step.
void OptionsPanel::LoadSounds() {
  if (!samplePlayer) samplePlayer = std::make_unique<OptionsSamplePlayer>(app);
  sound::GameSound* sound = app != nullptr ? app->sound : nullptr;
  if (sound == nullptr) return;
  samplePlayer->effectInstance = 0;
  samplePlayer->nextEffectSample = sound->LoadSound(samplePlayer->effectPaths[samplePlayer->PickEffect()], false);
  samplePlayer->nextSpeechSample = sound->LoadSound(samplePlayer->speechPaths[samplePlayer->PickSpeech()], false);
  scrollSound = sound->LoadSound("sounds/menu/scroll.wav", false);
  selectSound = sound->LoadSound("sounds/menu/select.wav", false);
  toggleOkSound = sound->LoadSound("sounds/menu/toggleOK.wav", false);
  toggleErrorSound = sound->LoadSound("sounds/menu/toggleError.wav", false);
  speechLoopSound = sound->LoadSound("sounds/menu/speechloop.wav", false);
  effectsLoopSound = sound->LoadSound("sounds/menu/sfxloop.wav", false);
  musicClipSound = sound->LoadSound("sounds/menu/MusicClip.wav", false);
}

void OptionsPanel::TakeSnapshot() {
  snapshot.clear();
  app->SaveOptions(&snapshot);
  snapshotValid = true;
}

// Without a usable snapshot the answer is yes, so that Back asks and Apply saves rather than
// dropping edits silently. Just the first 28 bytes are compared; a difference beyond them doesn't
// count.
bool OptionsPanel::HasChanges() const {
  if (!snapshotValid || snapshot.size() < kComparedBytes) return true;
  std::vector<std::uint8_t> now;
  app->SaveOptions(&now);
  return now.size() < kComparedBytes || std::memcmp(now.data(), snapshot.data(), kComparedBytes) != 0;
}

// Child 0 of both switches shows "on" and child 1 "off", the reverse of the bool.
void OptionsPanel::SyncSwitches() {
  ShowSwitchChild(vibrationSwitch.Get(), app->vibration ? 0 : 1);
  ShowSwitchChild(secondSwitch.Get(), app->flag3 ? 0 : 1);
}

// Leaves the screen offset as it stands: Accept calls this to keep the new position, while Back
// puts the old offset back first.
void OptionsPanel::LeaveAdjust() {
  if (screenCamera && alignPolygon) screenCamera->RemoveScreenPolygon(alignPolygon.Get());
  adjusting = false;
}

// Works on the panel's copy through a reference, then passes the clamped result to the slider, the
// App and the sound category. From 0.93 a step up gives 0.98, which is cut to 0.95; from 0.03 a
// step down gives -0.02, which becomes 0.
void OptionsPanel::VolumeStep(int item, bool up) {
  float& copy = item == kEffectsVolume ? effectsCopy : (item == kMusicVolume ? musicCopy : speechCopy);
  if (up) {
    copy += kVolumeStep;
    if (copy > kVolumeMax) copy = kVolumeMax;
  } else {
    copy -= kVolumeStep;
    if (copy < 0.0f) copy = 0.0f;
  }
  sound::GameSound* sound = app->sound;
  if (item == kEffectsVolume) {
    PoseSlider(sliders[0].Get(), copy);
    app->SetEffectsVolume(copy);
    if (sound != nullptr) sound->SetCategoryVolume(sound::GameSound::kEffects, copy);
  } else if (item == kMusicVolume) {
    PoseSlider(sliders[2].Get(), copy);
    app->SetMusicVolume(copy);
    if (sound != nullptr) sound->SetCategoryVolume(sound::GameSound::kMusic, copy);
  } else {
    PoseSlider(sliders[1].Get(), copy);
    app->SetSpeechVolume(copy);
    if (sound != nullptr) sound->SetCategoryVolume(sound::GameSound::kSpeech, copy);
  }
  inputDelay = kVolumeDelay;
  // A sample starts only if the previous one has ended, so repeated steps don't pile up voices.
  if (item == kEffectsVolume) {
    if (samplePlayer && !samplePlayer->IsEffectPlaying()) samplePlayer->PlayEffect();
  } else if (item == kSpeechVolume) {
    if (samplePlayer && !samplePlayer->IsSpeechPlaying()) samplePlayer->PlaySpeech();
  } else if (sound != nullptr) {
    // The front end's own music already lets the player hear it.
    const bool inFrontend = app->current != nullptr && app->current->name == "Frontend";
    if (!inFrontend && !(musicClip != 0 && sound->IsPlaying(musicClip))) {
      musicClip = sound->PlayMusic(musicClipSound, false);
    }
  }
}

// The remaining time doubles as the motor strength, so the pulse fades evenly from 1.0 to nothing
// over one unit of the clock. When it runs out, the motors are set to zero and rumble is disabled
// in the pad set.
void OptionsPanel::RumbleTick() {
  rumbleLevel = rumbleClock;
  const float level = rumbleClock;
  rumbleClock -= TickLength;
  input::Pad* pad = OptionsPad(*app);
  if (rumbleClock > 0.0f) {
    if (pad != nullptr) pad->SetRumble(level, level, false);
  } else {
    rumbleClock = rumbleLevel = 0.0f;
    if (pad != nullptr) pad->SetRumble(0.0f, 0.0f, false);
    app->padSet.SetRumbleEnabled(false, 0.0f);
  }
  app->padSet.Update(TickLength, app->services.getPadState);
}

void OptionsPanel::MoveItem(int step) {
  Highlight(selection, 0);
  // Adding kItemCount before the modulo keeps the result from going negative: from row 0 a step of
  // -1 gives (0 - 1 + 8) % 8 = 7, the last row.
  selection = (selection + step + kItemCount) % kItemCount;
  Highlight(selection, 1);
  Play(scrollSound);
  inputDelay = kInputDelay;
}

void OptionsPanel::Toggle(int item, bool on) {
  inputDelay = kInputDelay;
  ni::NiSwitchNode* node = item == kVibration ? vibrationSwitch.Get() : secondSwitch.Get();
  // The state on show decides; if the scene lacks the switch node, the App's flag stands in for
  // it. Asking for the state already shown plays the error sound and changes nothing.
  const int shown = node != nullptr ? node->childIndex : (item == kVibration ? (app->vibration ? 0 : 1) : (app->flag3 ? 0 : 1));
  if (on ? shown != 1 : shown != 0) {
    Play(toggleErrorSound);
    return;
  }
  if (item == kVibration) {
    if (on) {
      app->padSet.SetRumbleEnabled(true, 0.0f);
      app->SetVibration(true);
      app->padSet.SetRumbleEnabled(true, 0.0f);
      // Starts the test pulse: from the next call Update runs RumbleTick and returns early until
      // the clock reaches zero, so no input is read meanwhile.
      rumbleClock = rumbleLevel = 1.0f;
      if (input::Pad* pad = OptionsPad(*app)) pad->SetRumble(1.0f, 1.0f, false);
    } else {
      app->SetVibration(false);
      app->padSet.SetRumbleEnabled(false, 0.0f);
    }
  } else {
    app->SetFlag3(on);
  }
  ShowSwitchChild(node, on ? 0 : 1);
  Play(toggleOkSound);
}

bool OptionsPanel::Update(float seconds) {
  if (app == nullptr) return true;
  struct Follow {
    float app;
    float& copy;
    ni::NiNode* slider;
  };
  // Picks up volumes changed outside the panel. Follow holds a reference to the copy, so the
  // assignment below reaches the member although the loop variable is a temporary copy.
  for (Follow follow : {Follow{app->speechVolume, speechCopy, sliders[1].Get()},
                        Follow{app->musicVolume, musicCopy, sliders[2].Get()},
                        Follow{app->effectsVolume, effectsCopy, sliders[0].Get()}}) {
    if (Differs(follow.app, follow.copy)) {
      follow.copy = follow.app;
      PoseSlider(follow.slider, follow.copy);
    }
  }
  if (rumbleClock > 0.0f) {
    RumbleTick();
    return true;
  }
  SyncSwitches();
  // The clock moves before the call, because Appear and Disappear compare it with the end of the
  // fold.
  if (appearing) {
    foldClock += seconds;
    Appear();
  } else if (disappearing) {
    foldClock += seconds;
    Disappear();
  }
  if (!active) return true;
  if (inputDelay != 0) {
    --inputDelay;
    return true;
  }
  MemcardManager* manager = GetMemcardManager(*app);
  // The page stays up until the manager reports the end of the save. The flag is taken down here
  // so that it can't end the next save early, and the snapshot is dropped because it no longer
  // describes the saved state.
  if (saving) {
    if (manager == nullptr || !manager->optionsSaveDone) return true;
    manager->optionsSaveDone = false;
    saving = false;
    snapshotValid = false;
    snapshot.clear();
    Disappear();
    return true;
  }
  if (asking) {
    // 0 discards the edits and leaves, 1 returns to the page, and other values mean the question
    // is still open. A missing manager counts as 1, so nothing is discarded without an answer.
    const int result = manager != nullptr ? manager->confirmResult : 1;
    if (result != 0 && result != 1) return true;
    asking = false;
    if (result == 0) {
      app->SetScreenOffset(activationOffsetX, activationOffsetY);
      // The block is copied out only if the snapshot holds a full one; a shorter snapshot would
      // make memcpy read past its end.
      if (snapshotValid && snapshot.size() >= sizeof(OptionsBlock)) {
        OptionsBlock block;
        std::memcpy(&block, snapshot.data(), sizeof block);
        app->ApplyOptions(block);
      }
      snapshotValid = false;
      snapshot.clear();
      Disappear();
    }
    return true;
  }
  // Stands below the save and question steps so that those can finish in whatever menu mode they
  // run.
  if (MenuMode != 0 && MenuMode != 3) return true;

  // Each command ends the call, so one is handled per tick, and Back wins if several come
  // together.
  if (MenuInput(*app, MenuCommand::Back)) {
    if (appearing || disappearing) {
      inputDelay = kInputDelay;
    } else if (selection == kAdjustScreen && adjusting) {
      // Back cancels the adjustment alone; the page stays open and a further Back leaves it.
      app->SetScreenOffset(adjustOffsetX, adjustOffsetY);
      LeaveAdjust();
      inputDelay = kInputDelay;
    } else if (HasChanges()) {
      // The panel waits for an answer only if the question really opened; otherwise it stays as it
      // is and Back can be tried again.
      if (manager != nullptr && manager->StartConfirm("MEMCARD_036")) asking = true;
    } else {
      app->optionsDirty = false;
      Disappear();
      inputDelay = kInputDelay;
    }
    return true;
  }
  if (MenuInput(*app, MenuCommand::Accept)) {
    if (appearing || disappearing) {
      inputDelay = kInputDelay;
    } else if (selection == kRestoreDefaults) {
      Play(selectSound);
      app->ResetOptions();
      // The copies are refreshed here along with the sound categories, so the defaults are heard
      // and shown at once instead of being followed one by one in the next Update.
      speechCopy = app->speechVolume;
      effectsCopy = app->effectsVolume;
      musicCopy = app->musicVolume;
      if (app->sound != nullptr) {
        app->sound->SetCategoryVolume(sound::GameSound::kEffects, effectsCopy);
        app->sound->SetCategoryVolume(sound::GameSound::kMusic, musicCopy);
        app->sound->SetCategoryVolume(sound::GameSound::kSpeech, speechCopy);
      }
      PoseSlider(sliders[0].Get(), effectsCopy);
      PoseSlider(sliders[1].Get(), speechCopy);
      PoseSlider(sliders[2].Get(), musicCopy);
      SyncSwitches();
      inputDelay = kInputDelay;
    } else if (selection == kApply) {
      // With no changes, no manager or a save that doesn't start, the page closes at once and the
      // App keeps its present values.
      if (HasChanges() && manager != nullptr && manager->StartOptionsSave()) {
        saving = true;
      } else {
        app->optionsDirty = false;
        Disappear();
        inputDelay = kInputDelay;
      }
    } else if (selection == kAdjustScreen) {
      if (!adjusting) {
        // Remembers where the picture stood, for Back to return to. While adjusting, Up and Down
        // move the picture and not the selection, so the row can't change until LeaveAdjust.
        adjustOffsetX = app->screenOffsetX;
        adjustOffsetY = app->screenOffsetY;
        app->SetScreenOffset(adjustOffsetX, adjustOffsetY);
        if (screenCamera && alignPolygon) screenCamera->AddScreenPolygon(alignPolygon.Get());
        adjusting = true;
      } else {
        LeaveAdjust();
      }
      inputDelay = kInputDelay;
    }
    return true;
  }
  if (MenuInput(*app, MenuCommand::Up)) {
    if (adjusting) {
      app->MoveScreenOffsetY(-2.0f);
      inputDelay = kAdjustDelay;
    } else {
      MoveItem(-1);
    }
    return true;
  }
  if (MenuInput(*app, MenuCommand::Down)) {
    if (adjusting) {
      app->MoveScreenOffsetY(2.0f);
      inputDelay = kAdjustDelay;
    } else {
      MoveItem(1);
    }
    return true;
  }
  // Right is tested first and wins if both are given.
  for (const bool right : {true, false}) {
    if (!MenuInput(*app, right ? MenuCommand::Right : MenuCommand::Left)) continue;
    if (adjusting) {
      app->MoveScreenOffsetX(right ? 2.0f : -2.0f);
      // The three volumes are items 0 to 2, so one comparison covers them.
      inputDelay = kAdjustDelay;
    } else if (selection <= kSpeechVolume) {
      VolumeStep(selection, right);
    } else if (selection == kVibration || selection == kSecondSwitch) {
      // Left turns an option on and Right turns it off, hence the negation.
      Toggle(selection, !right);
    }
    return true;
  }
  return true;
}

}  // namespace zov::game::app
