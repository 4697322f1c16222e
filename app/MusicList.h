#pragma once
#include <vector>

#include "app/ExtrasMenu.h"

namespace zov::ni {
class NiRenderedTexture;
}

namespace zov::game::app {

struct ExtrasEntry;

// The music tracks of the extras in a list of four rows: the chosen track plays looping
// until Accept or Back stops it. Locked tracks are not listed.
class MusicList : public ExtrasMenu {
 public:
  static constexpr int kRows = 4;
  static constexpr float kCoolDown = 0.5f;

  MusicList(App* app, ni::NiStream& stream);
  ~MusicList() override;

  void Update() override;
  void Draw() override;
  void Show(int kind) override;
  void Hide() override;

  std::vector<ExtrasEntry*> entries;
  ni::NiPointer<ni::NiSwitchNode> rows[kRows];
  ni::NiPointer<ni::NiNode> rowTexts[kRows];
  ni::NiPointer<ni::NiSwitchNode> playStop;
  ni::NiPointer<ni::NiSwitchNode> upArrow;
  ni::NiPointer<ni::NiSwitchNode> downArrow;
  ni::NiPointer<ni::NiNode> headline;
  ni::NiPointer<ni::NiTexturingProperty> thumbnail;
  ni::NiPointer<ni::NiRenderedTexture> liveTexture;
  std::int32_t top = 0;
  sound::GameSound::SampleHandle trackSample = 0;
  sound::GameSound::VoiceId trackInstance = 0;

 private:
  void StartSequence(const char* name);
  void SetLooping(const char* name, bool looping);
  void Refresh(int count);
};

}  // namespace zov::game::app
