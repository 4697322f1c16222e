#include "effects/Moveable.h"

namespace zov::game {

Moveable::~Moveable() {
  if (model) {
    Node->DetachChild(model.Get());
    model = nullptr;
  }
  box.reset();
}

void Moveable::SetTranslate(const ni::NiPoint3& p) {
  GameObject::SetTranslate(p);
  if (box) box->SetPosition(p);
}

void Moveable::SetRotate(const ni::NiMatrix3& m) {
  GameObject::SetRotate(m);
  if (!box) return;
  box->rotation = m;
  box->UpdateDerived();
}

void Moveable::ApplyImpulseAt(const ni::NiPoint3& point, const ni::NiPoint3& impulse) {
  if (box) box->ApplyImpulseAt(point, impulse);
}

void Moveable::CreateModel(ni::NiNode* scene) {
  if (scene == nullptr) return;
  ni::NiPointer<ni::NiObject> clone = ni::NiObject::CreateClone(scene);
  model = dynamic_cast<ni::NiNode*>(clone.Get());
  if (!model) return;
  Node->AttachChild(model.Get());
  model->flags &= static_cast<std::uint16_t>(~0x000F);
  model->local.translation = {};
  model->local.rotation = ni::NiMatrix3::Identity();
  model->UpdateProperties();
  model->UpdateDownward(Age, true);
}

}  // namespace zov::game
