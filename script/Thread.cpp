#include "script/Thread.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <set>
#include <string>

#include "script/MemoryManager.h"
#include "script/NativeCalls.h"
#include "script/Program.h"

namespace zov::script {

namespace {

struct MachineState {
  std::uint32_t current = 0;
  std::uint32_t idCounter = 0xFADE;
  std::uint32_t budget = kDefaultInstructionBudget;
  std::int64_t budgetLeft = 0;
  std::uint64_t executed = 0;
  int runDepth = 0;
  const char* haltRequest = nullptr;
};

MachineState machine;

// Block copies are charged to the instruction budget by size, so that a few instructions
// moving megabytes cannot stall the game either.
constexpr std::uint32_t kBytesPerInstruction = 64;

// Operand words that follow each opcode's instruction word.
constexpr std::uint8_t kOperandWords[28] = {0, 0, 0, 0, 2, 1, 1, 1, 1, 1, 2, 1, 2, 0,
                                            1, 1, 1, 1, 2, 2, 3, 0, 0, 0, 0, 0, 1, 2};

void ReportHalt(std::uint32_t pc, const char* reason) {
  static std::set<std::string> reported;
  if (reported.insert(reason).second) {
    std::fprintf(stderr, "script thread halted at 0x%08x: %s\n", pc, reason);
  }
}

}  // namespace

Thread* ThreadAt(std::uint32_t vmAddr) { return static_cast<Thread*>(FromVmAddr(vmAddr)); }

Thread* CurrentThread() { return ThreadAt(machine.current); }

void SetInstructionBudget(std::uint32_t instructions) { machine.budget = instructions; }

void SetThreadIdCounter(std::uint32_t value) { machine.idCounter = value; }

std::uint32_t InstructionBudget() { return machine.budget; }

void ChargeBytes(std::size_t bytes) {
  if (machine.current) machine.budgetLeft -= static_cast<std::int64_t>(bytes / kBytesPerInstruction);
}

std::uint64_t InstructionsExecuted() { return machine.executed; }

void HaltCurrentThread(const char* reason) {
  if (machine.current && !machine.haltRequest) machine.haltRequest = reason;
}

void DetachCurrentThread() {
  if (machine.current) CurrentThread()->Detach();
}

void CopyVm(std::uint32_t destination, std::uint32_t source, std::uint32_t count) {
  std::uint8_t* base = MemoryManager::Heap().Base();
  std::uint32_t i = 0;
  for (; count - i >= 4; i += 4) {
    std::uint32_t word;
    std::memcpy(&word, base + source + i, 4);
    std::memcpy(base + destination + i, &word, 4);
  }
  for (; i < count; ++i) base[destination + i] = base[source + i];
}

std::uint32_t CreateThread(std::uint32_t program, std::uint32_t pc, std::uint32_t globalsBase,
                           std::uint32_t contextBase, std::uint32_t dataStackBytes) {
  GameHeap& heap = MemoryManager::Heap();
  if (dataStackBytes > 0x7fffffffu) return 0;
  std::uint32_t record = heap.TryAllocAligned(sizeof(Thread), 16);
  if (!record) return 0;
  std::uint32_t calls = heap.TryAllocAligned(128, 16);
  std::uint32_t stack = dataStackBytes ? heap.TryAllocAligned(static_cast<std::int32_t>(dataStackBytes), 16) : 0;
  if (!calls || (dataStackBytes && !stack)) {
    if (stack) heap.Free(stack);
    if (calls) heap.Free(calls);
    heap.Free(record);
    return 0;
  }
  // The records the machine steers by stay out of the scripts' reach; the data stack does
  // not, since scripts take the addresses of their locals.
  heap.HideFromScripts(record);
  heap.HideFromScripts(calls);
  Thread* t = new (FromVmAddr(record)) Thread{};
  t->callStackSize = 128;
  t->callStackBase = t->callStackTop = calls;
  t->dataStackSize = dataStackBytes;
  t->dataStackBase = t->dataStackTop = stack;
  t->globalsBase = globalsBase;
  t->contextBase = contextBase;
  t->pc = pc;
  t->program = program;
  auto* owner = static_cast<Program*>(FromVmAddr(program));
  t->next = owner->firstThread;
  if (owner->firstThread) ThreadAt(owner->firstThread)->prev = record;
  owner->firstThread = record;
  return record;
}

void Thread::Detach() {
  if (parent) {
    Thread* p = ThreadAt(parent);
    if (prevSibling) {
      ThreadAt(prevSibling)->nextSibling = nextSibling;
    } else {
      p->firstChild = nextSibling;
    }
    if (nextSibling) ThreadAt(nextSibling)->prevSibling = prevSibling;
    if (p->finished && !p->firstChild) p->dead = 1;
  }
  parent = nextSibling = prevSibling = 0;
}

void Thread::KillDescendants() {
  // Iterative: a tree grown over many ticks can be far deeper than the host stack allows.
  Thread* node = this;
  for (;;) {
    if (node->firstChild) {
      node = ThreadAt(node->firstChild);
      continue;
    }
    if (node == this) return;
    Thread* up = ThreadAt(node->parent);
    node->dead = 1;
    node->Detach();
    node = up;
  }
}

void Thread::Free() {
  std::uint32_t self = ToVmAddr(this);
  auto* owner = static_cast<Program*>(FromVmAddr(program));
  if (prev) {
    ThreadAt(prev)->next = next;
  } else if (owner && owner->firstThread == self) {
    owner->firstThread = next;
  }
  if (next) ThreadAt(next)->prev = prev;
  next = prev = 0;
  Detach();
  while (firstChild) ThreadAt(firstChild)->Detach();
  GameHeap& heap = MemoryManager::Heap();
  if (dataStackBase) heap.Free(dataStackBase);
  heap.Free(callStackBase);
  dataStackBase = dataStackTop = callStackBase = callStackTop = 0;
}

void KillThreadsWithId(std::uint32_t program, std::uint32_t id) {
  auto* owner = static_cast<Program*>(FromVmAddr(program));
  for (std::uint32_t at = owner->firstThread; at; at = ThreadAt(at)->next) {
    Thread* t = ThreadAt(at);
    if (t->id != id) continue;
    t->KillDescendants();
    t->dead = 1;
  }
}

void Thread::Run(NativeContext* natives) {
  std::uint32_t saved = machine.current;
  machine.current = ToVmAddr(this);
  if (machine.runDepth == 0) machine.budgetLeft = machine.budget;
  ++machine.runDepth;
  Execute(natives);
  if (--machine.runDepth == 0) {
    machine.executed += machine.budget - static_cast<std::uint64_t>(std::max<std::int64_t>(machine.budgetLeft, 0));
  }
  machine.current = saved;
}

void Thread::Execute(NativeContext* natives) {
  GameHeap& heap = MemoryManager::Heap();
  std::uint8_t* const mem = heap.Base();
  auto* owner = static_cast<const Program*>(FromVmAddr(program));
  const std::uint64_t codeStart = owner->image;
  const std::uint64_t codeEnd = codeStart + owner->imageSize;
  const std::uint32_t stackBase = dataStackBase;
  const std::uint64_t stackLimit = std::uint64_t{dataStackBase} + dataStackSize;
  std::uint32_t sp = dataStackTop;
  std::uint32_t at = pc;
  std::uint32_t instruction = at;

  auto load = [mem](std::uint32_t a) {
    std::uint32_t v;
    std::memcpy(&v, mem + a, 4);
    return v;
  };
  auto store = [mem](std::uint32_t a, std::uint32_t v) { std::memcpy(mem + a, &v, 4); };
  auto halt = [&](const char* reason) {
    finished = 1;
    dataStackTop = sp;
    pc = at;
    ReportHalt(instruction, reason);
  };
  auto end = [&] {
    if (firstChild) {
      finished = 1;
    } else {
      dead = 1;
    }
    dataStackTop = sp;
    pc = at;
  };
  auto room = [&](std::uint64_t bytes) { return std::uint64_t{sp} + bytes <= stackLimit; };
  auto held = [&](std::uint64_t bytes) { return std::uint64_t{sp} - stackBase >= bytes; };

  for (;;) {
    if (--machine.budgetLeft < 0) return halt("ran past its instruction budget without waiting");
    instruction = at;
    if (at < codeStart || std::uint64_t{at} + 4 > codeEnd) {
      return halt("instruction fetch outside the script image");
    }
    const std::uint32_t word = load(at);
    const std::uint32_t op = word >> 24;
    const std::uint32_t mode = word & 0xff;
    if (op < 28 && std::uint64_t{at} + 4 + 4u * kOperandWords[op] > codeEnd) {
      return halt("instruction operands outside the script image");
    }
    const std::uint32_t w1 = op < 28 && kOperandWords[op] >= 1 ? load(at + 4) : 0;
    const std::uint32_t w2 = op < 28 && kOperandWords[op] >= 2 ? load(at + 8) : 0;
    at += 4;

    std::uint32_t base = frameBase;
    if ((op >= 4 && op <= 6) || (op >= 10 && op <= 12)) {
      if (mode == 1) {
        base = contextBase;
      } else if (mode == 2) {
        base = globalsBase;
      } else if (mode == 3) {
        if (!held(4)) return halt("data stack underflow");
        sp -= 4;
        base = load(sp);
      }
    }

    switch (op) {
      case 2: {
        if (!room(4)) return halt("data stack overflow");
        std::uint32_t bits;
        std::memcpy(&bits, &timer, 4);
        store(sp, bits);
        sp += 4;
        break;
      }
      case 3: {
        if (!held(4)) return halt("data stack underflow");
        sp -= 4;
        std::uint32_t bits = load(sp);
        std::memcpy(&timer, &bits, 4);
        break;
      }
      case 4: {
        std::uint32_t source = base + w1;
        if (!room(w2)) return halt("data stack overflow");
        if (!heap.IsScriptRange(source, w2)) return halt("operand address outside script memory");
        machine.budgetLeft -= w2 / kBytesPerInstruction;
        CopyVm(sp, source, w2);
        sp += w2;
        at += 8;
        break;
      }
      case 5: {
        std::uint32_t source = base + w1;
        if (!heap.IsScriptRange(source, 4)) return halt("operand address outside script memory");
        if (!room(4)) return halt("data stack overflow");
        store(sp, load(source));
        sp += 4;
        at += 4;
        break;
      }
      case 6:
      case 8:
        if (!room(4)) return halt("data stack overflow");
        store(sp, op == 6 ? base + w1 : w1);
        sp += 4;
        at += 4;
        break;
      case 7: {
        std::uint32_t data = at + 4;
        if (std::uint64_t{data} + w1 > codeEnd) return halt("inline data outside the script image");
        if (!room(w1)) return halt("data stack overflow");
        machine.budgetLeft -= w1 / kBytesPerInstruction;
        CopyVm(sp, data, w1);
        sp += w1;
        at = data + w1;
        break;
      }
      case 9:
        if (!room(4)) return halt("data stack overflow");
        store(sp, at + 4);
        sp += 4;
        at = at + 4 + w1;
        break;
      case 10:
      case 12: {
        if (!held(w2)) return halt("data stack underflow");
        std::uint32_t destination = base + w1;
        if (!heap.IsScriptRange(destination, w2)) return halt("operand address outside script memory");
        machine.budgetLeft -= w2 / kBytesPerInstruction;
        CopyVm(destination, sp - w2, w2);
        if (op == 10) sp -= w2;
        at += 8;
        break;
      }
      case 11: {
        if (!held(4)) return halt("data stack underflow");
        std::uint32_t destination = base + w1;
        if (!heap.IsScriptRange(destination, 4)) return halt("operand address outside script memory");
        sp -= 4;
        store(destination, load(sp));
        at += 4;
        break;
      }
      case 14:
        if (!held(w1)) return halt("data stack underflow");
        sp -= w1;
        at += 4;
        break;
      case 15:
        at = at + 4 + w1;
        break;
      case 16:
      case 17: {
        if (!held(4)) return halt("data stack underflow");
        sp -= 4;
        bool zero = load(sp) == 0;
        at = (zero == (op == 16)) ? at + 4 + w1 : at + 4;
        break;
      }
      case 18: {
        if (!held(std::uint64_t{w2} + 4)) return halt("data stack underflow");
        if (callStackTop + 12 > callStackBase + callStackSize) return halt("call stack overflow");
        std::uint32_t context = load(sp - w2 - 4);
        store(callStackTop, contextBase);
        store(callStackTop + 4, frameBase);
        store(callStackTop + 8, at + 8);
        callStackTop += 12;
        contextBase = context;
        frameBase = 0;
        at = at + 8 + w1;
        break;
      }
      case 19: {
        at += 8;
        if (natives == nullptr) break;
        dataStackTop = sp;
        pc = at;
        machine.haltRequest = nullptr;
        InvokeNative(*natives, w1, w2, &dataStackTop);
        sp = dataStackTop;
        if (machine.haltRequest) return halt(machine.haltRequest);
        if (sp < stackBase || sp > stackLimit) return halt("native call left the data stack");
        break;
      }
      case 20: {
        const std::uint32_t w3 = load(at + 8);
        if (!held(std::uint64_t{w2} + 4)) return halt("data stack underflow");
        if (w2 > w3) return halt("spawn arguments larger than the new thread's stack");
        if (machine.runDepth >= kMaxSpawnDepth) return halt("spawns nested too deep");
        std::uint32_t args = sp - w2;
        std::uint32_t context = load(args - 4);
        sp = args - 4;
        std::uint32_t self = ToVmAddr(this);
        std::uint32_t childAddr = CreateThread(program, at + 12 + w1, globalsBase, context, w3);
        if (!childAddr) return halt("spawn found no room in the game heap");
        Thread* child = ThreadAt(childAddr);
        child->parent = self;
        child->nextSibling = firstChild;
        if (firstChild) ThreadAt(firstChild)->prevSibling = childAddr;
        firstChild = childAddr;
        CopyVm(child->dataStackBase, args, w2);
        child->dataStackTop += w2;
        at += 12;
        dataStackTop = sp;
        pc = at;
        child->Run(natives);
        if (dead) return;
        if (machine.budgetLeft < 0) return halt("ran past its instruction budget without waiting");
        break;
      }
      case 21:
        if (!held(4)) return halt("data stack underflow");
        sp -= 4;
        id = load(sp);
        break;
      case 22:
        if (!room(4)) return halt("data stack overflow");
        if (++machine.idCounter == 0) machine.idCounter = 1;
        store(sp, machine.idCounter);
        sp += 4;
        break;
      case 23:
        if (!held(4)) return halt("data stack underflow");
        sp -= 4;
        dataStackTop = sp;
        pc = at;
        KillThreadsWithId(program, load(sp));
        if (dead) return;
        break;
      case 24: {
        if (!held(4)) return halt("data stack underflow");
        sp -= 4;
        std::uint32_t bits = load(sp);
        std::memcpy(&wait, &bits, 4);
        dataStackTop = sp;
        pc = at;
        return;
      }
      case 25:
        return end();
      case 26: {
        // Returning from the thread's outermost function ends it.
        if (callStackTop < callStackBase + 12) return end();
        if (!held(w1)) return halt("data stack underflow");
        std::uint32_t top = frameBase ? frameBase : sp - w1;
        if (top < stackBase + 4u || std::uint64_t{top} - 4 + w1 > stackLimit) {
          return halt("return outside the data stack");
        }
        machine.budgetLeft -= w1 / kBytesPerInstruction;
        CopyVm(top - 4, sp - w1, w1);
        sp = top - 4 + w1;
        callStackTop -= 12;
        contextBase = load(callStackTop);
        frameBase = load(callStackTop + 4);
        at = load(callStackTop + 8);
        break;
      }
      case 27: {
        if (!held(w1)) return halt("data stack underflow");
        if (!room(w2)) return halt("data stack overflow");
        machine.budgetLeft -= w2 / kBytesPerInstruction;
        std::memset(mem + sp, 0, w2);
        frameBase = sp - w1;
        sp += w2;
        at += 8;
        break;
      }
      default:
        // 13 (halt), and every undefined opcode: finished, quietly.
        finished = 1;
        dataStackTop = sp;
        pc = at;
        return;
    }
  }
}

}  // namespace zov::script
