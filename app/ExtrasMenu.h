#pragma once
#include <cstdint>
#include <memory>

#include "audio/GameSound.h"
#include "scene/NiPointer.h"

namespace zov::ni {
class NiAVObject;
class NiCamera;
class NiKeyframeManager;
class NiNode;
class NiSequence;
class NiStream;
class NiSwitchNode;
class NiTexturingProperty;
}  // namespace zov::ni

namespace zov::game {
class TextObject;
}

namespace zov::game::app {

class App;
class FrontendContext;
class TextTable;

// A texturing property for a thumbnail: modulated, its base map filtered trilinearly.
ni::NiPointer<ni::NiTexturingProperty> MakeThumbnailProperty();
// Puts `property` in front of the object's property list in place of its first texturing
// property; an object without one keeps its list.
void ReplaceTexturingProperty(ni::NiAVObject* object, ni::NiTexturingProperty* property);
// The switch or node of that name under `root`, tried as "<base>_<n>" and then "<base><n>".
ni::NiSwitchNode* FindNumberedSwitch(ni::NiAVObject* root, const char* base, int n, int m = 0);
ni::NiNode* FindNumberedNode(ni::NiAVObject* root, const char* base, int n);

// A full-screen extras menu drawn over the front end: a small animated scene with its own
// camera, the entry titles written into it, and the menu sounds.
class ExtrasMenu {
 public:
  enum Direction : std::int32_t { kUp = 0, kDown = 1, kLeft = 2, kRight = 3, kNone = 4 };
  static constexpr float kRepeat = 0.25f;  // seconds between repeated moves

  ExtrasMenu(App* app, ni::NiStream& stream);
  virtual ~ExtrasMenu();
  ExtrasMenu(const ExtrasMenu&) = delete;
  ExtrasMenu& operator=(const ExtrasMenu&) = delete;

  virtual void Update() = 0;  // one tick
  virtual void Draw();
  virtual void Show(int kind);
  virtual void Hide();

  std::int32_t kind = 0;  // 1 movies, 2 music, 3 pictures
  bool closing = false;
  bool visible = false;
  std::int32_t selection = 0;
  std::int32_t drawnSelection = -1;  // -1: the texts are written again
  ni::NiPointer<ni::NiSequence> current;
  ni::NiPointer<ni::NiKeyframeManager> keyframes;
  ni::NiPointer<ni::NiNode> cameraNode;
  ni::NiPointer<ni::NiNode> root;
  ni::NiPointer<ni::NiCamera> camera;
  sound::GameSound::SampleHandle scrollSound = 0;
  sound::GameSound::SampleHandle selectSound = 0;
  sound::GameSound::SampleHandle limitSound = 0;
  sound::GameSound::SampleHandle foldInSound = 0;
  sound::GameSound::SampleHandle foldOutSound = 0;
  float clock = 0.0f;
  float coolDown = 0.0f;
  float repeatClock = 0.0f;
  std::int32_t repeatDirection = kNone;
  std::unique_ptr<TextObject> labels;
  std::unique_ptr<TextObject> hints;
  TextTable* hintTable = nullptr;
  App* app;

 protected:
  void PlaySequence(const char* name);
  ni::NiSequence* FindSequence(const char* name) const;
  // The shared part of both updates; false when the screen is no longer visible.
  bool Step();
  void Play(sound::GameSound::SampleHandle sample);
  FrontendContext* Frontend() const;
  std::u16string Lookup(const char* key) const;

 private:
  bool catalogueLoaded_ = false;
};

}  // namespace zov::game::app
