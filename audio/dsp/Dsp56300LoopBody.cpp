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

#include "audio/dsp/Dsp56300.h"
#include "audio/dsp/DspUnit.h"

namespace zov::audio::dsp {

namespace {

// Longer bodies gain nothing more from compiling; they run in the main loop.
constexpr size_t kMaxBodyOps = 64;

}  // namespace

struct DspLoopBody {
  using Core = Dsp56300;
  using Op = Dsp56300::BodyOp;

  enum Form : uint8_t {
    kCall,       // through the record's handler
    kMulXY,      // MPY/MAC loading X0-Y1 from X: and Y:
    kMulXYQuiet,
    kMul,        // MPY/MAC without a move
    kMulQuiet,
  };

  static bool IsMultiply(const Core::DecodedInstruction& r) {
    return r.aluOp == Core::kAluMpy || r.aluOp == Core::kAluMac;
  }

  // The inline form of a parallel record (quiet forms are chosen once the body is known).
  static uint8_t FormOf(const Core::DecodedInstruction& r) {
    if (!IsMultiply(r) || r.round) return kCall;
    if (r.moveClass == Core::kMoveNone) return kMul;
    if (r.moveClass == Core::kMoveXY && r.write && r.yWrite && r.moveReg < Core::kA0 &&
        r.yReg < Core::kA0)
      return kMulXY;
    return kCall;
  }

  // What quiet multiplies have left out of the status register so far: the accumulator and
  // V/L of the latest, and the L of all of them (L is sticky). Kept out of the core so that
  // a pass carries no status-register update from one quiet multiply to the next.
  struct Pending {
    int acc = -1;
    uint32_t v = 0;
    uint32_t l = 0;
  };

  // The status register as the main loop would have it now.
  ZOV_DSP_INLINE static void Settle(Core& c, Pending& p) {
    if (p.acc < 0) return;
    uint32_t& sr = c.reg_[Core::kSR];
    sr = (sr & ~(Core::kSrV | Core::kSrE | Core::kSrU | Core::kSrN | Core::kSrZ)) | p.l | p.v |
         DspUnit::UnscaledFlags(c.acc_[p.acc]);
    p = Pending{};
  }

  // A read that may reach a peripheral, which may look at the core: settle first.
  ZOV_DSP_INLINE static uint32_t Load(Core& c, unsigned space, uint32_t address, Pending& p) {
    if (address < c.memSize_[space]) [[likely]]
      return c.mem_[space][address];
    Settle(c, p);
    return c.ReadMemorySlow(static_cast<int>(space), address);
  }

  // A multiply whose V, E, U, N and Z the next instruction (an inline multiply) sets again:
  // only its result and what Pending keeps.
  ZOV_DSP_INLINE static void MultiplyQuiet(Core& c, uint32_t a, uint32_t b, const Op& op,
                                           Pending& pending) {
    if (c.reg_[Core::kSR] & (Core::kSrSM | Core::kSrS0 | Core::kSrS1)) [[unlikely]] {
      Settle(c, pending);
      DspUnit::Multiply(c, a, b, op.destAcc, op.negate, op.accumulate, false);
      return;
    }
    int64_t p = DspUnit::Sext24(a) * DspUnit::Sext24(b) * 2;
    if (op.negate) p = -p;
    const uint64_t pu = static_cast<uint64_t>(p) & DspUnit::kM56;
    uint64_t& d = c.acc_[op.destAcc];
    uint32_t v = 0;
    uint64_t r = pu;
    if (op.accumulate) {
      r = (d + pu) & DspUnit::kM56;
      if (DspUnit::Overflowed(d, pu, false, r)) v = Core::kSrV | Core::kSrL;
    }
    d = r;
    pending.acc = op.destAcc;
    pending.v = v;
    pending.l |= v & Core::kSrL;
  }

  template <bool Quiet>
  ZOV_DSP_INLINE static void Multiply(Core& c, uint32_t a, uint32_t b, const Op& op,
                                      Pending& pending) {
    if constexpr (Quiet) {
      MultiplyQuiet(c, a, b, op, pending);
    } else {
      // Every bit a pending multiply left out, but its L, is set again here.
      c.reg_[Core::kSR] |= pending.l;
      pending = Pending{};
      DspUnit::Multiply(c, a, b, op.destAcc, op.negate, op.accumulate, false);
    }
  }

