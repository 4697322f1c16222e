#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "scene/NiMath.h"
#include "world/GameObject.h"

namespace zov::game {

class Stage;

// One named handle of the level's trigger table: bound to the object, waypoint, trigger
// node or camera its name denotes, or unbound.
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
  bool magnet = false;  // a camera magnet (kind 7 entries the level marks)
};

// The level's table of named handles. What the world code calls of it; the table itself
// lives with the script natives, above the world code, which reaches it only through these.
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
  // The entry of that name (ignoring case), or null.
  virtual Trigger* Find(const char* name) = 0;
  // The entry of that name, made unbound when there is none.
  virtual Trigger* GetOrCreate(const char* name) = 0;
  // The entries that may be camera magnets.
  virtual const std::vector<Trigger*>& GetMagnets() = 0;
  // Enters the trigger volumes of a stage that was just set up.
  virtual void RegisterStageTriggers(Stage* stage) { (void)stage; }
};

}  // namespace zov::game
