// The player's reactions to its animations' text keys.
#include "base/CaseInsensitiveCompare.h"
#include "base/ReportNotPorted.h"
#include "characters/CharacterDef.h"
#include "characters/Player.h"
#include "effects/EmitterDef.h"
#include "world/DefLibrary.h"
#include "world/DefScene.h"
#include "world/LevelData.h"

namespace zov::game {

void Player::OnPlayerAnimationEvent(float time, const char* text) {
  (void)time;
  if (text == nullptr) return;
  const std::string_view key = text;
  if (characterType == 1) {
    if (EqualsIgnoreCase(key, "morph:firew")) {
      FireWeapon();
      return;
    }
    if (EqualsIgnoreCase(key, "morph:putaway")) {
      EquipWeapon(nullptr);
      return;
    }
    if (EqualsIgnoreCase(key, "morph:takeout")) {
      const ni::NiPoint3 at = GetTranslate();
      PlayEvent(71, &at);
      EquipWeapon(pendingWeapon);
      pendingWeapon = nullptr;
      ShowWeaponOnHud(Level, currentWeapon, ammo);
      return;
    }
  }
  if (EqualsIgnoreCase(key, "morph:lfdown") || EqualsIgnoreCase(key, "morph:rfdown")) {
    if (Level != nullptr) {
      const std::uint32_t contact = body ? body->contactFlagBytes[0] : 255u;
      const int kind = static_cast<int>(Level->MaterialIds[contact & 3]);
      Level->AlertAiAgents(GetTranslate(), 0.2f);
      SpawnFootstepSmoke(kind, EqualsIgnoreCase(key, "morph:lfdown"));
    }
    climbingUp = climbingDown = 0;
  } else if (EqualsIgnoreCase(key, "morph:hit")) {
    if (WeaponKind() == 0 && (IsSequencePlaying("hammer_attack1") || IsSequencePlaying("move_hammer_attack1") ||
                              IsSequencePlaying("hammer_attack2"))) {
      const ni::NiPoint3 at = GetTranslate();
      PlayEvent(60, &at);
    }
    SpawnHitEffect(1);
  } else if (EqualsIgnoreCase(key, "morph:hitstart")) {
    attackSweeping = true;
  } else if (EqualsIgnoreCase(key, "morph:hitend")) {
    ResetHitList();
  } else if (EqualsIgnoreCase(key, "morph:blowstart")) {
    ni::NiAVObject* node = FindObjectByName(Node.Get(), "smokenull_X");
    if (Level == nullptr || Level->Defs == nullptr) return;
    Def* smoke = Level->Defs->Find("effect_smoke");
    if (smoke == nullptr || node == nullptr) return;
    auto* sprite = dynamic_cast<SpriteEmitterDef*>(smoke);
    if (sprite == nullptr) {
      ReportNotPorted("Player: morph:blowstart with a non-sprite effect_smoke");
      return;
    }
    SpawnSmokePuff(*sprite, nullptr, node->world.translation, node->world.rotation.GetColumn(0), true);
  }
}

void Player::EnableIngameEvents(bool enabled) {
  if (auto* def = dynamic_cast<CharacterDef*>(DefRef)) def->ingameEvents.enabled = enabled;
}

void Player::RefreshCounterEvents() {
  if (auto* def = dynamic_cast<CharacterDef*>(DefRef)) def->ingameEvents.RefreshCounterEvents(MakeIngameEventContext());
}

}  // namespace zov::game
