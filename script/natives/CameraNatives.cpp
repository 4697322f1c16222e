// Camera, fog and screen natives: the level camera's modes, its stack of saved placements,
// presets, fog, fades and shakes. Named things resolve through the trigger table; most mode
// natives reset the lens first.
#include "script/LevelTriggerManager.h"
#include "script/NativeArgs.h"
#include "script/Natives.h"
#include "script/natives/NativeContext.h"
#include "script/natives/NativeFamilies.h"
#include "world/Camera.h"
#include "world/LevelData.h"

namespace zov::script::natives {

// A named namespace of its own keeps the file's helpers apart in unity builds.
namespace camera_natives {
namespace {

using game::Camera;
using game::Trigger;

// Script calls arrive here with an argument address; the handlers read their arguments by
// position, find the level's camera and pass the request on to it, so mode, fog, fade and shake
// state live in the camera. With no level or no camera a camera request does nothing, and the two
// queries answer 0 or false. The handlers return true on every path, so a name that fails to
// resolve is not reported through the result. One table at the end ties indices to handlers, and a
// handler listed under several indices picks its variant from row.index.
Camera* LevelCamera(NativeContext& context) {
  game::LevelData* level = context.level;
  // The pointer is borrowed from the level's reference, so callers use it within the call and do
  // not keep or free it.
  return level != nullptr ? level->CameraRef.get() : nullptr;
}

// Falls back to the origin when there is no level or trigger manager. The callers here check the
// entry for null first, so a resolved name in a level without a manager gives (0, 0, 0).
ni::NiPoint3 PositionOf(NativeContext& context, Trigger* entry) {
  game::LevelData* level = context.level;
  return level != nullptr && level->TriggerManagerRef ? level->TriggerManagerRef->GetPosition(entry) : ni::NiPoint3{};
}

// The kind is tested before the cast because an entry's bound pointer is a game object only for
// the object kinds. A null entry, an unbound one or another kind all give null, which callers can
// test once.
game::GameObject* BoundObject(Trigger* entry) {
  return entry != nullptr && entry->bound != nullptr && Trigger::IsObjectKind(entry->kind)
             ? static_cast<game::GameObject*>(entry->bound)
             : nullptr;
}

// Only files a request with the camera; unlike the handlers that choose a new mode from named
// targets, it does not reset the lens.
bool ResetChase(NativeContext& context, const NativeInfo&, std::uint32_t) {
  if (Camera* camera = LevelCamera(context)) camera->RequestRecentre();
  return true;
}

bool SnapChase(NativeContext& context, const NativeInfo&, std::uint32_t) {
  if (Camera* camera = LevelCamera(context)) camera->SnapChase();
  return true;
}

bool SetChase(NativeContext& context, const NativeInfo&, std::uint32_t address) {
  NativeArgs args(address);
  Camera* camera = LevelCamera(context);
  // A zero first word means no target was named, and it returns before the lens is touched.
  if (camera == nullptr || args.Word(0) == 0) return true;
  // The reset comes before the name is resolved, so a name that leads to no object still resets
  // the lens while the chase target stays as it was.
  camera->ResetLens();
  Trigger* entry = ResolveTarget(context, args.Word(0));
  if (game::GameObject* object = BoundObject(entry)) camera->SetChaseTarget(object);
  return true;
}

// ZsSetStaticCam (237): at the target, turned as its entry.
bool SetStatic(NativeContext& context, const NativeInfo&, std::uint32_t address) {
  NativeArgs args(address);
  Camera* camera = LevelCamera(context);
  if (camera == nullptr || args.Word(0) == 0) return true;
  camera->ResetLens();
  Trigger* entry = ResolveTarget(context, args.Word(0));
  game::LevelTriggerManager* table = GetTriggers(context);
  // An entry with nothing bound is turned away here, whereas the look-at variant accepts one. The
  // lens has already been reset by this point.
  if (entry == nullptr || entry->bound == nullptr || table == nullptr) return true;
  const ni::NiPoint3 position = table->GetPosition(entry);
  const ni::NiMatrix3 rotation = table->GetRotation(entry);
  camera->SetStatic(&position, &rotation);
  return true;
}

// ZsSetStaticCam (238, 239): at the target, looking at the other, blended over the seconds.
bool SetStaticLookAt(NativeContext& context, const NativeInfo& row, std::uint32_t address) {
  NativeArgs args(address);
  Camera* camera = LevelCamera(context);
  if (camera == nullptr || args.Word(0) == 0 || args.Word(1) == 0) return true;
  camera->ResetLens();
  Trigger* entry = ResolveTarget(context, args.Word(0));
  Trigger* look = ResolveTarget(context, args.Word(1));
  // Only the placement entry is required. A look target that does not resolve is passed on as
  // null.
  if (entry == nullptr) return true;
  const ni::NiPoint3 position = PositionOf(context, entry);
  // Index 238 has no third argument, so its blend is fixed at 0; reading Float(2) is left to index
  // 239, which supplies it.
  camera->SetStaticLookAt(&position, look, row.index == 239 ? args.Float(2) : 0.0f);
  return true;
}

bool SetSide(NativeContext& context, const NativeInfo&, std::uint32_t address) {
  NativeArgs args(address);
  Camera* camera = LevelCamera(context);
  if (camera == nullptr) return true;
  camera->ResetLens();
  Trigger* path = ResolveTarget(context, args.Word(0));
  // The path must resolve for the mode to change, but the two further entries may be null. A path
  // entry that is not a bound object also reaches the camera as null.
  if (path == nullptr) return true;
  Trigger* a = ResolveTarget(context, args.Word(1));
  Trigger* b = ResolveTarget(context, args.Word(2));
  camera->SetSide(BoundObject(path), a, b);
  return true;
}

// ZsSetFixedVectorCam (241): the vector between two named points, never pointing upward.
bool SetFixedVectorFromPoints(NativeContext& context, const NativeInfo&, std::uint32_t address) {
  NativeArgs args(address);
  Camera* camera = LevelCamera(context);
  if (camera == nullptr) return true;
  camera->ResetLens();
  Trigger* from = ResolveTarget(context, args.Word(1));
  Trigger* to = ResolveTarget(context, args.Word(2));
  if (from == nullptr || to == nullptr) return true;
  const ni::NiPoint3 a = PositionOf(context, from), b = PositionOf(context, to);
  // The subtraction is ordered so that y is never positive. With a.y = 2 and b.y = 5 it takes a -
  // b, giving y = -3; with a.y = 5 and b.y = 2 it takes b - a, again -3. At equal heights the
  // result is b - a with y = 0, so the order of the names then decides the direction.
  camera->SetFixedVector(args.String(0), b.y > a.y ? a - b : b - a);
  return true;
}

// Takes the vector's components as given: the upward check of the named-point variant is not
// applied, and the lens is not reset here.
bool SetFixedVector(NativeContext& context, const NativeInfo&, std::uint32_t address) {
  NativeArgs args(address);
  if (Camera* camera = LevelCamera(context)) {
    camera->SetFixedVector(args.String(0), {args.Float(1), args.Float(2), args.Float(3)});
  }
  return true;
}

// ZsSetRailCam (rail net, target).
bool SetRail(NativeContext& context, const NativeInfo&, std::uint32_t address) {
  NativeArgs args(address);
  // The script passes the rail net first and the target second, while the camera takes them the
  // other way round, so the swapped indices are intended.
  if (Camera* camera = LevelCamera(context)) camera->SetRail(args.String(1), args.String(0));
  return true;
}

bool SetPathToChase(NativeContext& context, const NativeInfo&, std::uint32_t address) {
  NativeArgs args(address);
  Camera* camera = LevelCamera(context);
  if (camera == nullptr) return true;
  camera->ResetLens();
  Trigger* start = ResolveTarget(context, args.Word(0));
  Trigger* end = ResolveTarget(context, args.Word(1));
  Trigger* character = ResolveTarget(context, args.Word(2));
  // Kind 5 marks a character entry. Both the kind and the bound pointer must be checked before the
  // cast below, and a failure of any of the three names leaves the mode unchanged.
  if (start == nullptr || end == nullptr || character == nullptr || character->kind != 5 || character->bound == nullptr) {
    return true;
  }
  // The fourth argument is read as an integer and then converted; reading it with Float would
  // reinterpret its bits instead.
  camera->SetPathToChase(PositionOf(context, start), PositionOf(context, end),
                         static_cast<game::GameObject*>(character->bound), static_cast<float>(args.Int(3)), false);
  return true;
}

// ZsSetPathToStaticTgtCam (245): between two named points.
bool SetPathToStaticNamed(NativeContext& context, const NativeInfo&, std::uint32_t address) {
  NativeArgs args(address);
  Camera* camera = LevelCamera(context);
  if (camera == nullptr) return true;
  camera->ResetLens();
  Trigger* start = ResolveTarget(context, args.Word(0));
  Trigger* end = ResolveTarget(context, args.Word(1));
  if (start == nullptr || end == nullptr) return true;
  // The two end points are required, but the target is resolved in place and may be null.
  camera->SetPathToStaticTarget(PositionOf(context, start), PositionOf(context, end),
                                ResolveTarget(context, args.Word(2)), static_cast<float>(args.Int(3)));
  return true;
}

// ZsSetPathToStaticTgtCam (246): between two given points.
bool SetPathToStaticPoints(NativeContext& context, const NativeInfo&, std::uint32_t address) {
  NativeArgs args(address);
  Camera* camera = LevelCamera(context);
  if (camera == nullptr) return true;
  camera->ResetLens();
  // Words 0 to 2 are the start, 3 to 5 the end, 6 the target's name and 7 an integer. The points
  // need no lookup, so the mode is set even when the target resolves to null.
  camera->SetPathToStaticTarget({args.Float(0), args.Float(1), args.Float(2)}, {args.Float(3), args.Float(4), args.Float(5)},
                                ResolveTarget(context, args.Word(6)), static_cast<float>(args.Int(7)));
  return true;
}

// ZsCamPopTransform (247), ZsCamPushTransform (248), ZsCamFlushTransform (249).
bool StackOperation(NativeContext& context, const NativeInfo& row, std::uint32_t) {
  Camera* camera = LevelCamera(context);
  if (camera == nullptr) return true;
  // The last branch takes any index other than 247 and 248, so a further index tied to this
  // handler would flush the stack unless it gets a branch of its own.
  if (row.index == 247) camera->PopTransform();
  else if (row.index == 248) camera->PushTransform();
  else camera->FlushTransforms();
  return true;
}

bool SetPreset(NativeContext& context, const NativeInfo&, std::uint32_t address) {
  NativeArgs args(address);
  if (Camera* camera = LevelCamera(context)) camera->SetPreset(args.Int(0));
  return true;
}

// Writes the flag on the trigger entry itself, so it works without a camera and needs nothing
// bound to the entry.
bool SetMagnetEnabled(NativeContext& context, const NativeInfo&, std::uint32_t address) {
  NativeArgs args(address);
  if (args.Word(0) == 0) return true;
  if (Trigger* entry = ResolveTarget(context, args.Word(0))) entry->magnet = args.Bool(1);
  return true;
}

bool FogIntensity(NativeContext& context, const NativeInfo&, std::uint32_t address) {
  NativeArgs args(address);
  if (Camera* camera = LevelCamera(context)) camera->SetFogIntensity(args.Float(0));
  return true;
}

bool FogColor(NativeContext& context, const NativeInfo&, std::uint32_t address) {
  NativeArgs args(address);
  if (Camera* camera = LevelCamera(context)) camera->SetFogColor(args.Float(0), args.Float(1), args.Float(2));
  return true;
}

bool FogDistance(NativeContext& context, const NativeInfo&, std::uint32_t address) {
  NativeArgs args(address);
  if (Camera* camera = LevelCamera(context)) camera->SetFogDistance(args.Float(0));
  return true;
}

bool FogNode(NativeContext& context, const NativeInfo&, std::uint32_t address) {
  NativeArgs args(address);
  if (Camera* camera = LevelCamera(context)) camera->SetFogNode(args.String(0), args.String(1), args.Float(2));
  return true;
}

// ZsFogEnable (256) / ZsFogDisable (257).
bool FogSwitch(NativeContext& context, const NativeInfo& row, std::uint32_t) {
  Camera* camera = LevelCamera(context);
  if (camera == nullptr) return true;
  // Only 256 enables; any other index that reaches this handler disables the fog.
  if (row.index == 256) camera->EnableFog();
  else camera->DisableFog();
  return true;
}

bool GetFogDistance(NativeContext& context, const NativeInfo&, std::uint32_t address) {
  Camera* camera = LevelCamera(context);
  // The result is written even without a camera, so the script reads 0 rather than whatever the
  // return slot held.
  NativeArgs(address).ReturnFloat(camera != nullptr ? camera->GetFogDistance() : 0.0f);
  return true;
}

// Gives index 259 a handler that reads no arguments and changes nothing, yet returns true like the
// others.
bool NoEffect(NativeContext&, const NativeInfo&, std::uint32_t) { return true; }

bool FadeOut(NativeContext& context, const NativeInfo&, std::uint32_t address) {
  NativeArgs args(address);
  if (Camera* camera = LevelCamera(context)) {
    camera->FadeOut(args.Float(0), args.Float(1), args.Float(2), args.Float(3));
  }
  return true;
}

bool FadeIn(NativeContext& context, const NativeInfo&, std::uint32_t address) {
  NativeArgs args(address);
  if (Camera* camera = LevelCamera(context)) {
    // The script supplies four values; the fifth is fixed at 0 for calls from here.
    camera->FadeIn(args.Float(0), args.Float(1), args.Float(2), args.Float(3), 0.0f);
  }
  return true;
}

// ZsFShakeCam (265: endless, 266: for the given seconds).
bool Shake(NativeContext& context, const NativeInfo& row, std::uint32_t address) {
  NativeArgs args(address);
  Camera* camera = LevelCamera(context);
  if (camera == nullptr) return true;
  // Index 266 passes two values and 265 only one, so the second argument must not be read for 265,
  // whose call does not supply it.
  if (row.index == 266) camera->StartShake(args.Float(0), args.Float(1));
  else camera->StartShake(args.Float(0));
  return true;
}

bool IsShaking(NativeContext& context, const NativeInfo&, std::uint32_t address) {
  Camera* camera = LevelCamera(context);
  // No camera counts as not shaking, and the null test has to stay first to guard the call.
  NativeArgs(address).ReturnBool(camera != nullptr && camera->IsShaking());
  return true;
}

// The second number is the index that the shared handlers compare with row.index, so renumbering a
// row means changing those comparisons too. For example, moving 239 would silently drop the blend
// time in SetStaticLookAt.
constexpr NativeEntry kEntries[] = {
    {0, 234, ResetChase},
    {0, 235, SnapChase},
    {0, 236, SetChase},
    {0, 237, SetStatic},
    {0, 238, SetStaticLookAt},
    {0, 239, SetStaticLookAt},
    {0, 240, SetSide},
    {0, 241, SetFixedVectorFromPoints},
    {0, 242, SetFixedVector},
    {0, 243, SetRail},
    {0, 244, SetPathToChase},
    {0, 245, SetPathToStaticNamed},
    {0, 246, SetPathToStaticPoints},
    {0, 247, StackOperation},
    {0, 248, StackOperation},
    {0, 249, StackOperation},
    {0, 250, SetPreset},
    {0, 251, SetMagnetEnabled},
    {0, 252, FogIntensity},
    {0, 253, FogColor},
    {0, 254, FogDistance},
    {0, 255, FogNode},
    {0, 256, FogSwitch},
    {0, 257, FogSwitch},
    {0, 258, GetFogDistance},
    {0, 259, NoEffect},
    {0, 261, FadeOut},
    {0, 262, FadeIn},
    {0, 265, Shake},
    {0, 266, Shake},
    {0, 267, IsShaking},
};

}  // namespace
}  // namespace camera_natives

// The span refers to a constant array with static storage, so it stays valid for the whole run and
// callers need no copy.
std::span<const NativeEntry> CameraNatives() { return camera_natives::kEntries; }

}  // namespace zov::script::natives
