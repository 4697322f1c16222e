// Level-flow, stage and respawn natives: leaving or replaying the level, cutscenes, pausing,
// lives, the level's stages and respawn points, the respawn effect and the checkpoint.
// Requests that leave the level go through the host functions the level got from its host;
// a level without them says so once and goes on.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "base/ReportNotPorted.h"
#include "characters/Player.h"
#include "effects/EffectDefs.h"
#include "scene/NiRoomGroup.h"
#include "script/NativeArgs.h"
#include "script/Natives.h"
#include "script/TriggerManager.h"
#include "script/natives/NativeContext.h"
#include "script/natives/NativeFamilies.h"
#include "world/DefLibrary.h"
#include "world/Intermission.h"
#include "world/LevelData.h"
#include "world/Stage.h"

namespace zov::script::natives {

// A named namespace of its own keeps the file's helpers apart in unity builds.
namespace flow_natives {
namespace {

using game::LevelData;
using game::Stage;

// Shared lookup for the stage natives. No level, a null name and a name FindStage does not know
// all come back as null, so callers need a single test and can report it to the script as false.
game::Stage* StageNamed(NativeContext& context, const char* name) {
  LevelData* level = context.level;
  return level != nullptr && name != nullptr ? level->FindStage(name) : nullptr;
}

// The request carries the current level's own name, which is how a replay differs from a change of
// level.
bool ReplayLevel(NativeContext& context, const NativeInfo&, std::uint32_t) {
  LevelData* level = context.level;
  if (level == nullptr) return true;
  if (level->PendingLevelCallback) {
    level->PendingLevelCallback(level->Name.c_str());
  } else {
    ReportNotPorted("ZsReplayLevel: no App (the App's level name 0x000A23D0)");
  }
  // The replay flag is set whether or not a callback took the request.
  if (level->ProgressText != nullptr) level->ProgressText->replay = true;
  return true;
}

// The name is passed on as the script gave it; a level without the callback ignores the call.
bool ChangeLevel(NativeContext& context, const NativeInfo&, std::uint32_t address) {
  NativeArgs args(address);
  LevelData* level = context.level;
  const char* name = args.String(0);
  if (level != nullptr && level->ChangeLevelCallback) level->ChangeLevelCallback(name);
  return true;
}

bool NoEffect(NativeContext&, const NativeInfo&, std::uint32_t) { return true; }

// The cutscene name is handed over here only. StartCutscene passes none, so a script names the
// cutscene with this native before starting it.
bool PrepareCutscene(NativeContext& context, const NativeInfo&, std::uint32_t address) {
  NativeArgs args(address);
  LevelData* level = context.level;
  if (level != nullptr && level->IntermissionRef != nullptr) level->IntermissionRef->Prepare(args.String(0));
  return true;
}

bool StartCutscene(NativeContext& context, const NativeInfo&, std::uint32_t) {
  LevelData* level = context.level;
  if (level != nullptr && level->IntermissionRef != nullptr) level->IntermissionRef->Start();
  return true;
}

// ZsEnablePausing (168) / ZsDisablePausing (169).
bool SetPausing(NativeContext& context, const NativeInfo& row, std::uint32_t) {
  // Any index but 168 turns pausing off, so another row bound to this handler would disable it
  // too.
  if (LevelData* level = context.level) level->PausingEnabled = row.index == 168;
  return true;
}

// ZsGetLevel (274) / ZsGetStage (275): the digit before or after the name's first '-',
// taken as it stands ("Level1-6" gives 1 and 6).
bool LevelOrStageNumber(NativeContext& context, const NativeInfo& row, std::uint32_t address) {
  NativeArgs args(address);
  LevelData* level = context.level;
  std::int32_t number = 0;
  if (level != nullptr) {
    const char* name = level->Name.c_str();
    // Only the one character beside the dash counts: "Level10-6" gives 0 for the level, not 10. A
    // name without a dash leaves the number at 0. The character after the dash can be read in
    // every case, as the string's terminator follows at the latest, but the one before it exists
    // only when the dash is not the first character.
    if (const char* dash = std::strchr(name, '-'); dash != nullptr) {
      if (row.index == 275) number = dash[1] - '0';
      else if (dash != name) number = dash[-1] - '0';
    }
  }
  args.ReturnInt(number);
  return true;
}

bool QuickLoad(NativeContext& context, const NativeInfo&, std::uint32_t) {
  if (LevelData* level = context.level) level->QuickLoad();
  return true;
}

bool QuickSave(NativeContext& context, const NativeInfo&, std::uint32_t) {
  if (LevelData* level = context.level) level->QuickSave();
  return true;
}

// ZsConstant320 and 331 to 334.
bool Constant(NativeContext&, const NativeInfo& row, std::uint32_t address) {
  // Rows 331 to 334 return 0 to 3, for example 333 - 331 = 2. Row 320 needs its own case, since
  // the subtraction would give -11.
  NativeArgs(address).ReturnInt(row.index == 320 ? 0 : static_cast<std::int32_t>(row.index) - 331);
  return true;
}

// The result says whether the stage was found, not how the respawn went.
bool RespawnStage(NativeContext& context, const NativeInfo&, std::uint32_t address) {
  NativeArgs args(address);
  Stage* stage = StageNamed(context, args.String(0));
  if (stage != nullptr) stage->Respawn();
  args.ReturnBool(stage != nullptr);
  return true;
}

bool SetRespawnStage(NativeContext& context, const NativeInfo&, std::uint32_t address) {
  NativeArgs args(address);
  Stage* stage = StageNamed(context, args.String(0));
  // A name that matches no stage clears the earlier selection as well as returning false. This
  // selection lives in the script context and is separate from the level's RespawnStage, which
  // SetRespawnStageFromTargetable sets.
  context.respawnStage = stage;
  args.ReturnBool(stage != nullptr);
  return true;
}

bool IsStageLoaded(NativeContext& context, const NativeInfo&, std::uint32_t address) {
  NativeArgs args(address);
  const Stage* stage = StageNamed(context, args.String(0));
  // A stage counts as loaded while it has room objects; an unknown stage and an empty one both
  // give false.
  args.ReturnBool(stage != nullptr && !stage->RoomObjects.empty());
  return true;
}

// Spawns in the stage chosen by SetRespawnStage. True means that a stage was selected, even if the
// spawn itself made nothing.
bool SpawnInRespawnStage(NativeContext& context, const NativeInfo&, std::uint32_t address) {
  NativeArgs args(address);
  LevelData* level = context.level;
  const char* name = args.String(0);
  if (level == nullptr || level->Stages.empty()) context.respawnStage = nullptr;
  // The selection is dropped when its stage left the level.
  Stage* stage = ContextRespawnStage(context);
  if (stage != nullptr) stage->SpawnNamedInstance(name, true);
  args.ReturnBool(stage != nullptr);
  return true;
}

// Names its stage directly and leaves the selection of SetRespawnStage untouched.
bool SpawnInStage(NativeContext& context, const NativeInfo&, std::uint32_t address) {
  NativeArgs args(address);
  Stage* stage = StageNamed(context, args.String(0));
  const char* name = args.String(1);
  if (stage != nullptr) stage->SpawnNamedInstance(name, true);
  args.ReturnBool(stage != nullptr);
  return true;
}

bool SetRespawnStageFromTargetable(NativeContext& context, const NativeInfo&, std::uint32_t address) {
  NativeArgs args(address);
  LevelData* level = context.level;
  game::Trigger* entry = ResolveTarget(context, args.Word(0));
  if (level == nullptr || !level->Rooms || entry == nullptr) return true;
  const ni::NiPoint3 p = level->TriggerManagerRef->GetPosition(entry);
  const ni::NiRoom* room = level->Rooms->FindRoom(p);
  // A target on the floor may lie just below its room, so a second look is taken 2 units higher,
  // for the room search only.
  if (room == nullptr) room = level->Rooms->FindRoom(p + ni::NiPoint3{0.0f, 2.0f, 0.0f});
  if (room == nullptr) return true;
  // When the current respawn stage already holds the room, nothing changes, and the earlier
  // RespawnTarget stays too. HasStage comes first so that HasRoom is not called on a stage the
  // level no longer has.
  if (level->RespawnStage != nullptr && level->HasStage(level->RespawnStage) && level->RespawnStage->HasRoom(room)) {
    return true;
  }
  // The old stage must be saved before the next line overwrites it, because the comparison below
  // decides by it whether streaming is asked for.
  level->PreviousRespawnStage = level->RespawnStage;
  level->RespawnStage = level->StageHoldingRoom(room);
  level->RespawnTarget = entry;
  if (level->PreviousRespawnStage != level->RespawnStage && level->StreamStagesCallback) level->StreamStagesCallback();
  return true;
}

bool AddRespawnPoint(NativeContext& context, const NativeInfo&, std::uint32_t address) {
  NativeArgs args(address);
  LevelData* level = context.level;
  game::Trigger* entry = ResolveTarget(context, args.Word(0));
  if (level == nullptr || entry == nullptr) return true;
  std::vector<game::Trigger*>& points = level->RespawnPoints;
  if (std::find(points.begin(), points.end(), entry) != points.end()) return true;
  // An empty slot is reused before the list grows. The duplicate test above has to search the
  // whole list first, or a target standing behind a hole would be entered twice.
  if (auto hole = std::find(points.begin(), points.end(), nullptr); hole != points.end()) *hole = entry;
  else points.push_back(entry);
  return true;
}

bool AtRespawn(NativeContext& context, const NativeInfo&, std::uint32_t) {
  LevelData* level = context.level;
  if (level == nullptr || level->Defs == nullptr || level->Player == nullptr) return true;
  // An empty cache slot and a definition of another type both give null here, and then no effect
  // is made.
  auto* def = dynamic_cast<game::RespawnEffectDef*>(level->Defs->Cached[2]);
  if (def == nullptr) return true;
  const ni::NiPoint3 point = level->Player->GetTranslate() + ni::NiPoint3{0.0f, 4.0f, 0.0f};
  def->CreateRespawnEffect(*level, level, point, "Respawn_Eff");
  return true;
}

// Lives are not held at 0: every call below it asks for "Death" again.
bool DeductLives(NativeContext& context, const NativeInfo&, std::uint32_t) {
  LevelData* level = context.level;
  if (level == nullptr) return true;
  // A save may leave the count at the bottom of the int range; it stays there.
  if (level->Lives > INT32_MIN) level->Lives -= 1;
  // Zero is still a valid count: going from 1 to 0 asks for nothing, and the next call, from 0 to
  // -1, makes the first request.
  if (level->Lives < 0) {
    if (level->SwitchContextCallback) {
      level->SwitchContextCallback("Death");
    } else {
      ReportNotPorted("ZsDeductLives: no lives left (the App's \"Death\" request 0x0002A220: no App)");
    }
  }
  return true;
}

// The answer is false whatever the state of the level.
bool IsDemo(NativeContext&, const NativeInfo&, std::uint32_t address) {
  NativeArgs(address).ReturnBool(false);
  return true;
}

// Handlers bound to several rows tell them apart by row.index, so a changed number here must be
// changed in their comparisons too. Each handler returns true even when it did nothing; scripts
// learn of failure only through the returned value, where there is one.
constexpr NativeEntry kEntries[] = {
    {0, 160, ReplayLevel},
    {0, 161, ChangeLevel},
    {0, 162, NoEffect},
    {0, 165, PrepareCutscene},
    {0, 166, StartCutscene},
    {0, 168, SetPausing},
    {0, 169, SetPausing},
    {0, 274, LevelOrStageNumber},
    {0, 275, LevelOrStageNumber},
    {0, 318, QuickLoad},
    {0, 319, QuickSave},
    {0, 320, Constant},
    {0, 321, RespawnStage},
    {0, 322, SetRespawnStage},
    {0, 323, IsStageLoaded},
    {0, 324, SpawnInRespawnStage},
    {0, 325, SpawnInStage},
    {0, 326, SetRespawnStageFromTargetable},
    {0, 327, AddRespawnPoint},
    {0, 328, AtRespawn},
    {0, 329, DeductLives},
    {0, 331, Constant},
    {0, 332, Constant},
    {0, 333, Constant},
    {0, 334, Constant},
    {0, 389, IsDemo},
};

}  // namespace
}  // namespace flow_natives

// The span points at a constant array that lives as long as the program, so callers may keep it.
std::span<const NativeEntry> LevelFlowNatives() { return flow_natives::kEntries; }

}  // namespace zov::script::natives
