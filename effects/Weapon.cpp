/*
 * Runs the gun a character carries: its models, its timed states and its shots. The constructor
 * looks up the shot definitions of its kind in the level's library and makes them on the first
 * request, so weapons of one kind share them and a colour or speed written for one shot stays for
 * the next. TakeOut, PutAway and FireRequest set a state, a next state and a timer; Update counts
 * the timer down and enters the next state. Firing needs kReady, so a carried weapon must first be
 * taken out and its timer must run down. Fire then spends the holder's ammo, spawns lasers and
 * writes charge-based damage into the spawned shots.
 */
#include "effects/Weapon.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "audio/GameSound.h"
#include "base/GameGlobals.h"
#include "base/Random.h"
#include "base/ReportNotPorted.h"
#include "characters/Player.h"
#include "effects/EffectDefs.h"
#include "effects/EmitterDef.h"
#include "effects/FlareDef.h"
#include "effects/ProjectileDef.h"
#include "effects/Laser.h"
#include "effects/Ripple.h"
#include "world/DefLibrary.h"
#include "world/DefScene.h"
#include "world/LevelData.h"
#include "world/WeaponDef.h"

namespace zov::game {

namespace {

constexpr std::uint16_t kHidden = ni::NiAVObject::kAppCulled;
constexpr std::uint16_t kSelectiveBits = 0x2 | 0x4 | 0x8;

// The shot definitions of one weapon kind, made once per level and shared by every weapon
// of that kind. It lives in the level's library beside the definitions it names, so they
// go together; an empty name keeps it out of name look-ups.
class WeaponShotDefs : public Def {
 public:
  explicit WeaponShotDefs(int kind) : kind(kind) {}
  std::string_view GetTypeName() const override { return "WeaponShotDefs"; }

