#pragma once
#include <cstdint>
#include <vector>

#include "movies/xmv/XmvBitReader.h"
#include "movies/xmv/XmvCodecTables.h"

namespace xmv {

// The movie video codec: decodes one compressed frame into the back picture (planar 4:2:0,
// planes padded to whole macroblocks) and writes the front picture as YUY2. All code tables,
// scans and constants come from the codec section.
class XmvVideoCodec {
 public:
  static constexpr std::uint32_t kMaxDimension = 4096;

  // False for an empty section, a zero size or a side above kMaxDimension. `borderFlags`
  // stands for the coded flags of the blocks left of column 0 (bits 4 and 2).
  bool Init(const std::vector<std::uint8_t>* section, std::uint32_t width, std::uint32_t height,
            std::uint8_t borderFlags);
  void SetParameters(std::uint32_t parameters);
  // 2 without a section, 1 for a frame that is not decoded (j-type, no slices), else the
  // loop-filter flag.
  int DecodeFrame(const std::uint8_t* data, std::uint32_t bytes);
  void Swap();
  void ToYuy2(std::uint8_t* destination, std::uint32_t pitch) const;

  std::uint32_t Width() const { return width_; }
  std::uint32_t Height() const { return height_; }
  // The planes of the front picture, for tests and tools: Y stride = columns x 16, U and V
  // stride = columns x 8.
  const std::uint8_t* FrontPlane(int plane) const { return front_[plane]; }
  std::uint32_t PlaneStride(int plane) const { return plane == 0 ? cols_ * 16 : cols_ * 8; }

 private:
  struct Store {
    std::int32_t v[8];
  };
  struct RunLevelDescriptor {
    std::uint32_t codes, escape, notLast, run, maxRun[2], level, maxLevel[2];
  };
  struct Vector {
    int x, y;
  };

  void ResetFrameState();
  // Four stores in the order luma, luma, Cb, Cr, each back to its plane's DC default.
  void ResetStores(Store* stores) const;
  void ResetMacroblockStores(std::uint32_t column);
  RunLevelDescriptor Descriptor(std::uint32_t address) const;
  void DecodeIntraFrame(XmvBitReader& bits);
  void DecodePredictedFrame(XmvBitReader& bits);
  void DecodeIntraMacroblock(XmvBitReader& bits, std::uint32_t column, std::uint32_t row, std::uint32_t coded,
                             bool acPrediction, std::uint32_t lumaTable, std::uint32_t chromaTable);
  void DecodeIntraBlock(XmvBitReader& bits, bool luma, bool coded, bool acPrediction, std::uint32_t rlTable,
                        const Store& left, const Store& up, int topLeftDc, Store& outLeft, Store& outUp,
                        std::uint8_t* dst, std::uint32_t stride);
  // Decodes run/level/last codes into coefficients (inter) or the intra stores; false on a bad code.
  bool RunLevel(XmvBitReader& bits, const RunLevelDescriptor& d, int& run, int& level, bool& last);
  void DecodeInterBlock(XmvBitReader& bits, int plane, std::uint32_t bx, std::uint32_t by, Vector v, bool filter,
                        bool shift, bool coded, int type, const RunLevelDescriptor& d);
  void Predict(int plane, int x, int y, int hx, int hy, bool filter, bool shift, std::uint8_t* pred) const;
  void CopyMacroblock(std::uint32_t column, std::uint32_t row);
  bool Failed(const XmvBitReader& bits) const { return error_ || bits.Overrun(); }

  CodecSection section_;
  CodecTables tables_;
  std::uint32_t width_ = 0, height_ = 0, cols_ = 0, rows_ = 0;
  std::vector<std::uint8_t> pictures_;
  std::uint8_t* front_[3] = {};
  std::uint8_t* back_[3] = {};
  std::vector<std::uint8_t> codedContext_;  // [0] border, [1 + column]
  std::vector<Store> upStores_;             // 4 per column: luma 2, luma 3, Cb, Cr
  Store leftStores_[4];                     // luma top, luma bottom, Cb, Cr
  int aboveLeftDc_[3] = {};                 // DCs of the above-left macroblock: luma 3, Cb, Cr
  std::vector<std::int8_t> vectors_;        // 2 per entry: left border, columns, right border
  std::vector<std::uint8_t> skipped_;

  bool subpelAllowed_ = false, loopFilter_ = false, adaptiveTransform_ = false, jType_ = false;
  bool topLeftPrediction_ = false, perMacroblockRunLevel_ = false;
  std::uint32_t slices_ = 0;
  bool rounding_ = false;
  int escapeRunLength_ = 0, escapeLevelLength_ = 0;
  int q_ = 0;
  int dcScale_[2] = {8, 8}, dcDefault_[2] = {128, 128};  // luma, chroma
  std::uint32_t dcTable_ = 0;
  bool error_ = false;
};

}  // namespace xmv
