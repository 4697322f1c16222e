/*
 * Surrounds a DSP56300 core with the registers, DMA and scratch memory its program uses, and
 * drives it one frame at a time. Boot loads the executive, runs it to its idle address and then
 * hands over the effects image through command words in scratch. Each frame copies the mixbin
 * input into X memory, raises a request bit and runs the core until the program has cleared that
 * bit and is idle again. Parameter changes are written to scratch, gathered into one dirty range
 * and posted as a command when the previous one is done. An error ends frame processing until the
 * next successful boot.
 */
#include "audio/dsp/McpxGp.h"

#include <algorithm>
#include <cstring>

#include "audio/dsp/GpHost.h"

namespace zov::audio::dsp {

namespace {

constexpr std::uint32_t kPeripheralCount = 128;
constexpr std::uint32_t kMixbinWords = 32 * 32;
constexpr std::uint32_t kMixbufferX = 0xC00;
// Bounds a DMA run whose descriptors link back to themselves and would otherwise loop forever.
constexpr unsigned kMaxDescriptors = 1000;
constexpr unsigned kBootFrames = 50;

}  // namespace

// The scratch memory is allocated by the boot: a GP that never boots (no usable images)
// holds none of it.
McpxGp::McpxGp() : peripheralWords_(kPeripheralCount, 0), mixbinInput_(kMixbinWords, 0) {}

McpxGp::~McpxGp() = default;

// Reads outside scratch give 0, which includes every read before the boot has allocated it.
std::uint32_t McpxGp::ScratchWord(std::uint64_t at) const {
  if (at + 4 > scratch_.size()) return 0;
  std::uint32_t v;
  std::memcpy(&v, scratch_.data() + at, 4);
  return v;
}

// Writes outside scratch are dropped without a sign, so callers that must report them check the
// range first.
void McpxGp::SetScratchWord(std::uint64_t at, std::uint32_t value) {
  if (at + 4 <= scratch_.size()) std::memcpy(scratch_.data() + at, &value, 4);
}

// Clearing booted_ makes ProcessFrame refuse further frames, so one fault is not run over again.
void McpxGp::SetError(const std::string& text) {
  error_ = text;
  booted_ = false;
}

std::uint32_t McpxGp::Read(std::uint32_t address) {
  switch (address) {
    case 0xFFFFB3:
      return core_ ? static_cast<std::uint32_t>(core_->InstructionCount()) & 0xFFFFFF : 0;
    case 0xFFFFC5:
      return status_;
    case 0xFFFFD4:
      return descriptor_;
    case 0xFFFFD5:
      return dmaWordD5_;
    case 0xFFFFD6:
      return dmaControl_;
    case 0xFFFFD7:
      return dmaWordD7_;
    default:
      return peripheralWords_[(address - Dsp56300::kPeripheralBase) % kPeripheralCount];
  }
}

void McpxGp::Write(std::uint32_t address, std::uint32_t value) {
  switch (address) {
    case 0xFFFFC5:
      // Writing a 1 clears that bit: status 6 with 2 written leaves 4. The DSP program
      // acknowledges a frame request this way, and ProcessFrame waits for it.
      status_ &= ~value;
      return;
    case 0xFFFFD4:
      descriptor_ = value;
      return;
    case 0xFFFFD5:
      dmaWordD5_ = value;
      return;
    case 0xFFFFD6:
      ControlDma(value);
      return;
    case 0xFFFFD7:
      dmaWordD7_ = value;
      return;
    default:
      peripheralWords_[(address - Dsp56300::kPeripheralBase) % kPeripheralCount] = value;
      return;
  }
}

// The low three bits choose the action. Running and frozen are separate flags, so a start while
// frozen is remembered and the list runs on the unfreeze. The transfer completes inside this
// register write; the running flag stays set afterwards until a stop action or a new boot.
void McpxGp::ControlDma(std::uint32_t value) {
  constexpr std::uint32_t kRunning = 1u << 4, kFrozen = 1u << 3;
  switch (value & 7) {
    case 0:
      break;
    case 1:
      dmaControl_ |= kRunning;
      break;
    case 2:
      dmaControl_ &= ~kRunning;
      break;
    case 3:
      dmaControl_ |= kFrozen;
      break;
    case 4:
      dmaControl_ &= ~kFrozen;
      break;
    default:
      if (core_) core_->Fault("DMA control action not modelled");
      return;
  }
  if ((dmaControl_ & kRunning) && !(dmaControl_ & kFrozen)) RunDmaList();
}

// Splits the DMA's flat address range into the three memories: 0x1810 is Y word 0x10 and 0x2805 is
// P word 5. Gaps between the windows fault the core, which must exist here.
bool McpxGp::MapDmaAddress(std::uint32_t address, int& space, std::uint32_t& index) {
  if (address < 0x1800) {
    space = Dsp56300::kSpaceX;
    index = address;
  } else if (address < 0x2000) {
    space = Dsp56300::kSpaceY;
    index = address - 0x1800;
  } else if (address >= 0x2800 && address < 0x3800) {
    space = Dsp56300::kSpaceP;
    index = address - 0x2800;
  } else {
    core_->Fault("DMA to an unmodelled DSP address");
    return false;
  }
  return true;
}

// Follows the chain from descriptor_ until a link has bit 14 set. A descriptor is seven words:
// next link, control, word count, DSP address, scratch position, ring base and the ring's last
// byte offset. A fault leaves at once, without the ended status.
void McpxGp::RunDmaList() {
  if (!core_) return;
  for (unsigned n = 0;; ++n) {
    if (descriptor_ & 0x4000) {
      status_ |= kStatusDmaEnded;
      return;
    }
    if (n == kMaxDescriptors) {
      core_->Fault("DMA list does not end");
      return;
    }
    const std::uint32_t at = descriptor_ & 0x3FFF;
    std::uint32_t d[7];
    for (std::uint32_t i = 0; i < 7; ++i) {
      int space;
      std::uint32_t index;
      if (!MapDmaAddress(at + i, space, index)) return;
      d[i] = core_->ReadMemory(space, index);
      if (core_->Faulted()) return;
    }
    descriptor_ = d[0];
    const std::uint32_t control = d[1];
    const std::uint32_t unit = (control >> 10) & 7, buffer = (control >> 5) & 0xF;
    // Accepts just the forms handled below. For example, 0x19D2 is unit 6 and buffer 14: a ring
    // transfer towards scratch that also stores its final position.
    if ((control & 0x200D) != 0 || control > 0x7FFF || (unit != 2 && unit != 6) || (buffer != 14 && buffer != 15)) {
      core_->Fault("DMA descriptor control word not modelled");
      return;
    }
    const bool circular = buffer == 14;
    const bool toScratch = control & 2;
    // A starting position beyond the ring's last byte begins again at 0.
    std::uint64_t position = circular && d[4] > d[6] ? 0 : d[4];
    for (std::uint32_t j = 0; j < d[2]; ++j) {
      const std::uint64_t offset = circular ? std::uint64_t{d[5]} + position : std::uint64_t{d[4]} + 4ull * j;
      if (offset + 4 > scratch_.size()) {
        core_->Fault("DMA outside the scratch memory");
        return;
      }
      int space;
      std::uint32_t index;
      if (!MapDmaAddress(d[3] + j, space, index)) return;
      if (toScratch) {
        SetScratchWord(offset, core_->ReadMemory(space, index));
      } else {
        core_->WriteMemory(space, index, ScratchWord(offset) & 0xFFFFFF);
      }
      if (core_->Faulted()) return;
      if (circular) {
        position += 4;
        // With d[6] = 0x7FF the ring has 2048 bytes, so the step from 0x7FC reaches 0x800 and
        // returns to 0.
        if (position >= std::uint64_t{d[6]} + 1) position = 0;
      }
    }
    // The end position goes back into descriptor word 4, so the next pass over this descriptor
    // continues where this one stopped. A linear transfer of 32 words from 0x100 stores 0x180.
    if (control & 0x10) {
      const std::uint64_t final = circular ? position : std::uint64_t{d[4]} + 4ull * d[2];
      int space;
      std::uint32_t index;
      if (!MapDmaAddress(at + 4, space, index)) return;
      core_->WriteMemory(space, index, static_cast<std::uint32_t>(final) & 0xFFFFFF);
      if (core_->Faulted()) return;
    }
  }
}

bool McpxGp::RunTo(std::uint32_t address, std::uint64_t limit) {
  if (core_->Run(address, limit)) return true;
  SetError("GP: " + core_->FaultMessage());
  return false;
}

// Rebuilds the core and resets the GP's memory and flags before anything runs, so it can be called
// again after a failure. The host must already hold its images and has to outlive this object's
// use of it.
bool McpxGp::Boot(GpHost& host) {
  error_.clear();
  booted_ = false;
  host_ = &host;
  if (host.Image().empty()) {
    SetError("GP: no effects image");
    return false;
  }
  core_ = std::make_unique<Dsp56300>(4096, 2048, 4096, this);
  core_->SetAliasWindow(0x1400, 0x400, kMixbufferX);
  scratch_.assign(kScratchBytes, 0);
  status_ = descriptor_ = dmaWordD5_ = dmaWordD7_ = dmaControl_ = 0;
  std::fill(peripheralWords_.begin(), peripheralWords_.end(), 0);
  std::fill(mixbinInput_.begin(), mixbinInput_.end(), 0);
  dirtyStart_ = dirtyLength_ = 0;
  uploadPending_ = uploadDeferred_ = false;
  highMixbins_ = false;
  frameCount_ = 0;
  skipStart_ = skipEnd_ = 0;

  const std::vector<EffectRecord>& effects = host.Effects();
  // With another number of effects both bounds stay 0, which turns the skip in ProcessFrame off.
  if (effects.size() == 10) {
    // Counted from the first effect's code, these are where effects 2 and 9 begin.
    skipStart_ = kEffectCodeStart + effects[0].CodeSize() / 4 + effects[1].CodeSize() / 4;
    skipEnd_ = skipStart_;
    for (unsigned e = 2; e <= 8; ++e) skipEnd_ += effects[e].CodeSize() / 4;
  }

  const std::vector<std::uint8_t>& executive = host.Executive();
  std::copy_n(executive.begin(), std::min<std::size_t>(executive.size(), kGpExecutiveBytes), scratch_.begin());
  // Program memory is filled from scratch; words beyond the executive are zero there.
  for (std::uint32_t i = 0; i < 2048; ++i) core_->WriteProgram(i, ScratchWord(4ull * i) & 0xFFFFFF);
  core_->SetPc(0);
  if (!core_->Run(kIdlePc, kBootLimit)) {
    SetError("GP boot: " + core_->FaultMessage());
    return false;
  }

  for (unsigned w = 512; w <= 515; ++w) SetScratchWord(4ull * w, host.HeaderWord(w));
  // Word 516 is the command word. It stays 0 while the image is copied and is set to 3 last, so
  // the program cannot see the command before its data. The image copy starts right behind word
  // 517, at byte 2072, and leaves these words intact.
  SetScratchWord(4ull * 516, 0);
  SetScratchWord(4ull * 517, host.HeaderWord(517));
  // Scratch holds 1 MiB: a larger image is copied as far as it fits.
  const std::vector<std::uint8_t>& image = host.Image();
  if (image.size() > kEffectsCodeOffset) {
    const std::size_t n = std::min<std::size_t>(image.size(), scratch_.size()) - kEffectsCodeOffset;
    std::copy_n(image.begin() + kEffectsCodeOffset, n, scratch_.begin() + kEffectsCodeOffset);
  }
  SetScratchWord(4ull * 516, 3);
  // Set before the loop because ProcessFrame refuses to run otherwise; a failure below clears it
  // again.
  booted_ = true;
  for (unsigned i = 0; i < kBootFrames && MailboxWord(516) != 0; ++i) {
    if (!ProcessFrame()) return false;
  }
  if (MailboxWord(516) != 0) {
    SetError("GP: the image download was not acknowledged");
    return false;
  }
  return true;
}

bool McpxGp::ProcessFrame() {
  if (!booted_) return false;
  // An upload that had to wait is posted before the frame starts, so this frame can already pick
  // it up.
  if (uploadDeferred_ && MailboxWord(516) == 0) PostUpload();
  std::copy(mixbinInput_.begin(), mixbinInput_.end(), core_->XMemory() + kMixbufferX);
  // Once a sample in mixbins 11-31 was nonzero, this stays true until the next boot, so the
  // effects are not cut off when the input falls silent again.
  if (!highMixbins_) {
    highMixbins_ = std::any_of(mixbinInput_.begin() + 11 * 32, mixbinInput_.end(), [](std::uint32_t w) { return w != 0; });
  }
  std::fill(mixbinInput_.begin(), mixbinInput_.end(), 0);
  status_ |= kStatusFrameRequest;
  const std::uint64_t start = core_->InstructionCount();
  // The core rests at the idle address between frames; one step takes it off before running back
  // to that address.
  core_->Step();
  if (skipIdleEffects_ && !highMixbins_ && skipStart_ && skipEnd_) {
    // Effects 2-8 do not run while mixbins 11-31 have been silent since the boot.
    if (!RunTo(skipStart_, kFrameLimit)) return false;
    core_->SetPc(skipEnd_);
  }
  // One frame's instructions are capped as a whole: an executive that never clears the
  // frame request fails the frame instead of running on.
  for (;;) {
    const std::uint64_t used = core_->InstructionCount() - start;
    if (used >= kFrameLimit) {
      core_->Fault("frame not finished within %llu instructions", static_cast<unsigned long long>(kFrameLimit));
      SetError("GP: " + core_->FaultMessage());
      return false;
    }
    if (!RunTo(kIdlePc, kFrameLimit - used)) return false;
    // The program may reach idle with the request still set; it is then sent round again on what
    // is left of the same budget.
    if (!(status_ & kStatusFrameRequest)) break;
    core_->Step();
  }
  ++frameCount_;
  return true;
}

// Takes the effect's flag word from the DSP's live X memory, sets bit 2 and writes it to scratch
// with 66 parameter words, so parameters must point to that many. The 132 is the 128 used in
// WriteEffectData plus word 4, which is byte offset 16. Outside X memory the flag starts from 0.
std::uint32_t McpxGp::SetEffectParameters(const std::uint32_t* parameters, std::uint32_t effect) {
  std::uint32_t f = 0;
  if (host_ && effect < host_->Effects().size() && core_) {
    const std::int64_t index = std::int64_t{host_->HeaderWord(512)} + 132 +
                               (std::int64_t{host_->Effects()[effect].StateStart()} - host_->HeaderWord(514)) / 4;
    if (index >= 0 && index < core_->XSize()) f = core_->XMemory()[index];
  }
  const std::uint32_t flag = f | 4;
  WriteEffectData(effect, 16, &flag, 1, Target::kScratch);
  WriteEffectData(effect, 280, parameters, 66, Target::kScratch);
  if (uploadPending_ && host_ && !host_->Effects().empty()) {
    if (MailboxWord(516) != 0) {
      uploadDeferred_ = true;  // the GP is still busy with the last command
    } else {
      PostUpload();
    }
  }
  return flag;
}

// Scratch writes are gathered for a later upload, while the other target changes X memory at once.
// An unknown effect, an offset that is not a multiple of 4 or a range that does not fit returns
// false with nothing written.
bool McpxGp::WriteEffectData(std::uint32_t effect, std::uint32_t offset, const std::uint32_t* words,
                             std::uint32_t count, Target target) {
  if (!host_ || effect >= host_->Effects().size() || offset % 4 != 0) return false;
  const std::uint64_t start = host_->Effects()[effect].StateStart();
  if (target == Target::kScratch) {
    const std::uint64_t a = start + offset, end = a + 4ull * count;
    if (end > scratch_.size()) return false;
    for (std::uint32_t i = 0; i < count; ++i) SetScratchWord(a + 4ull * i, words[i]);
    if (!uploadPending_) {
      dirtyStart_ = static_cast<std::uint32_t>(a);
      dirtyLength_ = 4 * count;
    } else {
      const std::uint64_t g = dirtyStart_, h = dirtyLength_;
      if (a >= g + h) {
        // The gap between the ranges is included: a word at offset 16 followed by 66 words at 280
        // gives 528 bytes from offset 16.
        dirtyLength_ = static_cast<std::uint32_t>(end - g);
      } else if (end <= g) {
        dirtyStart_ = static_cast<std::uint32_t>(a);
        dirtyLength_ = static_cast<std::uint32_t>(g + h - a);
      } else {
        dirtyStart_ = static_cast<std::uint32_t>(std::min(a, g));
        // For overlapping ranges the sum of both lengths is an upper bound of their union, so no
        // changed word is left out.
        dirtyLength_ = static_cast<std::uint32_t>(4ull * count + h);
      }
    }
    uploadPending_ = true;
    return true;
  }
  if (!core_) return false;
  const std::int64_t index = std::int64_t{offset / 4} + (static_cast<std::int64_t>(start) - host_->HeaderWord(514)) / 4 +
                             host_->HeaderWord(512) + 128;
  if (index < 0 || index + count > core_->XSize()) return false;
  for (std::uint32_t i = 0; i < count; ++i) core_->XMemory()[index + i] = words[i] & 0xFFFFFF;
  return true;
}

// Fills the operands before the command 2 in word 516. Word 512 becomes the offset in words from
// the start of the state area: with 100 code words that area starts at byte 2472, so a dirty start
// of 2488 gives 622 - 100 - 518 = 4. The code size comes from the host's header, since the words
// in scratch are overwritten here. Clearing both flags lets the next write open a new range.
void McpxGp::PostUpload() {
  SetScratchWord(4ull * 512, dirtyStart_ / 4 - host_->HeaderWord(513) - 518);
  SetScratchWord(4ull * 514, dirtyStart_);
  SetScratchWord(4ull * 515, dirtyLength_ / 4);
  SetScratchWord(4ull * 516, 2);
  uploadPending_ = uploadDeferred_ = false;
}

}  // namespace zov::audio::dsp
