#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "app/PanelBase.h"
#include "audio/GameSound.h"
#include "scene/NiPointer.h"

namespace zov::ni {
class NiAVObject;
class NiCamera;
class NiNode;
class NiScreenPolygon;
class NiSourceTexture;
class NiSwitchNode;
}  // namespace zov::ni

namespace zov::game {
class TextObject;
}

namespace zov::game::app {

class OptionsSamplePlayer;

// The settings page of the front end and the pause menu: three volume sliders, vibration,
// a second on/off option, the screen-position adjustment, restore defaults and apply. It
// edits the App's options directly; leaving saves them through the options-save flow or,
// after a question, restores the snapshot taken when the panel got the focus.
class OptionsPanel : public PanelBase {
 public:
  enum Item : std::int32_t {
    kEffectsVolume = 0,
    kMusicVolume = 1,
    kSpeechVolume = 2,
    kVibration = 3,
    kSecondSwitch = 4,
    kAdjustScreen = 5,
    kRestoreDefaults = 6,
    kApply = 7,
    kItemCount = 8
  };
  static constexpr float kVolumeStep = 0.05f;
  static constexpr float kVolumeMax = 0.95f;
  // The compared head of the options block: volumes, offsets, flags and the first four
  // bytes of the level records.
  static constexpr std::size_t kComparedBytes = 28;

  explicit OptionsPanel(App* app);
  ~OptionsPanel() override;

  void Bind(ni::NiCamera* camera, ni::NiAVObject* root);
  bool Update(float seconds);  // always true
  void TakeSnapshot();
  bool HasChanges() const;
  void SyncSwitches();
  void LeaveAdjust();
  void LoadSounds() override;

  float foldClock = 0.0f;
  std::vector<std::uint8_t> snapshot;
  bool snapshotValid = false;
  ni::NiPointer<ni::NiCamera> screenCamera;
  ni::NiPointer<ni::NiNode> sliders[3];  // effects, speech, music
  ni::NiPointer<ni::NiSwitchNode> items[kItemCount];
  ni::NiPointer<ni::NiSwitchNode> vibrationSwitch;
  ni::NiPointer<ni::NiSwitchNode> secondSwitch;
  TextObject* text = nullptr;  // the owner's
  float rumbleClock = 0.0f;
  float rumbleLevel = 0.0f;
  std::unique_ptr<OptionsSamplePlayer> samplePlayer;
  bool saving = false;
  bool asking = false;
  ni::NiPointer<ni::NiScreenPolygon> alignPolygon;
  ni::NiPointer<ni::NiSourceTexture> alignTexture;
  float activationOffsetX = 0.0f;
  float activationOffsetY = 0.0f;
  float speechCopy = 0.0f;
  float effectsCopy = 0.0f;
  float musicCopy = 0.0f;
  sound::GameSound::SampleHandle scrollSound = 0;
  sound::GameSound::SampleHandle selectSound = 0;
  sound::GameSound::SampleHandle toggleOkSound = 0;
  sound::GameSound::SampleHandle toggleErrorSound = 0;
  sound::GameSound::SampleHandle speechLoopSound = 0;
  sound::GameSound::SampleHandle effectsLoopSound = 0;
  sound::GameSound::SampleHandle musicClipSound = 0;
  sound::GameSound::VoiceId musicClip = 0;
  bool adjusting = false;
  float adjustOffsetX = 0.0f;
  float adjustOffsetY = 0.0f;

 protected:
  void Play(sound::GameSound::SampleHandle sample);
  void Unload(sound::GameSound::SampleHandle& sample);
  void Highlight(int item, int child);

 private:
  void PoseSlider(ni::NiNode* slider, float value);
  void VolumeStep(int item, bool up);
  void RumbleTick();
  void MoveItem(int step);
  void Toggle(int item, bool on);
};

}  // namespace zov::game::app
