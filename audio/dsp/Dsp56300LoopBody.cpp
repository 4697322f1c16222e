// Compiled loop bodies. An effects program spends nearly all its time in hardware loops
// whose body is a few multiply-accumulates with parallel moves: once such a loop has run a
// pass, its later passes run here from a compact copy of the body, without the main loop's
// per-instruction work, with the hot multiply forms inline, and with the condition codes of
// a multiply left out when the next instruction's multiply sets them all again.
//
// The result is the same as the main loop's, instruction by instruction: a body is compiled
// only from parallel instructions (which change neither the PC nor the loop registers), a
// pass starts only when the instruction limit allows all of it, and whatever a body cannot
// foresee (a fault, a peripheral access, a write to program memory, a change of the loop
// registers) hands back to the main loop right after the instruction that caused it.

#include <algorithm>
#include <array>
#include <memory>
#include <utility>

#include "audio/dsp/Dsp56300.h"
#include "audio/dsp/DspCodeBuffer.h"
#include "audio/dsp/DspLoopTranslator.h"
#include "audio/dsp/DspUnit.h"

namespace zov::audio::dsp {

namespace {

// Longer bodies gain nothing more from compiling; they run in the main loop.
constexpr size_t kMaxBodyOps = 64;
// Room for the machine code of a few hundred bodies; a full buffer starts over.
constexpr size_t kCodeBufferBytes = 256 * 1024;

}  // namespace

struct DspLoopBody {
  using Core = Dsp56300;
  using Op = Dsp56300::BodyOp;
  using Pending = Dsp56300::QuietFlags;

  enum Form : uint8_t {
    kCall = Core::kBodyCall,    // through the record's handler
    kMulXY = Core::kBodyMulXY,  // MPY/MAC loading X0-Y1 from X: and Y:
    kMul = Core::kBodyMul,      // MPY/MAC without a move
  };

  static bool IsMultiply(const Core::DecodedInstruction& r) {
    return r.aluOp == Core::kAluMpy || r.aluOp == Core::kAluMac;
  }

  static uint8_t FormOf(const Core::DecodedInstruction& r) {
    if (r.kind != Core::kParallel || !IsMultiply(r) || r.round) return kCall;
    if (r.moveClass == Core::kMoveNone) return kMul;
    if (r.moveClass == Core::kMoveXY && r.write && r.yWrite && r.moveReg < Core::kA0 &&
        r.yReg < Core::kA0)
      return kMulXY;
    return kCall;
  }

  // The status register as the main loop would have it now.
  ZOV_DSP_INLINE static void Settle(Core& c, Pending& p) {
    if (p.last == 0) return;
    uint32_t& sr = c.reg_[Core::kSR];
    sr = (sr & ~(Core::kSrV | Core::kSrE | Core::kSrU | Core::kSrN | Core::kSrZ)) | p.l |
         (p.last >> 8) | DspUnit::UnscaledFlags(c.acc_[(p.last & 0xFF) - 1]);
    p = Pending{};
  }

  // The instruction exactly as the main loop runs it, through its record's handler, with the
  // core brought up to date first: every instruction without a fast form, and the fast forms
  // whenever something they leave out applies (a modifier, an address outside the plain
  // memories, which may be a peripheral's, scaling or saturation).
  [[gnu::noinline]] static void Call(Core& c, const Op& op, Pending& pending) {
    Settle(c, pending);
    c.faultPc_ = op.address;
    c.instructionCount_ =
        c.bodyEntryCount_ + uint64_t{c.bodyEntryLc_ - c.reg_[Core::kLC]} * c.bodyLength_ + op.index + 1;
    uint32_t next = op.address + op.length;
    op.handler(c, *op.record, op.address, next);
  }

  template <unsigned Mode>
  ZOV_DSP_INLINE static void Step(uint32_t* reg, unsigned n, uint32_t address) {
    if constexpr (Mode == Core::kEaPostInc) {
      reg[Core::kR0 + n] = (address + 1) & DspUnit::kM24;
    } else if constexpr (Mode == Core::kEaPostDec) {
      reg[Core::kR0 + n] = (address - 1) & DspUnit::kM24;
    } else if constexpr (Mode == Core::kEaPostPlusN) {
      reg[Core::kR0 + n] = (address + reg[Core::kN0 + n]) & DspUnit::kM24;
    }
  }

