#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zov::audio::dsp {

class DspCodeBuffer;

// Interpreter of the audio global processor's DSP56300 core. Models the subset of the
// instruction set that the audio programs use; every word, addressing mode or register
// outside it stops the core with one fault message ending in " (P:%04X, word %06X)".
class Dsp56300 {
 public:
  // The peripheral space X:0xFFFF80-0xFFFFFF.
  class Peripherals {
   public:
    virtual ~Peripherals() = default;
    virtual uint32_t Read(uint32_t address) = 0;
    virtual void Write(uint32_t address, uint32_t value) = 0;
  };

  enum Kind : uint8_t {
    kKindNone = 0,
    kNotModelled = 1,
    kParallel = 2,
    kNop = 3,
    kRts = 4,
    kJsr = 5,
    kBra = 6,
    kBsr = 7,
    kBcc = 8,
    kAluImmediate = 9,
    kMpyi = 10,
    kShiftImmediate = 11,
    kCmpu = 12,
    kAndiOri = 13,
    kBitChange = 14,
    kBitBranch = 15,
    kJclr = 16,
    kDor = 17,
    kRep = 18,
    kMoveDisplaced = 19,
    kLua = 20,
    kMovec = 21,
    kMovem = 22,
    kMovep = 23,
  };

  // Data-ALU operations: the columns of the parallel-instruction table.
  enum AluOp : uint8_t {
    kAluNone,
    kAluMpy,
    kAluMac,
    kAluAdd,
    kAluSub,
    kAluCmp,
    kAluTfr,
    kAluClr,
    kAluTst,
    kAluAbs,
    kAluNeg,
    kAluAsl,
    kAluAsr,
    kAluRnd,
    kAluMax,
    kAluMaxm,
    kAluAnd,
    kAluOr,
    kAluEor,
    kAluOpCount
  };

  // Parallel-move classes: the rows of the parallel-instruction table.
  enum MoveClass : uint8_t {
    kMoveNone,
    kMoveImmediate,
    kMoveRegister,
    kMoveIfcc,
    kMoveMemory,
    kMoveXY,
    kMoveClassCount
  };

  // Register codes as the instructions name them.
  static constexpr uint8_t kX0 = 4, kX1 = 5, kY0 = 6, kY1 = 7;
  static constexpr uint8_t kA0 = 8, kB0 = 9, kA2 = 10, kB2 = 11, kA1 = 12, kB1 = 13, kA = 14,
                           kB = 15;
  static constexpr uint8_t kR0 = 16, kN0 = 24, kM0 = 32;
  static constexpr uint8_t kSR = 57, kOMR = 58, kLA = 62, kLC = 63;
  // The 48-bit X1:X0 and Y1:Y0 ALU operands.
  static constexpr uint8_t kOperandX = 64, kOperandY = 65;

  static constexpr uint8_t kSpaceX = 0, kSpaceY = 1, kSpaceP = 2;

  // Status-register bits that have an effect.
  static constexpr uint32_t kSrC = 1u << 0, kSrV = 1u << 1, kSrZ = 1u << 2, kSrN = 1u << 3,
                            kSrU = 1u << 4, kSrE = 1u << 5, kSrL = 1u << 6, kSrS = 1u << 7,
                            kSrS0 = 1u << 10,
                            kSrS1 = 1u << 11, kSrLF = 1u << 15, kSrSM = 1u << 20, kSrRM = 1u << 21;

  // Effective-address modes of a decoded record.
  static constexpr uint8_t kEaPostMinusN = 0, kEaPostPlusN = 1, kEaPostDec = 2, kEaPostInc = 3,
                           kEaNoUpdate = 4, kEaIndexed = 5, kEaPreDec = 7, kEaAbsolute = 8,
                           kEaImmediate = 9, kEaAbsoluteShort = 10, kEaRegister = 255;

  struct DecodedInstruction;
  // Every decoded instruction runs through one of these. nextPc arrives as the
  // instruction's address plus its length; a branch overwrites it.
  using Handler = void (*)(Dsp56300& core, const DecodedInstruction& record, uint32_t address,
                           uint32_t& nextPc);

