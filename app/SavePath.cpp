#include "app/SavePath.h"

#include "base/CaseInsensitiveCompare.h"

namespace zov::game::app {

bool IsSavePath(const std::string& path) {
  return path.size() >= 3 && EqualsIgnoreCase(std::string_view(path).substr(0, 3), "u:\\");
}

void SplitSavePath(const std::string& path, std::string& id, std::string& fileName) {
  id.clear();
  fileName.clear();
  if (path.size() < 4) return;
  const std::string rest = path.substr(3);
  const std::size_t slash = rest.find('\\');
  if (slash == std::string::npos) {
    id = rest;
    return;
  }
  id = rest.substr(0, slash);
  fileName = rest.substr(slash + 1);
}

}  // namespace zov::game::app
