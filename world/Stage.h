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

  // Drops everything the stage file brought: the request, animation bindings, objects,
  // waypoints and instances, the tree, the stream, room contents, occluder fades. The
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
  ni::NiPointer<ni::NiNode> Node;
  ni::NiPointer<ni::NiBsp> Bsp;
  std::vector<ni::NiPointer<ni::NiRoom>> FilledRooms;
  std::vector<ni::NiPointer<ni::NiAVObject>> RoomObjects;
  std::string LinkEnd;
  std::string LinkStart;
  std::vector<Waypoint> Waypoints;
  std::vector<Ladder> Ladders;
  std::vector<InstanceRecord> Instances;
  std::vector<std::unique_ptr<OccluderFade>> OccluderFades;
  ni::NiGeometryGroup* GeometryGroup = nullptr;
  LevelAnimations* BindingAnimations = nullptr;  // only while the marker pass runs
};

}  // namespace zov::game
