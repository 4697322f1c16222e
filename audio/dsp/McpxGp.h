#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "audio/dsp/Dsp56300.h"

namespace zov::audio::dsp {

class GpHost;

// The audio global processor around its DSP56300 core: the peripheral block (status, DMA
// engine), the 1 MiB scratch memory shared with the host and its mailbox, the boot of the
// GP executive with the effects image download, the exchange of one frame of 32 samples,
// and effect parameter changes while the DSP runs.
class McpxGp : public Dsp56300::Peripherals {
 public:
  static constexpr std::uint32_t kScratchBytes = 0x100000;
  static constexpr std::uint32_t kIdlePc = 0x160;
  static constexpr std::uint32_t kEffectCodeStart = 369;
  static constexpr std::uint64_t kBootLimit = 2000000;
  static constexpr std::uint64_t kFrameLimit = 5000000;
  static constexpr std::uint32_t kStatusFrameRequest = 1u << 1, kStatusDmaEnded = 1u << 7;
  static constexpr unsigned kMailboxWord = 512;  // scratch word of mailbox word 512

  enum class Target { kScratch, kXMemory };

  McpxGp();
  ~McpxGp() override;
  McpxGp(const McpxGp&) = delete;
  McpxGp& operator=(const McpxGp&) = delete;

  // Boots the executive of `host` and downloads its effects image.
  bool Boot(GpHost& host);
  bool ProcessFrame();

  std::uint32_t Read(std::uint32_t address) override;
  void Write(std::uint32_t address, std::uint32_t value) override;

  std::uint32_t SetEffectParameters(const std::uint32_t* parameters, std::uint32_t effect);
  bool WriteEffectData(std::uint32_t effect, std::uint32_t offset, const std::uint32_t* words, std::uint32_t count,
                       Target target);

  void SetError(const std::string& text);
  const std::string& Error() const { return error_; }
  bool Booted() const { return booted_; }
  void SetSkipIdleEffects(bool skip) { skipIdleEffects_ = skip; }

  // 32 mixbins x 32 samples, the next frame's input.
  std::uint32_t* MixbinInput() { return mixbinInput_.data(); }
  std::uint32_t ScratchWord(std::uint64_t byteOffset) const;
  void SetScratchWord(std::uint64_t byteOffset, std::uint32_t value);
  std::uint32_t MailboxWord(unsigned word) const { return ScratchWord(4ull * word); }
  Dsp56300* Core() { return core_.get(); }
  std::uint32_t Status() const { return status_; }
  std::uint64_t FrameCount() const { return frameCount_; }
  std::uint32_t SkipStart() const { return skipStart_; }
  std::uint32_t SkipEnd() const { return skipEnd_; }
  bool UploadPending() const { return uploadPending_; }
  bool UploadDeferred() const { return uploadDeferred_; }
  std::uint32_t DirtyStart() const { return dirtyStart_; }
  std::uint32_t DirtyLength() const { return dirtyLength_; }

 private:
  void ControlDma(std::uint32_t value);
  void RunDmaList();
  // The DSP memory cell of a DMA address: false (and a core fault) for an unmodelled one.
  bool MapDmaAddress(std::uint32_t address, int& space, std::uint32_t& index);
  void PostUpload();
  bool RunTo(std::uint32_t address, std::uint64_t limit);

  std::unique_ptr<Dsp56300> core_;
  GpHost* host_ = nullptr;
  std::vector<std::uint8_t> scratch_;
  std::uint32_t status_ = 0;
  std::uint32_t descriptor_ = 0;
  std::uint32_t dmaWordD5_ = 0, dmaWordD7_ = 0;
  std::uint32_t dmaControl_ = 0;
  std::vector<std::uint32_t> peripheralWords_;
  std::vector<std::uint32_t> mixbinInput_;
  std::uint32_t dirtyStart_ = 0, dirtyLength_ = 0;
  bool uploadPending_ = false, uploadDeferred_ = false;
  bool booted_ = false;
  bool skipIdleEffects_ = false;
  bool highMixbins_ = false;
  std::uint32_t skipStart_ = 0, skipEnd_ = 0;
  std::uint64_t frameCount_ = 0;
  std::string error_;
};

}  // namespace zov::audio::dsp
