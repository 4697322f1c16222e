#pragma once

namespace zov::ni {
class NiAVObject;
class NiRenderer;
}  // namespace zov::ni

namespace zov::game::app {

// Prepares the render data of every geometry of a menu scene before its first frame, so
// that the first frame does not stall. Outlines are skipped; skinned geometry is prepared
// with the flag off.
void PrecacheScene(ni::NiRenderer* renderer, ni::NiAVObject* object, bool flag);

}  // namespace zov::game::app
