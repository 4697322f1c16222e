#include "hud/IngameEventTable.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>

#include "base/CaseInsensitiveCompare.h"
#include "base/Random.h"
#include "base/ReportNotPorted.h"
#include "hud/FileCursor.h"
#include "hud/IngameEventLines.h"
#include "world/Def.h"
#include "world/GameObject.h"
#include "world/LevelData.h"

namespace zov::game {

namespace {

constexpr std::uint32_t kMaxConditionType = 4;

std::uint64_t Now(const IngameEventContext& context) { return context.clock ? context.clock() : 0; }

bool CoolDownPasses(const IngameEventCondition& c, const IngameEventContext& context) {
  const double v = c.value;
  if (std::isnan(v) || v < 0.0) return false;
  const double seconds = static_cast<double>(Now(context) - c.lastPlay) *
                         (1.0 / static_cast<double>(context.ticksPerSecond));
  return v <= seconds;
}

bool EveryNthPasses(IngameEventCondition& c) {
  // A value that is NaN or outside the int range counts as 0.
  const float v = c.value;
  const int n = (std::isnan(v) || !(v > -2147483649.0f && v < 2147483648.0f)) ? 0 : static_cast<int>(v);
  const int count = static_cast<int>(c.counter);
  c.counter += 1.0f;
  if (n == 0) {
    ReportNotPorted("IngameEvent: a type-1 condition with the value 0 (IDIV by zero)");
    return false;
  }
  if (n == -1) return true;  // every count is a multiple; avoids INT_MIN % -1
  return count % n == 0;
}

const std::string& DefName(const GameObject* object) {
  static const std::string kEmpty;
  return object->DefRef != nullptr ? object->DefRef->Name : kEmpty;
}

bool ConditionPasses(IngameEventCondition& c, const IngameEventTarget& target, const IngameEventContext& context) {
  switch (c.type) {
    case 0: return CoolDownPasses(c, context);
    case 1: return EveryNthPasses(c);
    case 2:
      return target.other != nullptr && MatchEventPattern(c.text, target.other->InstanceName.value_or(std::string()));
    case 3: return target.other != nullptr && MatchEventPattern(c.text, DefName(target.other));
    case 4:
      if (target.second == nullptr) return false;
      return EqualsIgnoreCase(c.text.value_or(std::string()), "*") ||
             EqualsIgnoreCase(c.text.value_or(std::string()), DefName(target.second));
    default: return false;
  }
}

}  // namespace

bool MatchEventPattern(const std::optional<std::string>& pattern, const std::string& name) {
  const std::string_view p = pattern ? std::string_view(*pattern) : std::string_view();
  if (p == "*") return true;
  if (p.size() > 1 && p.back() == '*') {
    const std::string_view prefix = p.substr(0, p.size() - 1);
    return name.size() >= prefix.size() && EqualsIgnoreCase(std::string_view(name).substr(0, prefix.size()), prefix);
  }
  return EqualsIgnoreCase(p, name);
}

IngameEvent::IngameEvent() = default;
IngameEvent::~IngameEvent() = default;

IngameEventTable::IngameEventTable() = default;
IngameEventTable::~IngameEventTable() = default;

bool IngameEventTable::Load(std::span<const std::uint8_t> bytes, LipSyncController* controller,
                            const IngameEventContext& context) {
  if (!events.empty() || bytes.empty()) return false;
  FileCursor in(bytes);
  char header[32];
  in.Header(header);
  if (!FileCursor::HeaderIs(header, "IngameEvent v0.30")) return false;
  SetIngameEventDefaultTable(in.String());

  // Records that lie wholly past the end are not made: a hostile count ends with the file.
  const std::uint32_t eventCount = in.U32();
  for (std::uint32_t e = 0; e < eventCount && !in.AtEnd(); ++e) {
    auto event = std::make_unique<IngameEvent>();
    event->id = static_cast<std::int32_t>(in.U32());
    event->random = in.U32() == 1;
    event->playMode = in.U32();

    const std::uint32_t conditionCount = in.U32();
    for (std::uint32_t c = 0; c < conditionCount && !in.AtEnd(); ++c) {
      IngameEventCondition condition;
      condition.type = in.U32();
      if (condition.type > kMaxConditionType) break;
      if (condition.type <= 1) {
        condition.value = in.F32();
      } else {
        condition.text = in.String();
      }
      event->conditions[condition.type].push_back(std::move(condition));
      ++event->conditionCount;
    }

    const std::uint32_t lineCount = in.U32();
    for (std::uint32_t l = 0; l < lineCount && !in.AtEnd(); ++l) {
      const std::uint32_t kind = in.U32();
      std::unique_ptr<IngameEventLine> line;
      if (kind == 0) {
        if (!event->random || lineCount < 2) {
          line = std::make_unique<DialogueLine>(controller);
        } else {
          line = std::make_unique<RandomLine>(controller);
        }
      } else if (kind == 1) {
        line = std::make_unique<HintLine>();
      } else {
        continue;
      }
      if (line->Load(in, context)) event->lines.push_back(std::move(line));
    }

    if (event->playMode == 2) {
      RefillBag(*event);
      PickNextLine(*event, context);
    } else if (event->playMode == 3) {
      PickNextLine(*event, context);
    }
    events.push_back(std::move(event));
  }
  return true;
}

void IngameEventTable::FireEvent(std::int32_t id, const IngameEventTarget& target, const IngameEventContext& context) {
  if (!enabled) return;
  for (std::size_t i = 0; i < events.size(); ++i) {
    IngameEvent& event = *events[i];
    if (event.id != id) continue;
    event.target = target;
    event.context = &context;
    const bool passes = TestConditions(event, context) &&
                        !(id == 9 && context.level != nullptr && context.level->Name.compare(0, 6, "Level3") == 0 &&
                          Random() % 3 != 0);
    if (!passes) {
      event.context = nullptr;
      continue;
    }
    Play(event, context);
    event.context = nullptr;  // the caller's context does not outlive the call
  }
}

bool IngameEventTable::TestConditions(IngameEvent& event, const IngameEventContext& context) {
  struct Pass {
    std::uint32_t type;
    bool firstOnly;
  };
  static constexpr Pass kOrder[] = {{0, true}, {4, false}, {3, false}, {2, false}, {1, true}};
  for (const Pass& pass : kOrder) {
    auto found = event.conditions.find(pass.type);
    if (found == event.conditions.end() || found->second.empty()) continue;
    bool passed = false;
    for (IngameEventCondition& condition : found->second) {
      if (ConditionPasses(condition, event.target, context)) {
        passed = true;
        break;
      }
      if (pass.firstOnly) break;
    }
    if (!passed) return false;
  }
  return true;
}

void IngameEventTable::Play(IngameEvent& event, const IngameEventContext& context) {
  const std::int32_t n = static_cast<std::int32_t>(event.lines.size());
  if (n == 0) return;
  auto valid = [&](std::int32_t index) { return index >= 0 && index < static_cast<std::int32_t>(event.lines.size()); };
  switch (event.playMode) {
    case 0:
      for (auto& line : event.lines) line->Play(context);
      event.lastPlayed = -1;
      break;
    case 1: {
      int r = Random();
      while (n > 1 && r % n == event.lastPlayed) r = Random();
      if (event.lines[r % n]->Play(context)) event.lastPlayed = r % n;
      break;
    }
    case 2: {
      if (!valid(event.current)) return;
      bool played = event.lines[event.current]->Play(context);
      if (n == 1) event.lastPlayed = 0;
      if (!played) return;
      PickNextLine(event, context);
      auto first = event.conditions.begin();
      if (first != event.conditions.end() && first->first == 0 && !first->second.empty()) {
        first->second.front().lastPlay = Now(context);
      }
      break;
    }
    case 3:
      if (!valid(event.current)) return;
      if (!event.lines[event.current]->Play(context)) event.lines[event.current]->Release();
      PickNextLine(event, context);
      break;
    default:
      break;
  }
}

void IngameEventTable::PickNextLine(IngameEvent& event, const IngameEventContext& context) {
  auto quibbets = [&]() -> std::int32_t { return context.level != nullptr ? context.level->QuibbetsFound : 0; };
  std::int32_t index;
  if (event.playMode == 3) {
    const std::int32_t count = quibbets();
    const std::uint32_t total = context.level != nullptr ? context.level->QuibbetTotal : 0;
    if (static_cast<std::uint32_t>(count) == total) return;
    index = std::min(count, static_cast<std::int32_t>(event.lines.size()) - 1);
  } else {
    index = DrawFromBag(event);
  }
  event.current = index;
  while (!event.lines.empty() && index >= 0) {
    if (event.lines[index]->Prepare(context)) break;
    event.lines[index] = std::move(event.lines.back());
    event.lines.pop_back();
    event.lastPlayed = -1;
    if (event.playMode == 2) {
      RefillBag(event);
      index = DrawFromBag(event);
    } else if (event.playMode == 3) {
      index = quibbets();
    } else {
      index = 0;
    }
    const std::int32_t size = static_cast<std::int32_t>(event.lines.size());
    if (index >= size) index = size - 1;
    event.current = index;
  }
}

void IngameEventTable::RefreshCounterEvents(const IngameEventContext& context) {
  for (auto& event : events) {
    if (event->playMode != 3) continue;
    if (event->current >= 0 && event->current < static_cast<std::int32_t>(event->lines.size())) {
      event->lines[event->current]->Release();
    }
    PickNextLine(*event, context);
  }
}

void IngameEventTable::RefillBag(IngameEvent& event) {
  const std::uint32_t n = static_cast<std::uint32_t>(event.lines.size());
  event.bag.resize(n);
  for (std::uint32_t i = 0; i < n; ++i) event.bag[i] = i;
  event.bagCount = static_cast<std::int32_t>(n);
}

std::int32_t IngameEventTable::DrawFromBag(IngameEvent& event) {
  if (event.bagCount <= 0) return -1;
  std::int32_t p = 0;
  std::int32_t candidate = 0;
  for (int attempt = 0; attempt < 10; ++attempt) {
    p = Random() % event.bagCount;
    candidate = static_cast<std::int32_t>(event.bag[p]);
    if (event.bagCount <= 1 || candidate != event.lastPlayed) break;
  }
  if (candidate == event.lastPlayed) {
    p = (p + 1) % event.bagCount;
    candidate = static_cast<std::int32_t>(event.bag[p]);
  }
  event.lastPlayed = candidate;
  event.bag[p] = event.bag[event.bagCount - 1];
  --event.bagCount;
  if (event.bagCount == 0) RefillBag(event);
  return candidate;
}

}  // namespace zov::game
