#pragma once
// What the tests of the character, player, pickup, level-animation and object-class natives
// share: characters with sequences of their own on the harness's level, object-class calls
// through a script variable, and counts of report lines.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "characters/CharacterDef.h"
#include "characters/Player.h"
#include "characters/PlayerDef.h"
#include "tests/characters/CharacterTestKit.h"
#include "tests/script/LevelScriptHarness.h"

namespace zov::script::test {

// How often text occurs in the captured output.
inline std::size_t CountReports(const std::string& output, const std::string& text) {
  std::size_t n = 0;
  for (std::size_t at = output.find(text); at != std::string::npos; at = output.find(text, at + 1)) ++n;
  return n;
}

// An archive holding one sequence per name, each `duration` seconds long.
inline std::vector<std::uint8_t> SequenceArchive(const std::vector<std::string>& names, float duration = 1.0f) {
  game::test::LoadAnimationNames();
  game::test::CharacterArchiveBuilder archive;
  for (const std::string& name : names) archive.Add(game::test::Seq(name, duration));
  return archive.Build();
}

// A character of the level with a model of those sequences, bound in the trigger table as
// `name` (a kind-5 entry).
inline game::test::TestCharacter* AddCharacter(LevelScriptHarness& h, const std::string& name,
                                               const std::string& defName, const std::vector<std::string>& sequences,
                                               std::uint32_t instanceId) {
  auto* def = static_cast<game::CharacterDef*>(h.level().Defs->Add(std::make_unique<game::CharacterDef>(defName)));
  if (!sequences.empty()) game::test::Deliver(*def, SequenceArchive(sequences));
  auto* character = new game::test::TestCharacter(&h.level(), def);
  character->Init();
  character->CreateModel();
  character->SetOwner(&h.level());
  character->SetInstanceId(instanceId);
  character->SetName(name.c_str());
  character->health = 100.0f;
  return character;
}

// The level's Player on a definition with those sequences, named `defName` (which picks the
// playable character) or "def_" and the instance name.
inline game::Player* AddPlayerWith(LevelScriptHarness& h, const std::string& name,
                                   const std::vector<std::string>& sequences, std::uint32_t instanceId,
                                   const std::string& defName = {}) {
  auto* def = static_cast<game::PlayerDef*>(
      h.level().Defs->Add(std::make_unique<game::PlayerDef>(defName.empty() ? "def_" + name : defName)));
  if (!sequences.empty()) game::test::Deliver(*def, SequenceArchive(sequences));
  auto* player = new game::Player(h.level(), *def, {}, ni::NiMatrix3(), name);
  player->SetOwner(&h.level());
  player->SetInstanceId(instanceId);
  player->SetName(name.c_str());
  player->health = 100.0f;
  h.ReplaceStartPlayer(*player);
  if (!sequences.empty()) {
    player->Init();
    player->CreateModel();
  }
  return player;
}

// Calls native (cls, index) on the object whose handle the global at `variable` holds: the
// first cell is the variable's address. A result of 4 bytes goes to the global at resultAt.
inline void CallOnObject(fixtures::ScriptImageBuilder& b, std::uint32_t cls, std::uint32_t index,
                         std::uint32_t variable, const std::vector<Arg>& args, std::uint32_t resultAt = 0,
                         std::uint32_t retBytes = 0) {
  b.PushAddress(fixtures::ScriptImageBuilder::kGlobals, variable);
  for (const Arg& arg : args) {
    if (const auto* i = std::get_if<std::uint32_t>(&arg)) b.PushInt(*i);
    else if (const auto* f = std::get_if<float>(&arg)) b.PushFloat(*f);
    else b.PushString(std::get<std::string>(arg));
  }
  b.Native(cls, index);
  if (retBytes == 4) b.Pop(fixtures::ScriptImageBuilder::kGlobals, resultAt);
}

// Stores a word into a global from the script, as a script keeps a handle.
inline void SetGlobal(fixtures::ScriptImageBuilder& b, std::uint32_t offset, std::uint32_t value) {
  b.PushInt(value);
  b.Pop(fixtures::ScriptImageBuilder::kGlobals, offset);
}

// Runs the level script's threads alone for a tick, without the characters' updates.
inline void RunScriptOnly(LevelScriptHarness& h) { h.level().Script->Update(1.0f / 60.0f, &h.natives()); }

// Ends the main code, and gives the script an exit entry that does nothing: without one the
// level's unload would run the whole script again.
inline void EndScript(fixtures::ScriptImageBuilder& b) {
  b.End();
  b.Exit(b.Here());
  b.End();
}

}  // namespace zov::script::test
