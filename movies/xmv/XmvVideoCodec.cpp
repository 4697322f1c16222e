#include "movies/xmv/XmvVideoCodec.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "movies/xmv/XmvTransforms.h"

namespace xmv {

namespace {

// Store values are kept within this bound so that a hostile run of codes cannot overflow
// them; real streams stay far below it.
constexpr std::int32_t kStoreLimit = 1 << 20;

std::int32_t ClampStore(std::int64_t value) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, -kStoreLimit, kStoreLimit));
}

std::uint8_t ClampPixel(int value) { return static_cast<std::uint8_t>(std::clamp(value, 0, 255)); }

int Median(int a, int b, int c) { return std::max(std::min(a, b), std::min(std::max(a, b), c)); }

int WrapVector(int v) {
  if (v >= 64) return v - 64;
  if (v <= -64) return v + 64;
  return v;
}

}  // namespace

bool XmvVideoCodec::Init(const std::vector<std::uint8_t>* section, std::uint32_t width, std::uint32_t height,
                         std::uint8_t borderFlags) {
  if (section == nullptr || section->empty() || width == 0 || height == 0 || width > kMaxDimension ||
      height > kMaxDimension)
    return false;
  section_ = CodecSection(section);
  LoadCodecTables(*section, tables_);
  width_ = width;
  height_ = height;
  cols_ = (width + 15) / 16;
  rows_ = (height + 15) / 16;
  const std::size_t lumaBytes = std::size_t{cols_} * 16 * rows_ * 16;
  const std::size_t chromaBytes = lumaBytes / 4;
  const std::size_t pictureBytes = lumaBytes + 2 * chromaBytes;
  pictures_.assign(2 * pictureBytes, 0);
  std::uint8_t* base = pictures_.data();
  front_[0] = base;
  front_[1] = base + lumaBytes;
  front_[2] = base + lumaBytes + chromaBytes;
  back_[0] = base + pictureBytes;
  back_[1] = back_[0] + lumaBytes;
  back_[2] = back_[1] + chromaBytes;
  codedContext_.assign(cols_ + 1, 0);
  codedContext_[0] = borderFlags;
  upStores_.assign(std::size_t{cols_} * 4, Store{});
  vectors_.assign(2 * (std::size_t{cols_} + 2), 0);
  skipped_.assign(std::size_t{cols_} * rows_, 0);
  rounding_ = false;
  return true;
}

void XmvVideoCodec::SetParameters(std::uint32_t p) {
  subpelAllowed_ = (p & 1) != 0;
  loopFilter_ = (p & 2) != 0;
  adaptiveTransform_ = (p & 4) != 0;
  jType_ = (p & 8) != 0;
  topLeftPrediction_ = (p & 16) != 0;
  perMacroblockRunLevel_ = (p & 32) != 0;
  slices_ = (p >> 6) & 7;
}

void XmvVideoCodec::Swap() {
  for (int i = 0; i < 3; ++i) std::swap(front_[i], back_[i]);
}

void XmvVideoCodec::ResetFrameState() {
  // Chroma DCs scale by (q + 1) / 2 + 6 where luma's take q / 2 + 6: the two part at odd
  // quantizers from 5 on.
  dcScale_[0] = q_ < 5 ? 8 : q_ / 2 + 6;
  dcScale_[1] = q_ < 5 ? 8 : (q_ + 1) / 2 + 6;
  for (int k = 0; k < 2; ++k) dcDefault_[k] = (dcScale_[k] / 2 + 1024) / dcScale_[k];
  for (std::uint32_t column = 0; column < cols_; ++column) ResetStores(&upStores_[4 * column]);
  ResetStores(leftStores_);
  std::fill(codedContext_.begin() + 1, codedContext_.end(), 0);
  escapeRunLength_ = 0;
  escapeLevelLength_ = 0;
  error_ = false;
}

void XmvVideoCodec::ResetStores(Store* stores) const {
  for (int k = 0; k < 4; ++k) {
    stores[k] = Store{};
    stores[k].v[0] = dcDefault_[k < 2 ? 0 : 1];
  }
}

void XmvVideoCodec::ResetMacroblockStores(std::uint32_t column) {
  ResetStores(&upStores_[4 * column]);
  ResetStores(leftStores_);
}