  struct DecodedInstruction {
    Handler handler = nullptr;  // empty: not decoded yet
    uint8_t kind = 0;
    uint8_t length = 1;
    uint8_t aluOp = 0;
    uint8_t destAcc = 0;
    uint8_t source = 0;
    uint8_t source2 = 0;
    uint8_t negate = 0;
    uint8_t round = 0;
    uint8_t accumulate = 0;
    uint8_t moveClass = 0;
    uint8_t condition = 0;
    uint8_t updateCcr = 0;
    uint8_t regA = 0;
    uint8_t regB = 0;
    uint8_t selector = 0;
    int32_t immediate = 0;
    uint32_t target = 0;
    uint8_t space = 0;
    uint8_t write = 0;
    uint8_t moveReg = 0;
    uint8_t eaMode = 0;
    uint8_t eaReg = 0;
    uint32_t extension = 0;
    uint8_t ySpace = 0;
    uint8_t yWrite = 0;
    uint8_t yReg = 0;
    uint8_t yEaMode = 0;
    uint8_t yEaReg = 0;
  };

  static constexpr uint32_t kWordMask = 0xFFFFFF;
  static constexpr uint64_t kAccMask = (uint64_t{1} << 56) - 1;
  static constexpr uint32_t kPeripheralBase = 0xFFFF80;
  static constexpr int kStackDepth = 15;

  Dsp56300(uint32_t xWords, uint32_t yWords, uint32_t pWords, Peripherals* peripherals);
  ~Dsp56300();

  // Runs from the PC until it equals stopAddress, a fault, or limit + 1 instructions;
  // true when the core is not faulted.
  bool Run(uint32_t stopAddress, uint64_t limit);
  // Executes exactly one instruction at the PC, faulted or not.
  void Step();
  // Run executes the passes of a hardware loop whose body holds only parallel instructions
  // as one compiled body (on by default). Off, every instruction goes through the main loop
  // one by one: the reference the compiled bodies are checked against.
  void SetLoopBodies(bool enabled) { loopBodies_ = enabled; }
  // Loop passes run as compiled bodies so far.
  uint64_t CompiledPasses() const { return compiledPasses_; }
  // Compiled bodies made only of plain multiplies with X:Y: reads run as host machine code
  // (on by default where the host has a translator: x86-64). Off, they stay compiled.
  void SetTranslation(bool enabled) { translation_ = enabled; }
  // Of the compiled passes, those run as host machine code.
  uint64_t TranslatedPasses() const { return translatedPasses_; }

  void WriteProgram(uint32_t address, uint32_t word);
  void Fault(const char* format, ...) __attribute__((format(printf, 2, 3)));

  uint32_t ReadMemory(int space, uint32_t address);
  void WriteMemory(int space, uint32_t address, uint32_t value);
  uint32_t ReadRegister(int code);
  void WriteRegister(int code, uint32_t value);

  uint32_t Pc() const { return pc_; }
  void SetPc(uint32_t pc) { pc_ = pc & kWordMask; }
  uint32_t* XMemory() { return x_.data(); }
  uint32_t XSize() const { return static_cast<uint32_t>(x_.size()); }
  uint32_t* YMemory() { return y_.data(); }
  uint32_t YSize() const { return static_cast<uint32_t>(y_.size()); }
  const uint32_t* PMemory() const { return p_.data(); }
  uint32_t PSize() const { return static_cast<uint32_t>(p_.size()); }
  void SetAliasWindow(uint32_t base, uint32_t length, uint32_t offset) {
    aliasBase_ = base;
    aliasLength_ = length;
    aliasOffset_ = offset;
  }
  uint32_t AliasBase() const { return aliasBase_; }
  uint32_t AliasLength() const { return aliasLength_; }
  uint32_t AliasOffset() const { return aliasOffset_; }
  bool Faulted() const { return faulted_; }
  const std::string& FaultMessage() const { return faultMessage_; }
  uint64_t InstructionCount() const { return instructionCount_; }

