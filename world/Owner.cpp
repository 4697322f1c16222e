#include "world/Owner.h"

#include "scene/NiNode.h"
#include "world/GameObject.h"

namespace zov::game {

Owner::~Owner() { DeleteAll(); }

void Owner::Attach(GameObject* obj) {
  ni::NiNode* node = GetAttachNode(obj);
  // Owned objects come and go (shots, debris, spawns): a free slot keeps the node's slots
  // within its children.
  if (node != nullptr) node->AttachChild(obj->Node.Get(), true);
}

void Owner::Detach(GameObject*) {}

void Owner::DeleteAll() {
  // Each deletion unlinks the object, so the head is read again every time.
  while (FirstObject != nullptr) delete FirstObject;
}

GameObject* Owner::NextObject(GameObject* obj) const { return obj == nullptr ? FirstObject : obj->NextSibling; }

}  // namespace zov::game