XmvVideoCodec::RunLevelDescriptor XmvVideoCodec::Descriptor(std::uint32_t a) const {
  return {section_.U32(a),      section_.U32(a + 4),  section_.U32(a + 8),
          section_.U32(a + 12), {section_.U32(a + 16), section_.U32(a + 20)},
          section_.U32(a + 24), {section_.U32(a + 28), section_.U32(a + 32)}};
}

int XmvVideoCodec::DecodeFrame(const std::uint8_t* data, std::uint32_t bytes) {
  if (section_.Empty()) return 2;
  XmvBitReader bits(data, bytes);
  if (bits.Bit() != 0) {
    const int q = static_cast<int>(bits.Read(5));
    // More slices than macroblock rows would leave a slice without rows.
    if (slices_ == 0 || slices_ > rows_) return 1;
    q_ = q;
    ResetFrameState();
    DecodePredictedFrame(bits);
    rounding_ = !rounding_;
  } else {
    bits.Skip(7);
    const int q = static_cast<int>(bits.Read(5));
    if (jType_ && bits.Bit() != 0) return 1;
    q_ = q;
    ResetFrameState();
    DecodeIntraFrame(bits);
    rounding_ = false;
  }
  return loopFilter_ ? 1 : 0;
}

void XmvVideoCodec::DecodeIntraFrame(XmvBitReader& bits) {
  const bool perMacroblock = perMacroblockRunLevel_ && bits.Bit() != 0;
  std::uint32_t chromaIndex = 0, lumaIndex = 0;
  if (!perMacroblock) {
    chromaIndex = bits.Read012();
    lumaIndex = bits.Read012();
  }
  dcTable_ = bits.Bit();
  for (std::uint32_t row = 0; row < rows_; ++row) {
    ResetStores(leftStores_);
    std::uint8_t aboveLeftFlags = codedContext_[0];
    int aboveLeftDc[3] = {dcDefault_[0], dcDefault_[1], dcDefault_[1]};
    for (std::uint32_t col = 0; col < cols_; ++col) {
      const int symbol = section_.DecodeSymbol(bits, codec::kIntraCbpCodes);
      if (symbol < 0) return;
      // Luma coded flags are sent as the difference from a prediction out of the left,
      // above-left and above blocks.
      const std::uint8_t left = codedContext_[col];
      const std::uint8_t above = codedContext_[col + 1];
      auto flag = [](std::uint8_t flags, std::uint8_t mask) { return (flags & mask) != 0; };
      auto predict = [](bool a, bool b, bool c) { return b == c ? a : c; };
      const bool c0 = flag(symbol, 0x20) ^ predict(flag(left, 0x10), flag(aboveLeftFlags, 0x04), flag(above, 0x08));
      const bool c1 = flag(symbol, 0x10) ^ predict(c0, flag(above, 0x08), flag(above, 0x04));
      const bool c2 = flag(symbol, 0x08) ^ predict(flag(left, 0x04), flag(left, 0x10), c0);
      const bool c3 = flag(symbol, 0x04) ^ predict(c2, c0, c1);
      const std::uint32_t coded = (c0 ? 0x20 : 0) | (c1 ? 0x10 : 0) | (c2 ? 0x08 : 0) | (c3 ? 0x04 : 0) |
                                  (static_cast<std::uint32_t>(symbol) & 3);
      aboveLeftFlags = above;
      codedContext_[col + 1] = static_cast<std::uint8_t>(coded);
      const bool acPrediction = bits.Bit() != 0;
      if (perMacroblock && coded != 0) lumaIndex = chromaIndex = bits.Read012();
      const Store* up = &upStores_[4 * col];
      const int capture[3] = {up[1].v[0], up[2].v[0], up[3].v[0]};
      std::copy(std::begin(aboveLeftDc), std::end(aboveLeftDc), aboveLeftDc_);
      DecodeIntraMacroblock(bits, col, row, coded, acPrediction, codec::kRunLevelSet2[lumaIndex],
                            codec::kRunLevelSet1[chromaIndex]);
      std::copy(std::begin(capture), std::end(capture), aboveLeftDc);
      if (Failed(bits)) return;
    }
  }
}

