#include "world/DefLibrary.h"

#include <algorithm>

#include "base/CaseInsensitiveCompare.h"
#include "world/Def.h"

namespace zov::game {

DefLibrary::~DefLibrary() { Clear(); }

Def* DefLibrary::Add(std::unique_ptr<Def> def) {
  Defs.push_back(std::move(def));
  return Defs.back().get();
}

void DefLibrary::Remove(Def* def) {
  if (def == nullptr) return;
  for (Def*& cached : Cached) {
    if (cached == def) cached = nullptr;
  }
  auto it = std::find_if(Defs.begin(), Defs.end(), [def](const std::unique_ptr<Def>& d) { return d.get() == def; });
  if (it == Defs.end()) return;
  // Out of the list before it is deleted: its instances' destructors may look the library up.
  std::unique_ptr<Def> owned = std::move(*it);
  Defs.erase(it);
  owned.reset();
}

void DefLibrary::Clear() {
  for (;;) {
    auto it = std::find_if(Defs.begin(), Defs.end(),
                           [](const std::unique_ptr<Def>& d) { return d && d->IsKind(DefKind::Character); });
    if (it == Defs.end()) break;
    Remove(it->get());
  }
  while (!Defs.empty()) {
    Def* first = Defs.front().get();
    if (first == nullptr) {
      Defs.erase(Defs.begin());
      continue;
    }
    Remove(first);
  }
}

Def* DefLibrary::Find(std::string_view name) const {
  for (const std::unique_ptr<Def>& def : Defs) {
    if (def && !def->Name.empty() && EqualsIgnoreCase(def->Name, name)) return def.get();
  }
  return nullptr;
}

}  // namespace zov::game
