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

}  // namespace zov::game