void XmvVideoCodec::DecodeIntraMacroblock(XmvBitReader& bits, std::uint32_t col, std::uint32_t row,
                                          std::uint32_t coded, bool acPrediction, std::uint32_t lumaTable,
                                          std::uint32_t chromaTable) {
  Store* up = &upStores_[4 * col];
  const std::uint32_t ys = cols_ * 16, cs = cols_ * 8;
  std::uint8_t* y = back_[0] + std::size_t{row} * 16 * ys + col * 16;
  const int aboveBlock2Dc = up[0].v[0];
  const int leftBlock1Dc = leftStores_[0].v[0];
  Store u0, u1;
  DecodeIntraBlock(bits, true, coded & 0x20, acPrediction, lumaTable, leftStores_[0], up[0], aboveLeftDc_[0],
                   leftStores_[0], u0, y, ys);
  const int block0Dc = u0.v[0];
  DecodeIntraBlock(bits, true, coded & 0x10, acPrediction, lumaTable, leftStores_[0], up[1], aboveBlock2Dc,
                   leftStores_[0], u1, y + 8, ys);
  DecodeIntraBlock(bits, true, coded & 0x08, acPrediction, lumaTable, leftStores_[1], u0, leftBlock1Dc,
                   leftStores_[1], up[0], y + 8 * ys, ys);
  DecodeIntraBlock(bits, true, coded & 0x04, acPrediction, lumaTable, leftStores_[1], u1, block0Dc,
                   leftStores_[1], up[1], y + 8 * ys + 8, ys);
  for (int c = 0; c < 2; ++c) {
    std::uint8_t* dst = back_[1 + c] + std::size_t{row} * 8 * cs + col * 8;
    DecodeIntraBlock(bits, false, coded & (2 >> c), acPrediction, chromaTable, leftStores_[2 + c], up[2 + c],
                     aboveLeftDc_[1 + c], leftStores_[2 + c], up[2 + c], dst, cs);
  }
}

static std::int16_t Dequantize(std::int32_t level, int q) {
  if (level == 0) return 0;
  const std::int64_t k = (q & 1) != 0 ? q : q - 1;
  const std::int64_t magnitude = 2 * std::int64_t{q} * std::abs(std::int64_t{level}) + k;
  return Saturate16(level < 0 ? -magnitude : magnitude);
}

void XmvVideoCodec::DecodeIntraBlock(XmvBitReader& bits, bool luma, bool coded, bool acPrediction,
                                     std::uint32_t rlTable, const Store& left, const Store& up, int topLeftDc,
                                     Store& outLeft, Store& outUp, std::uint8_t* dst, std::uint32_t stride) {
  if (error_) return;
  const int leftDc = left.v[0], upDc = up.v[0];
  const bool fromAbove = std::abs(leftDc - topLeftDc) < std::abs(upDc - topLeftDc);
  const std::uint32_t dcCodes = luma ? codec::kLumaDcCodes[dcTable_] : codec::kChromaDcCodes[dcTable_];
  const int symbol = section_.DecodeSymbol(bits, dcCodes);
  if (symbol < 0) {
    error_ = true;
    return;
  }
  int value = symbol == static_cast<int>(codec::kDcEscape) ? static_cast<int>(bits.Read(8)) : symbol;
  if (value != 0 && bits.Bit() != 0) value = -value;
  const std::int32_t dc = ClampStore(std::int64_t{value} + (fromAbove ? upDc : leftDc));

  std::int32_t l[8], u[8];
  std::copy(std::begin(left.v), std::end(left.v), l);
  std::copy(std::begin(up.v), std::end(up.v), u);
  std::uint32_t scan;
  if (!acPrediction) {
    scan = codec::kIntraScanPlain;
    std::fill(l + 1, l + 8, 0);
    std::fill(u + 1, u + 8, 0);
  } else if (fromAbove) {
    scan = codec::kIntraScanAbove;
    std::fill(l + 1, l + 8, 0);
  } else {
    scan = codec::kIntraScanLeft;
    std::fill(u + 1, u + 8, 0);
  }
  std::int16_t coefficients[64] = {};
  if (coded) {
    const RunLevelDescriptor d = Descriptor(rlTable);
    int position = 1;
    for (;;) {
      int run, level;
      bool last;
      if (!RunLevel(bits, d, run, level, last)) {
        error_ = true;
        return;
      }
      position = std::min(position + run, 63);
      const int index = section_.U8(scan + static_cast<std::uint32_t>(position)) & 63;
      if (index < 8)
        l[index] = ClampStore(std::int64_t{l[index]} + level);
      else if (index % 8 == 0)
        u[index / 8] = ClampStore(std::int64_t{u[index / 8]} + level);
      else
        coefficients[index] = Dequantize(level, q_);
      ++position;
      if (last || bits.Overrun()) break;
    }
  }
  l[0] = u[0] = dc;
  coefficients[0] = Saturate16(std::int64_t{dc} * dcScale_[luma ? 0 : 1]);
  for (int k = 1; k < 8; ++k) {
    coefficients[k] = Dequantize(l[k], q_);
    coefficients[8 * k] = Dequantize(u[k], q_);
  }
  std::copy(l, l + 8, outLeft.v);
  std::copy(u, u + 8, outUp.v);
  std::int16_t pixels[64];
  InverseTransform8x8(coefficients, tables_.intra, false, pixels);
  for (int r = 0; r < 8; ++r)
    for (int c = 0; c < 8; ++c) dst[r * stride + c] = ClampPixel(pixels[8 * r + c]);
}