  // Whole accumulators (bits 55..0) and the system stack, for the owner's inspection and
  // for setting up state directly.
  uint64_t Accumulator(int index) const { return acc_[index & 1]; }
  void SetAccumulator(int index, uint64_t value) { acc_[index & 1] = value & kAccMask; }
  uint32_t StackPointer() const { return sp_; }
  uint32_t StackHigh(int index) const { return ssh_[index & 15]; }
  uint32_t StackLow(int index) const { return ssl_[index & 15]; }

  // Internal operations shared by the decoder and the handlers.
  void Decode(uint32_t address, DecodedInstruction& record);
  static void SelectHandler(DecodedInstruction& record);
  void PushStack(uint32_t high, uint32_t low);
  void PopStack(uint32_t& high, uint32_t& low);
  void CheckLoopEnd(uint32_t address, uint32_t& nextPc);
  // Computes the address of an effective-address mode and updates Rn.
  uint32_t EffectiveAddress(int mode, int reg);
  // The cached record of an address (decoded on first use), or the fallback record.
  DecodedInstruction& RecordAt(uint32_t address);

  // False when the ALU byte is not modelled.
  static bool DecodeAluOp(uint32_t aluByte, DecodedInstruction& record);
  void DecodeParallel(uint32_t opcode, uint32_t extension, DecodedInstruction& record);
  void DecodeNonParallel(uint32_t address, uint32_t opcode, uint32_t extension,
                         DecodedInstruction& record);
  static void Execute(Dsp56300& core, const DecodedInstruction& record, uint32_t address,
                      uint32_t& nextPc);
  static void MoveDisplaced(Dsp56300& core, const DecodedInstruction& record, uint32_t address,
                            uint32_t& nextPc);

  // True when the condition code 0-15 holds for the status register.
  static bool ConditionHolds(uint32_t condition, uint32_t sr);

 private:
  friend struct DspUnit;       // the data-ALU routines and the parallel handlers
  friend struct DspLoopBody;   // the compiled loop bodies' operations
  friend struct DspLoopTranslator;  // their host machine code

  // How a compiled body runs one instruction: through its record's handler, or one of the
  // fast multiply forms (loading X0-Y1 from X: and Y:, or without a move).
  enum BodyForm : uint8_t { kBodyCall, kBodyMulXY, kBodyMul };

  // What quiet multiplies of a compiled body have left out of the status register so far:
  // the latest one's V/L << 8 | its accumulator + 1 (0: none pending), and the L of all of
  // them (sticky).
  struct QuietFlags {
    uint32_t last = 0;
    uint32_t l = 0;
  };
  struct BodyOp;
  using BodyFunction = void (*)(Dsp56300& core, const BodyOp& op, QuietFlags& quiet);
  // One instruction of a compiled loop body: the hot multiply forms run from the copied
  // operands through a function made for their modes, every other one through its record's
  // handler.
  struct BodyOp {
    BodyFunction function = nullptr;
    // The last instruction's function when another pass follows (the next one is the first).
    BodyFunction again = nullptr;
    Handler handler = nullptr;
    const DecodedInstruction* record = nullptr;
    uint32_t address = 0;
    uint8_t form = 0;
    uint8_t length = 1;
    uint8_t index = 0;  // in the body
    uint8_t source = 0, source2 = 0, destAcc = 0;
    uint8_t xReg = 0, xDest = 0, yReg = 0, yDest = 0;
  };
  // The body P:start..P:end of a hardware loop, valid while codeGeneration_ is unchanged.
  struct LoopBody {
    uint32_t start = 0;
    uint32_t end = 0;
    uint64_t generation = 0;
    bool usable = false;
    std::vector<BodyOp> ops;
    // Host machine code of the body, valid while the code buffer's epoch is codeEpoch.
    bool translatable = false;
    uint32_t addressRegisters = 0;  // one bit per Rn its moves use
    const void* code = nullptr;
    uint64_t codeEpoch = 0;
  };

