// Compares the mixer with a plain model that follows the mixing rules one sample and one
// fetch at a time, over random voices of every kind. The mixer decodes samples in runs,
// keeps two ADPCM blocks and filters whole frames; none of that may change a single output.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "audio/vp/VpFrontEnd.h"
#include "audio/vp/VpMemoryMap.h"
#include "audio/vp/VpVoiceEngine.h"

namespace {

using zov::audio::vp::DecodeAdpcmBlock;
using zov::audio::vp::VpFrontEnd;
using zov::audio::vp::VpMemory;
using zov::audio::vp::VpMemoryMap;
using zov::audio::vp::VpVoiceEngine;
using zov::audio::vp::VpVoiceRecord;

// Keeps its own playing state for each voice but reads the registers afresh in each frame. It must
// therefore mix once for each engine frame, with no register write in between, or the two drift
// apart. Both sides call DecodeAdpcmBlock, so an error inside that function would not show up
// here.
class ModelMixer {
 public:
  ModelMixer(const VpFrontEnd& fe, VpMemory& memory) : fe_(fe), memory_(memory), states_(256) {
    // 1280 steps divide the gain by ten: entry 0 is 32768 and entry 1280 is 3276.8, rounded to
    // 3277.
    for (int i = 0; i < 4096; ++i) gain_[i] = static_cast<std::int32_t>(std::lround(std::pow(10.0, -i / 1280.0) * 32768.0));
  }

  void Mix(std::int32_t* out) {
    std::vector<std::int64_t> acc(1024, 0);
    for (unsigned v = 0; v < 256; ++v) MixVoice(v, acc);
    for (unsigned b = 0; b < 32; ++b) {
      for (unsigned s = 0; s < 32; ++s) {
        // The shift comes before the clamp, so headroom can bring an overflowing sum back into 24
        // bits. The 64-bit sum keeps the full value until then.
        out[b * 32 + s] = static_cast<std::int32_t>(std::clamp<std::int64_t>(acc[b * 32 + s] >> fe_.SubmixHeadroom(b), -0x800000, 0x7FFFFF));
      }
    }
  }
  std::uint32_t Position(unsigned v) const { return static_cast<std::uint32_t>(states_[v].pos >> 32); }
  // A voice-on changes the count at once, but the state restarts only at the next mix. Comparing
  // the counts makes a restarted voice read as unfinished in between.
  bool Finished(unsigned v) const { return states_[v].on_count == fe_.Voice(v).on_count && states_[v].finished; }
  std::array<std::uint8_t, 1024> notes{};

 private:
  // Playing state that a voice-on resets as a whole. The position is 32.32 fixed point, and for a
  // stream it counts from the start of the current segment. A key of -1 means that no ADPCM block
  // is cached.
  struct State {
    std::uint32_t on_count = 0;
    std::uint64_t pos = 0;
    bool finished = false;
    // The longest reach back is 30 taps plus a delay of 64, so 128 entries are enough, and a power
    // of two lets the index wrap with a mask.
    std::int32_t history[128] = {};
    std::uint32_t w = 0;
    std::int32_t filter[5] = {};
    std::int64_t key = -1;
    std::int16_t cache[128] = {};
    int ssl = 0;
    std::uint32_t played = 0;
  };

  // Splits a read at page ends, because neighbouring pages may point to unrelated guest addresses.
  // Two bytes at 0xFFF become one byte from page 0 and one from page 1.
  void ReadSge(std::uint32_t x, std::uint8_t* out, std::uint32_t n) {
    while (n > 0) {
      const std::uint32_t piece = std::min(n, 4096 - (x & 0xFFF));
      memory_.Read(fe_.SgePage((x >> 12) & 0x7FFF) + (x & 0xFFF), out, piece);
      out += piece;
      x += piece;
      n -= piece;
    }
  }

  void Decode(State& t, const std::uint8_t* raw, unsigned channels) {
    std::uint32_t words[18];
    for (unsigned i = 0; i < 9 * channels; ++i) {
      words[i] = raw[4 * i] | raw[4 * i + 1] << 8 | raw[4 * i + 2] << 16 | std::uint32_t{raw[4 * i + 3]} << 24;
    }
    // The words of the channels alternate in a block, so channel c starts at word c, and its
    // samples land interleaved in the cache.
    for (unsigned c = 0; c < channels; ++c) DecodeAdpcmBlock(words + c, t.cache + c, channels);
  }