bool XmvVideoCodec::RunLevel(XmvBitReader& bits, const RunLevelDescriptor& d, int& run, int& level, bool& last) {
  const int symbol = section_.DecodeSymbol(bits, d.codes);
  if (symbol < 0) return false;
  const auto s = static_cast<std::uint32_t>(symbol);
  if (s != d.escape) {
    run = section_.U8(d.run + s);
    level = section_.U8(d.level + s);
    last = s >= d.notLast;
  } else if (bits.Bit() != 0) {
    const int second = section_.DecodeSymbol(bits, d.codes);
    if (second < 0) return false;
    const auto t = static_cast<std::uint32_t>(second);
    run = section_.U8(d.run + t);
    last = t >= d.notLast;
    level = section_.U8(d.level + t) + section_.U8(d.maxLevel[last] + static_cast<std::uint32_t>(run));
  } else if (bits.Bit() != 0) {
    const int second = section_.DecodeSymbol(bits, d.codes);
    if (second < 0) return false;
    const auto t = static_cast<std::uint32_t>(second);
    level = section_.U8(d.level + t);
    last = t >= d.notLast;
    run = section_.U8(d.run + t) + section_.U8(d.maxRun[last] + static_cast<std::uint32_t>(level)) + 1;
  } else {
    last = bits.Bit() != 0;
    if (escapeLevelLength_ == 0) {
      if (q_ >= 8) {
        int zeros = 0;
        while (zeros < 6 && bits.Bit() == 0) ++zeros;
        escapeLevelLength_ = zeros + 2;
      } else {
        escapeLevelLength_ = static_cast<int>(bits.Read(3));
        if (escapeLevelLength_ == 0) escapeLevelLength_ = 8 + static_cast<int>(bits.Bit());
      }
      escapeRunLength_ = static_cast<int>(bits.Read(2)) + 3;
    }
    run = static_cast<int>(bits.Read(escapeRunLength_));
    const bool negative = bits.Bit() != 0;
    level = static_cast<int>(bits.Read(escapeLevelLength_));
    if (negative) level = -level;
    return true;
  }
  if (bits.Bit() != 0) level = -level;
  return true;
}

