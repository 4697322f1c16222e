// AI natives. Scripts direct the AI through a selection: AISelect picks an agent by its
// owner's name, AISelectSequence one of its three command lists, AIGroupSelect a group; the
// other natives act on what is selected and do nothing without it. The selections are read
// through the context's accessors, so an agent, list or group that has gone reads as none.
#include <cstring>
#include <memory>
#include <vector>

#include "base/CaseInsensitiveCompare.h"
#include "characters/Character.h"
#include "characters/Player.h"
#include "npcs/AiAgent.h"
#include "npcs/AiCommandList.h"
#include "npcs/AiGroup.h"
#include "npcs/AiProfile.h"
#include "script/LevelTriggerManager.h"
#include "script/MemoryManager.h"
#include "script/NativeArgs.h"
#include "script/Natives.h"
#include "script/natives/NativeContext.h"
#include "script/natives/NativeFamilies.h"
#include "world/LevelData.h"
#include "world/StageRecords.h"

namespace zov::script::natives {

namespace {

using game::AiAgent;
using game::AiCommand;
using game::AiCommandList;
namespace AiKind = game::AiCommandKind;

// May be null. Callers either test the result or hand it to the append helpers, which treat null
// as nothing to do.
AiCommandList* AiSelectedList(NativeContext& context) {
  return static_cast<AiCommandList*>(ContextCommandList(context));
}

// The name must not be null; AiFindAgent rejects that before it gets here. An agent without an
// owner, or whose owner has no instance name, matches nothing.
bool AiOwnerNamed(const AiAgent* agent, const char* name) {
  return agent != nullptr && agent->owner != nullptr && agent->owner->InstanceName &&
         EqualsIgnoreCase(*agent->owner->InstanceName, name);
}

// The first agent of the level whose owner has that name, ignoring ASCII case.
AiAgent* AiFindAgent(NativeContext& context, const char* name) {
  game::LevelData* level = context.level;
  if (level == nullptr || name == nullptr) return nullptr;
  // List order decides between owners with the same name: later ones cannot be reached by name.
  for (AiAgent* agent : level->AiAgents) {
    if (AiOwnerNamed(agent, name)) return agent;
  }
  return nullptr;
}

// Appends unless there is no list or it is full.
void AiAppendTo(AiCommandList* list, const AiCommand& command) {
  // A full list drops the command silently. The natives that append return no value to the script,
  // so it is not told.
  if (list != nullptr && list->count >= 0 && list->count < AiCommandList::Capacity) list->Append(command);
}

void AiAppend(NativeContext& context, const AiCommand& command) { AiAppendTo(AiSelectedList(context), command); }

// Fields other than the kind keep AiCommand's defaults, so callers set just what their kind needs.
AiCommand AiCommandOfKind(std::int32_t kind) {
  AiCommand c;
  c.kind = kind;
  return c;
}

// What value means depends on the kind: Goto carries its arrival precision there, Wait and
// Precision their single argument. Kinds without a place pass an empty point.
AiCommand AiPointCommand(std::int32_t kind, const ni::NiPoint3& point, float value) {
  AiCommand c = AiCommandOfKind(kind);
  c.point = point;
  c.value = value;
  return c;
}

// Copies the struct byte for byte into VM memory, so AiProfile's layout is the layout scripts see.
// Reordering or resizing its fields breaks them, and AiSetProfile reads the same layout back.
void AiWriteProfile(std::uint32_t address, const game::AiProfile& profile) {
  std::memcpy(FromVmAddr(address), &profile, sizeof profile);
}

// ZsOrientNetFromWaypoint (net name, waypoint name): turns a chain-shaped net so that link
// slot 0 of every node walked points away from the node nearest the waypoint, and slot 1 back.
bool ZsOrientNetFromWaypoint(NativeContext& context, const NativeInfo&, std::uint32_t address) {
  NativeArgs args(address);
  game::LevelData* level = context.level;
  if (level == nullptr || level->AiNets.empty()) return true;
  game::AiNet* net = level->FindAiNet(args.String(0));
  game::Waypoint* waypoint = FindWaypointInStages(context, args.String(1));
  if (net == nullptr || waypoint == nullptr) return true;
  const game::AiNetNode* start = net->NearestNode(waypoint->Position);
  if (start == nullptr) return true;
  const auto count = static_cast<std::int32_t>(net->Nodes.size());
  // A link index outside the node array counts as no link, so it ends the walk instead of being
  // followed.
  auto valid = [count](std::int32_t i) { return i >= 0 && i < count; };
  // A chain that runs into a loop would bring the walk back for ever: each node is walked
  // at most once.
  std::vector<bool> walked(net->Nodes.size(), false);
  // NearestNode must return a pointer into this same Nodes array, since the index comes from
  // pointer subtraction.
  std::int32_t current = static_cast<std::int32_t>(start - net->Nodes.data());
  std::int32_t previous = -1;
  std::int32_t back = -1;
  std::int32_t writtenBefore = -1;  // slot 0 as written for the node before the current one
  // For a chain 0-1-2-3 walked from 0, node 0 ends with a link to 1 and node 1 with a link to 2.
  // Node 2 gets 3 in slot 0 and 1 in slot 1, and node 3 is left with a link count of 0.
  for (bool first = true;; first = false) {
    walked[static_cast<std::size_t>(current)] = true;
    game::AiNetNode& node = net->Nodes[static_cast<std::size_t>(current)];
    std::int32_t next = node.LinkCount >= 1 && valid(node.Links[0].Link) ? node.Links[0].Link : -1;
    // Slot 0 leading back to where the walk came from means the onward link is in slot 1. On the
    // first node previous is -1, so an unusable slot 0 also falls through to slot 1.
    if (next == previous) next = node.LinkCount >= 2 && valid(node.Links[1].Link) ? node.Links[1].Link : -1;
    // The onward link must be read from both slots before this write, because slot 0 and then slot
    // 1 are overwritten.
    node.Links[0].Link = next;
    if (back == -1) {
      node.LinkCount = 1;
    } else {
      node.Links[1].Link = back;
      node.LinkCount = 2;
    }
    // Slot 0 of the node before this one holds this node's index, which is what the next node
    // needs as its way back. The value is taken before writtenBefore moves on, and the first node
    // passes on -1, so the second node gets a single link too.
    back = first ? -1 : writtenBefore;
    writtenBefore = next;
    previous = current;
    current = next;
    if (next == -1) break;
    game::AiNetNode& reached = net->Nodes[static_cast<std::size_t>(next)];
    // A node with one link ends the chain. The test is skipped on the first step, so a direct
    // neighbour of the start is still walked and has its slot 0 rewritten.
    if (!first && reached.LinkCount == 1) {
      reached.LinkCount = 0;  // the far end of the chain
      break;
    }
    if (walked[static_cast<std::size_t>(next)]) break;
  }
  return true;
}

// AIQuery (owner name) -> whether such an agent exists. Unlike AISelect it leaves both selections
// as they are, so a script can probe a name in the middle of building a list.
bool AiQuery(NativeContext& context, const NativeInfo&, std::uint32_t address) {
  NativeArgs args(address);
  args.ReturnBool(AiFindAgent(context, args.String(0)) != nullptr);
  return true;
}

// AISelect (owner name) -> whether an agent was found. A failed search clears the old selection
// rather than keeping it.
bool AiSelect(NativeContext& context, const NativeInfo&, std::uint32_t address) {
  NativeArgs args(address);
  context.selectedAgent = AiFindAgent(context, args.String(0));
  // The selected list belonged to the agent chosen before, so commands added now would go to the
  // wrong agent. A script has to call AISelectSequence again after each AISelect.
  context.selectedCommandList = nullptr;
  args.ReturnBool(context.selectedAgent != nullptr);
  return true;
}

// AISelectSequence (1 to 3). The selection points at the agent's own list, not at a copy, so
// appended commands reach the agent directly. A number outside the range, such as 0 or 4, keeps
// the list selected before.
bool AiSelectSequence(NativeContext& context, const NativeInfo&, std::uint32_t address) {
  NativeArgs args(address);
  AiAgent* agent = ContextAgent(context);
  const std::int32_t n = args.Int(0);
  if (agent != nullptr && n >= 1 && n <= 3) context.selectedCommandList = &agent->List(n);
  return true;
}

// AISetSequenceLoop (on): sets the flag on the selected list alone. AIResetSequence does not touch
// it, so a list that is emptied and filled again keeps its loop setting.
bool AiSetSequenceLoop(NativeContext& context, const NativeInfo&, std::uint32_t address) {
  NativeArgs args(address);
  if (AiCommandList* list = AiSelectedList(context)) list->loop = args.Bool(0);
  return true;
}

// AIInstantAttack (none): against the level's character named "PLAYER".
bool AiInstantAttack(NativeContext& context, const NativeInfo&, std::uint32_t) {
  AiAgent* agent = ContextAgent(context);
  game::LevelData* level = context.level;
  if (agent == nullptr || level == nullptr) return true;
  // Searches the level's characters, not its agents, so the target needs no agent of its own. The
  // first match ends the search.
  for (game::Character* character : level->Characters) {
    if (character != nullptr && character->InstanceName && EqualsIgnoreCase(*character->InstanceName, "PLAYER")) {
      agent->Attack(character);
      break;
    }
  }
  return true;
}

// AIInstantEngage (none): takes the first entry of the level's player list, where AIInstantAttack
// goes by name. An empty list or a null first entry leaves the agent as it was.
bool AiInstantEngage(NativeContext& context, const NativeInfo&, std::uint32_t) {
  AiAgent* agent = ContextAgent(context);
  game::LevelData* level = context.level;
  if (agent != nullptr && level != nullptr && !level->Players.empty() && level->Players.front() != nullptr) {
    agent->Engage(level->Players.front());
  }
  return true;
}

bool AiInstantCalm(NativeContext& context, const NativeInfo&, std::uint32_t) {
  if (AiAgent* agent = ContextAgent(context)) agent->Calm();
  return true;
}

// AIGetState -> the agent's mode as a number, or 0 without a selected agent. Scripts see the raw
// enum value, so renumbering the modes changes what they read.
bool AiGetState(NativeContext& context, const NativeInfo&, std::uint32_t address) {
  NativeArgs args(address);
  AiAgent* agent = ContextAgent(context);
  args.ReturnInt(agent != nullptr ? static_cast<std::int32_t>(agent->mode) : 0);
  return true;
}

// AISetNodePrecision (value): written to the agent at once, whereas the Precision command waits in
// a list for its turn.
bool AiSetNodePrecision(NativeContext& context, const NativeInfo&, std::uint32_t address) {
  NativeArgs args(address);
  if (AiAgent* agent = ContextAgent(context)) agent->nodePrecision = args.Float(0);
  return true;
}

// AIResetSequence (none): empties the selected list immediately, unlike the Reset command, which
// is queued like the others. With the count back at 0 the full capacity is free for appending.
bool AiResetSequence(NativeContext& context, const NativeInfo&, std::uint32_t) {
  if (AiCommandList* list = AiSelectedList(context)) {
    list->step = 1;
    list->index = -1;
    list->count = 0;
  }
  return true;
}

// The commands that take a value, a flag or nothing: Wait, Precision, Guard, LookTarget
// (both forms), PlayerRun, PlayerFreeze and Reset.
bool AiAddSimpleCommand(NativeContext& context, const NativeInfo& row, std::uint32_t address) {
  NativeArgs args(address);
  AiCommand c;
  // One handler serves several native numbers, and the row tells which one the script called.
  switch (row.index) {
    case 346: c = AiPointCommand(AiKind::Wait, {}, args.Float(0)); break;
    case 347: c = AiPointCommand(AiKind::Precision, {}, args.Float(0)); break;
    // Only the low byte of the argument is kept: 1 stays 1, but 256 becomes 0.
    case 348: c = AiCommandOfKind(AiKind::Guard); c.flag = static_cast<std::uint8_t>(args.Word(0)); break;
    case 355: c = AiPointCommand(AiKind::LookTarget, {}, args.Float(0)); break;
    case 356: c = AiCommandOfKind(AiKind::LookTarget); break;
    case 360: c = AiCommandOfKind(AiKind::PlayerRun); c.flag = static_cast<std::uint8_t>(args.Word(0)); break;
    case 361: c = AiCommandOfKind(AiKind::PlayerFreeze); break;
    // Reached through native 362, the one number routed here without a case. A number added to the
    // table without its own case would also queue a Reset.
    default: c = AiCommandOfKind(AiKind::Reset); break;
  }
  AiAppend(context, c);
  return true;
}

// AIAddCommandGoto and AIAddCommandWarp toward a waypoint named by the script. Goto's
// arrival precision is 5 unless given.
bool AiAddWaypointCommand(NativeContext& context, const NativeInfo& row, std::uint32_t address) {
  NativeArgs args(address);
  // The waypoint is looked up now, not when the command runs; an unknown name adds nothing.
  // Argument 1 is read for native 351 alone, because 349 is the form without a precision.
  if (row.index == 358) AppendWarpCommand(context, AiSelectedList(context), args.String(0));
  else AppendGotoCommand(context, AiSelectedList(context), args.String(0), row.index == 351 ? args.Float(1) : 5.0f);
  return true;
}

// The forms with a point (x, y, z): Goto (with or without a precision), Look and Warp.
bool AiAddPointCommand(NativeContext& context, const NativeInfo& row, std::uint32_t address) {
  NativeArgs args(address);
  // The point fills arguments 0 to 2, which is why native 352 finds its precision in argument 3.
  const ni::NiPoint3 p{args.Float(0), args.Float(1), args.Float(2)};
  switch (row.index) {
    case 350: AiAppend(context, AiPointCommand(AiKind::Goto, p, 5.0f)); break;
    case 352: AiAppend(context, AiPointCommand(AiKind::Goto, p, args.Float(3))); break;
    case 354: AiAppend(context, AiPointCommand(AiKind::Look, p, 0.0f)); break;
    // Native 359, the remaining number routed to this handler.
    default: AiAppend(context, AiPointCommand(AiKind::Warp, p, 0.0f)); break;
  }
  return true;
}

// AIAddCommandLook (target name).
bool AiAddLookAtTarget(NativeContext& context, const NativeInfo&, std::uint32_t address) {
  NativeArgs args(address);
  // Passes the name's VM address rather than a string pointer, since AppendLookCommand resolves
  // the target from the address.
  AppendLookCommand(context, AiSelectedList(context), args.Word(0));
  return true;
}

// AIAddCommandAnimate (animation name): the command keeps the string's script address and
// reads it when it runs.
bool AiAddAnimate(NativeContext& context, const NativeInfo&, std::uint32_t address) {
  NativeArgs args(address);
  AiCommand c = AiCommandOfKind(AiKind::Animate);
  // The string must still be at this address when the command runs; a script that reuses the
  // memory sooner changes the animation name.
  c.name = args.Word(0);
  AiAppend(context, c);
  return true;
}

// AIGroupSelect (name) -> true: the level's group of exactly that name, or a new one.
bool AiGroupSelect(NativeContext& context, const NativeInfo&, std::uint32_t address) {
  NativeArgs args(address);
  // Cleared first, because the null test after the search decides whether a group has to be made.
  context.selectedGroup = nullptr;
  game::LevelData* level = context.level;
  const char* name = args.String(0);
  if (level != nullptr) {
    if (name != nullptr) {
      for (const std::shared_ptr<game::AiGroup>& group : level->AiGroups) {
        // This comparison respects case, unlike the search for agents: "Guards" and "guards" are
        // two groups. A null name skips the search, so each such call makes another group.
        if (group && group->name && *group->name == name) {
          context.selectedGroup = group.get();
          break;
        }
      }
    }
    if (context.selectedGroup == nullptr) {
      // The group's heap record and name copy are taken without ending the game on a full
      // heap: the group is made without them.
      auto group = std::make_shared<game::AiGroup>(name);
      // The level's list keeps the group alive. The context stores a bare pointer, which would
      // dangle after this block without that shared ownership.
      level->AiGroups.push_back(group);
      context.selectedGroup = group.get();
    }
  }
  // True is returned even without a level, when no group has been selected.
  args.ReturnBool(true);
  return true;
}

// AIGroupAddMember (four numbers) -> whether both a group and an agent were selected. The result
// says nothing about what AddMember did with them.
bool AiGroupAddMember(NativeContext& context, const NativeInfo&, std::uint32_t address) {
  NativeArgs args(address);
  game::AiGroup* group = ContextGroup(context);
  AiAgent* agent = ContextAgent(context);
  const bool both = group != nullptr && agent != nullptr;
  if (both) group->AddMember(agent, args.Float(0), args.Float(1), args.Float(2), args.Float(3));
  args.ReturnBool(both);
  return true;
}

// AIGroupDetach -> whether both a group and an agent were selected, which is true even if the
// agent was not in that group.
bool AiGroupDetach(NativeContext& context, const NativeInfo&, std::uint32_t address) {
  NativeArgs args(address);
  game::AiGroup* group = ContextGroup(context);
  AiAgent* agent = ContextAgent(context);
  const bool both = group != nullptr && agent != nullptr;
  if (both) group->RemoveMember(agent);
  args.ReturnBool(both);
  return true;
}

// AIGroupSetCapacities (attackers, shooters): both are stored as floats, without a range check.
bool AiGroupSetCapacities(NativeContext& context, const NativeInfo&, std::uint32_t address) {
  NativeArgs args(address);
  if (game::AiGroup* group = ContextGroup(context)) {
    group->attackerCapacity = args.Float(0);
    group->shooterCapacity = args.Float(1);
  }
  return true;
}

// AIGroupSetActive (on): changes the group's own flag and leaves the active flags of its members
// alone.
bool AiGroupSetActive(NativeContext& context, const NativeInfo&, std::uint32_t address) {
  NativeArgs args(address);
  if (game::AiGroup* group = ContextGroup(context)) group->active = args.Bool(0);
  return true;
}

// AIGetDefaultProfile: the profile is written over the argument block itself, starting at its
// first word, so the script must have room there for a whole AiProfile.
bool AiGetDefaultProfile(NativeContext&, const NativeInfo&, std::uint32_t address) {
  AiWriteProfile(address, game::AiProfile{});
  return true;
}

// AIGetProfile: fills the block in every case. Without a selected agent the script receives the
// default profile, the same bytes AIGetDefaultProfile writes.
bool AiGetProfile(NativeContext& context, const NativeInfo&, std::uint32_t address) {
  game::AiProfile out;
  if (AiAgent* agent = ContextAgent(context)) game::AiProfile::Assign(out, agent->profile);
  AiWriteProfile(address, out);
  return true;
}

// AISetProfile: the reverse of AIGetProfile, taking a whole AiProfile from the argument block. A
// script that wants to change one field reads the profile first, since every field is handed over.
bool AiSetProfile(NativeContext& context, const NativeInfo&, std::uint32_t address) {
  AiAgent* agent = ContextAgent(context);
  if (agent == nullptr) return true;
  game::AiProfile in;
  std::memcpy(&in, FromVmAddr(address), sizeof in);
  agent->SetProfile(in);
  return true;
}

bool AiSetMap(NativeContext& context, const NativeInfo&, std::uint32_t address) {
  NativeArgs args(address);
  AiAgent* agent = ContextAgent(context);
  game::LevelData* level = context.level;
  // The search result is passed on unchecked, so SetNet has to cope with null for a name that
  // matches no net.
  if (agent != nullptr && level != nullptr) agent->SetNet(level->FindAiNet(args.String(0)));
  return true;
}

bool AiSetDebug(NativeContext& context, const NativeInfo&, std::uint32_t address) {
  NativeArgs args(address);
  if (AiAgent* agent = ContextAgent(context)) agent->debug = args.Bool(0);
  return true;
}

// AIGetActive -> false both for an inactive agent and when none is selected; a script that must
// tell them apart checks the result of AISelect.
bool AiGetActive(NativeContext& context, const NativeInfo&, std::uint32_t address) {
  NativeArgs args(address);
  AiAgent* agent = ContextAgent(context);
  args.ReturnBool(agent != nullptr && agent->active);
  return true;
}

// AISetActive (on): an inactive agent's owner stands frozen.
bool AiSetActive(NativeContext& context, const NativeInfo&, std::uint32_t address) {
  NativeArgs args(address);
  AiAgent* agent = ContextAgent(context);
  if (agent == nullptr) return true;
  agent->active = args.Bool(0);
  // Reads the flag just stored, so the assignment has to come first. Switching the agent on again
  // also unfreezes its owner.
  if (agent->owner != nullptr) agent->owner->SetFrozen(!agent->active);
  return true;
}

// AISetActiveAll (on): one switch on the level, which needs no selection. The agents' own flags
// stay as they were, and no owner is frozen or released here.
bool AiSetActiveAll(NativeContext& context, const NativeInfo&, std::uint32_t address) {
  NativeArgs args(address);
  if (game::LevelData* level = context.level) level->AiActive = args.Bool(0);
  return true;
}

// AIIsPlayerFrozen -> whether the agent of the character named "PLAYER" runs a
// PlayerFreeze command. The agent selection is kept; the list selection is cleared.
bool AiIsPlayerFrozen(NativeContext& context, const NativeInfo&, std::uint32_t address) {
  NativeArgs args(address);
  AiAgent* remembered = ContextAgent(context);
  context.selectedCommandList = nullptr;
  const AiAgent* player = AiFindAgent(context, "PLAYER");
  // Writes back what the accessor returned, so an agent that had already gone becomes a plain null
  // selection.
  context.selectedAgent = remembered;
  // Looks at the command being run, not at the lists: a PlayerFreeze still waiting in a list does
  // not count.
  args.ReturnBool(player != nullptr && player->current.kind == AiKind::PlayerFreeze);
  return true;
}

// Ties native numbers to handlers. Where several numbers share a handler, it tells them apart by
// row.index, so moving a number to another handler also means changing the cases there.
constexpr NativeEntry kAiEntries[] = {
    {0, 271, ZsOrientNetFromWaypoint},
    {0, 335, AiQuery},
    {0, 336, AiSelect},
    {0, 337, AiSelectSequence},
    {0, 338, AiSetSequenceLoop},
    {0, 340, AiInstantAttack},
    {0, 341, AiInstantEngage},
    {0, 342, AiInstantCalm},
    {0, 343, AiGetState},
    {0, 344, AiSetNodePrecision},
    {0, 345, AiResetSequence},
    {0, 346, AiAddSimpleCommand},
    {0, 347, AiAddSimpleCommand},
    {0, 348, AiAddSimpleCommand},
    {0, 349, AiAddWaypointCommand},
    {0, 350, AiAddPointCommand},
    {0, 351, AiAddWaypointCommand},
    {0, 352, AiAddPointCommand},
    {0, 353, AiAddLookAtTarget},
    {0, 354, AiAddPointCommand},
    {0, 355, AiAddSimpleCommand},
    {0, 356, AiAddSimpleCommand},
    {0, 357, AiAddAnimate},
    {0, 358, AiAddWaypointCommand},
    {0, 359, AiAddPointCommand},
    {0, 360, AiAddSimpleCommand},
    {0, 361, AiAddSimpleCommand},
    {0, 362, AiAddSimpleCommand},
    {0, 363, AiGroupSelect},
    {0, 364, AiGroupAddMember},
    {0, 365, AiGroupDetach},
    {0, 366, AiGroupSetCapacities},
    {0, 367, AiGroupSetActive},
    {0, 370, AiGetDefaultProfile},
    {0, 371, AiGetProfile},
    {0, 372, AiSetProfile},
    {0, 373, AiSetMap},
    {0, 374, AiSetDebug},
    {0, 375, AiGetActive},
    {0, 376, AiSetActive},
    {0, 377, AiSetActiveAll},
    {0, 378, AiIsPlayerFrozen},
};

}  // namespace

// The returned span views a constant array with static lifetime, so callers may keep it.
std::span<const NativeEntry> AiNatives() { return kAiEntries; }

}  // namespace zov::script::natives

