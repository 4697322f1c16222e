#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "scene/NiPointer.h"
#include "scene/NiRefObject.h"

namespace zov::game {

// One timed part of a dialogue: a voice, or the lip-sync of a face.
class DialogueTrack {
 public:
  virtual ~DialogueTrack() = default;
  virtual void Start() = 0;
  virtual void Stop() = 0;
  virtual void Pause() = 0;
  virtual void Update(float dt) = 0;
  virtual float GetLength() const = 0;  // seconds
};

// Tracks that start together at `start` and stop at `end`, in the dialogue's time.
struct DialogueGroup {
  std::vector<std::unique_ptr<DialogueTrack>> tracks;
  float start = 0.0f;
  float end = 0.0f;
  float elapsed = 0.0f;  // the dialogue time this group has seen
  bool active = false;
};

// A short timed piece of a scene: track groups sorted by start, played by a DialogueDisplay.
// A lower priority number is more important.
class Dialogue : public ni::NiRefObject {
 public:
  Dialogue() = default;

  // Stops the tracks of the active groups and runs the end callback.
  void Stop();

  std::vector<std::unique_ptr<DialogueGroup>> groups;
  float elapsed = 0.0f;
  float length = 0.0f;
  std::int32_t priority = 3;
  std::function<void(Dialogue&)> onEnd;

 protected:
  ~Dialogue() override = default;
};

}  // namespace zov::game
