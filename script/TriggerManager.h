#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "scene/NiMath.h"
#include "world/GameObject.h"

namespace zov::ni {
class NiAVObject;
}

namespace zov::game {

class Stage;

// One named handle of the level's trigger table: bound to the object, waypoint, trigger
// node or camera its name denotes, or unbound. Entries live as long as the level.
class Trigger {
 public:
  // Kinds 1, 5 and 6 are bound to a game object.
  static bool IsObjectKind(std::uint32_t kind) { return kind == 1 || kind == 5 || kind == 6; }

  // Clears the binding; an object whose back-link names this entry loses it.
  void Unbind() {
    void* old = bound;
    bound = nullptr;
    if (old != nullptr && IsObjectKind(kind)) {
      auto* object = static_cast<GameObject*>(old);
      if (object->TriggerEntry == this) object->SetTrigger(nullptr);
    }
  }

  std::string name;
  void* bound = nullptr;
  std::int32_t id = -1;
  std::uint32_t kind = 0;
  bool magnet = false;  // a stage trigger node named "magnet..." (the camera's magnets)
  bool hasName = false;
  std::uint32_t hash = 0;
  // Kind 2: the rotation built from the waypoint's heading, or one a script set.
  bool rotationCached = false;
  ni::NiMatrix3 cachedRotation;
  // Links of the per-kind list (kinds 1 to 7), newest first.
  Trigger* next = nullptr;
  Trigger* prev = nullptr;
};

// The level's table of named handles. The world code reaches it only through this
// interface; the table itself (LevelTriggerManager) lives with the script natives.
class TriggerManager {
 public:
  virtual ~TriggerManager() = default;
  // The entry bound to the object, or null.
  virtual Trigger* FindByObject(GameObject* object) = 0;
  // Binds a named object to the entry of its instance name.
  virtual void BindObject(GameObject* object) = 0;
  // Resolves every entry again against the current level.
  virtual void RebindAll() = 0;
  // The entry's world position by kind; zero when unbound.
  virtual ni::NiPoint3 GetPosition(Trigger* entry) = 0;
  // The entry's world rotation by kind; the identity when unbound.
  virtual ni::NiMatrix3 GetRotation(Trigger* entry) {
    (void)entry;
    return {};
  }
  // The full extents of a box node's entry (kind 4); zero for every other entry.
  virtual ni::NiPoint3 GetBoxSize(Trigger* entry) {
    (void)entry;
    return {};
  }
  // The entry of that name (ignoring case), or null.
  virtual Trigger* Find(const char* name) = 0;
  // The entry of that name, made unbound when there is none.
  virtual Trigger* GetOrCreate(const char* name) = 0;
  // The entries that may be camera magnets.
  virtual const std::vector<Trigger*>& GetMagnets() = 0;
  // Enters the trigger volumes of a stage that was just set up.
  virtual void RegisterStageTriggers(Stage* stage) { (void)stage; }
  // A stage is unloading: entries bound to its waypoints or trigger nodes let go, and
  // rebinding skips the stage until it is set up again.
  virtual void UnbindStage(Stage* stage) { (void)stage; }
};

}  // namespace zov::game
