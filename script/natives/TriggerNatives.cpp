// Script-trigger natives: testing, deleting and grouping trigger volumes, their distance
// and health, the box switches for edges and ladders, and five constants. The natives that
// make the single volumes are the triggers' own (CreateTriggerNative).
#include <algorithm>
#include <cmath>

#include "script/LevelScriptTriggers.h"
#include "script/NativeArgs.h"
#include "script/Natives.h"
#include "script/natives/NativeContext.h"
#include "script/natives/NativeFamilies.h"
#include "world/LevelData.h"
#include "world/Stage.h"
#include "world/StageRecords.h"

namespace zov::script::natives {

namespace {

using game::LevelScriptTriggers;
using game::TriggerVolume;

// One null answer covers three cases: no level, no trigger object, or one of another class, since
// dynamic_cast on a null pointer gives null too. The handlers below test just this result.
LevelScriptTriggers* Volumes(NativeContext& context) {
  game::LevelData* level = context.level;
  return level != nullptr ? dynamic_cast<LevelScriptTriggers*>(level->ScriptTriggersRef.get()) : nullptr;
}

// The kind has to match as well as the id: a box's id passed where a group is wanted gives null,
// as an unknown id does. Handlers may therefore use the kind's own fields without a further test.
TriggerVolume* VolumeOf(NativeContext& context, std::uint32_t id, std::uint32_t kind) {
  LevelScriptTriggers* volumes = Volumes(context);
  TriggerVolume* v = volumes != nullptr ? volumes->FindById(id) : nullptr;
  return v != nullptr && v->kind == kind ? v : nullptr;
}

// Without volumes the script reads false. The handler's own true means that the native was carried
// out, not that the trigger fired.
bool TestTrigger(NativeContext& context, const NativeInfo&, std::uint32_t address) {
  NativeArgs args(address);
  LevelScriptTriggers* volumes = Volumes(context);
  args.ReturnBool(volumes != nullptr && volumes->Test(args.Word(0)));
  return true;
}

// The script gets 0 whether or not something was deleted. 0 is also what NewGroup answers on
// failure, so a variable assigned from this call ends up holding no trigger.
bool Nullify(NativeContext& context, const NativeInfo&, std::uint32_t address) {
  NativeArgs args(address);
  if (LevelScriptTriggers* volumes = Volumes(context); volumes != nullptr && args.Word(0) != 0) {
    volumes->Delete(args.Word(0));
  }
  args.ReturnInt(0);
  return true;
}

// Row 191 makes the AND group and row 192 the OR group; the two differ in the tag alone.
bool NewGroup(NativeContext& context, const NativeInfo& row, std::uint32_t address) {
  NativeArgs args(address);
  LevelScriptTriggers* volumes = Volumes(context);
  TriggerVolume* v = volumes != nullptr
                         ? volumes->Create(9, 36, row.index == 191 ? LevelScriptTriggers::kAndGroupTag
                                                                   : LevelScriptTriggers::kOrGroupTag)
                         : nullptr;
  // Room for the first member is made at once. If that fails, the new volume is deleted again, so
  // the script gets 0 and no half-made group stays behind.
  if (v != nullptr && !volumes->GrowMembers(v, 1)) {
    volumes->Delete(v->record);
    v = nullptr;
  }
  args.ReturnWord(v != nullptr ? v->record : 0);
  return true;
}

// ZsAddTriggerToGroup / ZsRemoveTriggerFromGroup (group, member) -> bool.
bool GroupMember(NativeContext& context, const NativeInfo& row, std::uint32_t address) {
  NativeArgs args(address);
  const std::uint32_t groupId = args.Word(0), member = args.Word(1);
  TriggerVolume* group = VolumeOf(context, groupId, 9);
  bool done = false;
  // A group can't hold itself or the empty id 0. The member is kept as a bare id and isn't looked
  // up here.
  if (group != nullptr && member != 0 && member != groupId) {
    auto it = std::find(group->members.begin(), group->members.end(), member);
    // Adding a member twice or removing an absent one changes nothing and answers false.
    if (row.index == 193 && it == group->members.end()) {
      const auto count = static_cast<std::uint32_t>(group->members.size());
      // The capacity is kept apart from the vector's own: with 3 members and a capacity of 3,
      // GrowMembers is asked for 4, and a refusal leaves the group as it was. Volumes can't be
      // null here, because the group was found through it.
      if (count < group->memberCapacity || Volumes(context)->GrowMembers(group, count + 1)) {
        group->members.push_back(member);
        done = true;
      }
    } else if (row.index == 194 && it != group->members.end()) {
      *it = group->members.back();
      // The last member has just been copied over the removed one, so taking B out of A, B, C, D
      // leaves A, D, C. The members' order is not kept.
      group->members.pop_back();
      done = true;
    }
  }
  args.ReturnBool(done);
  return true;
}

// One handler serves many rows, so the row goes along to tell CreateTriggerNative which volume is
// wanted.
bool CreateVolume(NativeContext& context, const NativeInfo& row, std::uint32_t address) {
  const std::uint32_t id = CreateTriggerNative(context.level, row, address);
  NativeArgs(address).ReturnWord(id);
  return true;
}

bool GetDistance(NativeContext& context, const NativeInfo&, std::uint32_t address) {
  NativeArgs args(address);
  TriggerVolume* v = VolumeOf(context, args.Word(0), 1);
  // An id that is no distance volume reads as far away, not as 0, which a script would take for
  // very near.
  args.ReturnFloat(v != nullptr ? v->distance : TriggerVolume::kFarDistance);
  return true;
}

// ZsSwitchEdgesInsideBoxTrigger / ZsSwitchLadderInsideBoxTrigger (box id, flag).
bool SwitchInsideBox(NativeContext& context, const NativeInfo& row, std::uint32_t address) {
  NativeArgs args(address);
  game::LevelData* level = context.level;
  TriggerVolume* box = VolumeOf(context, args.Word(0), 2);
  if (box == nullptr || level == nullptr) return true;
  const bool flag = args.Bool(1);
  if (row.index == 199) {
    for (game::EdgeSet& set : level->EdgeSets) {
      for (game::Edge& edge : set.Edges) {
        // Both ends must lie in the box. An edge that crosses its side keeps its present state,
        // whatever the flag.
        if (TriggerBoxContains(*box, edge.P0) && TriggerBoxContains(*box, edge.P1)) edge.Valid = flag;
      }
    }
  } else {
    for (const std::shared_ptr<game::Stage>& stage : level->Stages) {
      if (!stage) continue;
      for (game::Ladder& ladder : stage->Ladders) {
        // A ladder is judged by its Position alone, so its other parts may reach out of the box.
        if (TriggerBoxContains(*box, ladder.Position)) ladder.Valid = flag;
      }
    }
  }
  return true;
}

bool Constant(NativeContext&, const NativeInfo& row, std::uint32_t address) {
  static constexpr std::int32_t kValues[] = {24, 25, 31, 32, 30};  // 202 to 206
  // The row number is the index: 204 reads kValues[2] and answers 31. A row outside 202 to 206
  // would read past the array.
  NativeArgs(address).ReturnInt(kValues[row.index - 202]);
  return true;
}

// ZsGetTriggerHealth (id) -> int: the health truncated toward zero.
bool GetHealth(NativeContext& context, const NativeInfo&, std::uint32_t address) {
  NativeArgs args(address);
  TriggerVolume* v = VolumeOf(context, args.Word(0), 8);
  const float h = v != nullptr ? v->health : 0.0f;
  // Converting a float outside the int range is undefined in C++, so NaN, infinities and
  // magnitudes from 2^31 up answer 0. Otherwise 12.9 gives 12 and -0.5 gives 0.
  args.ReturnInt(std::isfinite(h) && std::fabs(h) < 2147483648.0f ? static_cast<std::int32_t>(h) : 0);
  return true;
}

// ZsSetTriggerHealth (id, int value): the health becomes the value.
bool SetHealth(NativeContext& context, const NativeInfo&, std::uint32_t address) {
  NativeArgs args(address);
  // A float holds whole numbers exactly up to 2^24; 16777217 is stored as 16777216.
  if (TriggerVolume* v = VolumeOf(context, args.Word(0), 8)) v->health = static_cast<float>(args.Int(1));
  return true;
}

// Handlers shared by several rows choose their action by row.index, so a row's number and its
// handler must be changed together.
constexpr NativeEntry kTriggerEntries[] = {
    {0, 189, TestTrigger},  {0, 190, Nullify},        {0, 191, NewGroup},        {0, 192, NewGroup},
    {0, 193, GroupMember},  {0, 194, GroupMember},    {0, 195, CreateVolume},    {0, 196, CreateVolume},
    {0, 197, GetDistance},  {0, 198, CreateVolume},   {0, 199, SwitchInsideBox}, {0, 200, SwitchInsideBox},
    {0, 202, Constant},     {0, 203, Constant},       {0, 204, Constant},        {0, 205, Constant},
    {0, 206, Constant},     {0, 207, CreateVolume},   {0, 208, CreateVolume},    {0, 209, CreateVolume},
    {0, 210, CreateVolume}, {0, 211, CreateVolume},   {0, 212, CreateVolume},    {0, 213, CreateVolume},
    {0, 214, CreateVolume}, {0, 215, CreateVolume},   {0, 216, GetHealth},       {0, 217, SetHealth},
};

}  // namespace

std::span<const NativeEntry> TriggerNatives() { return kTriggerEntries; }

}  // namespace zov::script::natives
