// The natives of the object classes: the tank (10), the Player's cannon (11), copied sprite
// emitter definitions (14) and fire-circle definitions (16). The first argument of each is
// the address of the script variable that holds the object's handle.
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <iterator>

#include "base/ReportNotPorted.h"
#include "characters/Cannon.h"
#include "effects/EmitterDef.h"
#include "effects/FireDef.h"
#include "npcs/TankKinds.h"
#include "script/NativeArgs.h"
#include "script/Natives.h"
#include "script/natives/NativeContext.h"
#include "script/natives/NativeFamilies.h"

namespace zov::script::natives {
namespace object_class_rows {
namespace {

// --- Class 10: the tank ---

// FireWeapon (ref, mode, x, y, z): the tank that ZsGetTank found last, while it is still one
// of the level's characters; nothing, and no report, otherwise.
bool TankFireWeapon(NativeContext& context, const NativeInfo&, std::uint32_t address) {
  NativeArgs args(address);
  if (args.Referenced(0) != kTankHandle) return true;
  if (auto* tank = dynamic_cast<game::Tank*>(ContextTank(context))) {
    tank->FireWeapon(args.Int(1), {args.Float(2), args.Float(3), args.Float(4)});
  }
  return true;
}

// --- Class 11: the Player's cannon ---

// The cannon when the variable holds its handle; null (after the once-only report) for any
// other handle but 0.
game::Cannon* CannonArg(NativeContext& context, const NativeArgs& args) {
  const std::uint32_t handle = args.Referenced(0);
  if (handle == 0) return nullptr;
  game::Cannon* cannon = handle == kCannonHandle ? GetPlayerCannon(context) : nullptr;
  if (cannon == nullptr) ReportNotPorted("class-11 native on an object native 155 did not return");
  return cannon;
}

bool CannonActivate(NativeContext& context, const NativeInfo&, std::uint32_t address) {
  NativeArgs args(address);
  if (game::Cannon* cannon = CannonArg(context, args)) cannon->Activate(args.Word(1) != 0 ? args.String(1) : nullptr);
  return true;
}

bool CannonDeactivate(NativeContext& context, const NativeInfo&, std::uint32_t address) {
  NativeArgs args(address);
  if (game::Cannon* cannon = CannonArg(context, args)) cannon->Deactivate();
  return true;
}

bool CannonSetAmmo(NativeContext& context, const NativeInfo&, std::uint32_t address) {
  NativeArgs args(address);
  if (game::Cannon* cannon = CannonArg(context, args)) cannon->SetAmmo(args.Int(1));
  return true;
}

bool CannonGetAmmo(NativeContext& context, const NativeInfo&, std::uint32_t address) {
  NativeArgs args(address);
  if (game::Cannon* cannon = CannonArg(context, args)) args.ReturnInt(cannon->GetAmmo());
  return true;
}

bool CannonSetActiveAmmo(NativeContext& context, const NativeInfo&, std::uint32_t address) {
  NativeArgs args(address);
  if (game::Cannon* cannon = CannonArg(context, args)) cannon->SetActiveAmmo(args.Int(1));
  return true;
}

bool CannonGetActiveAmmo(NativeContext& context, const NativeInfo&, std::uint32_t address) {
  NativeArgs args(address);
  if (game::Cannon* cannon = CannonArg(context, args)) args.ReturnInt(cannon->GetActiveAmmo());
  return true;
}

// --- Class 14: copied sprite-emitter definitions ---

game::SpriteEmitterDef* CopiedDefArg(NativeContext& context, const NativeArgs& args) {
  const std::uint32_t handle = args.Referenced(0);
  if (handle == 0) return nullptr;
  game::SpriteEmitterDef* def = FindCopiedDef(context, handle);
  if (def == nullptr) ReportNotPorted("class-14 native on a definition ZsPartCopyDef did not create");
  return def;
}

// Writes the parameter into the preset block and the live block alike, so the next emitter
// and every later one see it.
template <typename Write>
bool WriteEmitterBlocks(NativeContext& context, std::uint32_t address, Write write) {
  NativeArgs args(address);
  if (game::SpriteEmitterDef* def = CopiedDefArg(context, args)) {
    write(def->Preset, def->PresetSprite, args);
    write(def->Live, def->LiveSprite, args);
  }
  return true;
}

// The rows of class 14 without code of their own: nothing on a handle of 0, the report of
// an unknown handle, and on a known definition false, which the call layer reports once
// and zeroes.
bool CopiedDefWithoutCode(NativeContext& context, const NativeInfo&, std::uint32_t address) {
  NativeArgs args(address);
  if (args.Referenced(0) == 0) return true;
  return CopiedDefArg(context, args) == nullptr;
}

using Block = game::EmitterBlock;
using Sprite = game::SpriteBlock;

bool PresetVel(NativeContext& context, const NativeInfo&, std::uint32_t address) {
  return WriteEmitterBlocks(context, address, [](Block& b, Sprite&, const NativeArgs& a) {
    b.velocityMin = a.Float(1);
    b.velocityMax = a.Float(2);
  });
}

bool PresetLifeTime(NativeContext& context, const NativeInfo&, std::uint32_t address) {
  return WriteEmitterBlocks(context, address, [](Block& b, Sprite&, const NativeArgs& a) {
    b.lifetimeMin = a.Float(1);
    b.lifetimeMax = a.Float(2);
  });
}

bool PresetSpread(NativeContext& context, const NativeInfo&, std::uint32_t address) {
  return WriteEmitterBlocks(context, address, [](Block& b, Sprite&, const NativeArgs& a) {
    b.spreadMin = 0.0f;
    b.spreadMax = a.Float(1);
  });
}

bool PresetEmitTime(NativeContext& context, const NativeInfo&, std::uint32_t address) {
  return WriteEmitterBlocks(context, address, [](Block& b, Sprite&, const NativeArgs& a) {
    b.emitTimeMin = a.Float(1);
    b.emitTimeMax = a.Float(2);
  });
}

bool PresetAmount(NativeContext& context, const NativeInfo&, std::uint32_t address) {
  return WriteEmitterBlocks(context, address, [](Block& b, Sprite&, const NativeArgs& a) { b.amount = a.Int(1); });
}

bool PresetGravity(NativeContext& context, const NativeInfo&, std::uint32_t address) {
  return WriteEmitterBlocks(context, address, [](Block& b, Sprite&, const NativeArgs& a) { b.gravity = a.Float(1); });
}

bool PresetContinuous(NativeContext& context, const NativeInfo&, std::uint32_t address) {
  return WriteEmitterBlocks(context, address, [](Block& b, Sprite&, const NativeArgs& a) {
    b.continuous = static_cast<std::uint8_t>(a.Word(1) & 0xff);
  });
}

bool PresetInfinite(NativeContext& context, const NativeInfo&, std::uint32_t address) {
  return WriteEmitterBlocks(context, address, [](Block& b, Sprite&, const NativeArgs& a) {
    b.infinite = static_cast<std::uint8_t>(a.Word(1) & 0xff);
  });
}

bool PresetDamage(NativeContext& context, const NativeInfo&, std::uint32_t address) {
  return WriteEmitterBlocks(context, address, [](Block& b, Sprite&, const NativeArgs& a) { b.damage = a.Float(1); });
}

bool PresetDamageDist(NativeContext& context, const NativeInfo&, std::uint32_t address) {
  return WriteEmitterBlocks(context, address,
                            [](Block& b, Sprite&, const NativeArgs& a) { b.damageDistance = a.Float(1); });
}

bool PresetSize(NativeContext& context, const NativeInfo&, std::uint32_t address) {
  return WriteEmitterBlocks(context, address, [](Block&, Sprite& s, const NativeArgs& a) {
    s.sizeBirth = a.Float(1);
    s.sizeDeath = a.Float(2);
  });
}

bool PresetColor(NativeContext& context, const NativeInfo&, std::uint32_t address) {
  return WriteEmitterBlocks(context, address, [](Block&, Sprite& s, const NativeArgs& a) {
    s.firstColor = {a.Float(1), a.Float(2), a.Float(3), 1.0f};
    s.secondColor = s.firstColor;
  });
}

// --- Class 16: fire-circle definitions, handed out as proxies ---

game::FireCircleDef* FireCircleArg(NativeContext& context, const NativeArgs& args) {
  const std::uint32_t handle = args.Referenced(0);
  if (handle == 0) {
    ReportNotPorted("class-16 native on a null object (Script_NullObjectError 0x000BA270)");
    return nullptr;
  }
  game::FireCircleDef* def = FindProxyFireCircleDef(context, handle);
  if (def == nullptr) ReportNotPorted("class-16 native on a definition natives 296 / 297 did not return");
  return def;
}

// The three values pass as raw words, whatever their type.
bool FireCircleSet(NativeContext& context, const NativeInfo& row, std::uint32_t address) {
  NativeArgs args(address);
  game::FireCircleDef* def = FireCircleArg(context, args);
  if (def == nullptr) return true;
  const std::uint32_t word = args.Word(1);
  if (row.index == 3) def->Radius = std::bit_cast<float>(word);
  else if (row.index == 5) def->FlameLife = std::bit_cast<float>(word);
  else def->FlamesPerColumn = static_cast<std::int32_t>(word);
  return true;
}

bool FireCircleGet(NativeContext& context, const NativeInfo& row, std::uint32_t address) {
  NativeArgs args(address);
  game::FireCircleDef* def = FireCircleArg(context, args);
  if (def == nullptr) return true;
  if (row.index == 4) args.ReturnFloat(def->Radius);
  else if (row.index == 6) args.ReturnFloat(def->FlameLife);
  else args.ReturnInt(def->FlamesPerColumn);
  return true;
}

constexpr NativeEntry kCodedEntries[] = {
    {10, 3, TankFireWeapon},
    {11, 3, CannonActivate},
    {11, 4, CannonDeactivate},
    {11, 5, CannonSetAmmo},
    {11, 6, CannonGetAmmo},
    {11, 7, CannonSetActiveAmmo},
    {11, 8, CannonGetActiveAmmo},
    {14, 6, PresetVel},
    {14, 8, PresetLifeTime},
    {14, 9, PresetSpread},
    {14, 12, PresetEmitTime},
    {14, 13, PresetAmount},
    {14, 15, PresetGravity},
    {14, 16, PresetContinuous},
    {14, 17, PresetInfinite},
    {14, 18, PresetDamage},
    {14, 19, PresetDamageDist},
    {14, 22, PresetSize},
    {14, 25, PresetColor},
    {16, 3, FireCircleSet},
    {16, 4, FireCircleGet},
    {16, 5, FireCircleSet},
    {16, 6, FireCircleGet},
    {16, 7, FireCircleSet},
    {16, 8, FireCircleGet},
};

// Class 14 runs from row 3 to row 47; the rows without code of their own take the common
// one above.
constexpr std::uint32_t kFirstCopiedDefRow = 3;
constexpr std::uint32_t kLastCopiedDefRow = 47;

constexpr bool HasCode(std::uint32_t cls, std::uint32_t index) {
  for (const NativeEntry& entry : kCodedEntries) {
    if (entry.cls == cls && entry.index == index) return true;
  }
  return false;
}

constexpr std::size_t CountCopiedDefRowsWithoutCode() {
  std::size_t n = 0;
  for (std::uint32_t index = kFirstCopiedDefRow; index <= kLastCopiedDefRow; ++index) n += HasCode(14, index) ? 0 : 1;
  return n;
}

constexpr auto MakeEntries() {
  std::array<NativeEntry, std::size(kCodedEntries) + CountCopiedDefRowsWithoutCode()> entries{};
  std::size_t n = 0;
  for (const NativeEntry& entry : kCodedEntries) entries[n++] = entry;
  for (std::uint32_t index = kFirstCopiedDefRow; index <= kLastCopiedDefRow; ++index) {
    if (!HasCode(14, index)) entries[n++] = NativeEntry{14, index, CopiedDefWithoutCode};
  }
  return entries;
}

constexpr auto kEntries = MakeEntries();

}  // namespace
}  // namespace object_class_rows

std::span<const NativeEntry> ObjectClassNatives() { return object_class_rows::kEntries; }

}  // namespace zov::script::natives