void XmvVideoCodec::DecodePredictedFrame(XmvBitReader& bits) {
  const std::uint32_t rowsPerSlice = rows_ / slices_;
  const std::uint32_t skipMode = bits.Read(2);
  std::fill(skipped_.begin(), skipped_.end(), 0);
  if (skipMode == 1) {
    for (auto& s : skipped_) s = static_cast<std::uint8_t>(bits.Bit());
  } else if (skipMode == 2) {
    for (std::uint32_t row = 0; row < rows_; ++row) {
      const bool whole = bits.Bit() != 0;
      for (std::uint32_t col = 0; col < cols_; ++col)
        skipped_[row * cols_ + col] = static_cast<std::uint8_t>(whole ? 1 : bits.Bit());
    }
  } else if (skipMode == 3) {
    for (std::uint32_t col = 0; col < cols_; ++col) {
      const bool whole = bits.Bit() != 0;
      for (std::uint32_t row = 0; row < rows_; ++row)
        skipped_[row * cols_ + col] = static_cast<std::uint8_t>(whole ? 1 : bits.Bit());
    }
  }
  std::uint32_t cbpTable = bits.Read012();
  if (q_ <= 10)
    cbpTable = (cbpTable + 2) % 3;
  else if (q_ <= 20)
    cbpTable = (cbpTable + 1) % 3;
  const bool filter = subpelAllowed_ && bits.Bit() != 0;
  int frameType = 0;
  bool perMacroblockType = false;
  if (adaptiveTransform_) {
    if (bits.Bit() != 0)
      frameType = static_cast<int>(bits.Read012());
    else
      perMacroblockType = true;
  }
  const bool perMacroblock = perMacroblockRunLevel_ && bits.Bit() != 0;
  std::uint32_t rlIndex = perMacroblock ? 0 : bits.Read012();
  dcTable_ = bits.Bit();
  const std::uint32_t mvTable = bits.Bit();
  if (Failed(bits)) return;

  for (std::uint32_t row = 0; row < rows_; ++row) {
    const bool firstRowOfSlice = row % rowsPerSlice == 0;
    int aboveLeftDc[3] = {dcDefault_[0], dcDefault_[1], dcDefault_[1]};
    ResetStores(leftStores_);
    for (std::uint32_t col = 0; col < cols_; ++col) {
      const Store* up = &upStores_[4 * col];
      const int capture[3] = {up[1].v[0], up[2].v[0], up[3].v[0]};
      std::int8_t* entry = &vectors_[2 * (col + 1)];
      if (skipped_[row * cols_ + col] != 0) {
        CopyMacroblock(col, row);
        entry[0] = entry[1] = 0;
        ResetMacroblockStores(col);
      } else {
        const int symbol = section_.DecodeSymbol(bits, codec::kInterMbCodes[cbpTable]);
        if (symbol < 0) return;
        const std::uint32_t coded = static_cast<std::uint32_t>(symbol) & 63;
        if ((symbol & 64) == 0) {
          const bool acPrediction = bits.Bit() != 0;
          if (perMacroblock && coded != 0) rlIndex = bits.Read012();
          std::copy(std::begin(aboveLeftDc), std::end(aboveLeftDc), aboveLeftDc_);
          DecodeIntraMacroblock(bits, col, row, coded, acPrediction, codec::kRunLevelSet2[rlIndex],
                                codec::kRunLevelSet1[rlIndex]);
          entry[0] = entry[1] = 0;
        } else {
          const Vector left{entry[-2], entry[-1]};
          const Vector above{entry[0], entry[1]};
          const Vector aboveRight{entry[2], entry[3]};
          int predictionType = -1;
          if (topLeftPrediction_ && col != 0 && !firstRowOfSlice && !filter &&
              std::max(std::abs(above.x - left.x), std::abs(above.y - left.y)) > 7)
            predictionType = static_cast<int>(bits.Bit());
          if (perMacroblock && coded != 0) rlIndex = bits.Read012();
          int macroblockType = frameType;
          bool perBlockType = false;
          if (perMacroblockType && coded != 0) {
            if (bits.Bit() == 0)
              macroblockType = static_cast<int>(bits.Read012());
            else
              perBlockType = true;
          }
          Vector predicted;
          if (firstRowOfSlice || predictionType == 0)
            predicted = left;
          else if (predictionType == 1)
            predicted = above;
          else
            predicted = {Median(left.x, above.x, aboveRight.x), Median(left.y, above.y, aboveRight.y)};
          const int mv = section_.DecodeSymbol(bits, codec::kMotionCodes[mvTable]);
          if (mv < 0) return;
          int vx, vy;
          if (mv == static_cast<int>(codec::kMotionEscape)) {
            vx = static_cast<int>(bits.Read(6));
            vy = static_cast<int>(bits.Read(6));
          } else {
            vx = section_.U8(codec::kMotionX[mvTable] + static_cast<std::uint32_t>(mv));
            vy = section_.U8(codec::kMotionY[mvTable] + static_cast<std::uint32_t>(mv));
          }
          const Vector v{WrapVector(predicted.x + vx - 32), WrapVector(predicted.y + vy - 32)};
          entry[0] = static_cast<std::int8_t>(v.x);
          entry[1] = static_cast<std::int8_t>(v.y);
          const bool shift = filter && ((v.x | v.y) & 1) != 0 && bits.Bit() != 0;
          const RunLevelDescriptor d = Descriptor(codec::kRunLevelSet1[rlIndex]);
          const int type = perBlockType ? -1 : macroblockType;
          for (std::uint32_t b = 0; b < 4; ++b)
            DecodeInterBlock(bits, 0, col * 16 + (b & 1) * 8, row * 16 + (b >> 1) * 8, v, filter, shift,
                             (coded & (0x20u >> b)) != 0, type, d);
          const Vector c{(v.x >> 1) | (v.x & 1), (v.y >> 1) | (v.y & 1)};
          DecodeInterBlock(bits, 1, col * 8, row * 8, c, false, false, (coded & 2) != 0, type, d);
          DecodeInterBlock(bits, 2, col * 8, row * 8, c, false, false, (coded & 1) != 0, type, d);
          ResetMacroblockStores(col);
        }
      }
      std::copy(std::begin(capture), std::end(capture), aboveLeftDc);
      if (Failed(bits)) return;
    }
  }
}

