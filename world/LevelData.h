#pragma once
#include <memory>
#include <string>

namespace zov::sound {
class GameSound;
}

namespace zov::game {

class Camera;
class Player;
class SoundEventTable;

// The fields of a running level that the App and the sound events touch.
class LevelData {
 public:
  virtual ~LevelData() = default;

  std::string name;
  int quibbetTotal = 0;
  int quibbetsCollected = 0;
  int lives = 5;
  Player* player = nullptr;
  Camera* camera = nullptr;

  // The level's sound and its sound events (null when the level has no event file).
  sound::GameSound* GetSound() const { return sound; }
  sound::GameSound* sound = nullptr;
  std::shared_ptr<SoundEventTable> soundEvents;
};

}  // namespace zov::game
