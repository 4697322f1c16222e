// The set-up of a delivered stage file: its records, rooms, tree, links and lights, the
// level-animation bindings, the marker pass, and the player at "Start".
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/CaseInsensitiveCompare.h"
#include "base/QSort.h"
#include "characters/Character.h"
#include "characters/CharacterDefFactory.h"
#include "characters/Player.h"
#include "characters/PlayerDef.h"
#include "scene/NiBsp.h"
#include "scene/NiExtraData.h"
#include "scene/NiNode.h"
#include "scene/NiRoom.h"
#include "scene/NiRoomGroup.h"
#include "scene/NiSequence.h"
#include "scene/NiStream.h"
#include "scene/NiVKTObjects.h"
#include "script/ScriptTriggers.h"
#include "script/TriggerManager.h"
#include "world/Camera.h"
#include "world/Def.h"
#include "world/DefLibrary.h"
#include "world/DefScene.h"
#include "world/GameObject.h"
#include "world/LevelAnimations.h"
#include "world/LevelData.h"
#include "world/LightManager.h"
#include "world/LMSource.h"
#include "world/Stage.h"

namespace zov::game {

namespace {

// First word of the 16-byte extra-data blobs that ReadTaggedPoint accepts; three floats follow it.
constexpr std::uint32_t kTaggedPoint = 0x235623;
// One AI node record: three position floats (12 bytes), then eight 16-bit links (16 bytes).
constexpr std::size_t kAiNodeBytes = 28;
// One edge record: two end points of three floats each.
constexpr std::size_t kEdgeBytes = 24;
// The longest net or waypoint name kept, in characters; anything longer is cut.
constexpr std::size_t kShortName = 15;

// Copies the bytes instead of casting the pointer, since a blob gives no promise of float
// alignment. The caller must have checked that four bytes are there.
float ReadF32(const std::uint8_t* p) {
  float value;
  std::memcpy(&value, p, 4);
  return value;
}

// The bytes a blob really holds of what its size field claims.
std::size_t HeldBytes(const ni::NiExtraData& extra) {
  return std::min<std::size_t>(extra.byteCount, extra.bytes.size());
}

// The heading within the parent only, as it reads the local rotation; pitch and roll are dropped.
float HeadingOf(const ni::NiAVObject& object) {
  float heading = 0.0f, pitch = 0.0f, roll = 0.0f;
  MatrixToAngles(object.local.rotation, heading, pitch, roll);
  return heading;
}

// Ascending by MinX, in the three-way form QSort takes.
int CompareMinX(const void* a, const void* b) {
  const float x = static_cast<const Edge*>(a)->MinX, y = static_cast<const Edge*>(b)->MinX;
  return x < y ? -1 : (x > y ? 1 : 0);
}

}  // namespace

// A turn about +Y alone. MatrixToAngles reads the heading back from m[0][2] = -sin and m[2][2] =
// cos, so the signs here and there must change together. A heading of pi/2 gives m[0][2] = -1 and
// m[2][2] = 0.
ni::NiMatrix3 HeadingRotation(float heading) {
  const float c = std::cos(heading), s = std::sin(heading);
  ni::NiMatrix3 r;
  r.m[0][0] = c, r.m[0][1] = 0.0f, r.m[0][2] = -s;
  r.m[1][0] = 0.0f, r.m[1][1] = 1.0f, r.m[1][2] = 0.0f;
  r.m[2][0] = s, r.m[2][1] = 0.0f, r.m[2][2] = c;
  return r;
}

// Splits a rotation into three angles in radians. Returns false when the pitch is straight up or
// down: heading and roll then turn about the same axis, so roll is set to 0 and the heading takes
// the whole turn.
bool MatrixToAngles(const ni::NiMatrix3& rotation, float& heading, float& pitch, float& roll) {
  constexpr float kHalfPi = 1.57079632679f;
  const float e12 = rotation.m[1][2];
  // The clamp comes before asin because rounding can leave the element slightly past 1, say
  // 1.0000001, where asin yields NaN.
  pitch = e12 <= -1.0f ? -kHalfPi : (e12 >= 1.0f ? kHalfPi : std::asin(e12));
  if (pitch > -kHalfPi && pitch < kHalfPi) {
    heading = -FastAtan2(rotation.m[0][2], rotation.m[2][2]);
    roll = -FastAtan2(rotation.m[1][0], rotation.m[1][1]);
    return true;
  }
  // Here the elements used above shrink to zero with the cosine of the pitch, so the heading comes
  // from the first row instead.
  roll = 0.0f;
  heading = pitch <= -kHalfPi ? FastAtan2(-rotation.m[0][1], rotation.m[0][0])
                              : -FastAtan2(-rotation.m[0][1], rotation.m[0][0]);
  return false;
}

// Walks the object's extra-data chain and returns the first tagged point. With none it returns the
// zero point, which callers can't tell from a stored zero: a ladder then gets height 0 and a lamp
// range 0.
ni::NiPoint3 ReadTaggedPoint(const ni::NiObjectNET* object) {
  if (object == nullptr) return {};
  for (const ni::NiExtraData* extra = object->extraData.Get(); extra != nullptr; extra = extra->next.Get()) {
    // The exact class name keeps derived kinds, such as string data, out. Both the claimed size
    // and the bytes really held are checked before anything is read.
    if (extra->GetClassName() != "NiExtraData" || extra->byteCount != 16 || extra->bytes.size() < 16) continue;
    std::uint32_t tag;
    std::memcpy(&tag, extra->bytes.data(), 4);
    if (tag != kTaggedPoint) continue;
    const std::uint8_t* p = extra->bytes.data();
    return {ReadF32(p + 4), ReadF32(p + 8), ReadF32(p + 12)};
  }
  return {};
}

// Goes over the top-level objects three times, because their order in the file is not relied on:
// first records and rooms, then sequences, then instances and lights. The marker pass runs between
// the last two and needs the rooms, Bsp and bindings of the earlier ones. Triggers and the player
// come last, and Loaded is set only when all of it is done.
void Stage::SetupScene(ni::NiStream& stream, LevelAnimations* animations) {
  const bool hadPlayers = Level->Players.empty();  // true: none when the set-up began
  std::vector<ni::NiObject*> top;
  for (std::uint32_t id : stream.GetTopLevelLinkIds()) {
    if (ni::NiObject* object = stream.ResolveLinkID(id)) top.push_back(object);
  }

  // AI nets and edges go into the level, not the stage, so a stage loaded again must not add them
  // twice. The level remembers the stage names, compared without case. The flag is taken before
  // the name is added, or a first load would find itself and skip its records.
  std::vector<std::string>& withAiRecords = Level->StagesWithAiRecords;
  const bool aiRecordsKept = std::any_of(withAiRecords.begin(), withAiRecords.end(),
                                         [this](const std::string& stage) { return EqualsIgnoreCase(stage, Name); });
  if (!aiRecordsKept) withAiRecords.push_back(Name);
  for (ni::NiObject* object : top) {
    auto* named = dynamic_cast<ni::NiObjectNET*>(object);
    if (named != nullptr && EqualsIgnoreCase(named->name, "AINets")) {
      if (!aiRecordsKept) ReadAiNets(dynamic_cast<ni::NiNode*>(object));
      continue;
    }
    if (named != nullptr && EqualsIgnoreCase(named->name, "Edges")) {
      if (!aiRecordsKept) ReadEdges(named);
      continue;
    }
    // The file's room only carries content: its children move into the level's room of the same
    // name, and a room with no such match is skipped.
    if (auto* room = dynamic_cast<ni::NiRoom*>(object)) {
      if (!Level->Rooms) continue;
      auto* levelRoom = dynamic_cast<ni::NiRoom*>(FindObjectByName(Level->Rooms.Get(), room->name.c_str()));
      if (levelRoom == nullptr) continue;
      // A copy: handing a child over takes it out of the stage's room.
      const std::vector<ni::NiPointer<ni::NiAVObject>> children = room->GetChildren();
      for (const ni::NiPointer<ni::NiAVObject>& child : children) {
        if (!child) continue;
        levelRoom->AddObject(child.Get());
        // Remembers what this stage brought, which is how another stage's marker pass knows to
        // leave these children alone.
        RoomObjects.push_back(child);
      }
      FilledRooms.emplace_back(levelRoom);
      levelRoom->UpdateEffects();
      levelRoom->UpdateProperties();
      levelRoom->UpdateDownward(Time, true);
      continue;
    }
    // Must be set before the marker pass, where PrepareAnimatedObject looks through its mesh
    // records to tell moving geometry from static.
    if (auto* bsp = dynamic_cast<ni::NiBsp*>(object)) {
      Bsp = bsp;
      continue;
    }
    auto* sceneObject = dynamic_cast<ni::NiAVObject*>(object);
    if (sceneObject == nullptr) continue;
    const std::string& name = sceneObject->name;
    // The link is carried in the name itself: "LinkStart:Hall" gives "Hall", and "LinkStart:NULL"
    // gives an empty string. Unlike the group names below, the prefix is matched with case.
    if (name.compare(0, 10, "LinkStart:") == 0) {
      const std::string rest = name.substr(10);
      LinkStart = rest == "NULL" ? std::string() : rest;
      continue;
    }
    if (name.compare(0, 8, "LinkEnd:") == 0) {
      const std::string rest = name.substr(8);
      LinkEnd = rest == "NULL" ? std::string() : rest;
      continue;
    }
    auto* node = dynamic_cast<ni::NiNode*>(object);
    if (node == nullptr) continue;
    if (EqualsIgnoreCase(name, "Waypoints")) {
      ReadWaypoints(node);
    } else if (EqualsIgnoreCase(name, "Triggers")) {
      // Attached and updated now, so the triggers have their world placement before
      // RegisterStageTriggers runs.
      Node->AttachChild(node, true);
      node->UpdateDownward(Time, true);
    } else if (EqualsIgnoreCase(name, "Ladders")) {
      ReadLadders(node);
    }
  }
  if (Level->Rooms) Level->Rooms->UpdateWorldBound();

  // A pass of its own, so that every room is filled before the first sequence is bound, wherever
  // the sequences stand in the list.
  for (ni::NiObject* object : top) {
    if (auto* sequence = dynamic_cast<ni::NiSequence*>(object)) BindSequence(sequence, animations);
  }

  // Set only while the marker pass runs. PrepareObject and IsDrivenByAnimation look up animation
  // targets through it, and with null they find none.
  BindingAnimations = animations;
  // The pass prepares each filled room's own children (its out-portals, walls and fixtures)
  // but for what another stage brought to a room both fill (that stage's load made its
  // markers), and not the objects, lamps and effects that stand in the room. A copy of each
  // room's children: the pass may add effects below the marked nodes and in the room.
  auto among = [](const auto& list, const ni::NiAVObject* object) {
    return std::find(list.begin(), list.end(), object) != list.end();
  };
  // True when a different stage of the level lists this very object among its RoomObjects; objects
  // are compared by pointer, not by name.
  auto anotherStages = [this, &among](const ni::NiAVObject* object) {
    for (const std::shared_ptr<Stage>& stage : Level->Stages) {
      if (stage && stage.get() != this && among(stage->RoomObjects, object)) return true;
    }
    return false;
  };
  for (const ni::NiPointer<ni::NiRoom>& room : std::vector<ni::NiPointer<ni::NiRoom>>(FilledRooms)) {
    const std::vector<ni::NiPointer<ni::NiAVObject>> children = room->GetChildren();
    for (const ni::NiPointer<ni::NiAVObject>& child : children) {
      if (!child) continue;
      const bool own = among(room->outPortals, child.Get()) || among(room->walls, child.Get()) ||
                       among(room->fixtures, child.Get());
      if (own && !anotherStages(child.Get())) PrepareObject(child.Get());
    }
  }
  BindingAnimations = nullptr;

  for (ni::NiObject* object : top) {
    auto* node = dynamic_cast<ni::NiNode*>(object);
    if (node == nullptr || node->name.empty()) continue;
    if (EqualsIgnoreCase(node->name, "Instances")) {
      ReadInstances(node);
    } else if (EqualsIgnoreCase(node->name, "Lights")) {
      ReadLights(node);
    }
  }

  // PlacePlayer needs the waypoints read in the first pass. Level->Player is tested again after
  // it, since the player may not have existed before.
  if (Level->TriggerManagerRef) Level->TriggerManagerRef->RegisterStageTriggers(this);
  PlacePlayer(hadPlayers);
  if (Level->TriggerManagerRef) Level->TriggerManagerRef->RebindAll();
  if (Level->ScriptTriggersRef) Level->ScriptTriggersRef->ResolveAll();
  if (Level->Player != nullptr) Level->Player->AddRatRidePath(*this);
  Loaded = true;
}

// Each child with extra data becomes one net, its nodes read from the first blob in the child's
// chain.
void Stage::ReadAiNets(ni::NiNode* node) {
  if (node == nullptr) return;
  for (const ni::NiPointer<ni::NiAVObject>& child : node->GetChildren()) {
    if (!child || !child->extraData) continue;
    const ni::NiExtraData& blob = *child->extraData;
    auto net = std::make_shared<AiNet>();
    net->Name = child->name.substr(0, kShortName);
    // Whole records only: 60 held bytes make two nodes and the last 4 are ignored.
    net->Nodes.resize(HeldBytes(blob) / kAiNodeBytes);
    for (std::size_t j = 0; j < net->Nodes.size(); ++j) {
      const std::uint8_t* record = blob.bytes.data() + j * kAiNodeBytes;
      AiNetNode& aiNode = net->Nodes[j];
      aiNode.Position = {ReadF32(record), ReadF32(record + 4), ReadF32(record + 8)};
      for (int k = 0; k < 8; ++k) {
        std::int16_t link;
        std::memcpy(&link, record + 12 + 2 * k, 2);
        // An empty link keeps its slot, so the used ones may have gaps: links 3, -1, 7 fill slots
        // 0 and 2 and give a LinkCount of 2. LinkCount is a count, not the end of the used slots.
        if (link == -1) continue;
        aiNode.Links[k].Link = link;
        ++aiNode.LinkCount;
      }
    }
    // New nets go to the front, so the nets of one file end up in reverse order.
    Level->AiNets.insert(Level->AiNets.begin(), std::move(net));
  }
}

void Stage::ReadEdges(ni::NiObjectNET* object) {
  if (object == nullptr || !object->extraData) return;
  const ni::NiExtraData& blob = *object->extraData;
  EdgeSet set;
  set.Edges.resize(HeldBytes(blob) / kEdgeBytes);
  for (std::size_t i = 0; i < set.Edges.size(); ++i) {
    const std::uint8_t* record = blob.bytes.data() + i * kEdgeBytes;
    Edge& edge = set.Edges[i];
    edge.P0 = {ReadF32(record), ReadF32(record + 4), ReadF32(record + 8)};
    edge.P1 = {ReadF32(record + 12), ReadF32(record + 16), ReadF32(record + 20)};
    edge.MinX = std::min(edge.P0.x, edge.P1.x);
    edge.MaxX = std::max(edge.P0.x, edge.P1.x);
    edge.Valid = true;
  }
  if (!set.Edges.empty()) QSort(set.Edges.data(), set.Edges.size(), sizeof(Edge), CompareMinX);
  // A running maximum, so a search over edges sorted by MinX can stop early.
  for (std::size_t i = 1; i < set.Edges.size(); ++i) {
    // MaxX of 9, 4, 6 becomes 9, 9, 9. From here on MaxX is the furthest reach of this edge and
    // all before it, not the edge's own end, so it holds only while the order stays as sorted.
    set.Edges[i].MaxX = std::max(set.Edges[i].MaxX, set.Edges[i - 1].MaxX);
  }
  Level->EdgeSets.insert(Level->EdgeSets.begin(), std::move(set));
}

void Stage::ReadWaypoints(ni::NiNode* node) {
  Waypoints.clear();
  for (const ni::NiPointer<ni::NiAVObject>& child : node->GetChildren()) {
    // The first child of another type, or a null one, ends the list; later waypoints are not read.
    if (dynamic_cast<ni::NiVKTNode*>(child.Get()) == nullptr) break;
    Waypoints.push_back({child->local.translation, HeadingOf(*child), child->name.substr(0, kShortName)});
  }
}

void Stage::ReadLadders(ni::NiNode* node) {
  Ladders.clear();
  for (const ni::NiPointer<ni::NiAVObject>& child : node->GetChildren()) {
    if (!child) break;
    // x goes to Extra[0] and y, the height, to Extra[1]; z is not used.
    const ni::NiPoint3 tagged = ReadTaggedPoint(child.Get());
    Ladder ladder;
    ladder.Position = child->local.translation;
    ladder.Heading = HeadingOf(*child);
    ladder.Extra[0] = tagged.x;
    ladder.Extra[1] = tagged.y;
    ladder.Valid = true;
    Ladders.push_back(ladder);
  }
}

// Makes a light source from each child named "kind:rest"; children with no colon are passed over.
void Stage::ReadLights(ni::NiNode* node) {
  for (const ni::NiPointer<ni::NiAVObject>& child : node->GetChildren()) {
    if (dynamic_cast<ni::NiVKTNode*>(child.Get()) == nullptr || child->name.empty()) continue;
    const std::size_t colon = child->name.find(':');
    if (colon == std::string::npos) continue;
    // Shortens the node's own name, "LAVA:03" to "LAVA", and kind below refers to that name.
    child->name.resize(colon);
    const ni::NiPoint3 position = child->local.translation;
    const float range = ReadTaggedPoint(child.Get()).x;
    ni::NiColor colour{0.0f, 0.0f, 0.0f};
    // The first string in the chain gives the colour. Components that can't be parsed stay 0, so
    // "1,0.5" leaves blue at 0.
    for (const ni::NiExtraData* extra = child->extraData.Get(); extra != nullptr; extra = extra->next.Get()) {
      if (const auto* text = dynamic_cast<const ni::NiStringExtraData*>(extra)) {
        std::sscanf(text->text.c_str(), "%f,%f,%f", &colour.r, &colour.g, &colour.b);
        break;
      }
    }
    const std::string& kind = child->name;
    // A kind not listed below keeps type 0 and still gets its source.
    int type = 0;
    if (EqualsIgnoreCase(kind, "SLIME")) {
      type = 6;
    } else if (EqualsIgnoreCase(kind, "LAVA")) {
      type = 5;
    } else if (EqualsIgnoreCase(kind, "ALIEN_GOO")) {
      type = 7;
    } else if (EqualsIgnoreCase(kind, "LAMP")) {
      type = 1;
    }
    if (Level->LightManagerRef) {
      ni::NiPointer<LMSource> source;
      Level->LightManagerRef->AddSource(source, *Level, position, colour, range, type, true);
      if (source) Lamps.emplace_back(source.Get());
    }
  }
}

// Does nothing without a "Start" waypoint. A player who was already in play stays put; one that
// exists while the player list was empty at the start is moved to the waypoint; with no player at
// all, one is spawned there.
void Stage::PlacePlayer(bool playersWereEmpty) {
  const Waypoint* start = FindWaypoint("Start");
  if (start == nullptr) return;
  const ni::NiMatrix3 rotation = HeadingRotation(start->Heading);
  // One unit above the waypoint.
  const ni::NiPoint3 position{start->Position.x, start->Position.y + 1.0f, start->Position.z};
  if (Level->Player != nullptr) {
    if (!playersWereEmpty) return;
    auto* object = dynamic_cast<GameObject*>(Level->Player);
    if (Level->CameraRef && object != nullptr) Level->CameraRef->SetChaseTarget(object);
    if (object != nullptr) {
      object->SetTranslate(position);
      object->SetRotate(rotation);
    }
    return;
  }
  if (Level->Defs == nullptr) return;
  Def* def = nullptr;
  for (const std::unique_ptr<Def>& candidate : Level->Defs->Defs) {
    if (candidate && candidate->IsKind(DefKind::Character) && EqualsIgnoreCase(candidate->Name, "vek")) {
      def = candidate.get();
      break;
    }
  }
  // The library has no such character yet, so a definition is added and its load requested before
  // the spawn uses it.
  if (def == nullptr) {
    def = Level->Defs->Add(std::make_unique<PlayerDef>("vek"));
    RequestCharacterLoad(*def, Level->Services);
  }
  GameObject* spawned = def->Spawn(*Level, Level, position, rotation, "PLAYER");
  if (Level->CameraRef) Level->CameraRef->SetChaseTarget(dynamic_cast<Character*>(spawned));
}

}  // namespace zov::game
