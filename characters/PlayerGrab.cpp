// The player held by an NPC: attached under a node of the grabber's model, playing held
// animations in step with it, released by the grabber or when the grabber is gone.
#include <cmath>

#include "base/CaseInsensitiveCompare.h"
#include "characters/CharacterAnimation.h"
#include "characters/CharacterDef.h"
#include "characters/Player.h"
#include "world/LevelData.h"

namespace zov::game {

namespace {

// Rows (d.x, 0, -d.z), (0, 1, 0), (d.z, 0, d.x): facing the horizontal unit direction d.
ni::NiMatrix3 Facing(const ni::NiPoint3& d) {
  ni::NiMatrix3 m;
  m.m[0][0] = d.x, m.m[0][1] = 0.0f, m.m[0][2] = -d.z;
  m.m[1][0] = 0.0f, m.m[1][1] = 1.0f, m.m[1][2] = 0.0f;
  m.m[2][0] = d.z, m.m[2][1] = 0.0f, m.m[2][2] = d.x;
  return m;
}

ni::NiPoint3 FlatUnitOr(ni::NiPoint3 v, const ni::NiPoint3& fallback) {
  v.y = 0.0f;
  return ni::NiPoint3::Normalize(v) > 0.0f ? v : fallback;
}

void Reparent(ni::NiNode* node, ni::NiNode* parent) {
  if (node == nullptr || parent == nullptr) return;
  const ni::NiPointer<ni::NiNode> keep(node);
  if (ni::NiNode* old = node->GetParent()) old->DetachChild(node);
  parent->AttachChild(node);
}

// Puts the animation just played at the grabber's clock, so that the two run in step: the
// whole sequence's time, every bone; its controllers keep no offset for a later play.
void SyncTo(Character& held, const Character& grabber, bool start) {
  if (held.currentSequence == nullptr) return;
  if (start) held.animationStart = grabber.clock;
  held.currentSequence->timeOffset = -grabber.clock;
}

}  // namespace

void Player::AttachToGrabber(Character* by, ni::NiNode* grabNode) {
  if (onLadder != 0 || ledgeHang != 0 || interacting != 0 || by == nullptr || grabNode == nullptr) return;
  pendingWeapon = nullptr;
  grabReleaseTurn = 0;
  weaponPutAwayPending = weaponTakeOutPending = 0;
  grabStowedWeapon = currentWeapon;
  EquipWeapon(nullptr);
  StopAnimation();
  StopOverlay();
  // A dodge the hold cuts short gives back its bounds, here where she still stands.
  EndDodgeShrink();
  // The attacks the hold cuts short take their loops and their effects with them.
  StopAndClearSound(&chargeLoopSound);
  StopAndClearSound(&spinFlameSound);
  RemoveImpactEffects();
  if (!IsLiveCharacter(by)) return;
  grabber = by;
  // The hold's own bit: a grabber that is no character of the level holds nothing, and
  // takes no controls that nothing would give back.
  HoldControl(kControlOffByGrab, true);

  if (characterType == 3) {
    Reparent(Node.Get(), grabNode);
    ni::NiPoint3 top = by->GetTranslate();
    top.y += by->boundHeight + by->boundCenter;
    SetTranslate(top);
    SetRotate(ni::NiMatrix3());
    Node->local.translation = {-3.3f, 0.0f, 0.0f};
    // A grab node that cannot be inverted leaves him upright rather than flattened to nothing.
    ni::NiMatrix3 inverse;
    Node->local.rotation = InvertMatrix3(grabNode->local.rotation, inverse) ? inverse : ni::NiMatrix3();
  } else {
    const ni::NiPoint3 d = FlatUnitOr(by->GetTranslate() - GetTranslate(), {1.0f, 0.0f, 0.0f});
    SetRotate(Facing(d));
    Reparent(Node.Get(), grabNode);
    if (EqualsIgnoreCase(by->characterDef->Name, "turdman")) {
      grabByTurdman = 1;
      Node->local.translation = {0.854437f, -5.5051f, -0.00386f};
      Node->local.rotation = ni::NiMatrix3();
    } else {
      grabHeld = 1;
      SetTranslate(by->GetTranslate());
      if (by->IsAnimationPlaying(49)) {
        ni::NiMatrix3 turned;
        turned.m[0][0] = 0.0f, turned.m[0][1] = 0.0f, turned.m[0][2] = -1.0f;
        turned.m[1][0] = 0.0f, turned.m[1][1] = 1.0f, turned.m[1][2] = 0.0f;
        turned.m[2][0] = 1.0f, turned.m[2][1] = 0.0f, turned.m[2][2] = 0.0f;
        Node->local.rotation = turned;
        Node->local.translation = {3.8f, -1.0f, -0.3f};
      } else {
        Node->local.rotation = ni::NiMatrix3();
        Node->local.translation = {};
      }
    }
  }
  by->UpdateNodeAt(by->clock, by->Node.Get());
}

void Player::HoldGrab(bool& mayChoose) {
  Character* by = grabber;
  if (!IsLiveCharacter(by)) {
    ReleaseGrab(true);
    return;
  }
  if (grabSync != 0 || Plays(191)) {
    Play(239);
    if (grabSync != 0) SyncTo(*this, *by, false);
    grabSync = 0;
  } else if (grabByTurdman != 0 || Plays(215)) {
    grabByTurdman = 0;
    if (!Plays(215)) {
      Play(263, true, true);
      SyncTo(*this, *by, true);
    }
  } else if (grabHeld == 0) {
    if (Plays(216) || Plays(219)) mayChoose = false;
    return;
  } else {
    Play(264, true, true);
    SyncTo(*this, *by, true);
    grabHeld = 0;
  }
  mayChoose = false;
}

void Player::ReleaseGrab(bool force, bool blow) {
  Character* by = grabber;
  if (by == nullptr && !force) return;
  if (!IsLiveCharacter(by)) by = nullptr;
  grabber = nullptr;
  HoldControl(kControlOffByGrab, false);  // a script's switch stays as it was set
  if (Level != nullptr) Reparent(Node.Get(), Level->GetAttachNode(this));
  const ni::NiPoint3 foot = GetTranslate();
  if (characterType == 3) {
    grabReleaseTurn = 1;
  } else {
    ni::NiPoint3 f{1.0f, 0.0f, 0.0f};
    if (by != nullptr) {
      f = by->rotation.GetColumn(0);
      if (Plays(215)) f = f * -1.0f;
    }
    SetRotate(Facing(FlatUnitOr(f, {1.0f, 0.0f, 0.0f})));
  }
  Node->local.translation = foot;
  Node->local.rotation = rotation;
  if (characterType == 3 && by != nullptr && blow) {
    const CharacterAnimation* entry = by->FindAnimationEntry(by->currentSequence);
    TakeDamage(entry != nullptr && entry->hasDamage ? entry->damage : 0.0f, by);
  }
  if (characterType == 1 && grabStowedWeapon != nullptr) {
    EquipWeapon(grabStowedWeapon);
    grabStowedWeapon = nullptr;
  }
}

}  // namespace zov::game
