#pragma once
#include <memory>
#include <string>
#include <vector>

#include "scene/NiPointer.h"
#include "scene/StreamClient.h"
#include "world/OccluderFade.h"
#include "world/Owner.h"
#include "world/StageRecords.h"

namespace zov::ni {
class NiAVObject;
class NiBsp;
class NiGeometry;
class NiObjectNET;
class NiGeometryGroup;
class NiNode;
class NiRoom;
class NiSequence;
class NiStream;
}  // namespace zov::ni
namespace zov::stream {
class Request;
}

namespace zov::game {

class LevelAnimations;
class LevelData;

// The stage code's shared conversions. The world is Y-up; a heading is an angle about +Y.
// The heading rotation: rows (cos h, 0, -sin h), (0, 1, 0), (sin h, 0, cos h).
ni::NiMatrix3 HeadingRotation(float heading);
// Heading, pitch and roll of a rotation; false at the poles (pitch of +-pi/2), where the
// roll is 0. HeadingRotation (h) gives back h.
bool MatrixToAngles(const ni::NiMatrix3& rotation, float& heading, float& pitch, float& roll);
// The three values of the object's first 16-byte extra data tagged 0x235623; zero when none.
ni::NiPoint3 ReadTaggedPoint(const ni::NiObjectNET* object);
// While set, dead characters fade out. A stage respawn sets it; a script native sets it.
inline bool DecomposeCorpses = true;
// A NiLODNode named "QDOutline" (ignoring case): its geometry is an outline level of detail.
bool IsOutlineLodNode(const ni::NiAVObject* object);
// Empties the normals, colours and texture sets of the outline geometry below the node.
void StripOutlineLod(ni::NiAVObject* node);

// A streamed section of a level: its own scene file, the objects spawned for it, the level
// rooms it filled, its collision tree and its records. LevelData keeps the stages.
class Stage : public Owner, public stream::Client {
 public:
  // Makes the stage node "Stage::m_spNode(<name>)" under the level's scene root and, with
  // a renderer, a static geometry group.
  Stage(LevelData* level, const std::string& name);
  // Unloads, takes the node out of the scene, releases the geometry group and rebinds the
  // trigger table so that no entry points into the stage.
  ~Stage() override;

  void Detach(GameObject* obj) override;
  bool IsKind(int flags) const override;
  ni::NiNode* GetAttachNode(GameObject* obj) override;
  bool OnStreamStep(stream::Request& request) override;

  // Asks the current load queue for the stage file; one request at a time.
  void Request();
  // Turns the delivered stage file into level content: nets, edges, rooms, tree, links,
  // waypoints, triggers, ladders, animation bindings, markers, instances, lights, and the
  // player at "Start".
  void SetupScene(ni::NiStream& stream, LevelAnimations* animations);
  void ReadAiNets(ni::NiNode* node);
  void ReadEdges(ni::NiObjectNET* object);
  void ReadWaypoints(ni::NiNode* node);
  void ReadLadders(ni::NiNode* node);
  void ReadLights(ni::NiNode* node);
  // The player at the "Start" waypoint: an existing one is moved there when the level had
  // no players as the set-up began; else one is spawned from the "vek" PlayerDef.
  void PlacePlayer(bool playersWereEmpty);

  // --- Instances ---
  // Reads the records (only when none are held) and spawns those that come with the load.
  void ReadInstances(ni::NiNode* node);
  // Null when refused or when the Def spawns nothing.
  GameObject* SpawnInstance(InstanceRecord& record, bool checkState);
  void SpawnNamedInstance(const char* name, bool checkState);
  // Brings the stage's pickups and destructables back.
  void Respawn();
  // Deletes what a respawn makes anew (every owned object but players, statics, liquids and
  // the marker effects) and stops the voices on the stage's objects and places.
  void ClearForRespawn();
  // Stops the voices of the trigger entries bound to the stage's waypoints and trigger
  // nodes: what a script placed on the stage's places, and no other stage's place of the
  // same name. Run before the entries let go of the places.
  void StopVoicesOnPlaces();
  void SpawnEmitterInstance(InstanceRecord& record);
  // The instance state of an id; 0 for an id the level's table does not hold.
  std::uint32_t GetInstanceState(std::uint32_t id) const;
  void SetInstanceState(std::uint32_t id, std::uint32_t state);
  // Per tick: occluder fades, owned objects, pickups near the player, the clock. Always true.
  bool UpdatePickups();
  // Per rendered frame.
  void UpdateFrame();
  // One owned object offered to the player; true when the player took it.
  bool CollectPickup(GameObject* object);

  // --- Scene markers ---
  void PrepareObject(ni::NiAVObject* object);
  void PrepareAnimatedObject(ni::NiAVObject* object);
  bool ApplyMarkers(ni::NiAVObject* object);
  bool IsDrivenByAnimation(ni::NiGeometry* geometry) const;

  // Drops everything the stage file brought: the voices on its places, the request,
  // animation bindings, objects (the marker effects among them), waypoints and instances,
  // the tree (which every body forgets), the stream, room contents and occluder fades. The
  // node, the ladders, the links and the geometry group stay.
  void Unload();
  bool HasRoom(const ni::NiRoom* room) const;
  // Offers a top-level sequence of the stage file to the level animation named like the
  // first object it controls: binds the animation's node from this stage and adds the
  // sequence to the animation.
  void BindSequence(ni::NiSequence* sequence, LevelAnimations* animations);
  // The first waypoint named `name` ignoring ASCII case.
  Waypoint* FindWaypoint(const std::string& name);

  std::unique_ptr<ni::NiStream> HeldStream;  // keeps the stage file's objects alive
  // The pending request for the stage file (the operation Request makes it).
  std::shared_ptr<stream::Request> PendingRequest;
  LevelData* Level;
  std::string Name;
  float Time = 0.0f;  // the stage clock, seconds
  bool Loaded = false;  // the stage file arrived and was set up
  bool Missing = false;  // the last request found no stage file; loading does not wait for it
  ni::NiPointer<ni::NiNode> Node;
  ni::NiPointer<ni::NiBsp> Bsp;
  std::vector<ni::NiPointer<ni::NiRoom>> FilledRooms;
  std::vector<ni::NiPointer<ni::NiAVObject>> RoomObjects;
  // The lamps of the stage's "Lights", hung where the light manager put them (the level room
  // at their point): the stage's own, taken down by its unload; a respawn keeps them.
  std::vector<ni::NiPointer<ni::NiAVObject>> Lamps;
  std::string LinkEnd;
  std::string LinkStart;
  std::vector<Waypoint> Waypoints;
  std::vector<Ladder> Ladders;
  std::vector<InstanceRecord> Instances;
  std::vector<std::unique_ptr<OccluderFade>> OccluderFades;
  // The sparks and steam the marker pass made, owned by the stage: no record brings them
  // back, so a respawn keeps them. An object leaves the list as it leaves the stage.
  std::vector<GameObject*> MarkerEffects;
  ni::NiGeometryGroup* GeometryGroup = nullptr;
  LevelAnimations* BindingAnimations = nullptr;  // only while the marker pass runs
};

}  // namespace zov::game
