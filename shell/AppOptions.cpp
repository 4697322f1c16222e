// The App's options: defaults, the stored record and the setters of the options panels.
#include <cstring>

#include "audio/GameSound.h"
#include "shell/App.h"

namespace zov::game::app {

namespace {

// Upper bound a stored volume must meet in ApplyOptions; the volume setters below store what they
// get without testing it.
constexpr float kMaxVolume = 0.95f;
constexpr float kMaxScreenOffset = 12.0f;

// NaN is out of range too.
bool InRange(float value, float low, float high) { return value >= low && value <= high; }

void MoveOffset(float& offset, float step) {
  offset += step;
  if (offset + step > kMaxScreenOffset) offset = kMaxScreenOffset;
  if (offset + step < -kMaxScreenOffset) offset = -kMaxScreenOffset;
}

}  // namespace

bool App::ResetOptions() {
  speechVolume = musicVolume = effectsVolume = 0.75f;
  screenOffsetX = screenOffsetY = 0.0f;
  flag0 = false;
  subtitles = false;
  // The defaults are no change of the player's: the options-changed flag stays as it was.
  vibration = true;
  // Kept equal to vibration, as SetVibration does, but assigned directly because the setter could
  // raise optionsDirty.
  padSet.rumbleAllowed = true;
  flag3 = false;
  InitLevelRecords(levelRecords);
  return true;
}

// Takes a stored record whole or not at all: every float is tested before the first member is
// assigned, so one bad value, such as a volume of 0.96, puts all options and the level records
// back to their defaults and returns false.
bool App::ApplyOptions(const OptionsBlock& block) {
  bool valid = InRange(block.speechVolume, 0.0f, kMaxVolume) && InRange(block.musicVolume, 0.0f, kMaxVolume) &&
               InRange(block.effectsVolume, 0.0f, kMaxVolume) &&
               InRange(block.screenOffsetX, -kMaxScreenOffset, kMaxScreenOffset) &&
               InRange(block.screenOffsetY, -kMaxScreenOffset, kMaxScreenOffset);
  if (!valid) {
    ResetOptions();
    return false;
  }
  speechVolume = block.speechVolume;
  musicVolume = block.musicVolume;
  effectsVolume = block.effectsVolume;
  screenOffsetX = block.screenOffsetX;
  screenOffsetY = block.screenOffsetY;
  flag0 = block.flags[0] != 0;
  subtitles = block.flags[1] != 0;
  // The setter also carries the choice over to padSet.rumbleAllowed, and it may raise
  // optionsDirty; the flag must therefore be cleared after this call.
  SetVibration(block.flags[2] != 0);
  flag3 = block.flags[3] != 0;
  std::memcpy(levelRecords, block.levelRecords, sizeof levelRecords);
  // The names are used as C strings; a stored record need not end its name.
  for (LevelRecord& record : levelRecords) record.name[sizeof record.name - 1] = '\0';
  optionsDirty = false;
  if (sound != nullptr) {
    sound->SetCategoryVolume(sound::GameSound::kEffects, effectsVolume);
    sound->SetCategoryVolume(sound::GameSound::kMusic, musicVolume);
    sound->SetCategoryVolume(sound::GameSound::kSpeech, speechVolume);
  }
  return true;
}

// A null out asks only for the size, so a caller can learn how much room the record takes before
// having one written; otherwise out is replaced by exactly that many bytes.
unsigned App::SaveOptions(std::vector<std::uint8_t>* out) const {
  if (out == nullptr) return sizeof(OptionsBlock);
  OptionsBlock block;
  // Zeroed first so that padding and any member not assigned below carry no leftover stack
  // contents into the stored bytes.
  std::memset(&block, 0, sizeof block);
  block.speechVolume = speechVolume;
  block.musicVolume = musicVolume;
  block.effectsVolume = effectsVolume;
  block.screenOffsetX = screenOffsetX;
  block.screenOffsetY = screenOffsetY;
  block.flags[0] = flag0 ? 1 : 0;
  block.flags[1] = subtitles ? 1 : 0;
  block.flags[2] = vibration ? 1 : 0;
  block.flags[3] = flag3 ? 1 : 0;
  std::memcpy(block.levelRecords, levelRecords, sizeof levelRecords);
  out->assign(sizeof block, 0);
  std::memcpy(out->data(), &block, sizeof block);
  return sizeof block;
}

// Compared before assigning, so setting the same value again leaves optionsDirty as it was. Only
// the member changes; the sound object isn't told from here.
void App::SetSpeechVolume(float value) {
  if (value != speechVolume) optionsDirty = true;
  speechVolume = value;
}

void App::SetMusicVolume(float value) {
  if (value != musicVolume) optionsDirty = true;
  musicVolume = value;
}

void App::SetEffectsVolume(float value) {
  if (value != effectsVolume) optionsDirty = true;
  effectsVolume = value;
}

// The player's vibration choice is what lets rumble come back after it was switched off.
void App::SetVibration(bool value) {
  if (value != vibration) optionsDirty = true;
  vibration = value;
  padSet.rumbleAllowed = value;
}

void App::SetFlag3(bool value) {
  if (value != flag3) optionsDirty = true;
  flag3 = value;
}

void App::SetScreenOffset(float x, float y) {
  screenOffsetX = x;
  screenOffsetY = y;
}

// Marks the options changed even when the offset is already at its limit and stays there.
void App::MoveScreenOffsetX(float step) {
  optionsDirty = true;
  MoveOffset(screenOffsetX, step);
}

void App::MoveScreenOffsetY(float step) {
  optionsDirty = true;
  MoveOffset(screenOffsetY, step);
}

}  // namespace zov::game::app