  uint32_t ReadMemorySlow(int space, uint32_t address);
  void WriteMemorySlow(int space, uint32_t address, uint32_t value);
  void InvalidateAt(uint32_t address);
  void ExecuteRep(const DecodedInstruction& record, uint32_t address, uint32_t& nextPc);
  void ExecuteAt(DecodedInstruction& record);
  // Runs passes of the loop body starting at `start` (the loop has just branched back to it)
  // and returns where the main loop goes on; it may run none.
  uint32_t RunLoopPasses(uint32_t start, uint32_t stopAddress, uint64_t last);
  LoopBody* BodyAt(uint32_t start);
  void CompileBody(LoopBody& body);
  // The body's machine code, translated now if need be; null when it has none.
  const void* TranslatedCode(LoopBody& body);
  // Runs up to `passes` passes (at least one) of a translated body and brings the core up to
  // date but for the condition codes, which go to `pending`. Returns the passes completed;
  // `exitOp` gets the instruction the last pass stopped before (the body's length: none).
  uint64_t RunTranslated(const LoopBody& body, const void* code, uint64_t passes,
                         QuietFlags& pending, size_t& exitOp);
  // The main loop's step after a parallel instruction ends: the loop-end check.
  uint32_t AfterParallel(uint32_t address, uint32_t length);
  // Keeps loopEnd_ in step with LF and LA; called wherever either can change.
  void RefreshLoopEnd() {
    loopEnd_ = (reg_[kSR] & kSrLF) ? reg_[kLA] : kNoLoop;
    leaveBody_ = true;
  }
  bool AtLoopEnd(const DecodedInstruction& record, uint32_t fallThrough, uint32_t next) const {
    return fallThrough - 1 == loopEnd_ && next == fallThrough && record.kind != kRep;
  }

  static constexpr uint32_t kNoLoop = 0xFFFFFFFF;  // never the end of a 24-bit address

  // 24-bit registers live at their register codes; the other entries stay unused.
  uint32_t reg_[64] = {};
  uint32_t* direct_[64] = {};
  uint64_t acc_[2] = {};
  uint32_t sp_ = 0;
  uint32_t ssh_[kStackDepth + 1] = {};
  uint32_t ssl_[kStackDepth + 1] = {};
  uint32_t pc_ = 0;
  uint32_t loopEnd_ = kNoLoop;  // LA while LF is set
  uint32_t faultPc_ = 0;
  uint64_t instructionCount_ = 0;
  bool faulted_ = false;
  std::string faultMessage_;

  std::vector<uint32_t> x_;
  std::vector<uint32_t> y_;
  std::vector<uint32_t> p_;
  // X, Y, P by space number, for the handlers' plain-array fast path.
  uint32_t* mem_[3] = {};
  uint32_t memSize_[3] = {};
  uint32_t aliasBase_ = 0;
  uint32_t aliasLength_ = 0;
  uint32_t aliasOffset_ = 0;
  Peripherals* peripherals_;

  std::vector<DecodedInstruction> cache_;
  DecodedInstruction fallback_;

  bool loopBodies_ = true;
  // Set by whatever a compiled body cannot foresee (a fault, a peripheral access, a program
  // write, a change of the loop registers): the body hands back after that instruction.
  bool leaveBody_ = false;
  uint64_t codeGeneration_ = 1;
  uint64_t compiledPasses_ = 0;
  // The instruction count and LC where RunLoopPasses began, and the body's length.
  uint64_t bodyEntryCount_ = 0;
  uint32_t bodyEntryLc_ = 0;
  uint32_t bodyLength_ = 0;
  bool translation_ = true;
  uint64_t translatedPasses_ = 0;
  std::unique_ptr<DspCodeBuffer> codeBuffer_;  // made on the first translation
  uint64_t codeBufferGeneration_ = 0;          // the codeGeneration_ its code was made in
  std::vector<LoopBody> bodies_;
  std::vector<uint32_t> bodySlot_;  // P address -> index + 1 in bodies_, 0: none
};

}  // namespace zov::audio::dsp
