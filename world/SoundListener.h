#pragma once

namespace zov::sound {
class GameSound;
}

namespace zov::game {

class LevelData;

// Sets the game sound's 3D listener from the level camera, or clears it for null level
// data. Installed by the world code; the App skips the call while it is unset.
using SoundListenerUpdate = void (*)(sound::GameSound* sound, LevelData* levelData);
extern SoundListenerUpdate UpdateSoundListener;

// The hook's function: the listener at the level camera's position with the scene
// camera's world rotation; without a level camera the sound layer still updates, with no
// listener. `main` installs it.
void UpdateLevelSoundListener(sound::GameSound* sound, LevelData* levelData);

}  // namespace zov::game
