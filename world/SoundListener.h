#pragma once

namespace zov::sound {
class GameSound;
}

namespace zov::game {

class LevelData;

// Sets the game sound's 3D listener at the level camera's position with the scene camera's
// world rotation; without a level camera (or level data) the sound layer still updates,
// with no listener.
void UpdateLevelSoundListener(sound::GameSound* sound, LevelData* levelData);

}  // namespace zov::game