  // The interpolation also asks for the sample after the last one. With a loop from 4 to 9, index
  // 10 becomes 4; without a loop it reads as silence.
  int BufferSample(State& t, const VpVoiceRecord& r, std::uint64_t f, unsigned c) {
    const bool loop = (r.format >> 25) & 1;
    const std::uint64_t end = r.end_offset, ls = r.loop_start;
    if (f > end) {
      // A loop start beyond the end counts as no loop. This also keeps the length below from being
      // zero, which would divide by zero.
      if (!loop || end < ls) return 0;
      f = (f - end - 1) % (end - ls + 1) + ls;
    }
    const std::uint32_t ch = ((r.format >> 27) & 1) ? 2 : 1;
    const auto i = static_cast<std::uint32_t>(f);
    std::uint8_t b[72] = {};
    switch (r.format >> 30) {
      case 0: ReadSge(r.buffer_base + i * ch + c, b, 1); return (b[0] - 128) << 8;
      case 1: ReadSge(r.buffer_base + (i * ch + c) * 2, b, 2); return static_cast<std::int16_t>(b[0] | b[1] << 8);
      case 2:
        // One block holds 64 samples in 36 bytes per channel, so sample 130 comes from block 2,
        // entry 2. The key is the block number alone, and a voice-on clears it.
        if (t.key != (i >> 6)) {
          ReadSge(r.buffer_base + (i >> 6) * ch * 36, b, ch * 36);
          Decode(t, b, ch);
          t.key = i >> 6;
        }
        return t.cache[(i & 63) * ch + c];
      default: return 0;
    }
  }

  // Reads sample f of segment g. When f lies past the segment it looks into the next one, or into
  // the first segment of the other list, without changing the voice's state. It looks one segment
  // ahead, so an empty follower gives silence.
  int StreamSample(State& t, const VpVoiceRecord& r, std::uint32_t g, std::uint64_t f, unsigned c) {
    const std::uint32_t len = fe_.SslLengthWord(g) & 0xFFFF;
    if (f >= len) {
      const std::uint32_t cur = t.ssl ? r.ssl_b : r.ssl_a, other = t.ssl ? r.ssl_a : r.ssl_b;
      if (t.played + 1 < (cur & 0xFF)) g = g + 1;
      else if (other & 0xFF) g = (other >> 8) & 0xFFFF;
      else return 0;
      if (f - len >= (fe_.SslLengthWord(g) & 0xFFFF)) return 0;
      f -= len;
    }
    const std::uint32_t lw = fe_.SslLengthWord(g), off = fe_.SslOffsetWord(g);
    const std::uint32_t chs = (lw >> 23) & 1 ? 2 : 1;
    const auto i = static_cast<std::uint32_t>(f);
    // The segment's own length word sets its channel count. In a mono segment c % 1 is 0, so both
    // channels of a stereo voice read the same sample.
    const std::uint32_t j = c % chs + i * chs;
    std::uint8_t b[72] = {};
    switch ((lw >> 16) & 3) {
      case 0: memory_.Read(off + j, b, 1); return (b[0] - 128) << 8;
      case 1: memory_.Read(off + 2 * j, b, 2); return static_cast<std::int16_t>(b[0] | b[1] << 8);
      case 2: {
        // Block numbers repeat from segment to segment, so the segment goes into the key above bit
        // 24. A 16-bit length gives at most 1024 blocks, which stay well below that bit.
        const std::int64_t key = std::int64_t{i >> 6} | std::int64_t{g} << 24;
        if (t.key != key) {
          memory_.Read(off + chs * (i / 64) * 36, b, chs * 36);
          Decode(t, b, chs);
          t.key = key;
        }
        return t.cache[c % chs + (i & 63) * chs];
      }
      default: return 0;
    }
  }