  // The multiply of the fast forms (no scaling, no saturation, no rounding). A quiet one
  // leaves V, E, U, N and Z to the next instruction, an inline multiply that sets them all
  // again, and keeps in Pending what Settle needs to set them after all.
  template <bool Negate, bool Accumulate, bool Quiet>
  ZOV_DSP_INLINE static void FastMultiply(Core& c, const Op& op, Pending& pending) {
    int64_t p = DspUnit::Sext24(c.reg_[op.source]) * DspUnit::Sext24(c.reg_[op.source2]) * 2;
    if (Negate) p = -p;
    uint64_t r = static_cast<uint64_t>(p) & DspUnit::kM56;
    uint64_t& d = c.acc_[op.destAcc];
    uint32_t v = 0;
    if (Accumulate) {
      const uint64_t sum = (d + r) & DspUnit::kM56;
      if (DspUnit::Overflowed(d, r, false, sum)) v = Core::kSrV | Core::kSrL;
      r = sum;
    }
    d = r;
    if constexpr (Quiet) {
      pending.last = v << 8 | (op.destAcc + 1u);
      if (v) [[unlikely]]
        pending.l = Core::kSrL;
    } else {
      uint32_t& sr = c.reg_[Core::kSR];
      sr = (sr & ~(Core::kSrV | Core::kSrE | Core::kSrU | Core::kSrN | Core::kSrZ)) | pending.l | v |
           DspUnit::UnscaledFlags(r);
      pending = Pending{};
    }
  }

  static constexpr uint32_t kScaledOrSaturated = Core::kSrSM | Core::kSrS0 | Core::kSrS1;

  template <unsigned XMode, unsigned YMode, bool Negate, bool Accumulate, bool Quiet>
  static void MulXY(Core& c, const Op& op, Pending& pending) {
    uint32_t* reg = c.reg_;
    const uint32_t x = reg[Core::kR0 + op.xReg], y = reg[Core::kR0 + op.yReg];
    // Both registers linear, both addresses in the plain memories, no scaling: nothing can
    // fault or reach a peripheral, so the order of the steps cannot show.
    if (((reg[Core::kM0 + op.xReg] & reg[Core::kM0 + op.yReg]) != DspUnit::kM24) |
        (x >= c.memSize_[Core::kSpaceX]) | (y >= c.memSize_[Core::kSpaceY]) |
        ((reg[Core::kSR] & kScaledOrSaturated) != 0)) [[unlikely]] {
      Call(c, op, pending);
      return;
    }
    Step<XMode>(reg, op.xReg, x);
    Step<YMode>(reg, op.yReg, y);
    const uint32_t xValue = c.mem_[Core::kSpaceX][x];
    const uint32_t yValue = c.mem_[Core::kSpaceY][y];
    FastMultiply<Negate, Accumulate, Quiet>(c, op, pending);
    reg[op.xDest] = xValue;
    reg[op.yDest] = yValue;
  }

  template <bool Negate, bool Accumulate, bool Quiet>
  static void Mul(Core& c, const Op& op, Pending& pending) {
    if (c.reg_[Core::kSR] & kScaledOrSaturated) [[unlikely]] {
      Call(c, op, pending);
      return;
    }
    FastMultiply<Negate, Accumulate, Quiet>(c, op, pending);
  }

  // The X:Y: update modes by their low two bits: (Rn), (Rn)+Nn, (Rn)-, (Rn)+.
  static constexpr unsigned kModes[4] = {Core::kEaNoUpdate, Core::kEaPostPlusN, Core::kEaPostDec,
                                         Core::kEaPostInc};

