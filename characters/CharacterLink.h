#pragma once
#include <memory>

#include "characters/Character.h"

namespace zov::game {

// A link to a character that reads as null once the character is gone: a held pointer can
// never reach a freed character, nor a new one made at the same address.
class CharacterLink {
 public:
  CharacterLink() = default;
  CharacterLink(Character* character) { *this = character; }  // NOLINT: reads like the pointer it replaces
  CharacterLink& operator=(Character* character) {
    life_ = character != nullptr ? std::weak_ptr<Character* const>(character->liveLink) : std::weak_ptr<Character* const>();
    return *this;
  }
  Character* Get() const {
    const std::shared_ptr<Character* const> held = life_.lock();
    return held ? *held : nullptr;
  }
  operator Character*() const { return Get(); }  // NOLINT
  Character* operator->() const { return Get(); }

 private:
  std::weak_ptr<Character* const> life_;
};

}  // namespace zov::game
