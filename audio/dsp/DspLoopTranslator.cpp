/*
 * Turns a loop body of multiplies and paired X:/Y: reads into x86-64 machine code. Takes filters
 * the body and collects its address registers; Translate then drives an Emitter that appends bytes
 * to a vector and patches jumps once their targets are known. The emitted code loads the frame
 * into host registers, runs passes until the count reaches zero or an address falls outside
 * memory, and stores the registers back through one shared epilogue. Each pass starts with a range
 * test that chooses between a copy with few address checks and a fully checked one. On other hosts
 * Translate returns an empty vector.
 */
#include "audio/dsp/DspLoopTranslator.h"

#include <cstddef>
#include <cstring>

namespace zov::audio::dsp {

namespace {

using Core = Dsp56300;

// More address registers than host registers left for them: the body stays compiled.
constexpr unsigned kMaxAddressRegisters = 4;

// Relies on X0, X1, Y0 and Y1 having consecutive codes, as DataHost does when it subtracts kX0.
bool IsDataRegister(unsigned code) { return code >= Core::kX0 && code <= Core::kY1; }

}  // namespace

// A plain multiply has no moves, so only its two sources matter. With moves, the destinations must
// be X0-Y1 too, since only those and the accumulators have host registers, and both address
// registers must be below 8 because they index eight-entry arrays and shift a bit mask.
bool DspLoopTranslator::Translatable(const Dsp56300::BodyOp& op) {
  if (op.form == Core::kBodyMul) return IsDataRegister(op.source) && IsDataRegister(op.source2);
  if (op.form != Core::kBodyMulXY) return false;
  // X: and Y: use R0-R3 and R4-R7, never one register for both.
  return IsDataRegister(op.source) && IsDataRegister(op.source2) && IsDataRegister(op.xDest) &&
         IsDataRegister(op.yDest) && op.xReg < 8 && op.yReg < 8 && op.xReg != op.yReg;
}

// Leaves addressRegisters untouched when an instruction is refused. A body using R0, R1, R4 and R5
// gives the mask 0x33, four bits, and is taken; adding R2 makes five bits and is refused.
bool DspLoopTranslator::Takes(const Dsp56300::LoopBody& body, uint32_t& addressRegisters) {
  uint32_t used = 0;
  for (const Dsp56300::BodyOp& op : body.ops) {
    if (!Translatable(op)) return false;
    if (op.form == Core::kBodyMulXY) used |= 1u << op.xReg | 1u << op.yReg;
  }
  addressRegisters = used;
  return !body.ops.empty() && static_cast<unsigned>(__builtin_popcount(used)) <= kMaxAddressRegisters;
}

#if defined(__x86_64__)

namespace {

// The order is the processor's own register numbering: the low three bits go into ModRM or SIB and
// the fourth into the REX prefix, so the entries must not be rearranged.
enum HostRegister : uint8_t {
  kRax, kRcx, kRdx, kRbx, kRsp, kRbp, kRsi, kRdi, kR8, kR9, kR10, kR11, kR12, kR13, kR14, kR15
};

// The code's register plan. rdi: the frame; rax, rcx: scratch.
constexpr uint8_t kAccHost[2] = {kR8, kR9};
constexpr uint8_t kDataHost[4] = {kR10, kR11, kRbx, kRbp};  // X0, X1, Y0, Y1
constexpr uint8_t kXBase = kR12, kYBase = kR13;
// rsp and r12 must stay out of this pool: LeaDisplaced uses these registers as a base without a
// SIB byte, which those two would need, and rsp cannot serve as an index in LoadIndexed.
constexpr uint8_t kAddressPool[kMaxAddressRegisters] = {kRsi, kRdx, kR14, kR15};
// The registers of the plan that the System V calling convention makes the callee preserve. A
// change to the plan that brings in another such register must add it here and adjust the pop
// loop.
constexpr uint8_t kSaved[6] = {kRbx, kRbp, kR12, kR13, kR14, kR15};

// The low four bits of the 0F 8x conditional jumps. Above-or-equal is unsigned, so a negative
// address, seen as a huge number, also counts as outside.
constexpr uint8_t kCcOverflow = 0x0, kCcAboveEqual = 0x3, kCcNotZero = 0x5;

constexpr uint32_t Field(size_t offset) { return static_cast<uint32_t>(offset); }

// The few x86-64 instructions the translation needs, with rel32 jumps patched at the end.
class Emitter {
 public:
  std::vector<uint8_t>& Code() { return code_; }
  size_t Here() const { return code_.size(); }

