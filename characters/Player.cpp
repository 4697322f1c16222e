/*
 * Handles the player's entry into a level, his removal, his respawn and the copied state that
 * other systems read. The definition's name sets a type number, and the type decides which HUD
 * elements and view file he gets. Construction links him into the level's player list and teardown
 * takes him out, so the list keeps no pointer to a destroyed player.
 */
#include "characters/Player.h"

#include <algorithm>

#include "base/CaseInsensitiveCompare.h"
#include "base/GameGlobals.h"
#include "characters/CharacterAnimation.h"
#include "characters/CharacterDef.h"
#include "characters/PlayerDef.h"
#include "world/DefScene.h"
#include "hud/DialogueBuilder.h"
#include "hud/Hud.h"
#include "npcs/AiAgent.h"
#include "scene/NiNode.h"
#include "world/LevelData.h"

namespace zov::game {

namespace {

// Names are compared whole, so a new variant has to be listed here: "vek-2-1" would match nothing
// and get type 0.
constexpr const char* kVekNames[] = {"vek",     "railgunvek", "vek-1-1", "vek-1-2", "vek-1-3",
                                     "vek-1-4", "vek-1-5",    "vek-1-6", "vek-5-3"};

}  // namespace

int PlayerTypeFromName(const std::string& defName) {
  for (const char* name : kVekNames) {
    if (EqualsIgnoreCase(defName, name)) return 1;
  }
  if (EqualsIgnoreCase(defName, "yssel")) return 2;
  if (EqualsIgnoreCase(defName, "krosso")) return 3;
  if (EqualsIgnoreCase(defName, "rodent")) return 4;
  return 0;
}

// ---- Life ----

Player::Player(LevelData& level, PlayerDef& def, const ni::NiPoint3& position, const ni::NiMatrix3& rotation,
               std::string modelName)
    : Character(&level, &def), modelName(std::move(modelName)) {
  lastGroundHeight = position.y;
  jumpStartHeight = position.y;
  level.Players.push_back(this);
  // The first player on a level becomes its main one; later ones only join the list.
  if (level.Player == nullptr) level.Player = this;

  body = std::make_unique<phys::CharBody>(def.boundWidth, def.boundHeight, def.boundDepth, level.PhysicRef.get());
  body->owner = this;
  this->rotation = rotation;
  SetTranslate(position);

  characterType = static_cast<std::uint32_t>(PlayerTypeFromName(def.Name));
  if (Hud* hud = level.HudRef.get()) {
    hud->ShowElement("timer", false);
    // Type 0, an unknown name, gets the weapons element just as type 1 does.
    hud->ShowElement("weapons", characterType <= 1);
    hud->ShowElement("charge", characterType == 2 || characterType == 3);
    if (characterType == 4) hud->ShowElement("timer", true);
  }
  CreateRides();
  if (characterType == 3) viewFile = std::make_unique<ViewFile>("Cockpit\\Krosso_vision.nif", "FPView", 0, level.Renderer);
  if (characterType == 2) viewFile = std::make_unique<ViewFile>("Cockpit\\Yssel_vision.nif", "FPView", 1, level.Renderer);
  aiAgent = std::make_unique<AiAgent>(level, *this);
  Node->flags = static_cast<std::uint16_t>(Node->flags & ~ni::NiAVObject::kAppCulled);
  health = maxHealth;
  if (Hud* hud = level.HudRef.get()) {
    hud->SendString("weapons", "select", "");
    hud->SendNumber("weapons", "ammo", -1.0f);
  }
  RefreshView();
}

void Player::DestroyPlayer() {
  ReleaseModel();
  if (Level != nullptr) {
    auto& players = Level->Players;
    // He leaves the list before a successor is chosen, so front() cannot return the player being
    // destroyed.
    players.erase(std::remove(players.begin(), players.end(), this), players.end());
    if (Level->Player == this) Level->Player = players.empty() ? nullptr : players.front();
  }
  targetingMaterial = nullptr;
  if (targetingNode) {
    // Dropping this reference alone would leave the crosshair in the scene, since its parent holds
    // it too.
    if (ni::NiNode* parent = targetingNode->GetParent()) parent->DetachChild(targetingNode.Get());
    targetingNode = nullptr;
  }
  DeleteRides();
  viewFile.reset();
}

ni::NiPoint3 Player::PlayerTargetPoint() {
  ni::NiPoint3 p = Character::GetTargetPoint();
  if (firstPerson) {
    // The eye height counts from the foot position, not from the base class's point: a foot at 2.0
    // and an fpsHeight of 1.5 give 3.5.
    p = GetTranslate();
    p.y += characterDef->fpsHeight;
  }
  return p;
}

void Player::CreatePlayerModel() {
  Character::CreateModel();
  // This test minds case, unlike the type lookup, so "krosso" as a model name would skip the
  // changes below.
  if (modelName != "Krosso" || !model) return;
  // Krosso's props stay hidden, and his spin-flame loop deals 50 points.
  for (const char* prop : {"Ciggar_null", "Beer_Bottle"}) {
    if (ni::NiAVObject* node = FindObjectByName(model.Get(), prop)) {
      node->flags = static_cast<std::uint16_t>(node->flags | ni::NiAVObject::kAppCulled);
    }
  }
  if (CharacterAnimation* flame = characterDef->FindAnimationByIndex(188)) {
    flame->hasDamage = true;
    flame->damage = 50.0f;
  }
}

void Player::PushForward() {
  if (!body) return;
  // The facing's first column is the forward axis. With a tick of 0.02 s, say, an axis of (1, 0,
  // 0) adds 50 to x, and 50 x 0.02 is one unit.
  body->velocity.x += rotation.m[0][0] / TickLength;
  body->velocity.y += rotation.m[1][0] / TickLength;
  body->velocity.z += rotation.m[2][0] / TickLength;
}

void Player::RespawnAt(const ni::NiPoint3& where, const ni::NiMatrix3& facing) {
  SetTranslate(where);
  SetRotate(facing);
  ResetForRespawn();
  // Written after the reset so that the next fall counts from here, whatever the reset did to it.
  lastGroundHeight = where.y;
}

void Player::PlayFaceKey(std::uint32_t slot) {
  const auto found = characterDef->keyFiles.find(slot);
  // While the lip sync plays, the request is dropped, not queued.
  if (found == characterDef->keyFiles.end() || !found->second || lipSync.state == LipSyncController::kPlaying) return;
  if (Level == nullptr) return;
  DialogueBuilder builder(Level, Level->Text, nullptr);
  builder.Begin();
  builder.BeginGroup(0.0f);
  builder.AddLipTrackFromFile(&lipSync, found->second.Get());
  builder.EndGroup(-1.0f);
  ni::NiPointer<Dialogue> dialogue = builder.Finish();
  if (!dialogue) return;
  dialogue->priority = 4;
  if (Level->DialogueRef) Level->DialogueRef->Play(dialogue.Get());
}

void Player::RefreshView() {
  // The node's place serves only while there is no body; with one, the body's position replaces it
  // below.
  position = Node ? Node->world.translation : ni::NiPoint3();
  if (body) {
    position = GetTranslate();
    bodyHalfExtents[0] = body->halfExtents.x;
    bodyHalfExtents[1] = body->halfExtents.y;
    bodyHalfExtents[2] = body->halfExtents.z;
  }
  firstPersonHeight = characterDef->fpsHeight;
  cameraLook[0] = cameraInputX;
  cameraLook[1] = cameraInputY;
  aimLock = lockedOn != 0;
  velocity = body ? body->velocity : ni::NiPoint3();
}

}  // namespace zov::game
