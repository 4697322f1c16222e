/*
 * Holds the built-in weapon table and builds a WeaponDef from a scene node's parameter text. The
 * first token read picks a table row, which supplies the kind, the animation names and the sounds;
 * the second is a number stored on the Def. The pickup model is then taken off the node and serves
 * as the held model as well. A weapon name without a row still yields a Def, with the row's fields
 * left at their defaults.
 */
#include "world/WeaponDef.h"

#include "scene/NiNode.h"
#include "world/DefReader.h"
#include "world/DefScene.h"
#include "world/LevelServices.h"
#include "world/PropertyLines.h"

namespace zov::game {

namespace {

using Row = WeaponTableRow;

// The kind is stored in each row and is not the row's position: MachineGun is third but has kind
// 4. The last number of a row must equal its count of listed sounds, at most six, since the reader
// stops there and unlisted entries have a null file.
constexpr Row kWeapons[] = {
    {"Hammer",
     0,
     {"hammer_idle", "hammer_attack1", "hammer_attack2", "move_hammer_attack1", "hammer_attack2", "hammer_takeout",
      "hammer_putaway"},
     {{"sounds/weapons/hammer swing 1.wav", Row::kFire}, {"sounds/weapons/hammer swing 2.wav", Row::kAltFire}},
     2},
    {"Pistol",
     1,
     {"pistol_idle", "pistol_fire1", "pistol_fire2", "move_pistol_attack1", "pistol_fire2", "pistol_takeout",
      "pistol_putaway"},
     {{"sounds/weapons/laser pistol fire 1.wav", Row::kFire},
      {"sounds/weapons/laser pistol reload.wav", Row::kReload},
      {"sounds/weapons/click.wav", Row::kEmpty},
      {"sounds/weapons/laser pistol charged - charging.wav", Row::kCharging},
      {"sounds/weapons/laser pistol charged - loop.wav", Row::kChargedLoop},
      {"sounds/weapons/laser pistol charged - fire.wav", Row::kAltFire}},
     6},
    {"MachineGun",
     4,
     {"shotgun_idle", "machine_gun_attack1", "machinegun_fire2", "machine_gun_attack1", "machinegun_fire2",
      "shotgun_takeout", "shotgun_putaway"},
     {{"sounds/weapons/laser pistol fire 1.wav", Row::kFire},
      {"sounds/weapons/laser pistol fire 1.wav", Row::kAltFire},
      {"sounds/weapons/machinegun reload.wav", Row::kReload},
      {"sounds/weapons/click.wav", Row::kEmpty},
      {"sounds/weapons/machinegun charged - charging.wav", Row::kCharging},
      {"sounds/weapons/machinegun charged - loop.wav", Row::kChargedLoop}},
     6},
    {"Shotgun",
     2,
     {"shotgun_idle", "shotgun_fire1", "shotgun_fire2", "shotgun_fire1", "shotgun_fire2", "shotgun_takeout",
      "shotgun_putaway"},
     {{"sounds/weapons/laser shotgun fire 1.wav", Row::kFire},
      {"sounds/weapons/laser shotgun reload.wav", Row::kReload},
      {"sounds/weapons/click.wav", Row::kEmpty},
      {"sounds/weapons/laser shotgun charged - charging.wav", Row::kCharging},
      {"sounds/weapons/laser shotgun charged - loop.wav", Row::kChargedLoop},
      {"sounds/weapons/laser shotgun charged - fire.wav", Row::kAltFire}},
     6},
    {"Railgun",
     3,
     {"railgun_idle", "railgun_attack1", "railgun_attack2", "railgun_attack1", "railgun_attack2", "shotgun_takeout",
      "shotgun_putaway"},
     {{"sounds/Level5/Railgun.wav", Row::kFire},
      {"sounds/weapons/click.wav", Row::kEmpty},
      {"sounds/Level5/Railgun charged - charge.wav", Row::kCharging},
      {"sounds/Level5/Railgun charged - loop.wav", Row::kChargedLoop},
      {"sounds/Level5/Railgun charged - fire.wav", Row::kAltFire},
      {"sounds/Level5/Railgun-loop.wav", Row::kBeamLoop}},
     6},
};

// Returns a pointer into def, so it is valid only as long as def is. The return after the switch
// covers a value outside the enumerators.
std::uint32_t* SoundField(WeaponDef& def, Row::SoundSlot slot) {
  switch (slot) {
    case Row::kFire: return &def.FireSound;
    case Row::kAltFire: return &def.AltFireSound;
    case Row::kEmpty: return &def.EmptySound;
    case Row::kReload: return &def.ReloadSound;
    case Row::kCharging: return &def.ChargingSound;
    case Row::kChargedLoop: return &def.ChargedLoopSound;
    case Row::kBeamLoop: return &def.BeamLoopSound;
  }
  return &def.FireSound;
}

}  // namespace

// The result points into the constant table, so it stays valid for the whole run and must not be
// freed.
const WeaponTableRow* FindWeaponRow(std::string_view name) {
  for (const Row& row : kWeapons) {
    if (name == row.name) return &row;
  }
  return nullptr;
}

std::unique_ptr<WeaponDef> ReadWeaponDef(ni::NiNode* node, const LevelServices* services) {
  const char* text = DefParameterText(node);
  if (text == nullptr || *text == '\0') return nullptr;
  PropertyLines lines(text);
  lines.NextLine();
  const char* key = lines.TakeToken();
  // A std::string cannot be built from null, so a missing token becomes a text that matches no
  // row, and the Def is still made.
  const std::string weapon = key != nullptr ? key : "<end of line>";
  auto def = std::make_unique<WeaponDef>(DefNameAfterPrefix(node, 11));
  if (const Row* row = FindWeaponRow(weapon)) {
    def->WeaponKind = row->kind;
    // This order must match the animations array of the table row, as the two are paired by index
    // alone: for "Pistol", names[5] receives "pistol_takeout".
    std::string* names[] = {&def->IdleAnimation,        &def->Attack1Animation,     &def->Attack2Animation,
                            &def->MoveAttack1Animation, &def->MoveAttack2Animation, &def->TakeoutAnimation,
                            &def->PutawayAnimation};
    for (int i = 0; i < 7; ++i) *names[i] = row->animations[i];
    // Slots the row does not list keep 0, as the hammer's ReloadSound does. A listed sound also
    // gets 0 when there are no services or no loader.
    for (int i = 0; i < row->soundCount; ++i) {
      const unsigned id = services != nullptr && services->loadSound ? services->loadSound(row->sounds[i].file, 0) : 0;
      *SoundField(*def, row->sounds[i].slot) = id;
    }
  }
  // Taken whether or not the name matched a row; a missing token gives 0.
  const char* value = lines.TakeToken();
  def->WeaponValue = value != nullptr ? ParseDecimalNumber(value) : 0.0f;
  def->Model = FindPickupModel(node);
  def->HeldModel = def->Model;
  // Both entries are the same node, so the parent test also guards the second pass against
  // detaching it again. A model that sits deeper than a direct child stays attached to its own
  // parent.
  for (ni::NiNode* model : {def->Model.Get(), def->HeldModel.Get()}) {
    if (model != nullptr && model->GetParent() == node) node->DetachChild(model);
  }
  ReadDefIcon(node, def.get());
  return def;
}

}  // namespace zov::game