  int kind;
  LaserDef* primary = nullptr;
  LaserDef* charged = nullptr;
  SpriteEmitterDef* particles[2] = {nullptr, nullptr};
  FlareDef* flare = nullptr;
};

// The rows below fill these fields by position, so a change of order here must be made in
// kLaserRows too.
struct LaserRow {
  const char* name;
  bool rail;
  float radius, length, speed;  // speed 0: the default
  float red, green, blue;
  float damage;
  bool spin, falloff;
  float range;  // 0: the default
};

// Primary then charged, per kind 1 to 4.
constexpr LaserRow kLaserRows[4][2] = {
    {{"PistolLaser", false, 1.1f, 7.0f, 70.0f, 0, 0, 1, 20.0f, true, false, 0},
     {"PistolLaser", false, 2.0f, 7.0f, 70.0f, 0, 0, 1, 25.0f, true, false, 0}},
    {{"ShotgunLaser", false, 0.9f, 2.0f, 0, 0, 0, 1, 7.5f, false, true, 200.0f},
     {"ShotgunLaserCharge", false, 4.0f, 3.0f, 0, 0, 0, 1, 15.0f, false, true, 200.0f}},
    {{"RailgunLaser", true, 2.0f, 2.0f, 0, 0, 0, 1, 300.0f, true, false, 200.0f},
     {"RailgunLaserCharge", true, 4.0f, 3.0f, 0, 0, 0, 1, 300.0f, false, true, 200.0f}},
    {{"MachinegunLaser", false, 0.5f, 2.0f, 120.0f, 1, 0, 0, 20.0f, false, false, 0},
     {"MachinegunLaser", false, 0.5f, 5.0f, 120.0f, 0, 0, 1, 100.0f, false, false, 0}},
};

// Zero speed or range leaves the value the new definition came with; the other fields are
// overwritten. Spin and Falloff are switches stored as 1 or 0.
LaserDef* MakeLaser(LevelData& level, const LaserRow& row) {
  LaserDef* def = row.rail ? level.AddRailDef(row.name) : level.AddLaserDef(row.name);
  if (def == nullptr) return nullptr;
  def->BeamRadius = row.radius;
  def->BeamLength = row.length;
  if (row.speed != 0.0f) def->Speed = row.speed;
  def->Colour[0] = row.red;
  def->Colour[1] = row.green;
  def->Colour[2] = row.blue;
  def->LaserDamage = row.damage;
  def->Spin = row.spin ? 1.0f : 0.0f;
  def->Falloff = row.falloff ? 1.0f : 0.0f;
  if (row.range != 0.0f) def->Range = row.range;
  return def;
}

// Needs a kind from 1 to 4, since kind - 1 indexes kLaserRows; the constructor checks this. The
// raw pointer stays usable after the move because the library takes over the same object, and
// further definitions added below do not relocate it.
WeaponShotDefs* MakeShotDefs(LevelData& level, int kind) {
  auto owned = std::make_unique<WeaponShotDefs>(kind);
  WeaponShotDefs* set = owned.get();
  level.Defs->Add(std::move(owned));
  set->primary = MakeLaser(level, kLaserRows[kind - 1][0]);
  set->charged = MakeLaser(level, kLaserRows[kind - 1][1]);
  switch (kind) {
    case Weapon::kPistol: {
      for (LaserDef* def : {set->primary, set->charged}) {
        if (def != nullptr) def->SetTextures(level.FindTexture("bolt_beam.tga"), level.FindTexture("bolt_glow.tga"));
      }
      // Only the charged pistol shot gets the ripple; the primary one keeps whatever its
      // definition started with.
      if (RippleDef* ripple = CreateRippleDef(level, "RippleLaser", "Ripple_white_circle.tga", 0.0f)) {
        ripple->Rate = 1.0f;
        ripple->Colour = {1.0f, 1.0f, 1.0f};
        ripple->Blend = 0;
        if (set->charged != nullptr) set->charged->Ripple = ripple;
      }
      set->flare = level.AddFlareDef("PistolFlare", "Vek_Pistol_Muzzlefire");
      break;
    }
    case Weapon::kShotgun:
      set->particles[0] = level.AddParticlesDef("Vek_pistolshotgunparticle.tga", 0.4f, 0.2f, 0.6f);
      set->particles[1] = level.AddParticlesDef("Trooper_weaponparticle.tga", 0.2f, 0.0f, 0.4f);
      break;
    case Weapon::kMachineGun:
      set->flare = level.AddFlareDef("TrooperFlare", "Trooper_muzzle");
      break;
    // The railgun gets neither flare nor particles, so SpawnMuzzleFlare does nothing for it.
    default:
      break;
  }
  return set;
}

// Null means that no weapon of this kind has been made in the level yet; the constructor then
// calls MakeShotDefs.
WeaponShotDefs* FindShotDefs(const DefLibrary& library, int kind) {
  for (const std::unique_ptr<Def>& def : library.Defs) {
    auto* set = dynamic_cast<WeaponShotDefs*>(def.get());
    if (set != nullptr && set->kind == kind) return set;
  }
  return nullptr;
}

void SetColour(LaserDef* def, float red, float green, float blue) {
  def->Colour[0] = red;
  def->Colour[1] = green;
  def->Colour[2] = blue;
}

// The colour of a charged pistol or machine-gun shot by its shot count.
void PaintByShots(LaserDef* def, int n) {
  if (n == 1) {
    SetColour(def, 0, 0, 1);
  } else if (n == 2 || n == 3) {
    SetColour(def, 1, 1, 0);
  } else if (n == 5) {
    SetColour(def, 1, 1, 1);
  } else {
    SetColour(def, 1, 0, 0);
  }
}

// The colour of charged shotgun pellets by the shells spent.
void PaintPellets(LaserDef* def, int n) {
  if (n < 6) {
    SetColour(def, 0, 0, 1);
  } else if (n <= 10) {
    SetColour(def, 1, 1, 0);
  } else if (n <= 14) {
    SetColour(def, 1, 0, 0);
  } else {
    SetColour(def, 1, 1, 1);
  }
}

// Column 0 becomes (cos a, 0, sin a), so a positive angle swings the aim from x towards z.
ni::NiMatrix3 RotationY(float a) {
  ni::NiMatrix3 m;
  m.m[0][0] = std::cos(a), m.m[0][1] = 0.0f, m.m[0][2] = -std::sin(a);
  m.m[1][0] = 0.0f, m.m[1][1] = 1.0f, m.m[1][2] = 0.0f;
  m.m[2][0] = std::sin(a), m.m[2][1] = 0.0f, m.m[2][2] = std::cos(a);
  return m;
}

// Column 0 becomes (cos a, -sin a, 0), so a positive angle swings the aim from x towards negative
// y.
ni::NiMatrix3 RotationZ(float a) {
  ni::NiMatrix3 m;
  m.m[0][0] = std::cos(a), m.m[0][1] = std::sin(a), m.m[0][2] = 0.0f;
  m.m[1][0] = -std::sin(a), m.m[1][1] = std::cos(a), m.m[1][2] = 0.0f;
  m.m[2][0] = 0.0f, m.m[2][1] = 0.0f, m.m[2][2] = 1.0f;
  return m;
}

// Reports once per run, or a held trigger would flood stderr.
void ReportMissingShotDef() {
  static bool reported = false;
  if (reported) return;
  reported = true;
  std::fprintf(stderr, "Weapon::Fire: the weapon has no shot definition (the level has no definition library)\n");
}

}  // namespace

Weapon::Weapon(LevelData* level, WeaponDef* def) : Pickup(level, def) {
  ammoSlot = -1;
  stateTimer = 0.0f;
  nextState = kLying;
  kind = def->WeaponKind;
  value = def->WeaponValue;
  // The hammer and unknown kinds stop here with ammoSlot at -1 and null shot definitions, so
  // nothing may index ammo by their slot.
  if (kind < kPistol || kind > kMachineGun) return;
  ammoSlot = kind - 1;
  if (level == nullptr || level->Defs == nullptr) return;
  WeaponShotDefs* set = FindShotDefs(*level->Defs, kind);
  if (set == nullptr) set = MakeShotDefs(*level, kind);
  primaryLaser = set->primary;
  chargedLaser = set->charged;
  muzzleParticles[0] = set->particles[0];
  muzzleParticles[1] = set->particles[1];
  muzzleFlare = set->flare;
}

// Stops a take-out sound that still plays on this weapon's node, then lets go of both models. A
// model is detached only while Node is its parent, as it may have been moved or detached before.
// Level must still be alive here, because its Sound is read.
Weapon::~Weapon() {
  sound::GameSound* sound = Level != nullptr ? Level->Sound : nullptr;
  if (takeOutVoice != 0 && sound != nullptr && sound->IsPlaying(takeOutVoice)) sound->StopSound(takeOutVoice);
  for (ni::NiPointer<ni::NiNode>* model : {&pickupModel, &heldModel}) {
    if (*model && (*model)->GetParent() == Node.Get()) Node->DetachChild(model->Get());
    *model = nullptr;
  }
}

// The cast holds because the constructor accepts only a WeaponDef.
WeaponDef& Weapon::GetWeaponDef() const { return static_cast<WeaponDef&>(*DefRef); }

// Owner kind 4 is an inventory. The search compares inventories over the player list first and
// then tries Level->Player. A non-null result also proves that Level is set, which the firing code
// relies on when it dereferences Level.
Player* Weapon::GetHolder() const {
  if (OwnerRef == nullptr || !OwnerRef->IsKind(4) || Level == nullptr) return nullptr;
  for (game::Player* player : Level->Players) {
    if (player != nullptr && player->GetInventory() == OwnerRef) return player;
  }
  if (Level->Player != nullptr && Level->Player->GetInventory() == OwnerRef) return Level->Player;
  return nullptr;
}

void Weapon::Init() {
  // The held model marks a finished Init, so a later call adds no second set of clones.
  if (heldModel) return;
  WeaponDef& def = GetWeaponDef();
  const bool lying = OwnerRef != nullptr && OwnerRef->IsKind(2);
  if (lying && def.Model) {
    // The local pointer keeps the clone alive until the member holds it; if the cast fails, the
    // clone is released at the end of the block.
    ni::NiPointer<ni::NiObject> clone = ni::NiObject::CreateClone(def.Model.Get());
    pickupModel = dynamic_cast<ni::NiNode*>(clone.Get());
    if (pickupModel) {
      Node->AttachChild(pickupModel.Get());
      pickupModel->flags &= static_cast<std::uint16_t>(~kHidden);
      // The clone drops the template's own pose, so the weapon's node alone decides where the
      // pickup lies.
      pickupModel->local.rotation = ni::NiMatrix3::Identity();
      pickupModel->local.translation = {0.0f, 0.0f, 0.0f};
      pickupModel->flags &= static_cast<std::uint16_t>(~kSelectiveBits);
    }
  }
  if (def.HeldModel) {
    ni::NiPointer<ni::NiObject> clone = ni::NiObject::CreateClone(def.HeldModel.Get());
    heldModel = dynamic_cast<ni::NiNode*>(clone.Get());
    if (heldModel) {
      Node->AttachChild(heldModel.Get());
      if (lying) {
        heldModel->flags |= kHidden;
      } else {
        heldModel->flags &= static_cast<std::uint16_t>(~kHidden);
      }
      heldModel->flags &= static_cast<std::uint16_t>(~kSelectiveBits);
    }
  }
  Node->UpdateProperties();
  Node->UpdateDownward(Age, true);
}

// Shows the model that suits the new owner. Each model is hidden for just one owner kind, so an
// owner that is neither an inventory nor a stage leaves both visible.
void Weapon::OnAttach() {
  if (OwnerRef == nullptr) return;
  const bool carried = OwnerRef->IsKind(4);
  const bool lying = OwnerRef->IsKind(2);
  if (pickupModel) {
    if (carried) {
      pickupModel->flags |= kHidden;
    } else {
      pickupModel->flags &= static_cast<std::uint16_t>(~kHidden);
    }
  }
  if (heldModel) {
    if (lying) {
      heldModel->flags |= kHidden;
    } else {
      heldModel->flags &= static_cast<std::uint16_t>(~kHidden);
    }
  }
  // A weapon that enters an inventory starts as put away, and FireRequest refuses it until TakeOut
  // has run its course.
  state = lying ? kLying : kPutAway;
  Node->UpdateDownward(Age, true);
}

// Releases the pickup model for good, since Init makes no new one while the held model exists; the
// held model is only hidden and can be shown again by OnAttach.
void Weapon::OnDetach() {
  if (OwnerRef == nullptr) return;
  if (pickupModel) {
    if (pickupModel->GetParent() == Node.Get()) Node->DetachChild(pickupModel.Get());
    pickupModel = nullptr;
  }
  if (heldModel) heldModel->flags |= kHidden;
  state = kLying;
}

// Lasts one second, after which Update moves to kReady. The sound is skipped if the voice of an
// earlier take-out still plays, so quick switching does not stack it.
void Weapon::StartTakeOut() {
  state = kTakingOut;
  stateTimer = 1.0f;
  nextState = kReady;
  const std::uint32_t sample = GetWeaponDef().TakeOutSound;
  sound::GameSound* sound = Level != nullptr ? Level->Sound : nullptr;
  if (sample != 0 && sound != nullptr && (takeOutVoice == 0 || !sound->IsPlaying(takeOutVoice))) {
    takeOutVoice = sound->PlaySoundOn(sample, Node.Get(), true);
  }
}

// Plays no sound of its own; it cuts off a take-out sound that is still running.
void Weapon::StartPutAway() {
  state = kPuttingAway;
  stateTimer = 1.0f;
  nextState = kPutAway;
  const std::uint32_t sample = GetWeaponDef().TakeOutSound;
  sound::GameSound* sound = Level != nullptr ? Level->Sound : nullptr;
  if (sample != 0 && takeOutVoice != 0 && sound != nullptr) {
    if (sound->IsPlaying(takeOutVoice)) {
      sound->StopSound(takeOutVoice);
      takeOutVoice = 0;
    }
  }
}

bool Weapon::TakeOut() {
  if (state == kTakingOut || state == kReady) return false;
  // A running timer is not cut short; only the state that follows it changes. Called 0.6 seconds
  // into putting away, this waits the other 0.4 seconds and Update then starts a full one-second
  // take-out.
  if (stateTimer != 0.0f) {
    nextState = kTakingOut;
    return true;
  }
  StartTakeOut();
  return true;
}

bool Weapon::PutAway() {
  if (state == kPuttingAway || state == kPutAway) return false;
  // After a shot this replaces the queued kReady, so the weapon goes down once the shot's timer
  // ends.
  if (stateTimer != 0.0f) {
    nextState = kPuttingAway;
    return true;
  }
  StartPutAway();
  return true;
}

bool Weapon::Update() {
  if (stateTimer > 0.0f) {
    stateTimer -= TickLength;
    if (stateTimer <= 0.0f) {
      // Must be exactly zero: TakeOut and PutAway compare with 0 and would otherwise keep queuing
      // behind a timer that Update no longer counts.
      stateTimer = 0.0f;
      state = kBetween;
      switch (nextState) {
        case kTakingOut:
          StartTakeOut();
          break;
        case kPuttingAway:
          StartPutAway();
          break;
        case kFiring:
          FireRequest(0);
          break;
        case kIdleAfterTimer:
          break;
        // States without a start routine, such as kReady and kPutAway, are entered directly.
        default:
          state = nextState;
          break;
      }
    }
  }
  Pickup::Update();
  return true;
}

bool Weapon::FireRequest(int charged) {
  if (state != kReady) return false;
  // Set before Fire, which starts the timer; when that runs out, Update brings the weapon back to
  // kReady.
  nextState = kReady;
  state = kFiring;
  Player* holder = GetHolder();
  if (holder == nullptr) {
    ReportNotPorted("Weapon::FireRequest: a weapon without a holder (the original dereferences address 0)");
    return false;
  }
  // Without a "tip" node the shot leaves 5 units above the holder's position. The aim is the
  // holder's rotation in both cases.
  ni::NiPoint3 position = holder->GetTranslate();
  position.y += 5.0f;
  if (heldModel) {
    if (ni::NiAVObject* tip = FindObjectByName(heldModel.Get(), "tip")) position = tip->world.translation;
  }
  // The charge passed is 0, so a charged request costs one round, or 5 shells for the shotgun.
  Fire(position, holder->GetRotate(), charged, 0.0f);
  return true;
}

// Truncates, then caps by ammo: charge 1.5 gives int(4.0) = 4 shots, or 3 with 3 rounds left;
// charge 4 gives 9.
int Weapon::GetChargeShots(int ammo, float charge) {
  return std::min(ammo, static_cast<int>(charge * 2.0f + 1.0f));
}

std::uint32_t Weapon::PlayFireSound(Player& holder, std::uint32_t sample, const ni::NiPoint3& position) {
  sound::GameSound* sound = Level != nullptr ? Level->Sound : nullptr;
  if (sound == nullptr) return 0;
  // In first person the sound plays without a position; otherwise it comes from the muzzle. The
  // voice returned lets the caller change the pitch.
  return holder.firstPerson ? sound->PlaySound(sample, false) : sound->PlaySoundAt(sample, position, false);
}

// Returns null without a definition. The callers' casts then give null as well, so they skip the
// damage and, for charged pistol, railgun and machine-gun shots, the sound.
GameObject* Weapon::SpawnShot(LaserDef* def, Player& holder, const ni::NiPoint3& position,
                              const ni::NiMatrix3& rotation, const char* name) {
  if (def == nullptr) {
    ReportMissingShotDef();
    return nullptr;
  }
  // A weapon in an inventory fires for its holder.
  Character* shooter = OwnerRef != nullptr && OwnerRef->IsKind(4) ? &holder : nullptr;
  return def->SpawnFiredBy(shooter, *Level, Level, position, rotation, name);
}

void Weapon::SpawnMuzzleFlare(const ni::NiPoint3& position, const ni::NiMatrix3& rotation) {
  if (muzzleFlare != nullptr) muzzleFlare->SpawnEffect(*Level, position, rotation.GetColumn(0));
}

void Weapon::Fire(const ni::NiPoint3& position, const ni::NiMatrix3& rotation, int charged, float charge) {
  // Set before the hammer returns, as the timer is what ends kFiring for it too. FireShotgun
  // replaces it with a longer one.
  stateTimer = 0.1f;
  if (kind == kHammer) return;
  Player* holder = GetHolder();
  if (holder == nullptr) {
    ReportNotPorted("Weapon::Fire: a weapon without a holder (the original dereferences address 0)");
    return;
  }
  if (kind == kShotgun) {
    FireShotgun(*holder, position, rotation, charged, charge);
    return;
  }
  if (kind != kPistol && kind != kRailgun && kind != kMachineGun) return;
  const WeaponDef& def = GetWeaponDef();
  const int ammo = holder->GetAmmo(ammoSlot);
  const int n = GetChargeShots(ammo, charge);
  // An empty machine gun makes no sound, while the pistol and railgun play the empty sound. No
  // ammo is spent.
  if (ammo < 1) {
    if (kind != kMachineGun) PlayFireSound(*holder, def.EmptySound, position);
    SpawnMuzzleFlare(position, rotation);
    return;
  }
  if (kind == kPistol && charged == 0) {
    holder->UseAmmo(ammoSlot, 1);
    SpawnShot(primaryLaser, *holder, position, rotation, "Pistol-Laser");
    PlayFireSound(*holder, def.FireSound, position);
  } else if (kind == kPistol) {
    holder->UseAmmo(ammoSlot, n);
    if (chargedLaser != nullptr) PaintByShots(chargedLaser, n);
    GameObject* shot = SpawnShot(chargedLaser, *holder, position, rotation, "Pistol-LaserCharge");
    if (auto* laser = dynamic_cast<Laser*>(shot)) {
      // Written to the spawned shot, so the shared definition keeps its base damage: 5 shots give
      // 5 x 0.8 x 25 = 100. A non-null laser proves chargedLaser is non-null, because SpawnShot
      // returns null without it.
      laser->damage = static_cast<float>(n) * 0.8f * chargedLaser->LaserDamage;
      PlayFireSound(*holder, def.AltFireSound, position);
    }
  } else if (kind == kRailgun && charged == 0) {
    holder->UseAmmo(ammoSlot, 1);
    SpawnShot(primaryLaser, *holder, position, rotation, "RailLaser");
    PlayFireSound(*holder, def.FireSound, position);
  } else if (kind == kRailgun) {
    holder->UseAmmo(ammoSlot, n);
    GameObject* shot = SpawnShot(chargedLaser, *holder, position, rotation, "RailLaserCharge");
    if (auto* laser = dynamic_cast<Laser*>(shot)) {
      // Full damage for each shot in the charge: 3 shots give 300 x 3 = 900.
      laser->damage = chargedLaser->LaserDamage * static_cast<float>(n);
      PlayFireSound(*holder, def.AltFireSound, position);
    }
  } else if (charged == 0) {
    // Replaces the red of the table row, so plain machine-gun shots are blue.
    if (primaryLaser != nullptr) SetColour(primaryLaser, 0, 0, 1);
    holder->UseAmmo(ammoSlot, 1);
    SpawnShot(primaryLaser, *holder, position, rotation, "Tommy-Laser");
    const std::uint32_t voice = PlayFireSound(*holder, def.FireSound, position);
    if (Level->Sound != nullptr) Level->Sound->SetPitch(voice, 0.75f);
  } else {
    holder->UseAmmo(ammoSlot, n);
    if (chargedLaser != nullptr) PaintByShots(chargedLaser, n);
    GameObject* shot = SpawnShot(chargedLaser, *holder, position, rotation, "Tommy-Laser2");
    if (auto* laser = dynamic_cast<Laser*>(shot)) {
      // Five shots give 5 x 0.6 x 100 = 300.
      laser->damage = static_cast<float>(n) * 0.6f * chargedLaser->LaserDamage;
      const std::uint32_t voice = PlayFireSound(*holder, def.AltFireSound, position);
      if (Level->Sound != nullptr) Level->Sound->SetPitch(voice, 0.75f);
    }
  }
  SpawnMuzzleFlare(position, rotation);
}

void Weapon::FireShotgun(Player& holder, const ni::NiPoint3& position, const ni::NiMatrix3& rotation, int charged,
                         float charge) {
  // Sets the pause before the next shot, even when too few shells end the call below.
  stateTimer = charged == 1 ? 1.0f : 0.5f;
  const WeaponDef& def = GetWeaponDef();
  const int ammo = holder.GetAmmo(ammoSlot);
  int n = 0;
  std::uint32_t sample = def.FireSound;
  if (charged == 0) {
    // A plain shot costs 5 shells and ends silently with fewer; the charged branch plays the empty
    // sound instead.
    if (ammo < 5) return;
    holder.UseAmmo(ammoSlot, 5);
  } else {
    if (ammo < 5) {
      PlayFireSound(holder, def.EmptySound, position);
      return;
    }
    // The step count goes through a signed byte before the remainder, as the shells table
    // expects: int(q x 5) wraps for charges past 25.
    const auto steps = static_cast<std::int8_t>(static_cast<int>(charge * 5.0f));
    // The steps run 5, 10, up to 30 and then start over: charge 0.5 gives step 2 and 15 shells,
    // charge 1 gives step 5 and 30, charge 1.2 gives step 6 and 5 again. Ammo caps the result, so
    // 12 shells left turn 15 into 12.
    n = std::min((steps % 6 + 1) * 5, ammo);
    holder.UseAmmo(ammoSlot, n);
    sample = def.AltFireSound;
  }
  PlayFireSound(holder, sample, position);
  const ni::NiPoint3 start = position + rotation.GetColumn(2) * 0.15f;
  for (int i = 0; i < 9; ++i) {
    // Maps a random 0 to 1 onto -0.09 to 0.09 radians, about 5 degrees to either side; 0.5 is dead
    // centre.
    const float a1 = (2.0f * RandomUnit() - 1.0f) * 0.09f;
    const float a2 = (2.0f * RandomUnit() - 1.0f) * 0.09f;
    // The left factor turns the aim about the outer y axis, the right one about the weapon's own
    // third axis, so the pellets spread both ways.
    const ni::NiMatrix3 pellet = RotationY(a1) * rotation * RotationZ(a2);
    const float speed = 80.0f + 20.0f * (2.0f * RandomUnit() - 1.0f);
    if (primaryLaser != nullptr) primaryLaser->Speed = speed;
    // Hides the outer def, the weapon's own definition, inside the loop.
    LaserDef* def = charged == 0 ? primaryLaser : chargedLaser;
    if (def != nullptr) {
      if (charged == 0) {
        SetColour(def, 0, 0, 1);
      } else {
        PaintPellets(def, n);
      }
    }
    GameObject* shot = SpawnShot(def, holder, start, pellet, "Shotgun-Laser");
    // This is damage per pellet: 15 shells give 45 for each of the nine.
    if (auto* laser = dynamic_cast<Laser*>(shot)) laser->damage = charged == 0 ? 7.5f : static_cast<float>(n) * 3.0f;
  }
  const ni::NiPoint3 direction = rotation.GetColumn(0);
  if (muzzleParticles[0] != nullptr) muzzleParticles[0]->SpawnEffect(*Level, start, direction);
  if (Level->Defs != nullptr) {
    if (Def* smoke = Level->Defs->Find("effect_smoke")) smoke->SpawnEffect(*Level, start, direction);
  }
  barrelToggle ^= 1;
}

// Updates the node tree before reading, so the position matches the current pose.
ni::NiPoint3 Weapon::GetTipPosition() {
  if (!heldModel) return {0.0f, 0.0f, 0.0f};
  ni::NiAVObject* tip = FindObjectByName(heldModel.Get(), "tip");
  if (tip == nullptr) return {0.0f, 0.0f, 0.0f};
  Node->UpdateDownward(Age, true);
  return tip->world.translation;
}

// Reads the rotation from the last update; calling GetTipPosition first brings it up to date. The
// zero matrix is no rotation and marks a missing tip.
ni::NiMatrix3 Weapon::GetTipRotation() {
  ni::NiMatrix3 zero;
  for (auto& row : zero.m) row[0] = row[1] = row[2] = 0.0f;
  if (!heldModel) return zero;
  ni::NiAVObject* tip = FindObjectByName(heldModel.Get(), "tip");
  return tip != nullptr ? tip->world.rotation : zero;
}

// The array order is the slot numbering. The returned pointer belongs to the definition's string,
// so it must not outlive the definition.
const char* Weapon::GetAnimationName(int slot) const {
  if (slot < 0 || slot > 6) return nullptr;
  const WeaponDef& def = GetWeaponDef();
  const std::string* names[] = {&def.IdleAnimation,        &def.Attack1Animation,     &def.Attack2Animation,
                                &def.MoveAttack1Animation, &def.MoveAttack2Animation, &def.TakeoutAnimation,
                                &def.PutawayAnimation};
  return names[slot]->empty() ? nullptr : names[slot]->c_str();
}

GameObject* WeaponDef::Spawn(LevelData& level, Owner* owner, const ni::NiPoint3& position,
                             const ni::NiMatrix3& rotation, const char* instanceName) {
  auto* weapon = new Weapon(&level, this);
  weapon->Place(owner, instanceName, position, rotation);
  // Init picks models by owner, so it comes after Place, which receives the owner.
  if (HeldModel) weapon->Init();
  return weapon;
}

}  // namespace zov::game
