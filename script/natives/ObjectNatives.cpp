// Object, transform and world-query natives.
#include <cmath>

#include "base/CaseInsensitiveCompare.h"
#include "base/ReportNotPorted.h"
#include "characters/Player.h"
#include "effects/Static.h"
#include "scene/NiBsp.h"
#include "scene/NiPortal.h"
#include "scene/NiRoom.h"
#include "scene/NiRoomGroup.h"
#include "script/LevelTriggerManager.h"
#include "script/NativeArgs.h"
#include "script/Natives.h"
#include "script/natives/NativeContext.h"
#include "script/natives/NativeFamilies.h"
#include "world/Def.h"
#include "world/DefLibrary.h"
#include "world/DefScene.h"
#include "world/LevelData.h"
#include "world/Stage.h"

namespace zov::script::natives {

namespace {

using game::LevelTriggerManager;
using game::Trigger;

// The inverse of m; the zero matrix (which puts every point inside) when |det| <= 1e-6.
ni::NiMatrix3 InverseOrZero(const ni::NiMatrix3& m) {
  const auto& a = m.m;
  ni::NiMatrix3 r;
  r.m[0][0] = a[1][1] * a[2][2] - a[1][2] * a[2][1];
  r.m[0][1] = a[0][2] * a[2][1] - a[0][1] * a[2][2];
  r.m[0][2] = a[0][1] * a[1][2] - a[0][2] * a[1][1];
  r.m[1][0] = a[1][2] * a[2][0] - a[1][0] * a[2][2];
  r.m[1][1] = a[0][0] * a[2][2] - a[0][2] * a[2][0];
  r.m[1][2] = a[0][2] * a[1][0] - a[0][0] * a[1][2];
  r.m[2][0] = a[1][0] * a[2][1] - a[1][1] * a[2][0];
  r.m[2][1] = a[0][1] * a[2][0] - a[0][0] * a[2][1];
  r.m[2][2] = a[0][0] * a[1][1] - a[0][1] * a[1][0];
  const float det = a[0][0] * r.m[0][0] + a[0][1] * r.m[1][0] + a[0][2] * r.m[2][0];
  const float scale = std::fabs(det) > 1e-6f ? 1.0f / det : 0.0f;
  for (auto& row : r.m) {
    for (float& v : row) v *= scale;
  }
  return r;
}

ni::NiPoint3 Normalized(const ni::NiPoint3& v) {
  const float length = std::sqrt(v.Dot(v));
  return length > 0.0f ? v * (1.0f / length) : ni::NiPoint3{};
}


// ZsLookAt (target, x, y, z): turns the target toward a point 5 units above the given one:
// its x axis toward the point, its y axis as near the up vector as it goes, as the camera
// turns to look at a point. Straight up, the up vector is +z.
bool LookAt(NativeContext& context, const NativeInfo&, std::uint32_t address) {
  NativeArgs args(address);
  LevelTriggerManager* table = GetTriggers(context);
  Trigger* entry = ResolveTarget(context, args.Word(0));
  if (entry == nullptr || table == nullptr) return true;
  const ni::NiPoint3 p = table->GetPosition(entry);
  const ni::NiPoint3 raw{args.Float(1) - p.x, args.Float(2) - p.y + 5.0f, args.Float(3) - p.z};
  // A point at the target itself gives no direction: the rotation is kept.
  if (raw.Dot(raw) == 0.0f) return true;
  const ni::NiPoint3 d = Normalized(raw);
  const ni::NiPoint3 up = d.y > 0.9f ? ni::NiPoint3{0.0f, 0.0f, 1.0f} : ni::NiPoint3{0.0f, 1.0f, 0.0f};
  const ni::NiPoint3 s = Normalized(up.Cross(d));
  if (s.Dot(s) == 0.0f) return true;
  ni::NiMatrix3 m;
  m.SetColumn(0, d);
  m.SetColumn(1, d.Cross(s));
  m.SetColumn(2, -s);
  if (entry->kind == 2) {
    entry->cachedRotation = m;
    entry->rotationCached = true;
  } else {
    table->SetRotation(entry, m);
  }
  return true;
}

// ZsSetTransform, ZsSetTranslate (8 bytes) and ZsSetRotate: from a source entry to a target.
bool CopyTransform(NativeContext& context, const NativeInfo& row, std::uint32_t address) {
  NativeArgs args(address);
  LevelTriggerManager* table = GetTriggers(context);
  Trigger* target = ResolveTarget(context, args.Word(0));
  Trigger* source = ResolveTarget(context, args.Word(1));
  if (table == nullptr || target == nullptr || source == nullptr) return true;
  if (row.index == 64 || row.index == 69) table->SetRotation(target, table->GetRotation(source));
  if (row.index == 64 || row.index == 65) table->SetPosition(target, table->GetPosition(source));
  return true;
}

// ZsSetTranslate (16 bytes) and ZsSetRelTranslate: a point or a delta.
bool SetTranslatePoint(NativeContext& context, const NativeInfo& row, std::uint32_t address) {
  NativeArgs args(address);
  LevelTriggerManager* table = GetTriggers(context);
  Trigger* entry = ResolveTarget(context, args.Word(0));
  if (table == nullptr || entry == nullptr) return true;
  const ni::NiPoint3 p{args.Float(1), args.Float(2), args.Float(3)};
  // A point or a sum that is not finite is no place: the target stays where it was.
  if (row.index == 66) {
    if (p.IsFinite()) table->SetPosition(entry, p);
  } else if (p.IsFinite() && (table->GetPosition(entry) + p).IsFinite()) {
    table->Translate(entry, p);
  }
  return true;
}

// ZsGetTranslate (target) -> point: the zero point without an entry.
bool GetTranslate(NativeContext& context, const NativeInfo&, std::uint32_t address) {
  NativeArgs args(address);
  Trigger* entry = ResolveTarget(context, args.Word(0));
  LevelTriggerManager* table = GetTriggers(context);
  args.ReturnPoint(entry != nullptr && table != nullptr ? table->GetPosition(entry) : ni::NiPoint3{});
  return true;
}

// ZsHideTarget / ZsShowTarget: the hidden flag (bit 0) of the target's node. An object's
// is the script's own hold on it: the script's show leaves what else hides the object.
bool ShowHide(NativeContext& context, const NativeInfo& row, std::uint32_t address) {
  NativeArgs args(address);
  game::LevelData* level = context.level;
  const char* name = args.String(0);
  if (level == nullptr || name == nullptr) return true;
  Trigger* entry = ResolveTarget(context, args.Word(0));
  if (entry != nullptr && entry->bound != nullptr) {
    if (entry->kind == 1 || entry->kind == 5) {
      static_cast<game::GameObject*>(entry->bound)->HoldHidden(game::GameObject::kHiddenByScript, row.index == 70);
    }
    return true;
  }
  ni::NiAVObject* node = level->SceneRoot ? game::FindObjectByName(level->SceneRoot.Get(), name) : nullptr;
  if (node == nullptr) return true;
  if (row.index == 70) node->flags |= 1;
  else node->flags &= static_cast<std::uint16_t>(~1u);
  return true;
}

// ZsCreateInstance (instance name, definition name, target).
bool CreateInstance(NativeContext& context, const NativeInfo&, std::uint32_t address) {
  NativeArgs args(address);
  game::LevelData* level = context.level;
  const char* instanceName = args.String(0);
  const char* defName = args.String(1);
  const char* targetName = args.String(2);
  LevelTriggerManager* table = GetTriggers(context);
  if (level == nullptr || defName == nullptr || targetName == nullptr || level->Defs == nullptr || table == nullptr) {
    return true;
  }
  game::Def* def = level->Defs->Find(defName);
  if (def == nullptr) return true;
  Trigger* entry = table->GetOrCreate(targetName);
  const ni::NiMatrix3 r = table->GetRotation(entry);
  ni::NiPoint3 p = table->GetPosition(entry);
  ni::NiRoom* room = level->Rooms ? level->Rooms->FindRoom(p) : nullptr;
  if (room == nullptr) {
    p.y += 0.1f;
    room = level->Rooms ? level->Rooms->FindRoom(p) : nullptr;
  }
  game::Owner* owner = level;
  if (game::Stage* stage = level->StageHoldingRoom(room)) owner = stage;
  def->Spawn(*level, owner, p, r, instanceName);
  return true;
}

// ZsDeleteInstance (name): the first level object of that name, the level's own first.
bool DeleteInstance(NativeContext& context, const NativeInfo&, std::uint32_t address) {
  NativeArgs args(address);
  game::LevelData* level = context.level;
  const char* name = args.String(0);
  if (level == nullptr || name == nullptr) return true;
  game::GameObject* found = FindOwnedObjectByName(name, level);
  for (std::size_t i = 0; found == nullptr && i < level->Stages.size(); ++i) {
    found = FindOwnedObjectByName(name, level->Stages[i].get());
  }
  if (found == nullptr) return true;
  // The level holds on to its Player for the whole level.
  if (found->DefRef->IsKind(game::DefKind::Player)) {
    ReportNotPorted("ZsDeleteInstance on the Player");
    return true;
  }
  delete found;
  return true;
}

// ZsPlayerSnapToNode (node name, distance): the Player stands `distance` in front of the
// node along its X axis, at its own height, facing back along that axis.
bool PlayerSnapToNode(NativeContext& context, const NativeInfo&, std::uint32_t address) {
  NativeArgs args(address);
  game::LevelData* level = context.level;
  LevelTriggerManager* table = GetTriggers(context);
  const char* name = args.String(0);
  if (level == nullptr || table == nullptr || name == nullptr) return true;
  Trigger* entry = table->Find(name);
  game::GameObject* player = level->Player;
  if (entry == nullptr || player == nullptr) return true;
  const float d = args.Float(1);
  const ni::NiPoint3 p = table->GetPosition(entry);
  const ni::NiMatrix3 m = table->GetRotation(entry);
  const float y = player->GetTranslate().y;
  player->SetTranslate({p.x + m.m[0][0] * d, y, p.z + m.m[2][0] * d});
  const ni::NiPoint3 side{m.m[2][0], 0.0f, -m.m[0][0]};
  // A node whose X axis is vertical gives no facing: the Player keeps its rotation.
  if (side.Dot(side) == 0.0f) return true;
  ni::NiMatrix3 r;
  r.SetColumn(0, {-m.m[0][0], -m.m[1][0], -m.m[2][0]});
  r.SetColumn(1, {0.0f, 1.0f, 0.0f});
  r.SetColumn(2, Normalized(side));
  player->SetRotate(r);
  return true;
}

// GetPlayerVelocity () -> point.
bool GetPlayerVelocity(NativeContext& context, const NativeInfo&, std::uint32_t address) {
  NativeArgs args(address);
  game::LevelData* level = context.level;
  args.ReturnPoint(level != nullptr && level->Player != nullptr ? level->Player->velocity : ni::NiPoint3{});
  return true;
}

// ZsCleanRoom (room name): empties the rooms of exactly that name.
bool CleanRoom(NativeContext& context, const NativeInfo&, std::uint32_t address) {
  NativeArgs args(address);
  game::LevelData* level = context.level;
  const char* name = args.String(0);
  if (level == nullptr || !level->Rooms || name == nullptr) return true;
  for (const ni::NiPointer<ni::NiRoom>& room : level->Rooms->rooms) {
    if (!room || room->name.empty() || room->name != name) continue;
    while (!room->fixtures.empty()) {
      const std::size_t before = room->fixtures.size();
      room->RemoveObject(room->fixtures.front().Get());
      // A removal that takes nothing away would repeat for ever.
      if (room->fixtures.size() >= before) break;
    }
  }
  return true;
}

// Both entries of a two-name query; false when either is missing.
bool TwoEntries(NativeContext& context, NativeArgs& args, Trigger*& a, Trigger*& b) {
  a = ResolveTarget(context, args.Word(0));
  b = ResolveTarget(context, args.Word(1));
  return a != nullptr && b != nullptr && GetTriggers(context) != nullptr;
}

// ZsObjDistance_native (a, b) -> float.
bool ObjDistance(NativeContext& context, const NativeInfo&, std::uint32_t address) {
  NativeArgs args(address);
  Trigger *a, *b;
  if (!TwoEntries(context, args, a, b)) {
    args.ReturnFloat(0.0f);
    return true;
  }
  const ni::NiPoint3 d = GetTriggers(context)->GetPosition(b) - GetTriggers(context)->GetPosition(a);
  args.ReturnFloat(std::sqrt(d.Dot(d)));
  return true;
}

// ZsObjAngle (a, b) -> float: the cosine between a's X axis and the level direction to b.
bool ObjAngle(NativeContext& context, const NativeInfo&, std::uint32_t address) {
  NativeArgs args(address);
  Trigger *a, *b;
  if (!TwoEntries(context, args, a, b)) {
    args.ReturnFloat(0.0f);
    return true;
  }
  LevelTriggerManager* table = GetTriggers(context);
  const ni::NiPoint3 pa = table->GetPosition(a), pb = table->GetPosition(b);
  const ni::NiMatrix3 ma = table->GetRotation(a);
  const ni::NiPoint3 v = Normalized({pb.x - pa.x, 0.0f, pb.z - pa.z});
  args.ReturnFloat(v.x * ma.m[0][0] + v.z * ma.m[2][0]);
  return true;
}

// ZsObjVector (a, b) -> float: the dot product of the two X axes.
bool ObjVector(NativeContext& context, const NativeInfo&, std::uint32_t address) {
  NativeArgs args(address);
  Trigger *a, *b;
  if (!TwoEntries(context, args, a, b)) {
    args.ReturnFloat(0.0f);
    return true;
  }
  const ni::NiMatrix3 ma = GetTriggers(context)->GetRotation(a), mb = GetTriggers(context)->GetRotation(b);
  args.ReturnFloat(ma.m[0][0] * mb.m[0][0] + ma.m[1][0] * mb.m[1][0] + ma.m[2][0] * mb.m[2][0]);
  return true;
}

// ZsPortalDisable / ZsPortalEnable (name): the portal and its "-Reverse" twin.
bool SwitchPortals(NativeContext& context, const NativeInfo& row, std::uint32_t address) {
  NativeArgs args(address);
  game::LevelData* level = context.level;
  const char* name = args.String(0);
  if (level == nullptr || !level->Rooms || name == nullptr) return true;
  const std::string reverse = std::string(name) + "-Reverse";
  for (const ni::NiPointer<ni::NiRoom>& room : level->Rooms->rooms) {
    if (!room) continue;
    for (const auto* list : {&room->inPortals, &room->outPortals}) {
      for (const ni::NiPointer<ni::NiAVObject>& object : *list) {
        auto* portal = dynamic_cast<ni::NiPortal*>(object.Get());
        if (portal == nullptr || portal->name.empty()) continue;
        if (!EqualsIgnoreCase(portal->name, name) && !EqualsIgnoreCase(portal->name, reverse)) continue;
        if (row.index == 316) portal->flags |= ni::NiPortal::kEnabled;
        else portal->flags &= static_cast<std::uint16_t>(~ni::NiPortal::kEnabled);
      }
    }
  }
  return true;
}

// ZsIsBoxEmpty (box name) -> bool: true unless a character stands in the box node.
bool IsBoxEmpty(NativeContext& context, const NativeInfo&, std::uint32_t address) {
  NativeArgs args(address);
  game::LevelData* level = context.level;
  LevelTriggerManager* table = GetTriggers(context);
  Trigger* entry = ResolveTarget(context, args.Word(0));
  bool empty = true;
  if (level != nullptr && table != nullptr && entry != nullptr && entry->kind == 4) {
    const ni::NiPoint3 half = table->GetBoxSize(entry) * 0.5f;
    const ni::NiPoint3 centre = table->GetPosition(entry);
    const ni::NiMatrix3 inverse = InverseOrZero(table->GetRotation(entry));
    auto walk = [&](const game::Owner& owner, int kind) {
      for (game::GameObject* o = owner.NextObject(nullptr); o != nullptr && empty; o = owner.NextObject(o)) {
        if (o->DefRef->IsKind(kind) && OrientedBoxContains(inverse, centre, half, o->GetTargetPoint())) empty = false;
      }
    };
    for (const std::shared_ptr<game::Stage>& stage : level->Stages) {
      if (stage && empty) walk(*stage, game::DefKind::Character);
    }
    if (empty) walk(*level, game::DefKind::Player);
  }
  args.ReturnBool(empty);
  return true;
}

// ZsIsLineClear (x1, y1, z1, x2, y2, z2) -> bool: a ray test of the level's trees and
// meshes; the same question twice in a row is answered from the last one.
bool IsLineClear(NativeContext& context, const NativeInfo&, std::uint32_t address) {
  NativeArgs args(address);
  LineOfSightMemo& memo = *context.lineOfSight;
  float p[6];
  for (int i = 0; i < 6; ++i) p[i] = args.Float(i);
  bool same = true;
  for (int i = 0; i < 6; ++i) same = same && p[i] == memo.points[i];
  if (!same) {
    const ni::NiPoint3 origin{p[0], p[1], p[2]};
    const ni::NiPoint3 direction = ni::NiPoint3{p[3], p[4], p[5]} - origin;
    float maximum = 1.0f;
    const ni::NiBsp::RayHit hit =
        ni::NiBsp::RayCast(origin, direction, maximum, 1, ni::NiBsp::kRayStatic | ni::NiBsp::kRayMeshes);
    memo.clear = hit.triangle == nullptr && hit.meshHit == nullptr;
    for (int i = 0; i < 6; ++i) memo.points[i] = p[i];
  }
  args.ReturnBool(memo.clear);
  return true;
}

// ZsAttachStaticToNode (object name, node name): the static follows the level scene's node.
bool AttachStaticToNode(NativeContext& context, const NativeInfo&, std::uint32_t address) {
  NativeArgs args(address);
  if (game::LevelData* level = context.level) game::ZsAttachStaticToNode(*level, args.String(0), args.String(1));
  return true;
}

constexpr NativeEntry kObjectEntries[] = {
    {0, 63, LookAt},
    {0, 64, CopyTransform},
    {0, 65, CopyTransform},
    {0, 66, SetTranslatePoint},
    {0, 67, GetTranslate},
    {0, 68, SetTranslatePoint},
    {0, 69, CopyTransform},
    {0, 70, ShowHide},
    {0, 71, ShowHide},
    {0, 72, CreateInstance},
    {0, 73, DeleteInstance},
    {0, 82, PlayerSnapToNode},
    {0, 84, GetPlayerVelocity},
    {0, 218, CleanRoom},
    {0, 304, AttachStaticToNode},
    {0, 311, ObjDistance},
    {0, 313, ObjAngle},
    {0, 314, ObjVector},
    {0, 315, SwitchPortals},
    {0, 316, SwitchPortals},
    {0, 317, IsBoxEmpty},
    {0, 330, IsLineClear},
};

}  // namespace

std::span<const NativeEntry> ObjectNatives() { return kObjectEntries; }

}  // namespace zov::script::natives