  void MixVoice(unsigned v, std::vector<std::int64_t>& acc) {
    const VpVoiceRecord& r = fe_.Voice(v);
    State& t = states_[v];
    if (r.on_count != t.on_count) {
      t = State{};
      t.on_count = r.on_count;
      t.pos = r.current_offset_flag ? std::uint64_t{r.current_offset} << 32 : 0;
    }
    if (!r.active || r.paused || t.finished) return;
    const bool stereo = (r.format >> 27) & 1, stream = (r.format >> 24) & 1, loop = (r.format >> 25) & 1;
    // The pitch is a signed exponent in 1/4096 octave: 0 steps one sample per output, 4096 steps
    // two and -4096 half a sample.
    const auto step = static_cast<std::uint64_t>(std::nearbyint(std::exp2(static_cast<std::int16_t>(r.pitch >> 16) / 4096.0) * 4294967296.0));
    const bool hrir = (r.hrir_entry & 0xFFFF) != 0xFFFF;
    int lc[31] = {}, rc[31] = {}, ld = 0, rd = 0;
    if (hrir) {
      const std::uint32_t* e = fe_.HrirEntry(r.hrir_entry & 0x1FF);
      // Taps are sign and magnitude, not two's complement: 0x8A is -10.
      auto sm = [](std::uint32_t b) { return (b & 0x80) ? -int(b & 0x7F) : int(b & 0x7F); };
      for (int k = 0; k < 31; ++k) {
        lc[k] = sm((e[k / 2] >> ((k & 1) ? 16 : 0)) & 0xFF);
        rc[k] = sm((e[k / 2] >> ((k & 1) ? 24 : 8)) & 0xFF);
      }
      // The top seven bits are a signed delay. A positive value delays the left ear and a negative
      // one the right, so at least one ear has no delay.
      const int d = static_cast<std::int32_t>(e[15]) >> 25;
      ld = d > 0 ? d : 0;
      rd = d < 0 ? -d : 0;
    }
    for (unsigned s = 0; s < 32; ++s) {
      std::uint32_t g = 0;
      if (stream) {
        bool found = false;
        // Each step finds the segment, passes one, or changes lists. The limit ends the walk when
        // both lists hold nothing but empty segments, which would otherwise go round forever.
        for (int walk = 0; walk < 34 && !found; ++walk) {
          const std::uint32_t S = t.ssl ? r.ssl_b : r.ssl_a, n = S & 0xFF;
          if (t.played < n) {
            const std::uint32_t seg = ((S >> 8) & 0xFFFF) + t.played;
            const std::uint32_t len = fe_.SslLengthWord(seg) & 0xFFFF;
            if ((t.pos >> 32) < len) {
              g = seg;
              found = true;
            } else {
              // The part of the position beyond the segment carries over, fraction included, so
              // playback stays in step across the boundary.
              t.pos -= std::uint64_t{len} << 32;
              ++t.played;
            }
          } else if (n || t.played) {
            notes[v * 4 + t.ssl] = 1;
            t.ssl ^= 1;
            t.played = 0;
          } else {
            break;
          }
        }
        // Leaves the position and list state as they are, and the rest of this frame stays silent.
        if (!found) return;
      } else {
        std::uint64_t p = t.pos >> 32;
        if (p > r.end_offset) {
          if (!loop || r.end_offset < r.loop_start) {
            t.finished = true;
            return;
          }
          const std::uint64_t L = std::uint64_t{r.end_offset} - r.loop_start + 1;
          // Removes whole loop lengths, since a high pitch can jump over several loops at once.
          // For a loop from 4 to 9, position 23 loses 18 and becomes 5.
          p -= (p - r.loop_start) / L * L;
          t.pos = p << 32 | (t.pos & 0xFFFFFFFF);
        }
      }
      const std::uint64_t p = t.pos >> 32;
      const std::int64_t f = (t.pos >> 16) & 0xFFFF;
      std::int32_t ch[2] = {};
      for (unsigned c = 0; c < (stereo ? 2u : 1u); ++c) {
        const std::int64_t a = stream ? StreamSample(t, r, g, p, c) : BufferSample(t, r, p, c);
        const std::int64_t b = stream ? StreamSample(t, r, g, p + 1, c) : BufferSample(t, r, p + 1, c);
        // The shift rounds toward minus infinity, also for falling samples, so a result can differ
        // by one from a division that rounds toward zero.
        ch[c] = static_cast<std::int32_t>(a + ((f * (b - a)) >> 16));
      }
      if (!stereo) ch[1] = ch[0];
      t.pos += step;
      std::int64_t hl = ch[0], hr = ch[0];
      if (hrir) {
        // The new sample is stored before the sums, so tap 0 without delay reads the current
        // sample. Only the first channel feeds the filter.
        t.history[t.w & 127] = ch[0];
        std::int64_t L = 0, R = 0;
        for (int k = 0; k < 31; ++k) {
          L += std::int64_t{t.history[(t.w - k - ld) & 127]} * lc[k];
          R += std::int64_t{t.history[(t.w - k - rd) & 127]} * rc[k];
        }
        ++t.w;
        hl = L >> 9;
        hr = R >> 9;
      }
      for (unsigned i = 0; i < 8; ++i) {
        std::int64_t x = ((i & 1) && stereo) ? ch[1] : ch[0];
        // Slots 0 and 1 take the left ear and slots 2 and 3 the right; slots 4 to 7 keep the dry
        // signal.
        if (hrir && i < 4) x = i < 2 ? hl : hr;
        if (((r.misc >> 16) & 3) == 3 && i <= 4) {
          const std::int64_t c = i < 4 ? (r.filter_coefficients & 0xFFFF) : (r.filter_coefficients >> 16);
          // Coefficient 0 passes the input through, and 0x8000 moves the state half of the way.
          // Slots 0 to 3 share a coefficient but each has its own state.
          const std::int64_t y = t.filter[i] + (((x - t.filter[i]) * (65536 - c)) >> 16);
          t.filter[i] = static_cast<std::int32_t>(y);
          x = y;
        }
        acc[r.SlotMixbin(i) * 32 + s] += (gain_[r.SlotAttenuation(i)] * x * 256) >> 15;
      }
    }
  }

