#pragma once
#include <memory>
#include <string_view>
#include <vector>

namespace zov::game {

class CharacterDef;
class Def;

// The level's Defs, owned, in order of addition, and three cached pointers: the level's
// explosion, the scorch-mark factory and the "RespawnEffect" Def. The cache does not own.
class DefLibrary {
 public:
  using DefList = std::vector<std::unique_ptr<Def>>;

  DefLibrary() = default;
  DefLibrary(const DefLibrary&) = delete;
  DefLibrary& operator=(const DefLibrary&) = delete;
  ~DefLibrary();

  Def* Add(std::unique_ptr<Def> def);
  // Clears every cached pointer to the Def, then deletes it when the list holds it; a Def
  // that is only cached is left alone. Null does nothing.
  void Remove(Def* def);
  // Character Defs first (their instances may still reach other Defs), then the rest from
  // the front.
  void Clear();
  // The first Def whose non-empty name equals name ignoring ASCII case.
  Def* Find(std::string_view name) const;
  // The same among the character Defs (IsKind (1)). Defined with CharacterDef, whose class
  // the world code does not see.
  CharacterDef* FindCharacterDef(std::string_view name) const;

  Def* Cached[3] = {nullptr, nullptr, nullptr};
  DefList Defs;
};

}  // namespace zov::game
