/*
 * Shows the level's counts and its timer as text with an icon or bar. HudCounter and HudLives
 * compare the level's numbers with the last shown value on each visible tick, and a change
 * rewrites the text and starts a pulse. HudTimerElement shares the level's HudTimer, forwards
 * messages and ticks to it, and recomputes text and bar while drawing. Icons and bars are placed
 * on the overlay camera when made; Draw handles the text and, for the timer, the fill's right
 * edge.
 */
#include "hud/HudCounters.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "base/CaseInsensitiveCompare.h"
#include "characters/Player.h"
#include "hud/Hud.h"
#include "hud/TextObject.h"
#include "scene/NiCamera.h"
#include "scene/NiRenderStateProperties.h"
#include "scene/NiScreenPolygon.h"
#include "world/DefLibrary.h"
#include "world/HudTimer.h"
#include "world/LevelData.h"
#include "world/PickupDefs.h"
#include "world/Stage.h"

namespace zov::game {

namespace {

// ComputeProgress takes the index as the number of sections already passed, so the order is the
// order of the course and the length has to agree with its 15s.
constexpr const char* kSwampSections[15] = {"Swamp0A", "Swamp1A", "Swamp1B", "Swamp1C", "Swamp1D",
                                            "Swamp1E", "Swamp1G", "Swamp2A", "Swamp2B", "Swamp2C",
                                            "Swamp2D", "Swamp2E", "Swamp2F", "Swamp2G", "Swamp2H"};

// The collectable of each playable character type, 1 to 4.
constexpr const char* kCollectables[4] = {"VekCash", "YsselGoldbar", "KrossoRuby", "Fish_skeleton_pickup"};

void SetupCounterText(TextObject* text, float scaleX, float scaleY, std::uint8_t anchor) {
  if (text == nullptr) return;
  text->hAlign = 0;
  text->wordWrap = false;
  text->scaleX = scaleX;
  text->scaleY = scaleY;
  text->SetAnchor(anchor);
}

// Changes just the first material found. AddScreenQuad gives each quad its own, so the track and
// the fill can have different colours though they use the same image.
void SetEmissive(ni::NiScreenPolygon* polygon, const ni::NiColor& color) {
  if (polygon == nullptr) return;
  for (const ni::NiPointer<ni::NiProperty>& property : polygon->properties) {
    if (auto* material = dynamic_cast<ni::NiMaterialProperty*>(property.Get())) {
      material->emissive = color;
      ++material->revision;
      return;
    }
  }
}

}  // namespace

HudCounter::HudCounter(Hud* owner, bool quibbetCounter)
    : HudElement(owner, quibbetCounter ? "Quibbet_cnt" : "collectable_cnt"),
      x(quibbetCounter ? 56.0f : 520.0f),
      quibbets(quibbetCounter) {
  textObject = CreateHudText(owner);
  SetupCounterText(textObject.get(), 1.5f, 1.7f, quibbets ? 1 : 2);
}

HudCounter::~HudCounter() = default;

void HudCounter::WriteText() {
  char text[64];
  if (quibbets) {
    const std::uint32_t total = hud->level != nullptr ? hud->level->QuibbetTotal : 0;
    // Pads the total to three characters, so the text keeps its width while the count is at most
    // 99: 7 of 50 becomes two spaces, 7/50 and one space.
    const char* fill = total <= 9 ? "  " : (total <= 99 ? " " : "");
    std::snprintf(text, sizeof text, "% 3d/%u%s", shown, total, fill);
    SetAsciiText(textObject.get(), text, 0.1375f, 0.1333333f);
  } else {
    std::snprintf(text, sizeof text, "%d", shown);
    SetAsciiText(textObject.get(), text, 0.8625f, 0.1333333f);
  }
}

// Leaves icon null when the texture cannot be had yet; Update then calls again on each visible
// tick. Character type 3 uses entry 2, KrossoRuby, and a definition that is not a PickupDef gives
// no icon.
void HudCounter::MakeIcon() {
  LevelData* level = hud->level;
  if (level == nullptr) return;
  ni::NiSourceTexture* texture = nullptr;
  if (quibbets) {
    texture = level->FindTexture("quibbet.tga");
  } else if (level->Player != nullptr && level->Defs != nullptr && level->Player->characterType >= 1 &&
             level->Player->characterType <= 4) {
    if (auto* def = dynamic_cast<PickupDef*>(level->Defs->Find(kCollectables[level->Player->characterType - 1]))) {
      texture = def->IconTexture.Get();
    }
  }
  if (texture == nullptr) return;
  icon = hud->AddScreenQuad(texture, size, size, x, y, {1.0f, 1.0f, 1.0f}, true, nullptr, nullptr, quibbets ? 1 : 2);
}

void HudCounter::Update() {
  if (!visible || hud->level == nullptr) return;
  const std::int32_t count = quibbets ? hud->level->QuibbetsFound : hud->level->Collectables;
  // Changes during a hide are not lost: shown keeps its old value, so the first tick after the
  // show finds the difference, writes it and pulses.
  if (count != shown) {
    shown = count;
    WriteText();
    pulseActive = true;
    pulseHalfSize = 0.75f * size;
  }
  if (!icon) MakeIcon();
  if (pulseActive && count > 0) PulsePolygon(icon.Get(), size, pulseHalfSize, pulseActive);
}

void HudCounter::Draw() {
  if (!visible || !textObject) return;
  textObject->Update();
  textObject->Draw();
}

void HudCounter::Show(bool show) {
  visible = show;
  if (show) {
    if (shown >= 0) WriteText();
    SetPolygonAlpha(icon.Get(), 1.0f);
  } else {
    if (textObject) textObject->Clear();
    SetPolygonAlpha(icon.Get(), 0.0f);
    EndPulse(icon.Get(), size, pulseHalfSize, pulseActive);  // not resumed by the show
  }
}

HudLives::HudLives(Hud* owner) : HudElement(owner, "lives") {
  textObject = CreateHudText(owner);
  SetupCounterText(textObject.get(), 1.5f, 1.7f, 1);
  icon = hud->AddScreenQuad(hud->LoadTexture("HUD\\reanim.nif"), 48.0f, 48.0f, 56.0f, 161.0f, {1.0f, 1.0f, 1.0f},
                            true, nullptr, nullptr, 1);
}

HudLives::~HudLives() = default;

void HudLives::WriteText() {
  if (shown < 0) {
    if (textObject) textObject->Clear();
    return;
  }
  char text[16];
  std::snprintf(text, sizeof text, "%d", shown);
  SetAsciiText(textObject.get(), text, 0.18125f, 0.6458333f);
}

void HudLives::Update() {
  if (!visible || hud->level == nullptr) return;
  // Runs before the change check, so a glow started or restarted below stays at time 0 until the
  // next tick.
  if (glow) glow->Update();
  const std::int32_t lives = hud->level->Lives;
  if (lives != shown) {
    // HudGlow's quads join the overlay camera as they are made.
    if (!glow) glow = std::make_unique<HudGlow>(hud, kGlowX, kGlowY, kGlowWidth, kGlowHeight, 1.0f, 0.75f, 0.0f, 1);
    glow->time = 0.0f;
    shown = lives;
    WriteText();
    pulseActive = true;
    pulseHalfSize = 36.0f;
  }
  if (pulseActive && lives > 0) PulsePolygon(icon.Get(), 48.0f, pulseHalfSize, pulseActive);
}

void HudLives::Draw() {
  if (!visible || !textObject) return;
  textObject->Update();
  textObject->Draw();
}

void HudLives::Show(bool show) {
  visible = show;
  if (show) {
    WriteText();
  } else {
    if (textObject) textObject->Clear();
    // The glow and the pulse of a change end with the hide, not resumed by the show.
    if (glow) glow->Finish();
    EndPulse(icon.Get(), 48.0f, pulseHalfSize, pulseActive);
  }
  SetPolygonAlpha(icon.Get(), show ? 1.0f : 0.0f);
  ni::NiCamera* camera = hud->DefaultCamera();
  if (!glow || camera == nullptr) return;
  for (auto& quad : glow->quads) {
    if (!quad) continue;
    // Taken out first in either case, so showing twice in a row does not add a quad twice.
    camera->RemoveScreenPolygon(quad.Get());
    if (show) camera->AddScreenPolygon(quad.Get());
  }
}

HudTimerElement::HudTimerElement(Hud* owner, std::shared_ptr<HudTimer> levelTimer)
    : HudElement(owner, "timer"), timer(std::move(levelTimer)) {
  textObject = CreateHudText(owner);
  SetupCounterText(textObject.get(), 2.0f, 2.2f, 3);
  // Without a countdown there is text only: barPieces and fill stay null, and Draw skips the bar.
  if (!timer || !timer->CountsDown) {
    Ask(false);
    return;
  }
  const ni::NiColor white{1.0f, 1.0f, 1.0f};
  barPieces[0] = hud->AddScreenQuad(hud->LoadTexture("HUD\\swamp_bar.nif"), 256.0f, 32.0f, 192.0f, 400.0f, white,
                                    true, nullptr, nullptr, 3);
  SetEmissive(barPieces[0].Get(), {0.0f, 0.3f, 0.4f});
  barPieces[1] = hud->AddScreenQuad(hud->LoadTexture("HUD\\swamp_cl.nif"), 32.0f, 32.0f, 156.0f, 400.0f, white,
                                    true, nullptr, nullptr, 3);
  barPieces[2] = hud->AddScreenQuad(hud->LoadTexture("HUD\\swamp_fl.nif"), 32.0f, 64.0f, 452.0f, 384.0f, white,
                                    true, nullptr, nullptr, 3);
  // Same rectangle as barPieces[0] in a brighter colour; that piece is the full-length track, and
  // Draw shortens this one by moving its right corners.
  fill = hud->AddScreenQuad(hud->LoadTexture("HUD\\swamp_bar.nif"), 256.0f, 32.0f, 192.0f, 400.0f, white, true,
                            nullptr, nullptr, 3);
  SetEmissive(fill.Get(), {0.0f, 0.75f, 1.0f});
}

HudTimerElement::~HudTimerElement() = default;

void HudTimerElement::SetNumber(const char* key, float value) {
  if (timer) timer->Command(key, value);
}

void HudTimerElement::Update() {
  // Unlike the counters, this does not test visible, so the timer is ticked while hidden.
  if (timer) timer->Update();
}

void HudTimerElement::WriteText() {
  if (!textObject || !timer) return;
  // Draw calls this each frame, so the old string has to go before the new one is added.
  textObject->Clear();
  const std::int32_t t = TruncateToInt(timer->Time);
  char text[32];
  // Whole seconds, cut and not rounded: 125.9 becomes 125 and reads 2:05.
  std::snprintf(text, sizeof text, "%d:%02d", t / 60, t % 60);
  char16_t wide[32];
  std::size_t length = 0;
  for (; text[length] != '\0'; ++length) wide[length] = static_cast<char16_t>(text[length]);
  textObject->penX = 0.5f;
  textObject->penY = 0.23f;
  textObject->AddString(std::u16string_view(wide, length), 0.5f, 0.23f, textObject->defaultWrapWidth, -1.0f, nullptr);
}

void HudTimerElement::Show(bool show) {
  visible = show;
  // The progress bar hides and shows with the text.
  for (const auto& piece : barPieces) SetPolygonAlpha(piece.Get(), show ? 1.0f : 0.0f);
  SetPolygonAlpha(fill.Get(), show ? 1.0f : 0.0f);
  if (!show) {
    if (textObject) textObject->Clear();
  } else if (timer && timer->Running) {
    WriteText();
  }
}

int HudTimerElement::SwampSectionIndex(const char* stageName) {
  if (stageName == nullptr) return -1;
  for (int i = 0; i < 15; ++i) {
    if (CaseInsensitiveCompare(stageName, kSwampSections[i]) == 0) return i;
  }
  return -1;
}

// Walks the chain of nodes from the one nearest Start to its end, counting all steps and the steps
// to the node nearest the player. progress is written only on success, so on false the bar stays
// where it was.
bool HudTimerElement::ComputeProgress(float& progress) const {
  LevelData* level = hud->level;
  if (level == nullptr || level->Player == nullptr) return false;
  Stage* stage = level->CurrentStage;
  if (stage == nullptr || !stage->HeldStream) return false;  // set and loaded
  const int section = SwampSectionIndex(stage->Name.c_str());
  if (section < 0) return false;
  const AiNet* net = level->FindAiNet(stage->Name.c_str());
  if (net == nullptr) return false;
  const AiNetNode* player = net->NearestNode(level->Player->GetTranslate());
  const Waypoint* start = stage->FindWaypoint("Start");
  if (player == nullptr || start == nullptr) return false;
  const AiNetNode* first = net->NearestNode(start->Position);
  const auto count = static_cast<std::int32_t>(net->Nodes.size());
  // Works by pointer distance, so the nodes have to be elements of net->Nodes itself, not copies.
  const auto indexOf = [net](const AiNetNode* node) { return static_cast<std::int32_t>(node - net->Nodes.data()); };
  const std::int32_t target = indexOf(player);
  std::int32_t current = indexOf(first), previous = -1;
  std::int32_t steps = 0, place = 0;
  bool ended = false;
  // A chain that loops without an end node would never stop: no walk is longer than the
  // net has nodes, and such a walk leaves the bar where it was.
  while (steps < count) {
    const AiNetNode& node = net->Nodes[static_cast<std::size_t>(current)];
    if (node.LinkCount == 0) {
      ended = true;
      break;
    }
    std::int32_t link = node.Links[0].Link;
    // Keeps the walk going forward: a node linked to 3 and 5, reached from 3, goes on to 5.
    if (link == previous && node.LinkCount > 1) link = node.Links[1].Link;
    if (link < 0 || link >= count) {
      ended = true;
      break;
    }
    previous = current;
    current = link;
    ++steps;
    // place stays 0 when the player is at the first node, and also when the player's node is not
    // on the chain walked.
    if (current == target) place = steps;
    // Tested after the move, so a first node with a single link does not end the walk at once.
    if (net->Nodes[static_cast<std::size_t>(current)].LinkCount == 1) {
      ended = true;
      break;
    }
  }
  if (!ended) return false;
  const float share = steps > 0 ? static_cast<float>(place) / static_cast<float>(steps) : 0.0f;
  // Each section fills a fifteenth. In Swamp1C (index 3), 5 of 10 steps give 3/15 + 0.5/15, about
  // 0.233. As share is at most 1, the cap only catches rounding.
  progress = std::min(1.0f, static_cast<float>(section) / 15.0f + share / 15.0f);
  return true;
}

void HudTimerElement::Draw() {
  if (!visible || !timer || !timer->Running) return;
  WriteText();
  if (textObject) {
    textObject->Update();
    textObject->Draw();
  }
  float progress = 0.0f;
  if (!timer->CountsDown || !fill || !ComputeProgress(progress)) return;
  const float right = fill->positions[0].x + barWidth * progress;
  fill->positions[1].x = right;
  fill->positions[2].x = right;
  // u follows the width, so the image is cut off at the right edge, not squeezed: progress 0.25
  // shows its left quarter.
  fill->textureCoords[1].u = progress;
  fill->textureCoords[2].u = progress;
}

}  // namespace zov::game