void XmvVideoCodec::CopyMacroblock(std::uint32_t col, std::uint32_t row) {
  const std::uint32_t ys = cols_ * 16, cs = cols_ * 8;
  for (std::uint32_t r = 0; r < 16; ++r) {
    const std::size_t offset = (std::size_t{row} * 16 + r) * ys + col * 16;
    std::memcpy(back_[0] + offset, front_[0] + offset, 16);
  }
  for (int p = 1; p < 3; ++p)
    for (std::uint32_t r = 0; r < 8; ++r) {
      const std::size_t offset = (std::size_t{row} * 8 + r) * cs + col * 8;
      std::memcpy(back_[p] + offset, front_[p] + offset, 8);
    }
}

void XmvVideoCodec::Predict(int plane, int x, int y, int hx, int hy, bool filter, bool shift,
                            std::uint8_t* pred) const {
  const int stride = static_cast<int>(PlaneStride(plane));
  const int planeHeight = static_cast<int>(plane == 0 ? rows_ * 16 : rows_ * 8);
  const std::uint8_t* ref = front_[plane];
  // The area from (x - 1, y - 1) that the filters may touch; outside the plane the nearest
  // edge pixel repeats.
  std::uint8_t area[11 * 16];
  const std::uint8_t* s;
  int ss;
  if (x >= 1 && y >= 1 && x + 9 < stride && y + 9 < planeHeight) {
    s = ref + y * stride + x;
    ss = stride;
  } else {
    for (int r = 0; r < 11; ++r) {
      const int sy = std::clamp(y - 1 + r, 0, planeHeight - 1);
      for (int c = 0; c < 11; ++c) area[r * 16 + c] = ref[sy * stride + std::clamp(x - 1 + c, 0, stride - 1)];
    }
    s = area + 16 + 1;
    ss = 16;
  }
  if (!filter) {
    const int r = rounding_ ? 0 : 1;
    for (int j = 0; j < 8; ++j) {
      const std::uint8_t* a = s + j * ss;
      std::uint8_t* o = pred + 8 * j;
      if (hx == 0 && hy == 0)
        std::memcpy(o, a, 8);
      else if (hy == 0)
        for (int i = 0; i < 8; ++i) o[i] = static_cast<std::uint8_t>((a[i] + a[i + 1] + r) >> 1);
      else if (hx == 0)
        for (int i = 0; i < 8; ++i) o[i] = static_cast<std::uint8_t>((a[i] + a[i + ss] + r) >> 1);
      else
        for (int i = 0; i < 8; ++i)
          o[i] = static_cast<std::uint8_t>((a[i] + a[i + 1] + a[i + ss] + a[i + ss + 1] + r + 1) >> 2);
    }
    return;
  }
  const int k1 = tables_.k1, k2 = tables_.k2;
  auto tap = [k1, k2](int m1, int a, int b, int p2) {
    const auto sum = static_cast<std::int16_t>((a + b) * k1 - m1 - p2 + k2);
    return static_cast<std::uint8_t>(std::clamp(sum >> 4, 0, 255));
  };
  auto H = [&](int j, int i) {
    const std::uint8_t* a = s + j * ss + i;
    return tap(a[-1], a[0], a[1], a[2]);
  };
  auto V = [&](int j, int i) {
    const std::uint8_t* a = s + j * ss + i;
    return tap(a[-ss], a[0], a[ss], a[2 * ss]);
  };
  std::uint8_t h[11][8];  // H over rows -1 .. 9
  const bool needHv = hy != 0 && (hx != 0 || shift);
  if (needHv)
    for (int j = -1; j < 10; ++j)
      for (int i = 0; i < 8; ++i) h[j + 1][i] = H(j, i);
  auto hv = [&](int j, int i) { return tap(h[j][i], h[j + 1][i], h[j + 2][i], h[j + 3][i]); };
  auto avg = [](int a, int b) { return static_cast<std::uint8_t>((a + b + 1) >> 1); };
  for (int j = 0; j < 8; ++j)
    for (int i = 0; i < 8; ++i) {
      std::uint8_t value;
      const int mode = (hx << 2) | (hy << 1) | (shift ? 1 : 0);
      switch (mode) {
        case 0: value = s[j * ss + i]; break;
        case 1: value = avg(H(j, i), s[j * ss + i]); break;
        case 4: value = H(j, i); break;
        case 5: value = avg(H(j, i), s[j * ss + i + 1]); break;
        case 2: value = V(j, i); break;
        case 3: value = avg(V(j, i), hv(j, i)); break;
        case 6: value = hv(j, i); break;
        default: value = avg(hv(j, i), V(j, i + 1)); break;
      }
      pred[8 * j + i] = value;
    }
}

