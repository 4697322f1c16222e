#pragma once

namespace zov::ni {
class NiNode;
}

namespace zov::game {

class GameObject;

// A container of game objects: the level, a stage, a character's inventory, an effect's
// children. It owns its objects; they link themselves into its list (see GameObject).
class Owner {
 public:
  Owner() = default;
  Owner(const Owner&) = delete;
  Owner& operator=(const Owner&) = delete;
  // Deletes every object still owned. Runs after the derived part is gone, so the objects
  // see only this base's Detach; derived owners empty themselves first (DeleteAll).
  virtual ~Owner();

  // Hangs the object's node under GetAttachNode (obj).
  virtual void Attach(GameObject* obj);
  virtual void Detach(GameObject* obj);
  // True when every bit of flags is in the owner's mask (level 1, stage 2, inventory 4).
  virtual bool IsKind(int flags) const = 0;
  virtual ni::NiNode* GetAttachNode(GameObject* obj) = 0;

  // Deletes the first owned object until none is left; each deletion unlinks itself.
  void DeleteAll();
  // The first object for null, else the object's next sibling; null at the end. Fetch the
  // next object before deleting the current one.
  GameObject* NextObject(GameObject* obj) const;

  GameObject* FirstObject = nullptr;
};

}  // namespace zov::game
