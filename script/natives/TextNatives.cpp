// Text, debug and HUD natives: messages on the HUD, showing and hiding its elements, and the
// countdown's end. The script machine's own print and debug natives have no effect here.
#include "hud/Hud.h"
#include "script/NativeArgs.h"
#include "script/Natives.h"
#include "script/natives/NativeContext.h"
#include "script/natives/NativeFamilies.h"
#include "world/HudTimer.h"
#include "world/LevelData.h"

namespace zov::script::natives {

// A named namespace of its own keeps the file's helpers apart in unity builds.
namespace text_natives {
namespace {

game::Hud* LevelHud(NativeContext& context) {
  game::LevelData* level = context.level;
  return level != nullptr ? level->HudRef.get() : nullptr;
}

// ZsPrintAt (175) and ZsDebugPrint (176 to 184): the arguments go, nothing is shown.
bool Silent(NativeContext&, const NativeInfo&, std::uint32_t) { return true; }

// HUD (379): element, key and text, all three given.
bool SendString(NativeContext& context, const NativeInfo&, std::uint32_t address) {
  NativeArgs args(address);
  game::Hud* hud = LevelHud(context);
  const char* element = args.String(0);
  const char* key = args.String(1);
  const char* text = args.String(2);
  if (hud != nullptr && element != nullptr && key != nullptr && text != nullptr) hud->SendString(element, key, text);
  return true;
}

// HUD (380): element and key may be null; the HUD ignores what it cannot place.
bool SendNumber(NativeContext& context, const NativeInfo&, std::uint32_t address) {
  NativeArgs args(address);
  if (game::Hud* hud = LevelHud(context)) hud->SendNumber(args.String(0), args.String(1), args.Float(2));
  return true;
}

// HUDAddText (381) / HUDRemoveText (382): the info element's list of messages.
bool InfoText(NativeContext& context, const NativeInfo& row, std::uint32_t address) {
  NativeArgs args(address);
  game::Hud* hud = LevelHud(context);
  const char* text = args.String(0);
  if (hud != nullptr && text != nullptr) hud->SendString("info", row.index == 381 ? "add" : "remove", text);
  return true;
}

bool RemoveAllText(NativeContext& context, const NativeInfo&, std::uint32_t) {
  if (game::Hud* hud = LevelHud(context)) hud->SendString("info", "remove_all", "");
  return true;
}

// HUDHide (384) / HUDShow (386): every element.
bool ShowAll(NativeContext& context, const NativeInfo& row, std::uint32_t) {
  if (game::Hud* hud = LevelHud(context)) hud->ShowAll(row.index == 386);
  return true;
}

// HUDHide (385) / HUDShow (387): one element by name.
bool ShowElement(NativeContext& context, const NativeInfo& row, std::uint32_t address) {
  NativeArgs args(address);
  game::Hud* hud = LevelHud(context);
  const char* element = args.String(0);
  if (hud != nullptr && element != nullptr) hud->ShowElement(element, row.index == 387);
  return true;
}

// Without a timer and its element the native is not carried out: the call layer reports it
// once and answers 0.
bool TimeOut(NativeContext& context, const NativeInfo&, std::uint32_t address) {
  game::LevelData* level = context.level;
  game::Hud* hud = LevelHud(context);
  if (level == nullptr || !level->TimerRef || hud == nullptr || hud->FindElement("timer") == nullptr) return false;
  NativeArgs(address).ReturnBool(level->TimerRef->Expired);
  return true;
}

constexpr NativeEntry kEntries[] = {
    {0, 175, Silent},      {0, 176, Silent},     {0, 177, Silent},      {0, 178, Silent},
    {0, 179, Silent},      {0, 180, Silent},     {0, 181, Silent},      {0, 182, Silent},
    {0, 183, Silent},      {0, 184, Silent},     {0, 379, SendString},  {0, 380, SendNumber},
    {0, 381, InfoText},    {0, 382, InfoText},   {0, 383, RemoveAllText}, {0, 384, ShowAll},
    {0, 385, ShowElement}, {0, 386, ShowAll},    {0, 387, ShowElement}, {0, 388, TimeOut},
};

}  // namespace
}  // namespace text_natives

std::span<const NativeEntry> TextNatives() { return text_natives::kEntries; }

}  // namespace zov::script::natives