void XmvVideoCodec::DecodeInterBlock(XmvBitReader& bits, int plane, std::uint32_t bx, std::uint32_t by, Vector v,
                                     bool filter, bool shift, bool coded, int type, const RunLevelDescriptor& d) {
  if (error_) return;
  const int x = (v.x + 2 * static_cast<int>(bx)) >> 1;
  const int y = (v.y + 2 * static_cast<int>(by)) >> 1;
  std::uint8_t pred[64];
  Predict(plane, x, y, v.x & 1, v.y & 1, filter, shift, pred);
  const std::uint32_t stride = PlaneStride(plane);
  std::uint8_t* dst = back_[plane] + std::size_t{by} * stride + bx;
  if (!coded) {
    for (int r = 0; r < 8; ++r) std::memcpy(dst + r * stride, pred + 8 * r, 8);
    return;
  }
  if (type < 0) type = static_cast<int>(bits.Read012());
  std::int16_t residual[64] = {};
  auto readCoefficients = [&](std::uint32_t scan, int cap, std::int16_t* coefficients) {
    int position = 0;
    for (;;) {
      int run, level;
      bool last;
      if (!RunLevel(bits, d, run, level, last)) return false;
      position = std::min(position + run, cap);
      const int index = section_.U8(scan + static_cast<std::uint32_t>(position)) & cap;
      coefficients[index] = Dequantize(level, q_);
      ++position;
      if (last || bits.Overrun()) return true;
    }
  };
  if (type == 0) {
    std::int16_t coefficients[64] = {};
    if (!readCoefficients(codec::kInterScan8x8, 63, coefficients)) {
      error_ = true;
      return;
    }
    InverseTransform8x8(coefficients, tables_.inter, true, residual);
  } else {
    const std::uint32_t pattern = bits.Read012();
    const bool halfCoded[2] = {pattern != 0, pattern != 2};
    for (int a = 0; a < 2; ++a) {
      if (!halfCoded[a]) continue;
      std::int16_t coefficients[32] = {};
      std::int16_t half[32];
      if (!readCoefficients(type == 1 ? codec::kInterScan8x4 : codec::kInterScan4x8, 31, coefficients)) {
        error_ = true;
        return;
      }
      if (type == 1) {
        InverseTransform8x4(coefficients, half);
        for (int r = 0; r < 4; ++r) std::memcpy(residual + (4 * a + r) * 8, half + 8 * r, 16);
      } else {
        InverseTransform4x8(coefficients, half);
        for (int r = 0; r < 8; ++r) std::memcpy(residual + 8 * r + 4 * a, half + 4 * r, 8);
      }
    }
  }
  for (int r = 0; r < 8; ++r)
    for (int c = 0; c < 8; ++c) dst[r * stride + c] = ClampPixel(pred[8 * r + c] + residual[8 * r + c]);
}

void XmvVideoCodec::ToYuy2(std::uint8_t* destination, std::uint32_t pitch) const {
  if (section_.Empty() || destination == nullptr) return;
  const std::uint32_t ys = cols_ * 16, cs = cols_ * 8;
  for (std::uint32_t y = 0; y < height_; ++y) {
    const std::uint8_t* luma = front_[0] + std::size_t{y} * ys;
    const std::uint8_t* u = front_[1] + std::size_t{y / 2} * cs;
    const std::uint8_t* v = front_[2] + std::size_t{y / 2} * cs;
    std::uint8_t* out = destination + std::size_t{y} * pitch;
    for (std::uint32_t x = 0; x + 1 < width_; x += 2) {
      out[0] = luma[x];
      out[1] = u[x / 2];
      out[2] = luma[x + 1];
      out[3] = v[x / 2];
      out += 4;
    }
  }
}

}  // namespace xmv
