#pragma once
#include <functional>
#include <string>

namespace zov::ni {
class NiVKTFileObject;
}
namespace zov::game::app {
class TextDatabase;
}

namespace zov::game {

class LevelData;

// (name, streamed) -> sound handle, 0 for none.
using SoundLoader = std::function<unsigned(const std::string&, unsigned)>;
// A sound embedded in a scene-file object -> sound handle, 0 for none.
using FileObjectSoundLoader = std::function<unsigned(ni::NiVKTFileObject&)>;

// The record handed to every definition reader. The loaded level keeps one copy, which the
// LevelData points to.
struct LevelServices {
  SoundLoader loadSound;
  std::function<void(unsigned)> unloadSound;
  std::function<int(const std::string&)> findSoundEvent;  // event name -> event index
  std::function<int()> random;
  app::TextDatabase* text = nullptr;
  LevelData* level = nullptr;
  std::string levelName;
};

}  // namespace zov::game