namespace zov::script {

// The list is a parameter, so the caller need not have it selected. The command stores the
// waypoint's position, not its name, and an unknown name leaves the list unchanged.
void AppendGotoCommand(const NativeContext& context, game::AiCommandList* list, const char* waypointName,
                       float precision) {
  if (list == nullptr) return;
  if (const game::Waypoint* waypoint = FindWaypointInStages(context, waypointName)) {
    natives::AiAppendTo(list, natives::AiPointCommand(game::AiCommandKind::Goto, waypoint->Position, precision));
  }
}

void AppendLookCommand(const NativeContext& context, game::AiCommandList* list, std::uint32_t nameAddr) {
  if (list == nullptr) return;
  game::LevelTriggerManager* table = GetTriggers(context);
  game::Trigger* entry = ResolveTarget(context, nameAddr);
  // The position is fixed when the command is added, so a target that moves later is not followed.
  // An unresolved name still adds a command, aimed at the zero point, where Goto and Warp would
  // add none.
  const ni::NiPoint3 at = entry != nullptr && table != nullptr ? table->GetPosition(entry) : ni::NiPoint3{};
  natives::AiAppendTo(list, natives::AiPointCommand(game::AiCommandKind::Look, at, 0.0f));
}

// Handles a null list and an unknown waypoint as AppendGotoCommand does; the value is 0 because a
// warp is given no precision.
void AppendWarpCommand(const NativeContext& context, game::AiCommandList* list, const char* waypointName) {
  if (list == nullptr) return;
  if (const game::Waypoint* waypoint = FindWaypointInStages(context, waypointName)) {
    natives::AiAppendTo(list, natives::AiPointCommand(game::AiCommandKind::Warp, waypoint->Position, 0.0f));
  }
}

}  // namespace zov::script
