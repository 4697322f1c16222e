#include "characters/ViewFile.h"

#include "scene/StreamRequest.h"

namespace zov::game {

ViewFile::ViewFile(std::string name, const char* viewKind, int idx, ni::NiRenderer*)
    : fileName(std::move(name)), index(idx), firstPersonView(std::string_view(viewKind) == "FPView") {}
ViewFile::~ViewFile() = default;
bool ViewFile::OnStreamStep(stream::Request&) { return false; }

}  // namespace zov::game
