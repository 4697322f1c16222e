#pragma once
#include <string>

namespace zov::game {

class Camera;
class Player;

// The fields of a running level that the App touches.
class LevelData {
 public:
  virtual ~LevelData() = default;

  std::string name;
  int quibbetTotal = 0;
  int quibbetsCollected = 0;
  int lives = 5;
  Player* player = nullptr;
  Camera* camera = nullptr;
};

}  // namespace zov::game
