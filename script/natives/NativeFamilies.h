#pragma once
#include <span>

#include "script/NativeRegistry.h"

// The level natives, one family per file of this folder. Each family lists its (class,
// index, code) entries; the dispatcher enters them all into its table (RegisteredNative).
namespace zov::script::natives {

std::span<const NativeEntry> ObjectClassNatives();     // classes 10, 11, 14, 15 and 16
std::span<const NativeEntry> ObjectNatives();          // objects, transforms, world queries
std::span<const NativeEntry> PickupNatives();          // pickups, drops, counters
std::span<const NativeEntry> SoundNatives();
std::span<const NativeEntry> CharacterNatives();       // characters and their animations
std::span<const NativeEntry> PlayerNatives();          // the Player, rides, special characters
std::span<const NativeEntry> DialogueNatives();        // dialogue, speech, events, language
std::span<const NativeEntry> LevelFlowNatives();       // level flow, stages, respawn
std::span<const NativeEntry> TextNatives();            // text, debug, HUD
std::span<const NativeEntry> TriggerNatives();         // script trigger volumes
std::span<const NativeEntry> LevelAnimationNatives();
std::span<const NativeEntry> CameraNatives();          // camera, fog, screen
std::span<const NativeEntry> EffectNatives();          // effects, explosions, lights, fire circles
std::span<const NativeEntry> AiNatives();

using Family = std::span<const NativeEntry> (*)();
// Every family above.
std::span<const Family> AllFamilies();

}  // namespace zov::script::natives
