/*
 * Flies a small enemy from its spawn to its deletion. The spawn checks for a box entry, then the
 * constructor picks a home point in it and lays the first curved leg. Phase 0 of Update thinks and
 * moves through UpdateAi; the other phase copies the result to the scene node and advances the
 * animation, and PostUpdate decides whether the object lives on. UpdateAi takes state from 0 to 2
 * while legsLeft counts down, and both an ended dive and a fatal blow finish in Explode. Health at
 * or below zero is the shared sign that stops the thinking and lets the fade run.
 */
#include "npcs/SimpleNpc.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "audio/GameSound.h"
#include "base/CaseInsensitiveCompare.h"
#include "base/GameGlobals.h"
#include "base/Random.h"
#include "characters/CharacterAnimation.h"
#include "characters/Player.h"
#include "effects/Destructable.h"
#include "effects/ExplosionDef.h"
#include "scene/NiBsp.h"
#include "script/TriggerManager.h"
#include "world/Camera.h"
#include "world/DefLibrary.h"
#include "world/DefScene.h"
#include "world/LevelData.h"
#include "world/LevelServices.h"

namespace zov::game {
namespace {

constexpr float kWaspDiveDamage = 20.0f;
constexpr float kWaspDiveReach = 3000.0f;
constexpr std::uint32_t kWaspBoxEntryKind = 4;
constexpr int kWaspHoverAnimation = 105;
constexpr int kWaspDiveAnimation = 47;
constexpr int kWaspDeathAnimation = 77;

// A draw of the game's generator as a fraction of its largest value.
float WaspDraw() { return static_cast<float>(Random()) / 32767.0f; }

ni::NiPoint3 WaspLerp(const ni::NiPoint3& a, const ni::NiPoint3& b, float t) { return a * (1.0f - t) + b * t; }

void SetWaspNodeHidden(ni::NiAVObject* node, bool hidden) {
  if (node == nullptr) return;
  node->flags = static_cast<std::uint16_t>(hidden ? node->flags | ni::NiAVObject::kAppCulled
                                                  : node->flags & ~ni::NiAVObject::kAppCulled);
}

// Reports just the first refusal of the process, so a script that keeps asking for wasps does not
// flood stderr.
void ReportWaspRefused(const char* why) {
  static bool reported = false;
  if (reported) return;
  reported = true;
  std::fprintf(stderr, "wasp: not made: %s\n", why);
}

}  // namespace

// ---- Construction and release ----

SimpleNpc::SimpleNpc(LevelData& level, SimpleNPCDef& def, const ni::NiPoint3& position,
                     const ni::NiMatrix3& rotationArg)
    : Character(&level, &def) {
  // The list holds a plain pointer, which the destructor takes out again.
  level.SimpleNpcs.push_back(this);
  body = std::make_unique<phys::CharBody>(def.boundWidth, def.boundHeight, def.boundDepth, level.PhysicRef.get());
  body->owner = this;
  SetTranslate(position);
  SetRotate(rotationArg);
  if (def.kind != 0) return;

  // The flight sets the position directly from the curve, so gravity must not pull on the body as
  // well.
  body->gravity = {};
  // Gives 1 to 3 legs per second: a draw of 0 makes 1.0, a draw of 1 makes 3.0, so a leg lasts
  // between a third of a second and a second.
  rate = (WaspDraw() + 0.5f) * 2.0f;
  home = position;
  TriggerManager* triggers = level.TriggerManagerRef.get();
  Trigger* box = triggers != nullptr ? triggers->GetOrCreate(WaspBoxName()) : nullptr;
  if (box != nullptr && box->kind == kWaspBoxEntryKind) {
    const ni::NiPoint3 centre = triggers->GetPosition(box);
    const ni::NiMatrix3 turn = triggers->GetRotation(box);
    // The size is the box's full extent: less 20, the home point keeps 10 from each face.
    const ni::NiPoint3 size = triggers->GetBoxSize(box) - ni::NiPoint3{20.0f, 20.0f, 20.0f};
    // Separate statements fix the order of the draws; inside one expression C++ would leave it
    // open. The third draw goes to y and the second to z.
    const float u1 = WaspDraw();
    const float u2 = WaspDraw();
    const float u3 = WaspDraw();
    home = centre + turn * ni::NiPoint3{(u1 - 0.5f) * size.x, (u3 - 0.5f) * size.y, (u2 - 0.5f) * size.z};
  }
  // The first leg starts where the wasp was spawned, not at home, so it flies into the box from
  // there.
  legStart = GetTranslate();
  legControl = RandomPointNearHome();
  legEnd = RandomPointNearHome();
  // 3 to 6 legs. With 3, the warning comes when the second leg ends and the dive when the third
  // does.
  legsLeft = 3 + (Random() & 3);
}

SimpleNpc::~SimpleNpc() {
  SimpleNpc::ReleaseModel();
  if (Level != nullptr) {
    auto& list = Level->SimpleNpcs;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
  }
}

void SimpleNpc::Init() {
  Character::Init();
  drawDistance = WaspDef().range;
}

void SimpleNpc::CreateModel() {
  // Noted before the base call, so a model that was already there keeps its present state and just
  // a newly obtained one is set up.
  const bool made = !model;
  Character::CreateModel();
  if (!made || !model || WaspDef().kind != 0) return;
  if (health > 0.0f) {
    // Cleared first because ShowWholeBody sets it again only when it finds both nodes; while it is
    // 0, UpdateAi keeps trying.
    partsShown = 0;
    ShowWholeBody();
  } else {
    ShowBrokenBody();
  }
}

void SimpleNpc::ReleaseModel() {
  Character::ReleaseModel();
  // The handles go to 0 so that UpdateAi finds no loop playing and starts new ones once a model is
  // back.
  for (std::uint32_t* voice : {&hoverVoice, &diveVoice, &warningVoice}) {
    StopSound(voice, false);
    *voice = 0;
  }
}

const char* SimpleNpc::WaspBoxName() { return waspBoxName != nullptr ? waspBoxName : "Kami_Bound"; }

const char* SimpleNpc::CheckWaspBox(LevelData& level) {
  if (!level.TriggerManagerRef) return "the level has no trigger table";
  Trigger* box = level.TriggerManagerRef->GetOrCreate(WaspBoxName());
  // A non-null entry is not enough: the constructor reads a box size from it, so its kind must
  // match too.
  if (box == nullptr || box->kind != kWaspBoxEntryKind) return "the wasp box record is missing or not a box";
  return nullptr;
}

// ---- The tick ----

bool SimpleNpc::Update(float dt, int phase) {
  // Phase 0 moves only the object's own position. The scene node keeps the old place until the
  // other phase, which compares the two.
  if (phase == 0) {
    clock += dt;
    ni::NiPoint3 eye;
    if (Level != nullptr && Level->CameraRef) eye = Level->CameraRef->GetPosition();
    const ni::NiPoint3 d = eye - GetTranslate();
    distanceToCamera = std::sqrt(d.Dot(d));
    if (distanceToCamera <= 1e-6f) distanceToCamera = 0.0f;
    EarnVisibilityCredit();  // the wasp's frame counter is the character's
    if (health <= 0.0f || distanceToCamera >= drawDistance || Frozen) {
      if (body) body->SetActive(false);
    } else {
      fade = 0.0f;
      if (body) {
        body->SetActive(true);
        const SimpleNPCDef& def = WaspDef();
        body->halfExtents = ni::NiPoint3{def.boundWidth, def.boundHeight, def.boundDepth} * Node->local.scale;
        body->stepHeight = def.stepHeight;
        if (characterType == 7) body->held = true;
      }
    }
    // Reached from both branches above, so a wasp beyond its draw distance flies on with its body
    // switched off; UpdateAi itself turns back only for a dead one.
    UpdateMovement(dt);
    return true;
  }
  const ni::NiPoint3 p = GetTranslate();
  const ni::NiPoint3& placed = Node->local.translation;
  // The room is looked up just when the position differs from the node's, so this test must come
  // before the node is overwritten.
  if (p.x != placed.x || p.y != placed.y || p.z != placed.z) UpdateRoom();
  Node->local.translation = p;
  Node->local.rotation = rotation;
  UpdateAnimation(dt);
  for (GameObject* object = inventory.NextObject(nullptr); object != nullptr;) {
    // The next object is fetched first, since this one may be deleted below when its Update
    // returns false.
    GameObject* next = inventory.NextObject(object);
    // One that joined the wasp from an owner walked earlier in this tick ran there.
    if (object->TakesTickTurn() && !object->Update()) delete object;
    object = next;
  }
  if (Node->culledFrames == 0) UpdateLight();
  if (IsOutOfAction()) done = true;
  return !done;
}

void SimpleNpc::UpdateMovement(float dt) {
  if (WaspDef().kind == 0) UpdateAi(dt);
}

void SimpleNpc::UpdateAnimation(float) { AdvanceAnimation(); }

bool SimpleNpc::PostUpdate() {
  if (done) return false;
  const bool camera = Level != nullptr && Level->CameraRef;
  if (camera && drawDistance <= distanceToCamera) {
    // Fade does not grow out of range, so a corpse goes here only if it had already passed 20
    // while in range.
    if (fade > 20.0f && health <= 0.0f && (characterType == 0 || characterType == 12)) return false;
    if (body) body->SetActive(false);
    UpdateVisibility();
    return true;
  }
  if (camera && health <= 0.0f) {
    if (finished && fade > 20.0f && characterType == 0) return false;
    // Grows by twice the tick length, so passing 20 takes a little over 10 units of tick time.
    // Update resets it while the wasp is alive and in range.
    fade += TickLength * 2.0f;
    UpdateVisibility();
    return true;
  }
  if (body) body->SetActive(true);
  UpdateVisibility();
  return true;
}

// ---- The wasp's flight ----

ni::NiPoint3 SimpleNpc::RandomPointNearHome() {
  // Each draw of 0 to 1 becomes an offset of -10 to 10, so 0.75 gives 5. Home keeps 10 from the
  // box faces, which leaves room for this in an unturned box.
  const float u1 = WaspDraw();
  const float u2 = WaspDraw();
  const float u3 = WaspDraw();
  return home + ni::NiPoint3{(2.0f * u3 - 1.0f) * 10.0f, (2.0f * u2 - 1.0f) * 10.0f, (2.0f * u1 - 1.0f) * 10.0f};
}

void SimpleNpc::UpdateAi(float dt) {
  if (health <= 0.0f) return;
  SimpleNPCDef& def = WaspDef();
  sound::GameSound* sound = Level != nullptr ? Level->Sound : nullptr;
  // Returns 0 without a sound system, the same value that marks an empty voice handle. The radius
  // is the definition's range, which Init also uses as draw distance.
  auto playOnNode = [&](std::uint32_t sample, bool loop) -> std::uint32_t {
    if (sound == nullptr) return 0;
    const std::uint32_t voice = sound->PlaySoundOn(sample, Node.Get(), loop);
    sound->SetRadius(voice, def.range);
    return voice;
  };

  if (partsShown == 0) ShowWholeBody();
  if (state == 0) {
    // The handle is dropped, so the launch sound plays out by itself and ReleaseModel does not
    // stop it.
    playOnNode(def.launchSound, false);
    state = 1;
    hoverVoice = playOnNode(def.hoverLoopSound, true);
  } else if (model && sound != nullptr) {
    // Letting the model go (out of range) stops the loops; a wasp back in range flies on
    // with them: the hover all the time, the dive from the warning's leg on.
    if (def.hoverLoopSound != 0 && !IsSoundPlaying(hoverVoice)) hoverVoice = playOnNode(def.hoverLoopSound, true);
    if (def.diveLoopSound != 0 && (state == 2 || legsLeft == 1) && !IsSoundPlaying(diveVoice)) {
      diveVoice = playOnNode(def.diveLoopSound, true);
      sound->SetVolume(diveVoice, 0.0f);
    }
  }
  progress += rate * dt;

  // A touch of a rigid box blocks the contact: the dive goes on.
  if (state == 2 && body && (body->contactFlags & phys::kCharTouchedBody) != 0 && body->lastContact != nullptr &&
      !body->touchingBox) {
    // Finds whose body was touched. The dive ends below even when no character owns that body.
    for (Character* character : Level->Characters) {
      if (character != this && character->body.get() == body->lastContact) {
        character->TakeDamage(kWaspDiveDamage, this);
        break;
      }
    }
    // Passing 1 makes the end-of-leg test further down call Explode within this same call, before
    // the wasp is moved again.
    progress = 1.001f;  // the wasp explodes on the next tick
  }
  if (sound != nullptr && diveVoice != 0 && sound->IsPlaying(diveVoice)) {
    const float volume = sound->GetVolume(diveVoice);
    // Fades the dive loop in from the 0 it is started with, by one tick length per call until it
    // reaches 1.
    if (volume < 1.0f) sound->SetVolume(diveVoice, volume + TickLength);
  }

  if (progress > 1.0f) {
    if (state == 2) {
      Explode();
      return;
    }
    if (!IsAnimationPlaying(kWaspHoverAnimation) && !IsAnimationPlaying(kWaspDiveAnimation)) {
      PlayAnimation(animationTable[kWaspHoverAnimation], false, true, false, 0.0f);
    }
    // Keeps the overshoot: a leg that ended at 1.05 starts the next at 0.05, so no flying time is
    // lost.
    progress -= 1.0f;
    // Starts from the present position rather than the old legEnd, which the last step usually
    // stopped short of; otherwise the wasp would jump.
    legStart = GetTranslate();
    // The control point carries the last leg's direction on into the next.
    legControl = legControl + (legEnd - legControl) * 1.4f;
    // Must follow the control point's line, which still needs the old end. With control 0 and end
    // 10 on an axis, the new control is 14, 4 past the end.
    legEnd = RandomPointNearHome();
    rate = (WaspDraw() + 0.5f) * 2.0f;
    --legsLeft;
    if (state == 1 && legsLeft == 1) {
      warningVoice = playOnNode(def.warningSound, false);
      // The old loop is stopped before its handle is overwritten, as nothing could stop it
      // afterwards.
      if (IsSoundPlaying(diveVoice)) sound->StopSound(diveVoice);
      diveVoice = playOnNode(def.diveLoopSound, true);
      if (sound != nullptr) sound->SetVolume(diveVoice, 0.0f);
    }
    if (state == 1 && legsLeft == 0) {
      // Refilled before the search for a target, so a wasp that finds none hovers for another 3 to
      // 6 legs and warns again.
      legsLeft = 3 + Random() % 4;
      Player* target = nullptr;
      for (Player* player : Level->Players) {
        if (player != nullptr && player->characterType == 1 && player->pad != nullptr) {
          target = player;
          break;
        }
      }
      if (target != nullptr) {
        const ni::NiPoint3 from = GetTranslate();
        // Aims 2 above the player's position.
        ni::NiPoint3 direction = target->GetTranslate() + ni::NiPoint3{0.0f, 2.0f, 0.0f} - from;
        ni::NiPoint3::Normalize(direction);
        float reach = kWaspDiveReach;
        ni::NiBsp::RayCast(from, direction, reach, 0, ni::NiBsp::kRayStatic | ni::NiBsp::kRayMeshes);
        // The end lies on the aiming line, at the reach the cast leaves. The control point stays
        // as set above, so the dive sets out along the last leg's direction and bends towards this
        // end.
        legEnd = from + direction * reach;
        progress = 0.0f;
        // One second for the whole dive whatever its length, so a farther end means a faster wasp.
        rate = 1.0f;
        state = 2;
        PlayAnimation(animationTable[kWaspDiveAnimation], false, true, true, 0.0f);
      }
    }
  }

  const ni::NiPoint3 before = GetTranslate();
  const float t = progress;
  // A quadratic Bezier curve: at t = 0.5 it weighs start, control and end by 0.25, 0.5 and 0.25.
  const ni::NiPoint3 b = WaspLerp(legStart, legControl, t) * (1.0f - t) + WaspLerp(legControl, legEnd, t) * t;
  SetTranslate(b);
  const float dx = b.x - before.x;
  const float dz = b.z - before.z;
  const float length = std::sqrt(dx * dx + dz * dz);
  // A purely vertical or missing step has no heading, and dividing by its length would fail, so
  // the old facing stays.
  if (length > 1e-6f) {
    // Turns about y alone, so a steep dive does not tilt the model. The matrix's third column is
    // the heading negated: flying along +x gives a of about 1.57 and the column (-1, 0, 0).
    const float a = 3.1415f - std::atan2(dx / length, dz / length);
    ni::NiMatrix3 facing;
    facing.m[0][0] = std::cos(a), facing.m[0][1] = 0.0f, facing.m[0][2] = -std::sin(a);
    facing.m[1][0] = 0.0f, facing.m[1][1] = 1.0f, facing.m[1][2] = 0.0f;
    facing.m[2][0] = std::sin(a), facing.m[2][1] = 0.0f, facing.m[2][2] = std::cos(a);
    SetRotate(facing);
  }
}

void SimpleNpc::Explode() {
  if (WaspDef().kind != 0) return;
  // A dive ends with health still above zero; this is what makes Update, UpdateAi and PostUpdate
  // treat the wasp as dead.
  health = 0.0f;
  for (std::uint32_t* voice : {&hoverVoice, &diveVoice, &warningVoice}) {
    StopSound(voice, false);
    *voice = 0;
  }
  PlayAnimation(animationTable[kWaspDeathAnimation], true, false, true, 0.0f);
  health = -1.0f;
  if (Level != nullptr && Level->Defs != nullptr) {
    // The cast gives null for an empty slot or another kind of definition; the wasp then dies
    // without the explosion.
    if (auto* explosion = dynamic_cast<ExplosionDef*>(Level->Defs->Cached[0])) {
      explosion->SpawnExplosion(*Level, Level, GetTranslate(), 1, "WaspExplosion", true);
    }
  }
  ShowBrokenBody();
}

void SimpleNpc::ShowWholeBody() {
  if (!model) return;
  ni::NiAVObject* whole = FindObjectByName(model.Get(), "kamikaze");
  ni::NiAVObject* parts = FindObjectByName(model.Get(), "kamikaze_parts");
  SetWaspNodeHidden(whole, false);
  // The body is hidden later only in exchange for the pieces, so partsShown records that both
  // nodes were found.
  if (whole != nullptr && parts != nullptr) {
    SetWaspNodeHidden(parts, true);
    partsShown = 1;
  }
}

void SimpleNpc::ShowBrokenBody() {
  if (!model) return;
  SetWaspNodeHidden(FindObjectByName(model.Get(), "kamikaze"), true);
  SetWaspNodeHidden(FindObjectByName(model.Get(), "kamikaze_parts"), false);
}

// ---- Damage and hits ----

void SimpleNpc::TakeDamage(float amount, Character* attacker) {
  // A corpse (health -1 after the explosion) would pass the killing-blow test again.
  if (health <= 0.0f) return;
  // A blow of more than half the wasp's strength also bursts at its named place.
  if (amount >= health && amount > maxHealth * 0.5f && WaspDef().kind == 0 && Level != nullptr && InstanceName) {
    // With a maximum of 40 and 15 left, a blow of 15 kills without this burst, while one of 25
    // also sets it off.
    Level->CreateAirExplosion(InstanceName->c_str());
  }
  Character::TakeDamage(amount, attacker);
  if (amount <= 0.0f) return;
  if (health <= 0.0f) {
    Explode();
    return;
  }
  sound::GameSound* sound = Level != nullptr ? Level->Sound : nullptr;
  // Asks about the sample, not a voice of this wasp, so quick blows do not stack the hurt sound.
  if (sound != nullptr && sound->IsSamplePlaying(WaspDef().hurtSound)) return;
  const ni::NiPoint3 at = GetTranslate();
  SetSoundRadius(PlaySoundEvent(2, &at, 0x2, 0, nullptr), WaspDef().range);
}

void SimpleNpc::ApplyHit(GameObject* target, const ni::NiPoint3& direction, std::uint32_t flags) {
  if (currentSequence == nullptr || target == nullptr) return;
  const CharacterAnimation* entry = FindAnimationEntry(currentSequence);
  // The damage belongs to the animation being played; a sequence without a damage entry still
  // pushes the target but deals 0.
  const float damage = entry != nullptr && entry->hasDamage ? entry->damage : 0.0f;
  if (!target->DefRef->IsKind(DefKind::Character)) {
    if (target->DefRef->IsKind(DefKind::Destructable)) {
      if (auto* destructable = dynamic_cast<Destructable*>(target)) destructable->ApplyDamage(damage);
    }
    return;
  }
  auto* character = dynamic_cast<Character*>(target);
  if (character == nullptr) return;
  // Bit 2 of the flags makes the push four times as strong, 20 instead of 5 along the direction,
  // added to the velocity the target has.
  if (character->body) character->body->velocity = character->body->velocity + direction * ((flags & 2) != 0 ? 20.0f : 5.0f);
  character->TakeDamage(damage, this);
}

int SimpleNpc::IsStepEvent(const char* key) {
  // Zero means a match, as in a string comparison, so a null key gives 1, no step.
  return key != nullptr ? CaseInsensitiveCompare(key, "morph:lfdown") : 1;
}

// ---- The level-5 wasp functions ----

SimpleNpc* ZsLevel5SpawnWasp(LevelData& level) {
  Character* launcher = nullptr;
  for (Character* character : level.Characters) {
    if (character->InstanceName && EqualsIgnoreCase(*character->InstanceName, "Destructor")) {
      launcher = character;
      break;
    }
  }
  if (launcher == nullptr || !launcher->model) return nullptr;
  ni::NiAVObject* mouth = FindObjectByName(launcher->model.Get(), "booom");
  if (mouth == nullptr || level.Defs == nullptr) return nullptr;
  Def* def = level.Defs->Find("kamikaze");
  if (def == nullptr) return nullptr;
  GameObject* made = def->Spawn(level, launcher->OwnerRef, mouth->world.translation, ni::NiMatrix3(), nullptr);
  // A refused spawn returns null, which the cast passes on.
  return dynamic_cast<SimpleNpc*>(made);
}

SimpleNpc* ZsLevel5SpawnWaspBox(LevelData& level, const char* boxName) {
  // The box check and the constructor both read this name during the spawn, so it stays set until
  // that returns. Clearing it brings later wasps back to the default box.
  SimpleNpc::waspBoxName = boxName;
  SimpleNpc* wasp = ZsLevel5SpawnWasp(level);
  SimpleNpc::waspBoxName = nullptr;
  return wasp;
}

void ZsLevel5DeleteWasps(LevelData& level) {
  // Each deleted wasp leaves the list, so the same index is looked at again.
  for (std::size_t i = 0; i < level.SimpleNpcs.size();) {
    SimpleNpc* npc = level.SimpleNpcs[i];
    if (npc->WaspDef().kind == 0) {
      // The destructor takes the wasp out of the list, which moves the next one to index i.
      delete npc;
    } else {
      ++i;
    }
  }
}

// ---- The definition's spawn and tuning ----

GameObject* SpawnSimpleNpc(SimpleNPCDef& def, LevelData& level, Owner* owner, const ni::NiPoint3& position,
                           const ni::NiMatrix3& rotation, const char* instanceName) {
  // A wasp without its box has nowhere to hover: it is not made, and the game goes on.
  if (def.kind == 0) {
    if (const char* why = SimpleNpc::CheckWaspBox(level)) {
      ReportWaspRefused(why);
      return nullptr;
    }
  }
  // Noted before the load request, so Init runs here only for a definition that already had its
  // model.
  const bool hasScene = static_cast<bool>(def.Model);
  def.RequestLoad();
  auto* wasp = new SimpleNpc(level, def, position, rotation);
  wasp->SetOwner(owner);
  if (hasScene) wasp->Init();
  if (instanceName != nullptr) wasp->SetName(instanceName);
  return wasp;
}

void SimpleNPCDef::ApplyKindTuning(SimpleNPCDef& def, const LevelServices* options) {
  auto lookUp = [options](const char* path) -> std::uint32_t {
    return options != nullptr && options->loadSound ? options->loadSound(path, 0) : 0u;
  };
  if (EqualsIgnoreCase(def.Name, "kamikaze")) def.kind = 0;
  // Cleared for any kind, so a definition that is not a wasp stays without these sounds and keeps
  // the range of 100.
  def.hoverLoopSound = def.diveLoopSound = def.warningSound = def.launchSound = 0;
  def.range = 100.0f;
  if (def.kind != 0) return;
  def.hoverLoopSound = lookUp("sounds/level5/npc/wasp/wasp-hoverloop.wav");
  def.diveLoopSound = lookUp("sounds/level5/npc/wasp/wasp-diveloop.wav");
  def.warningSound = lookUp("sounds/level5/npc/wasp/wasp-warning.wav");
  def.launchSound = lookUp("sounds/level5/npc/wasp/wasp-launch.wav");
  def.range = 500.0f;
}

GameObject* SimpleNPCDef::Spawn(LevelData& level, Owner* owner, const ni::NiPoint3& position,
                                const ni::NiMatrix3& rotation, const char* instanceName) {
  return SpawnSimpleNpc(*this, level, owner, position, rotation, instanceName);
}

}  // namespace zov::game