  const VpFrontEnd& fe_;
  VpMemory& memory_;
  std::vector<State> states_;
  std::int64_t gain_[4096];
};

// Random but valid programming: data blocks behind SGE pages and stream segments, voices of
// every container, mode and filter, then changes while they play.
class RandomScene {
 public:
  // One generator makes each choice, so the seed reproduces a scene. Adding or moving a draw
  // changes everything after it.
  explicit RandomScene(unsigned seed) : rng_(seed) {
    for (unsigned i = 0; i < 6; ++i) {
      std::vector<std::uint8_t> block(Uniform(3000, 12000));
      for (auto& b : block) b = static_cast<std::uint8_t>(rng_());
      blocks_.push_back(std::make_unique<std::vector<std::uint8_t>>(std::move(block)));
      const std::vector<std::uint8_t>& b = *blocks_.back();
      // Odd blocks start inside their first page, so reads of its first bytes find nothing.
      const std::uint32_t guest = map_.Map(b.data(), static_cast<std::uint32_t>(b.size()), (i & 1) ? Uniform(1, 0xFFF) : 0);
      guests_.push_back(guest);
      first_page_.push_back(next_page_);
      // The offset inside the first page counts toward the size, or a block that starts late in
      // its page would lose its last page.
      for (std::uint32_t at = 0; at < b.size() + (guest & 0xFFF); at += 4096) {
        fe_->Write(0x804, next_page_++);
        fe_->Write(0x808, (guest & ~0xFFFu) + at);
      }
      ++next_page_;  // a page left at 0: nothing mapped there
    }
    fe_->Write(0x190, 0);
    for (unsigned s = 0; s < 40; ++s) {
      const unsigned block = Uniform(0, 5);
      // Some segments start a little before their block, in unmapped memory.
      const std::uint32_t before = Uniform(0, 3) == 0 ? Uniform(1, 300) : 0;
      fe_->Write(0x600 + 8 * s, guests_[block] + Uniform(0, static_cast<std::uint32_t>(blocks_[block]->size())) - before);
      fe_->Write(0x604 + 8 * s, Uniform(0, 400) | Uniform(0, 3) << 16 | Uniform(0, 31) << 18 | Uniform(0, 1) << 23);
    }
    for (unsigned b = 0; b < 32; ++b) fe_->Write(0x200 + 4 * b, Uniform(0, 2));
    // Programs every seventh entry; Program rounds its choice down to a multiple of seven, so it
    // picks from these.
    for (unsigned e = 0; e < 512; e += 7) {
      fe_->Write(0x160, e);
      for (unsigned k = 0; k < 16; ++k) fe_->Write(0x400 + 4 * k, static_cast<std::uint32_t>(rng_()));
    }
    for (unsigned i = 0; i < 48; ++i) Program(Uniform(0, 255));
  }

  std::uint32_t Uniform(std::uint32_t lo, std::uint32_t hi) { return std::uniform_int_distribution<std::uint32_t>(lo, hi)(rng_); }

