#include "scene/StreamRequest.h"

#include <algorithm>

#include "scene/StreamService.h"

namespace zov::stream {

std::string DisplayPath(const std::optional<std::string>& path) {
  if (!path) return "-";
  std::string shown = *path;
  std::replace(shown.begin(), shown.end(), ' ', '_');
  return shown;
}

void Request::SetPath(const std::string& path) {
  path_ = path;
  if (service_ && service_->IsTracing()) {
    service_->Trace("PATH " + std::to_string(static_cast<std::uint32_t>(id_)) + " " +
                    DisplayPath(path_));
  }
}

ni::NiStream* Request::GetStream() const {
  return service_ ? service_->GetCurrentStream() : nullptr;
}

}  // namespace zov::stream
