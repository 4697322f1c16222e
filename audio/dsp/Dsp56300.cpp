/*
 * Runs the core's fetch, decode and execute cycle over registers, accumulators, the system stack
 * and the X, Y and P memories. Run and Step take a cached record from RecordAt, which decodes it
 * on first use, call its handler, then apply the hardware-loop check before the next PC counts.
 * Memory accesses try a plain array first and fall back to the Slow variants for peripherals, the
 * X alias window and faults. Program writes, peripheral accesses, faults and loop-register changes
 * also set leaveBody_, so a compiled loop body hands back. Once faulted, the core keeps its first
 * message and Run stops.
 */
#include "audio/dsp/Dsp56300.h"

#include <cstdarg>
#include <cstdio>

#include "audio/dsp/DspCodeBuffer.h"
#include "audio/dsp/DspUnit.h"

namespace zov::audio::dsp {

namespace {

char SpaceLetter(int space) {
  return space == Dsp56300::kSpaceX ? 'X' : space == Dsp56300::kSpaceY ? 'Y' : 'P';
}

// Picks the registers that are plain 24-bit cells: codes 4-7 and 16-39. Accumulator parts, SR,
// OMR, LA and LC stay out because reading or writing them does extra work.
bool IsCellRegister(int code) {
  return (code >= Dsp56300::kX0 && code <= Dsp56300::kY1) ||
         (code >= Dsp56300::kR0 && code < Dsp56300::kM0 + 8);
}

}  // namespace

Dsp56300::Dsp56300(uint32_t xWords, uint32_t yWords, uint32_t pWords, Peripherals* peripherals)
    : x_(xWords, 0),
      y_(yWords, 0),
      p_(pWords, 0),
      peripherals_(peripherals),
      cache_(pWords),
      bodySlot_(pWords, 0) {
  for (int i = 0; i < 8; ++i) reg_[kM0 + i] = kWordMask;
  // LF and both scaling bits are clear in this value, which agrees with loopEnd_ starting as
  // kNoLoop.
  reg_[kSR] = 0xC00300;
  for (int code = 0; code < 64; ++code)
    if (IsCellRegister(code)) direct_[code] = &reg_[code];
  // These raw pointers hold only while the vectors keep their storage, so x_, y_ and p_ must not
  // be resized later.
  mem_[kSpaceX] = x_.data();
  mem_[kSpaceY] = y_.data();
  mem_[kSpaceP] = p_.data();
  memSize_[kSpaceX] = xWords;
  memSize_[kSpaceY] = yWords;
  memSize_[kSpaceP] = pWords;
  // Stands in for every address beyond P memory. Execute has no case for kNotModelled, so its
  // default faults and a runaway PC stops the core instead of indexing past cache_.
  fallback_.kind = kNotModelled;
  fallback_.length = 1;
  fallback_.handler = &Dsp56300::Execute;
}

Dsp56300::~Dsp56300() = default;

Dsp56300::DecodedInstruction& Dsp56300::RecordAt(uint32_t address) {
  if (address >= memSize_[kSpaceP]) return fallback_;
  DecodedInstruction& record = cache_[address];
  if (!record.handler) [[unlikely]] {
    Decode(address, record);
    SelectHandler(record);
  }
  return record;
}

bool Dsp56300::Run(uint32_t stopAddress, uint64_t limit) {
  const uint64_t start = instructionCount_;
  // Saturates, so a limit of UINT64_MAX means no limit instead of wrapping to a small count.
  const uint64_t last = start + limit < start ? UINT64_MAX : start + limit;
  uint32_t pc = pc_;
  while (pc != stopAddress && !faulted_) {
    faultPc_ = pc;
    // The test is "greater than", so from a count of 0 with limit 2 the counts 0, 1 and 2 still
    // execute, three instructions, and the fourth faults.
    if (instructionCount_ > last) [[unlikely]] {
      Fault("instruction limit reached");
      break;
    }
    DecodedInstruction& record = RecordAt(pc);
    ++instructionCount_;
    const uint32_t fallThrough = pc + record.length;
    uint32_t next = fallThrough;
    record.handler(*this, record, pc, next);
    if (AtLoopEnd(record, fallThrough, next)) {
      // The common case of CheckLoopEnd inline: another pass of the loop.
      if (reg_[kLC] >= 2) [[likely]] {
        // LC counts the passes left, this one included: a loop of 3 goes 3 to 2 to 1 and jumps
        // back twice, then CheckLoopEnd unwinds it. The stack top holds the address of the body's
        // first instruction, pushed by DOR.
        --reg_[kLC];
        next = ssh_[sp_];
        if (loopBodies_) next = RunLoopPasses(next, stopAddress, last);
      } else {
        CheckLoopEnd(loopEnd_, next);
      }
    }
    pc = next & kWordMask;
  }
  // The loop works on a local PC, so pc_ is stale while it runs, and a SetPc made by a handler
  // would be overwritten here.
  pc_ = pc;
  return !faulted_;
}

void Dsp56300::Step() {
  faultPc_ = pc_;
  ExecuteAt(RecordAt(pc_));
}

void Dsp56300::ExecuteAt(DecodedInstruction& record) {
  const uint32_t pc = pc_;
  ++instructionCount_;
  const uint32_t fallThrough = pc + record.length;
  uint32_t next = fallThrough;
  record.handler(*this, record, pc, next);
  if (AtLoopEnd(record, fallThrough, next)) CheckLoopEnd(loopEnd_, next);
  pc_ = next & kWordMask;
}

void Dsp56300::Decode(uint32_t address, DecodedInstruction& record) {
  record = DecodedInstruction{};
  record.kind = kNotModelled;
  const uint32_t opcode = p_[address];
  const uint32_t extension = address + 1 < memSize_[kSpaceP] ? p_[address + 1] : 0;
  if (opcode >= 0x100000)
    DecodeParallel(opcode, extension, record);
  else
    DecodeNonParallel(address, opcode, extension, record);
}

void Dsp56300::WriteProgram(uint32_t address, uint32_t word) {
  if (address >= memSize_[kSpaceP]) return;
  p_[address] = word & kWordMask;
  InvalidateAt(address);
}

// Callers must have checked the address against P memory. The new generation outdates compiled
// loop bodies, while the cleared handlers make RecordAt decode again.
void Dsp56300::InvalidateAt(uint32_t address) {
  ++codeGeneration_;
  leaveBody_ = true;
  cache_[address].handler = nullptr;
  // The record before may be a two-word instruction whose extension this was.
  if (address > 0) cache_[address - 1].handler = nullptr;
}

void Dsp56300::Fault(const char* format, ...) {
  if (faulted_) return;
  char text[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  const uint32_t word = faultPc_ < memSize_[kSpaceP] ? p_[faultPc_] : 0;
  char where[40];
  std::snprintf(where, sizeof where, " (P:%04X, word %06X)", faultPc_, word);
  faultMessage_ = text;
  faultMessage_ += where;
  faulted_ = true;
  leaveBody_ = true;
}

uint32_t Dsp56300::ReadMemory(int space, uint32_t address) {
  if (space >= kSpaceX && space <= kSpaceP && address < memSize_[space])
    return mem_[space][address];
  return ReadMemorySlow(space, address);
}

void Dsp56300::WriteMemory(int space, uint32_t address, uint32_t value) {
  if (space >= kSpaceX && space <= kSpaceP && address < memSize_[space]) {
    mem_[space][address] = value & kWordMask;
    if (space == kSpaceP) InvalidateAt(address);
    return;
  }
  WriteMemorySlow(space, address, value);
}

uint32_t Dsp56300::ReadMemorySlow(int space, uint32_t address) {
  if (space == kSpaceX) {
    if (address >= kPeripheralBase && address <= kWordMask) {
      leaveBody_ = true;
      return peripherals_ ? peripherals_->Read(address) & kWordMask : 0;
    }
    // The unsigned subtraction tests both ends at once: with a base of 0x1000, address 0xFFF gives
    // 0xFFFFFFFF, which is not below the length. The 64-bit sum keeps a large offset from wrapping
    // back into x_.
    const uint32_t inWindow = address - aliasBase_;
    if (inWindow < aliasLength_ && uint64_t{aliasOffset_} + inWindow < x_.size())
      return x_[aliasOffset_ + inWindow];
  } else if (space >= kSpaceY && space <= kSpaceP && address < memSize_[space]) {
    return mem_[space][address];
  }
  Fault("%c:%06X read out of range", SpaceLetter(space), address);
  return 0;
}

void Dsp56300::WriteMemorySlow(int space, uint32_t address, uint32_t value) {
  if (space == kSpaceX) {
    if (address >= kPeripheralBase && address <= kWordMask) {
      leaveBody_ = true;
      if (peripherals_) peripherals_->Write(address, value & kWordMask);
      return;
    }
    const uint32_t inWindow = address - aliasBase_;
    if (inWindow < aliasLength_ && uint64_t{aliasOffset_} + inWindow < x_.size()) {
      x_[aliasOffset_ + inWindow] = value & kWordMask;
      return;
    }
  }
  Fault("%c:%06X write out of range", SpaceLetter(space), address);
}

uint32_t Dsp56300::ReadRegister(int code) {
  switch (code) {
    case kA0:
    case kB0:
      return static_cast<uint32_t>(acc_[code - kA0]) & kWordMask;
    case kA2:
    case kB2: {
      const uint32_t top = static_cast<uint32_t>(acc_[code - kA2] >> 48) & 0xFF;
      return top & 0x80 ? top | 0xFFFF00 : top;
    }
    case kA1:
    case kB1:
      return static_cast<uint32_t>(acc_[code - kA1] >> 24) & kWordMask;
    case kA:
    // Reading a whole accumulator scales and limits it, and may change SR on the way. The value
    // fits when every bit from s up equals the sign. Unscaled, s is 47, so 0x00800000000000 gives
    // a top of 1, sets L and reads as 0x7FFFFF.
    case kB: {
      const uint64_t acc = acc_[code - kA];
      unsigned mode = (reg_[kSR] >> 10) & 3;
      if (mode == 3) {
        Fault("reserved scaling mode");
        mode = 0;
      }
      static constexpr unsigned kShift[3] = {47, 48, 46};
      const unsigned s = kShift[mode];
      // S, the data-growth detector of block floating point: sticky, set when the two bits
      // below the limit bit of a value read out differ. Only a write to SR or CCR clears it.
      reg_[kSR] |= static_cast<uint32_t>(((acc >> (s - 1)) ^ (acc >> (s - 2))) & 1) << 7;
      const int64_t top = DspUnit::Sext56(acc) >> s;
      if (top == 0 || top == -1) return static_cast<uint32_t>(acc >> (s - 23)) & kWordMask;
      reg_[kSR] |= kSrL;
      return (acc >> 55) ? 0x800000 : 0x7FFFFF;
    }
    case kSR:
    case kOMR:
    case kLA:
    case kLC:
      return reg_[code];
    default:
      if (code >= 0 && code < 64 && direct_[code]) return *direct_[code];
      Fault("register %02X read", static_cast<unsigned>(code));
      return 0;
  }
}

void Dsp56300::WriteRegister(int code, uint32_t value) {
  value &= kWordMask;
  switch (code) {
    case kA0:
    case kB0: {
      uint64_t& acc = acc_[code - kA0];
      acc = (acc & ~uint64_t{kWordMask}) | value;
      return;
    }
    case kA2:
    case kB2: {
      uint64_t& acc = acc_[code - kA2];
      acc = (acc & ~(uint64_t{0xFF} << 48)) | (uint64_t{value & 0xFF} << 48);
      return;
    }
    case kA1:
    case kB1: {
      uint64_t& acc = acc_[code - kA1];
      acc = (acc & ~(uint64_t{kWordMask} << 24)) | (uint64_t{value} << 24);
      return;
    }
    // A whole-accumulator write sign-extends into the top byte and clears the low word: 0x800000
    // becomes 0xFF800000000000.
    case kA:
    case kB:
      acc_[code - kA] =
          static_cast<uint64_t>(DspUnit::Sext24(value) * (int64_t{1} << 24)) & kAccMask;
      return;
    case kSR:
    case kOMR:
    case kLA:
    case kLC:
      reg_[code] = value;
      RefreshLoopEnd();
      return;
    default:
      if (code >= 0 && code < 64 && direct_[code]) {
        *direct_[code] = value;
        return;
      }
      Fault("register %02X write", static_cast<unsigned>(code));
  }
}

uint32_t Dsp56300::EffectiveAddress(int mode, int reg) {
  return DspUnit::RegisterAddress(*this, static_cast<unsigned>(mode),
                                  static_cast<unsigned>(reg) & 7);
}

void Dsp56300::PushStack(uint32_t high, uint32_t low) {
  // sp_ indexes the top entry and 0 means empty, so slot 0 is unused and 15 entries fit. A DOR
  // takes two of them, a subroutine call one.
  if (sp_ >= kStackDepth) {
    Fault("system stack overflow");
    return;
  }
  ++sp_;
  ssh_[sp_] = high & kWordMask;
  ssl_[sp_] = low & kWordMask;
}

void Dsp56300::PopStack(uint32_t& high, uint32_t& low) {
  if (sp_ == 0) {
    Fault("system stack underflow");
    high = 0;
    low = 0;
    return;
  }
  high = ssh_[sp_];
  low = ssl_[sp_];
  --sp_;
}

// Does nothing unless LF is set and the address is LA. An LC of 0 or 1 both end the loop, leaving
// nextPc at the instruction after it.
void Dsp56300::CheckLoopEnd(uint32_t address, uint32_t& nextPc) {
  uint32_t& sr = reg_[kSR];
  if (!(sr & kSrLF) || address != reg_[kLA]) return;
  if (reg_[kLC] >= 2) {
    reg_[kLC] = (reg_[kLC] - 1) & kWordMask;
    nextPc = ssh_[sp_];
    return;
  }
  // The loop's last pass: drop the PC/SR entry, restoring LF from the SR saved by DOR,
  // then the outer LA and LC.
  if (sp_ == 0) {
    Fault("system stack underflow");
    sr &= ~kSrLF;
  } else {
    sr = (sr & ~kSrLF) | (ssl_[sp_] & kSrLF);
    --sp_;
  }
  PopStack(reg_[kLA], reg_[kLC]);
  RefreshLoopEnd();
}

// Codes 8-15 are the complements of 0-7: code 0 holds when carry is clear, code 8 when it is set.
bool Dsp56300::ConditionHolds(uint32_t condition, uint32_t sr) {
  const bool c = sr & kSrC, v = sr & kSrV, z = sr & kSrZ, n = sr & kSrN, u = sr & kSrU,
             e = sr & kSrE, l = sr & kSrL;
  bool holds = false;
  switch (condition & 7) {
    case 0:
      holds = !c;
      break;
    case 1:
      holds = n == v;
      break;
    case 2:
      holds = !z;
      break;
    case 3:
      holds = !n;
      break;
    case 4:
      holds = !z && (u || e);
      break;
    case 5:
      holds = !e;
      break;
    case 6:
      holds = !l;
      break;
    case 7:
      holds = !z && n == v;
      break;
  }
  return (condition & 8) ? !holds : holds;
}

}  // namespace zov::audio::dsp