  void LoadFrame64(unsigned dst, uint32_t at) { Memory(true, 0x8B, dst, at); }
  void LoadFrame32(unsigned dst, uint32_t at) { Memory(false, 0x8B, dst, at); }
  void StoreFrame64(unsigned src, uint32_t at) { Memory(true, 0x89, src, at); }
  void StoreFrame32(unsigned src, uint32_t at) { Memory(false, 0x89, src, at); }
  void AddFrame32(unsigned dst, uint32_t at) { Memory(false, 0x03, dst, at); }
  // Sets the zero flag that the loop's closing jump tests, so no flag-changing instruction may be
  // emitted between the two.
  void DecFrame64(uint32_t at) { Memory(true, 0xFF, 1, at); }
  void StoreFrameByte(uint32_t at, uint8_t value) {
    Memory(false, 0xC6, 0, at);
    Byte(value);
  }
  void StoreFrameImm32(uint32_t at, uint32_t value) {
    Memory(false, 0xC7, 0, at);
    U32(value);
  }
  void SetOverflowByte(uint32_t at) {
    Byte(0x0F);
    Memory(false, 0x90, 0, at);
  }
  void Mov32(unsigned dst, unsigned src) { Registers(false, 0x89, src, dst); }
  void Mov64(unsigned dst, unsigned src) { Registers(true, 0x89, src, dst); }
  void Add64(unsigned dst, unsigned src) { Registers(true, 0x01, src, dst); }
  // This opcode has its destination in the reg field, whereas 89 and 01 above have it in rm, hence
  // the swapped arguments.
  void Movsxd(unsigned dst, unsigned src) { Registers(true, 0x63, dst, src); }
  void Imul64(unsigned dst, unsigned src) {
    Rex(true, dst, 0, src);
    Byte(0x0F);
    Byte(0xAF);
    ModRm(dst, src);
  }
  void Neg64(unsigned r) { Registers(true, 0xF7, 3, r); }
  void Shl32(unsigned r, uint8_t count) {
    Registers(false, 0xC1, 4, r);
    Byte(count);
  }
  void Sar64(unsigned r, uint8_t count) {
    Registers(true, 0xC1, 7, r);
    Byte(count);
  }
  void CmpImm32(unsigned r, uint32_t value) {
    Registers(false, 0x81, 7, r);
    U32(value);
  }
  void AndImm32(unsigned r, uint32_t value) {
    Registers(false, 0x81, 4, r);
    U32(value);
  }
  // The processor sign-extends the immediate, so -1 is encoded as the single byte FF.
  void AddImm8(unsigned r, int8_t value) {
    Registers(false, 0x83, 0, r);
    Byte(static_cast<uint8_t>(value));
  }
  // dst = base + displacement, in 32 bits
  void LeaDisplaced(unsigned dst, unsigned base, int32_t displacement) {
    Rex(false, dst, 0, base);
    Byte(0x8D);
    Byte(static_cast<uint8_t>(0x80 | (dst & 7) << 3 | (base & 7)));  // never rsp or r12
    U32(static_cast<uint32_t>(displacement));
  }
  // dst = 32 bits at [base + index * 4]
  void LoadIndexed(unsigned dst, unsigned base, unsigned index) {
    // The index takes part as a full 64-bit register, so its upper half must be zero. That holds
    // because address registers are written only by 32-bit instructions, which clear it.
    Rex(false, dst, index, base);
    Byte(0x8B);
    const bool needsDisplacement = (base & 7) == kRbp;  // rbp and r13 have no plain form
    Byte(static_cast<uint8_t>((needsDisplacement ? 0x44 : 0x04) | (dst & 7) << 3));
    Byte(static_cast<uint8_t>(0x80 | (index & 7) << 3 | (base & 7)));
    if (needsDisplacement) Byte(0);
  }
  void Push(unsigned r) {
    if (r >= 8) Byte(0x41);
    Byte(static_cast<uint8_t>(0x50 + (r & 7)));
  }
  void Pop(unsigned r) {
    if (r >= 8) Byte(0x41);
    Byte(static_cast<uint8_t>(0x58 + (r & 7)));
  }
  void Ret() { Byte(0xC3); }
  // Jumps with their displacement left open: they return where to patch it.
  size_t Jcc(uint8_t condition) {
    Byte(0x0F);
    Byte(static_cast<uint8_t>(0x80 | condition));
    U32(0);
    return Here() - 4;
  }
  size_t Jmp() {
    Byte(0xE9);
    U32(0);
    return Here() - 4;
  }
  void Patch(size_t at, size_t target) {
    // A jump counts from the end of its own four-byte field: a field at 10 with target 30 gets 16.
    // Targets behind the jump give negative values, as for the loop's back edge.
    const int32_t displacement = static_cast<int32_t>(static_cast<int64_t>(target) -
                                                      static_cast<int64_t>(at + 4));
    std::memcpy(&code_[at], &displacement, 4);
  }