  // The select write must come first, and the offset must follow voice-on, which would clear its
  // flag. The voice is released last, once its settings are in place.
  void Program(unsigned v) {
    VpFrontEnd& fe = *fe_;
    fe.Write(0x2F8, v);
    fe.Write(0x300, static_cast<std::uint32_t>(rng_()));
    const bool stream = Uniform(0, 3) == 0;
    fe.Write(0x304, Uniform(0, 3) << 30 | Uniform(0, 1) << 27 | Uniform(0, 1) << 25 | (stream ? 1u : 0u) << 24 |
                        Uniform(0, 0x3FF));
    for (std::uint32_t m : {0x360u, 0x364u, 0x368u}) fe.Write(m, static_cast<std::uint32_t>(rng_()) & 0x3FF03FF3u);
    const int pitch = Uniform(0, 3) == 0 ? static_cast<int>(Uniform(0, 65535)) - 32768 : static_cast<int>(Uniform(0, 12000)) - 8000;
    fe.Write(0x37C, static_cast<std::uint32_t>(static_cast<std::uint16_t>(pitch)) << 16);
    fe.Write(0x318, Uniform(0, 3) << 16);
    fe.Write(0x378, static_cast<std::uint32_t>(rng_()));
    fe.Write(0x31C, Uniform(0, 1) ? 0xFFFF : Uniform(0, 511) / 7 * 7);
    const unsigned block = Uniform(0, 5);
    fe.Write(0x3A0, (first_page_[block] << 12) + Uniform(0, 300));
    const std::uint32_t end = Uniform(0, 3) == 0 ? Uniform(0, 40) : Uniform(0, 9000);
    fe.Write(0x3DC, end);
    // One voice in six gets a loop start past its end, so a looping voice has to finish instead.
    fe.Write(0x3A4, Uniform(0, 5) == 0 ? end + 3 : Uniform(0, end));
    // Up to four segments from 30 at most reach segment 33, inside the 40 that were programmed.
    fe.Write(0x320, Uniform(0, 4) | Uniform(0, 30) << 8);
    fe.Write(0x35C, Uniform(0, 4) | Uniform(0, 30) << 8);
    fe.Write(0x124, v);
    if (Uniform(0, 2) == 0) fe.Write(0x3D8, Uniform(0, 500));
    fe.Write(0x140, Uniform(0, 7) == 0 ? (1u << 18 | v) : v);
  }

  VpFrontEnd& Fe() { return *fe_; }
  VpMemoryMap& Map() { return map_; }

 private:
  std::mt19937 rng_;
  std::unique_ptr<VpFrontEnd> fe_ = std::make_unique<VpFrontEnd>();
  VpMemoryMap map_;
  std::vector<std::unique_ptr<std::vector<std::uint8_t>>> blocks_;
  std::vector<std::uint32_t> guests_, first_page_;
  std::uint32_t next_page_ = 1;
};

// Compares output, notifications, positions and finished flags after each frame, so a state error
// is caught even while the voice is silent. Reprogramming happens before both mixers run, so they
// see the same registers.
TEST(VpVoiceEngineModelTest, MatchesThePlainModelOnRandomVoices) {
  for (unsigned seed = 1; seed <= 12; ++seed) {
    RandomScene scene(seed);
    VpVoiceEngine engine(scene.Fe(), scene.Map());
    auto model = std::make_unique<ModelMixer>(scene.Fe(), scene.Map());
    std::array<std::uint8_t, 1024> notes{};
    engine.SetNotifications(notes.data());
    std::vector<std::int32_t> ours(1024), theirs(1024);
    for (unsigned frame = 0; frame < 40; ++frame) {
      if (frame % 10 == 9) {
        for (int i = 0; i < 8; ++i) scene.Program(scene.Uniform(0, 255));  // restarts and new settings
        scene.Fe().Write(0x140, scene.Uniform(0, 255));                  // a held voice goes on
      }
      engine.MixFrame(ours.data());
      model->Mix(theirs.data());
      ASSERT_EQ(ours, theirs) << "seed " << seed << " frame " << frame;
      ASSERT_EQ(notes, model->notes) << "seed " << seed << " frame " << frame;
      for (unsigned v = 0; v < 256; ++v) {
        ASSERT_EQ(engine.GetVoicePosition(v), model->Position(v)) << "seed " << seed << " voice " << v;
        ASSERT_EQ(engine.IsVoiceFinished(v), model->Finished(v)) << "seed " << seed << " voice " << v;
      }
    }
  }
}

}  // namespace
