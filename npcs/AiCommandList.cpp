// A command list's advance, and what each command does when an agent runs it.
#include "npcs/AiCommandList.h"

#include <cstdio>

#include "base/ReportNotPorted.h"
#include "characters/Character.h"
#include "npcs/AiAgent.h"
#include "script/MemoryManager.h"

namespace zov::game {

namespace {

// Tests both the filled part and the array's capacity, because count is a public field and a value
// above Capacity must not let an index past the array.
bool InList(std::int32_t index, std::int32_t count) { return index >= 0 && index < count && index < AiCommandList::Capacity; }

}  // namespace

AiCommand AiCommandList::Advance() {
  // Saturates instead of overflowing: a list without loop grows by one per call for ever.
  if (index < INT32_MAX - 1) index += step;
  // With count 2, index 1 steps to 2, falls outside and wraps to 0. An empty looping list also
  // lands on index 0, but Current still returns the zero record.
  if (loop && !InList(index, count)) {
    step = 1;
    index = 0;
  }
  return Current();
}

AiCommand AiCommandList::Current() const {
  return InList(index, count) ? commands[static_cast<std::size_t>(index)] : AiCommand{};
}

// Leaves loop and the stored commands as they are. Index -1 makes the next Advance land on 0.
void AiCommandList::Reset() {
  step = 1;
  index = -1;
  count = 0;
}

bool AiCommandList::Append(const AiCommand& command) {
  if (count < 0 || count >= Capacity) return false;
  commands[static_cast<std::size_t>(count++)] = command;
  return true;
}

// Runs the current command for one tick. A finished command turns its kind into Done; an
// unfinished one keeps its kind and is run again by the next call.
bool AiAgent::Process() {
  auto done = [this] { current.kind = AiCommandKind::Done; };
  switch (current.kind) {
    case AiCommandKind::Wait:
      current.value -= elapsed;
      if (current.value <= 0.0f) done();
      return false;
    case AiCommandKind::Goto:
      arrivalPrecision = current.value;
      if (MoveTo(current.point) == 0.0f) {
        done();
        return false;
      }
      return true;
    case AiCommandKind::LookTarget:
      // The point is refreshed on each run, so the turn follows a moving target.
      current.point = lastTargetPosition;
      [[fallthrough]];
    case AiCommandKind::Look: {
      const float a = TurnToward(current.point);
      // Needs both a small remaining angle and a used-up time. The time below also counts down
      // during the turn, so it is a minimum duration, not a hold after facing.
      if (a <= 0.05f && current.value <= 0.0f) {
        done();
        return false;
      }
      current.value = current.value > 0.0f ? current.value - elapsed : 0.0f;
      return true;
    }
    case AiCommandKind::Guard:
      guard = current.flag != 0;
      done();
      return false;
    case AiCommandKind::Animate: {
      if (current.name != 0) {
        if (!script::IsVmAddr(current.name)) {
          ReportNotPorted("AiAgent::Process: Animate's name pointer outside the VM (0x0002EAD1)");
        } else if (const char* text = script::MemoryManager::Heap().ScriptString(current.name)) {
          if (owner != nullptr) {
            if (ni::NiSequence* sequence = owner->FindSequence(text)) {
              animating = true;
              owner->StartAnimation(sequence, false);
              // The changed kind makes later calls poll the owner's finished flag instead of
              // starting the sequence again.
              current.kind = AiCommandKind::WaitForAnimation;
              return true;
            }
          }
        } else {
          // The script freed the name before the command ran.
          ReportNotPorted("AiAgent::Process: Animate's name is no longer script memory");
        }
      }
      // Reached without a name, an owner or a matching sequence: the command is dropped so the
      // agent doesn't stick on it.
      done();
      return false;
    }
    case AiCommandKind::Warp:
      done();
      return true;
    case AiCommandKind::PlayerRun:
      run = current.flag != 0;
      done();
      return false;
    // Stays current, as nothing here marks it done.
    case AiCommandKind::PlayerFreeze:
      return true;
    case AiCommandKind::Reset:
      List(static_cast<int>(mode)).Reset();
      done();
      return false;
    case AiCommandKind::Precision:
      nodePrecision = current.value;
      done();
      return false;
    case AiCommandKind::WaitForAnimation:
      if (owner != nullptr && !owner->finished) return true;
      animating = false;
      done();
      return false;
    default:
      return false;
  }
}

}  // namespace zov::game