 private:
  void Byte(uint8_t b) { code_.push_back(b); }
  void U32(uint32_t v) {
    for (int i = 0; i < 4; ++i) Byte(static_cast<uint8_t>(v >> (8 * i)));
  }
  // Bits W, R, X and B extend the operand size and the three register fields; a prefix with none
  // of them set is dropped. Add64(kR8, kRax) comes out as 49 01 C0.
  void Rex(bool wide, unsigned reg, unsigned index, unsigned base) {
    const uint8_t rex = static_cast<uint8_t>(0x40 | (wide ? 8 : 0) | ((reg >> 3) & 1) << 2 |
                                             ((index >> 3) & 1) << 1 | ((base >> 3) & 1));
    if (rex != 0x40) Byte(rex);
  }
  void ModRm(unsigned reg, unsigned rm) {
    Byte(static_cast<uint8_t>(0xC0 | (reg & 7) << 3 | (rm & 7)));
  }
  // opcode reg, rm with both registers (reg may be an opcode extension).
  void Registers(bool wide, uint8_t opcode, unsigned reg, unsigned rm) {
    Rex(wide, reg, 0, rm);
    Byte(opcode);
    ModRm(reg, rm);
  }
  // opcode reg, [rdi + at] with a 32-bit displacement.
  void Memory(bool wide, uint8_t opcode, unsigned reg, uint32_t at) {
    // The displacement takes four bytes even for small offsets, so one form reaches every frame
    // field.
    Rex(wide, reg, 0, kRdi);
    Byte(opcode);
    Byte(static_cast<uint8_t>(0x80 | (reg & 7) << 3 | kRdi));
    U32(at);
  }