  // Index: quiet << 6 | negate << 5 | accumulate << 4 | x mode << 2 | y mode.
  template <size_t... I>
  static constexpr std::array<Core::BodyFunction, 128> MulXYTable(std::index_sequence<I...>) {
    return {{&MulXY<kModes[(I >> 2) & 3], kModes[I & 3], ((I >> 5) & 1) != 0, ((I >> 4) & 1) != 0,
                    ((I >> 6) & 1) != 0>...}};
  }
  // Index: quiet << 2 | negate << 1 | accumulate.
  template <size_t... I>
  static constexpr std::array<Core::BodyFunction, 8> MulTable(std::index_sequence<I...>) {
    return {{&Mul<((I >> 1) & 1) != 0, (I & 1) != 0, ((I >> 2) & 1) != 0>...}};
  }
  static const std::array<Core::BodyFunction, 128> kMulXYFunctions;
  static const std::array<Core::BodyFunction, 8> kMulFunctions;
};

const std::array<Dsp56300::BodyFunction, 128> DspLoopBody::kMulXYFunctions =
    DspLoopBody::MulXYTable(std::make_index_sequence<128>{});
const std::array<Dsp56300::BodyFunction, 8> DspLoopBody::kMulFunctions =
    DspLoopBody::MulTable(std::make_index_sequence<8>{});

uint32_t Dsp56300::AfterParallel(uint32_t address, uint32_t length) {
  const uint32_t fallThrough = address + length;
  uint32_t next = fallThrough;
  if (fallThrough - 1 == loopEnd_) {
    if (reg_[kLC] >= 2) {
      --reg_[kLC];
      next = ssh_[sp_];
    } else {
      CheckLoopEnd(loopEnd_, next);
    }
  }
  return next;
}

Dsp56300::LoopBody* Dsp56300::BodyAt(uint32_t start) {
  if (start >= memSize_[kSpaceP]) return nullptr;
  uint32_t& slot = bodySlot_[start];
  if (slot == 0) {
    bodies_.emplace_back();
    slot = static_cast<uint32_t>(bodies_.size());
  }
  LoopBody& body = bodies_[slot - 1];
  if (body.generation != codeGeneration_ || body.start != start || body.end != loopEnd_) {
    body.start = start;
    body.end = loopEnd_;
    body.generation = codeGeneration_;
    CompileBody(body);
  }
  return body.usable ? &body : nullptr;
}

void Dsp56300::CompileBody(LoopBody& body) {
  body.usable = false;
  body.translatable = false;
  body.code = nullptr;
  body.ops.clear();
  uint32_t address = body.start;
  while (address <= body.end) {
    if (body.ops.size() == kMaxBodyOps || address >= memSize_[kSpaceP]) return;
    const DecodedInstruction& r = RecordAt(address);
    if (r.kind != kParallel) return;
    BodyOp op;
    op.handler = r.handler;
    op.record = &r;
    op.address = address;
    op.length = r.length;
    op.index = static_cast<uint8_t>(body.ops.size());
    op.form = DspLoopBody::FormOf(r);
    op.source = r.source;
    op.source2 = r.source2;
    op.destAcc = r.destAcc;
    op.xReg = r.eaReg;
    op.xDest = r.moveReg;
    op.yReg = r.yEaReg;
    op.yDest = r.yReg;
    body.ops.push_back(op);
    address += r.length;
  }
  // The last instruction must end exactly at the loop's end, as the main loop sees it.
  if (body.ops.empty() || address != body.end + 1) return;
  const size_t count = body.ops.size();
  auto functionOf = [](const BodyOp& op, bool quiet) -> BodyFunction {
    const DecodedInstruction& r = *op.record;
    const unsigned kind = (quiet ? 4u : 0u) | r.negate << 1 | r.accumulate;
    if (op.form == DspLoopBody::kMulXY)
      return DspLoopBody::kMulXYFunctions[kind << 4 | (r.eaMode & 3) << 2 | (r.yEaMode & 3)];
    if (op.form == DspLoopBody::kMul) return DspLoopBody::kMulFunctions[kind];
    return &DspLoopBody::Call;
  };
  // A multiply is quiet when the next instruction run is an inline multiply.
  for (size_t i = 0; i < count; ++i) {
    BodyOp& op = body.ops[i];
    const bool quiet = i + 1 < count && body.ops[i + 1].form != DspLoopBody::kCall;
    op.function = functionOf(op, quiet);
    op.again = functionOf(op, i + 1 < count ? quiet : body.ops[0].form != DspLoopBody::kCall);
  }
  body.usable = true;
  body.translatable = DspLoopTranslator::Takes(body, body.addressRegisters);
}

const void* Dsp56300::TranslatedCode(LoopBody& body) {
  if (!translation_ || !body.translatable) return nullptr;
  if (!codeBuffer_) codeBuffer_ = std::make_unique<DspCodeBuffer>(kCodeBufferBytes);
  // Code made before a program write may stand for words that have changed.
  if (codeBufferGeneration_ != codeGeneration_) {
    codeBuffer_->Flush();
    codeBufferGeneration_ = codeGeneration_;
  }
  if (body.code && body.codeEpoch == codeBuffer_->Epoch()) return body.code;
  const std::vector<uint8_t> code =
      DspLoopTranslator::Translate(body, memSize_[kSpaceX], memSize_[kSpaceY]);
  body.code = code.empty() ? nullptr : codeBuffer_->Add(code.data(), code.size());
  body.codeEpoch = codeBuffer_->Epoch();
  // A body without code (a host without a translator, memory refused) stays compiled.
  if (!body.code) body.translatable = false;
  return body.code;
}

uint64_t Dsp56300::RunTranslated(const LoopBody& body, const void* code, uint64_t passes,
                                 QuietFlags& pending, size_t& exitOp) {
  DspTranslatedFrame frame;
  frame.acc[0] = acc_[0] << 8;
  frame.acc[1] = acc_[1] << 8;
  for (unsigned i = 0; i < 4; ++i) frame.data[i] = reg_[kX0 + i];
  for (unsigned n = 0; n < 8; ++n) {
    frame.r[n] = reg_[kR0 + n];
    frame.n[n] = reg_[kN0 + n];
  }
  frame.x = mem_[kSpaceX];
  frame.y = mem_[kSpaceY];
  frame.passes = passes;
  reinterpret_cast<DspTranslatedCode>(const_cast<void*>(code))(&frame);
  acc_[0] = frame.acc[0] >> 8;
  acc_[1] = frame.acc[1] >> 8;
  for (unsigned i = 0; i < 4; ++i) reg_[kX0 + i] = frame.data[i];
  for (unsigned n = 0; n < 8; ++n)
    if (body.addressRegisters & (1u << n)) reg_[kR0 + n] = frame.r[n];
  const uint64_t completed = passes - frame.passes;
  const size_t count = body.ops.size();
  exitOp = frame.exitOp;
  if (completed > 0 || exitOp > 0) {
    // The latest multiply run left its condition codes out, as a quiet one does.
    const BodyOp& last = body.ops[exitOp > 0 ? exitOp - 1 : count - 1];
    pending.last = (frame.v ? kSrV | kSrL : 0u) << 8 | (last.destAcc + 1u);
    pending.l = frame.l ? kSrL : 0u;
  }
  translatedPasses_ += completed;
  return completed;
}

uint32_t Dsp56300::RunLoopPasses(uint32_t start, uint32_t stopAddress, uint64_t last) {
  if (faulted_ || instructionCount_ > last) return start;
  LoopBody* body = BodyAt(start);
  if (!body || (stopAddress >= start && stopAddress <= body->end)) return start;
  const BodyOp* ops = body->ops.data();
  const size_t count = body->ops.size();
  // A pass starts only when the limit lets every instruction of it run.
  const uint64_t slack = last - instructionCount_;
  const uint64_t passesAllowed = slack == UINT64_MAX ? slack : (slack + 1) / count;
  // LC and the stack only change between passes, or the pass hands back; the instruction
  // count and the fault address are brought up to date by Call and at the end (the fast
  // forms cannot be seen meanwhile). LC in the core is kept up to date for Call.
  bodyEntryCount_ = instructionCount_;
  bodyEntryLc_ = reg_[kLC];
  bodyLength_ = static_cast<uint32_t>(count);
  uint32_t lc = bodyEntryLc_;
  uint64_t passes = 0;
  leaveBody_ = false;
  QuietFlags pending;
  // Where the first pass begins: a translated run may stop in the middle of one.
  size_t first = 0;
  if (const void* code = passesAllowed && lc ? TranslatedCode(*body) : nullptr) {
    bool linear = (reg_[kSR] & DspLoopBody::kScaledOrSaturated) == 0;
    for (unsigned n = 0; n < 8; ++n)
      if ((body->addressRegisters & (1u << n)) && reg_[kM0 + n] != kWordMask) linear = false;
    if (linear) {
      passes = RunTranslated(*body, code, std::min<uint64_t>(passesAllowed, lc), pending, first);
      if (first == count) {
        first = 0;
        if (passes == lc) {
          // The loop's last pass ran: LC stays at 1 for the loop-end step, as below.
          reg_[kLC] = 1;
          instructionCount_ = bodyEntryCount_ + passes * count;
          faultPc_ = ops[count - 1].address;
          compiledPasses_ += passes;
          DspLoopBody::Settle(*this, pending);
          uint32_t next = body->end + 1;
          CheckLoopEnd(loopEnd_, next);
          return next;
        }
      }
      lc -= static_cast<uint32_t>(passes);
      reg_[kLC] = lc;
    }
  }
  for (;; ++passes) {
    if (first == 0 && passes == passesAllowed) {
      DspLoopBody::Settle(*this, pending);
      if (passes) {
        instructionCount_ = bodyEntryCount_ + passes * count;
        faultPc_ = ops[count - 1].address;
      }
      compiledPasses_ += passes;
      return start;
    }
    const bool another = lc >= 2;
    for (size_t i = first; i < count; ++i) {
      const BodyOp& op = ops[i];
      (i + 1 == count && another ? op.again : op.function)(*this, op, pending);
      if (leaveBody_) [[unlikely]] {
        // Call has set the instruction count and the fault address.
        DspLoopBody::Settle(*this, pending);
        compiledPasses_ += passes + 1;
        return AfterParallel(op.address, op.length);
      }
    }
    first = 0;
    if (!another) {
      // The last pass: the main loop's loop-end step after LA.
      instructionCount_ = bodyEntryCount_ + (passes + 1) * count;
      faultPc_ = ops[count - 1].address;
      compiledPasses_ += passes + 1;
      uint32_t next = body->end + 1;
      CheckLoopEnd(loopEnd_, next);
      return next;
    }
    reg_[kLC] = --lc;
  }
}

}  // namespace zov::audio::dsp