  template <bool Quiet>
  ZOV_DSP_INLINE static void MulXY(Core& c, const Op& op, Pending& pending) {
    const uint32_t xAddress = DspUnit::XYAddress(c, op.xMode, op.xReg);
    const uint32_t xValue = Load(c, Core::kSpaceX, xAddress, pending);
    const uint32_t yAddress = DspUnit::XYAddress(c, op.yMode, op.yReg);
    const uint32_t yValue = Load(c, Core::kSpaceY, yAddress, pending);
    Multiply<Quiet>(c, c.reg_[op.source], c.reg_[op.source2], op, pending);
    c.reg_[op.xDest] = xValue;
    c.reg_[op.yDest] = yValue;
  }

  template <bool Quiet>
  ZOV_DSP_INLINE static void Mul(Core& c, const Op& op, Pending& pending) {
    Multiply<Quiet>(c, c.reg_[op.source], c.reg_[op.source2], op, pending);
  }
};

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

const Dsp56300::LoopBody* Dsp56300::BodyAt(uint32_t start) {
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
    op.form = DspLoopBody::FormOf(r);
    op.source = r.source;
    op.source2 = r.source2;
    op.destAcc = r.destAcc;
    op.negate = r.negate;
    op.accumulate = r.accumulate;
    op.xMode = r.eaMode;
    op.xReg = r.eaReg;
    op.xDest = r.moveReg;
    op.yMode = r.yEaMode;
    op.yReg = r.yEaReg;
    op.yDest = r.yReg;
    body.ops.push_back(op);
    address += r.length;
  }
  // The last instruction must end exactly at the loop's end, as the main loop sees it.
  if (body.ops.empty() || address != body.end + 1) return;
  for (size_t i = 0; i + 1 < body.ops.size(); ++i) {
    BodyOp& op = body.ops[i];
    const uint8_t next = body.ops[i + 1].form;
    if (next == DspLoopBody::kCall) continue;
    if (op.form == DspLoopBody::kMulXY) op.form = DspLoopBody::kMulXYQuiet;
    if (op.form == DspLoopBody::kMul) op.form = DspLoopBody::kMulQuiet;
  }
  body.usable = true;
}

uint32_t Dsp56300::RunLoopPasses(uint32_t start, uint32_t stopAddress, uint64_t last) {
  const LoopBody* body = BodyAt(start);
  if (!body || (stopAddress >= start && stopAddress <= body->end)) return start;
  const BodyOp* ops = body->ops.data();
  const size_t count = body->ops.size();
  const uint32_t end = body->end;
  leaveBody_ = false;
  DspLoopBody::Pending pending;
  for (;;) {
    // A pass starts only when the limit lets every instruction of it run.
    if (faulted_ || instructionCount_ > last || last - instructionCount_ < count - 1) return start;
    const uint64_t before = instructionCount_;
    ++compiledPasses_;
    for (size_t i = 0; i < count; ++i) {
      const BodyOp& op = ops[i];
      faultPc_ = op.address;
      instructionCount_ = before + i + 1;
      switch (op.form) {
        case DspLoopBody::kMulXY:
          DspLoopBody::MulXY<false>(*this, op, pending);
          break;
        case DspLoopBody::kMulXYQuiet:
          DspLoopBody::MulXY<true>(*this, op, pending);
          break;
        case DspLoopBody::kMul:
          DspLoopBody::Mul<false>(*this, op, pending);
          break;
        case DspLoopBody::kMulQuiet:
          DspLoopBody::Mul<true>(*this, op, pending);
          break;
        default: {
          uint32_t next = op.address + op.length;
          op.handler(*this, *op.record, op.address, next);
          break;
        }
      }
      if (leaveBody_) [[unlikely]] {
        DspLoopBody::Settle(*this, pending);
        return AfterParallel(op.address, op.length);
      }
    }
    // The pass's last instruction ends at LA: the main loop's loop-end step.
    if (reg_[kLC] < 2) {
      uint32_t next = end + 1;
      CheckLoopEnd(loopEnd_, next);
      return next;
    }
    --reg_[kLC];
    if (ssh_[sp_] != start) return ssh_[sp_];
  }
}

}  // namespace zov::audio::dsp