  std::vector<uint8_t> code_;
};

unsigned DataHost(unsigned code) { return kDataHost[code - Core::kX0]; }

}  // namespace

// The memory sizes are baked into the compares as immediates, so the code holds only for these
// xWords and yWords, while the base pointers are read from the frame on each call. The pass count
// is decremented after a pass, so entering with zero would wrap it.
std::vector<uint8_t> DspLoopTranslator::Translate(const Dsp56300::LoopBody& body, uint32_t xWords,
                                                  uint32_t yWords) {
  uint32_t used = 0;
  if (!Takes(body, used)) return {};
  // Used registers take pool entries in ascending order: mask 0x33 puts R0 in rsi, R1 in rdx, R4
  // in r14 and R5 in r15. The zero left for the others is never used as a register.
  uint8_t addressHost[8] = {};
  unsigned next = 0;
  for (unsigned n = 0; n < 8; ++n)
    if (used & (1u << n)) addressHost[n] = kAddressPool[next++];

  // The X:Y: update modes by their low two bits: (Rn), (Rn)+Nn, (Rn)-, (Rn)+.
  static constexpr unsigned kModes[4] = {Core::kEaNoUpdate, Core::kEaPostPlusN, Core::kEaPostDec,
                                         Core::kEaPostInc};
  using F = DspTranslatedFrame;
  Emitter e;
  for (uint8_t r : kSaved) e.Push(r);
  for (unsigned i = 0; i < 2; ++i) e.LoadFrame64(kAccHost[i], Field(offsetof(F, acc) + 8 * i));
  for (unsigned i = 0; i < 4; ++i) e.LoadFrame32(kDataHost[i], Field(offsetof(F, data) + 4 * i));
  e.LoadFrame64(kXBase, Field(offsetof(F, x)));
  e.LoadFrame64(kYBase, Field(offsetof(F, y)));
  for (unsigned n = 0; n < 8; ++n)
    if (used & (1u << n)) e.LoadFrame32(addressHost[n], Field(offsetof(F, r) + 4 * n));

  const size_t count = body.ops.size();
  // For each instruction, the address-check jumps that leave before it, gathered from both copies
  // of the pass so that they share one stub.
  std::vector<std::vector<size_t>> exits(count);
  struct Overflow {
    size_t jump;
    size_t back;
    bool vSeen;
  };
  std::vector<Overflow> overflows;
  auto step = [&](unsigned mode, unsigned n, bool wrap) {
    const unsigned r = addressHost[n];
    if (mode == Core::kEaNoUpdate) return;
    if (mode == Core::kEaPostInc)
      e.AddImm8(r, 1);
    else if (mode == Core::kEaPostDec)
      e.AddImm8(r, -1);
    else
      e.AddFrame32(r, Field(offsetof(F, n) + 4 * n));
    // Keeps the register at 24 bits: stepping 0 down gives FFFFFFFF, masked to FFFFFF.
    if (wrap) e.AndImm32(r, Core::kWordMask);
  };

  // An address register stepped only by +1 and -1 within a pass ("steady") reaches a range
  // known before the pass starts. When all of it lies in the plain memory the pass runs
  // without checks of it (nor masks: no step can leave 0..size-1); otherwise the pass runs
  // the checked way, which stops before the first read outside.
  struct Range {
    int32_t low = 0, high = 0;
    uint32_t size = UINT32_MAX;  // of the smaller memory it reads
    bool steady = true;
  };
  Range ranges[8];
  {
    int32_t offset[8] = {};
    for (const Dsp56300::BodyOp& op : body.ops) {
      if (op.form != Core::kBodyMulXY) continue;
      const Core::DecodedInstruction& record = *op.record;
      const unsigned regs[2] = {op.xReg, op.yReg};
      const unsigned modes[2] = {kModes[record.eaMode & 3], kModes[record.yEaMode & 3]};
      for (int k = 0; k < 2; ++k) {
        Range& range = ranges[regs[k]];
        const uint32_t size = k == 0 ? xWords : yWords;
        range.size = size < range.size ? size : range.size;
        int32_t& at = offset[regs[k]];
        if (modes[k] == Core::kEaPostPlusN) range.steady = false;
        // The offset is recorded after the step, so the range also covers where the register ends
        // up after its last read. A single (Rn)+ gives 0..1, which sends a pass reading the very
        // last word to the checked copy but lets the other copy drop the mask.
        at += modes[k] == Core::kEaPostInc ? 1 : modes[k] == Core::kEaPostDec ? -1 : 0;
        range.low = at < range.low ? at : range.low;
        range.high = at > range.high ? at : range.high;
      }
    }
  }
  // The size limit matters for the dropped masks: an address below a size of at most kWordMask
  // fits in 24 bits as it is.
  uint32_t steady = 0;
  for (unsigned n = 0; n < 8; ++n)
    if ((used & (1u << n)) && ranges[n].steady && ranges[n].size <= Core::kWordMask)
      steady |= 1u << n;

  auto emitPass = [&](bool checked) {
    // Registers whose reads this pass checks one by one.
    const uint32_t watched = checked ? used : used & ~steady;
    // Tells whether instruction i can leave the code in this copy, in which case the V of the
    // multiply before it must already be in the frame.
    auto exitsBefore = [&](size_t i) {
      const Dsp56300::BodyOp& op = body.ops[i];
      return op.form == Core::kBodyMulXY && (watched & (1u << op.xReg | 1u << op.yReg)) != 0;
    };
    for (size_t i = 0; i < count; ++i) {
      const Dsp56300::BodyOp& op = body.ops[i];
      const Core::DecodedInstruction& record = *op.record;
      const bool moves = op.form == Core::kBodyMulXY;
      // Both addresses are tested before the multiply, so an exit here leaves the whole
      // instruction undone and the caller can resume at it.
      if (moves) {
        if (watched & (1u << op.xReg)) {
          e.CmpImm32(addressHost[op.xReg], xWords);
          exits[i].push_back(e.Jcc(kCcAboveEqual));
        }
        if (watched & (1u << op.yReg)) {
          e.CmpImm32(addressHost[op.yReg], yWords);
          exits[i].push_back(e.Jcc(kCcAboveEqual));
        }
      }
      // V counts only where the code can stop next: before a checked read or at the end.
      const bool vSeen = i + 1 == count || exitsBefore(i + 1);
      // The 24-bit operands sign-extended and shifted up 8, their product shifted back to
      // the accumulator's place: the fractional product's doubling and the 8 bits above.
      e.Mov32(kRax, DataHost(op.source));
      e.Shl32(kRax, 8);
      e.Movsxd(kRax, kRax);
      e.Mov32(kRcx, DataHost(op.source2));
      e.Shl32(kRcx, 8);
      e.Movsxd(kRcx, kRcx);
      e.Imul64(kRax, kRcx);
      // Worked through for 400000 times 400000: each operand becomes 2^30, the product 2^60, and
      // the shift leaves 2^53, which is the DSP's 2^45 moved up 8. The shift is exact, because the
      // product's low 16 bits are zero.
      e.Sar64(kRax, 7);
      if (record.negate) e.Neg64(kRax);
      const unsigned acc = kAccHost[op.destAcc & 1];
      if (record.accumulate) {
        // With the accumulator in the top 56 bits the host's overflow is the 56-bit one.
        e.Add64(acc, kRax);
        const size_t jump = e.Jcc(kCcOverflow);
        if (vSeen) e.StoreFrameByte(Field(offsetof(F, v)), 0);
        // The return point lies after the store of 0, so the stub's V of 1 is not overwritten.
        overflows.push_back({jump, e.Here(), vSeen});
      } else {
        e.Mov64(acc, kRax);
        if (vSeen) e.StoreFrameByte(Field(offsetof(F, v)), 0);
      }
      if (moves) {
        // The loads follow the multiply because a move may replace one of its sources, and the
        // multiply must see the old value. They precede the steps because the updates are
        // post-updates.
        e.LoadIndexed(DataHost(op.xDest), kXBase, addressHost[op.xReg]);
        e.LoadIndexed(DataHost(op.yDest), kYBase, addressHost[op.yReg]);
        step(kModes[record.eaMode & 3], op.xReg, checked || !(steady & (1u << op.xReg)));
        step(kModes[record.yEaMode & 3], op.yReg, checked || !(steady & (1u << op.yReg)));
      }
    }
  };

  // The back edges of both copies land here, so the range test is repeated for each pass, and a
  // checked pass can be followed by an unchecked one.
  const size_t loop = e.Here();
  std::vector<size_t> toChecked;
  for (unsigned n = 0; n < 8; ++n) {
    if (!(steady & (1u << n))) continue;
    const Range& range = ranges[n];
    const uint32_t span = static_cast<uint32_t>(range.high - range.low);
    e.LeaDisplaced(kRax, addressHost[n], range.low);
    // One unsigned compare covers both ends. With offsets 0..2 and 0x800 words the limit is 0x7FE:
    // a start of 0x7FD reaches 0x7FF and passes, 0x7FE does not. With a low of -1, a start of 0
    // wraps to FFFFFFFF and fails. A span as large as the memory gives limit 0, which no address
    // passes.
    e.CmpImm32(kRax, range.size > span ? range.size - span : 0);
    toChecked.push_back(e.Jcc(kCcAboveEqual));
  }
  emitPass(false);
  e.DecFrame64(Field(offsetof(F, passes)));
  e.Patch(e.Jcc(kCcNotZero), loop);
  std::vector<size_t> toDone = {e.Jmp()};
  // Without steady registers the first copy already checks every read, so a second one would be
  // identical.
  if (!toChecked.empty()) {
    for (size_t jump : toChecked) e.Patch(jump, e.Here());
    emitPass(true);
    e.DecFrame64(Field(offsetof(F, passes)));
    e.Patch(e.Jcc(kCcNotZero), loop);
    toDone.push_back(e.Jmp());
  }
  std::vector<size_t> toEnd;
  // An exit skips the decrement, so the interrupted pass is still counted in the frame's passes.
  for (size_t i = 0; i < count; ++i) {
    if (exits[i].empty()) continue;
    for (size_t jump : exits[i]) e.Patch(jump, e.Here());
    e.StoreFrameImm32(Field(offsetof(F, exitOp)), static_cast<uint32_t>(i));
    toEnd.push_back(e.Jmp());
  }
  // The overflow stubs sit outside the loop, so a multiply that does not overflow falls straight
  // through. L is only ever set here, never cleared, while V is written just where it can be
  // observed.
  for (const Overflow& o : overflows) {
    e.Patch(o.jump, e.Here());
    e.StoreFrameByte(Field(offsetof(F, l)), 1);
    if (o.vSeen) e.StoreFrameByte(Field(offsetof(F, v)), 1);
    e.Patch(e.Jmp(), o.back);
  }
  // Finished runs enter before the store of the body's length and early exits after it, so the
  // index an exit stored survives.
  for (size_t jump : toDone) e.Patch(jump, e.Here());
  e.StoreFrameImm32(Field(offsetof(F, exitOp)), static_cast<uint32_t>(count));
  for (size_t jump : toEnd) e.Patch(jump, e.Here());
  for (unsigned i = 0; i < 2; ++i) e.StoreFrame64(kAccHost[i], Field(offsetof(F, acc) + 8 * i));
  for (unsigned i = 0; i < 4; ++i) e.StoreFrame32(kDataHost[i], Field(offsetof(F, data) + 4 * i));
  // Only the registers the body uses were loaded, so only those are written back; the frame's
  // other r entries keep their values.
  for (unsigned n = 0; n < 8; ++n)
    if (used & (1u << n)) e.StoreFrame32(addressHost[n], Field(offsetof(F, r) + 4 * n));
  // Pops run in the reverse order of the pushes, so each register gets its own value back.
  for (size_t i = 6; i-- > 0;) e.Pop(kSaved[i]);
  e.Ret();
  // Code() returns a reference, so without the move the whole vector would be copied.
  return std::move(e.Code());
}

#else

// Empty is the same answer as for a refused body, so callers need no separate test for the host.
std::vector<uint8_t> DspLoopTranslator::Translate(const Dsp56300::LoopBody&, uint32_t, uint32_t) {
  return {};
}

#endif

}  // namespace zov::audio::dsp
