/*
 * Packs PCM into a sound chunk with fixed costs instead of fitted codes. Every byte position of a
 * sample frame gets the same full tree, so each difference byte takes eight bits. Header and trees
 * come first, then the first frame's plain values, then the differences.
 */
#include "support/sound_pack.h"

#include "support/fvo_writer.h"

namespace fvotest {

namespace {

// A 1 bit opens a branch and a 0 bit a leaf with its byte; eight levels make 256 leaves, each
// reached by its own bits.
void PerfectTree(BitWriter& w, int depth = 0, uint32_t prefix = 0) {
  if (depth == 8) {
    w.Put(0, 1);
    w.Put(prefix, 8);
    return;
  }
  w.Put(1, 1);
  PerfectTree(w, depth + 1, prefix << 1);
  PerfectTree(w, depth + 1, (prefix << 1) | 1);
}

void PutDelta(BitWriter& w, uint32_t d) {
  for (int b = 7; b >= 0; --b) w.Put((d >> b) & 1, 1);
}

}  // namespace

std::vector<uint8_t> PackSoundChunk(const uint8_t* pcm, uint32_t bytes, bool wide, bool stereo) {
  const int channels = stereo ? 2 : 1, width = wide ? 2 : 1;
  const uint32_t frameBytes = uint32_t(channels * width);
  const uint32_t frames = bytes / frameBytes;
  BitWriter w;
  w.Put(bytes, 32);
  w.Put(1 | (stereo ? 2 : 0) | (wide ? 4 : 0), 3);
  for (int t = 0; t < channels * width; ++t) {
    w.Put(1, 1);
    PerfectTree(w);
    w.Put(0, 1);
  }
  auto sample = [&](uint32_t f, int ch) {
    const uint8_t* p = pcm + f * frameBytes + ch * width;
    return wide ? uint32_t(p[0] | p[1] << 8) : uint32_t(p[0]);
  };
  if (frames) {
    // Start values: right before left, high byte before low byte.
    for (int ch = channels - 1; ch >= 0; --ch) {
      if (wide) w.Put(sample(0, ch) >> 8, 8);
      w.Put(sample(0, ch) & 0xFF, 8);
    }
  }
  for (uint32_t f = 1; f < frames; ++f)
    for (int ch = 0; ch < channels; ++ch) {
      // The difference wraps: from 250 to 3 in 8 bits it is 9, since 250 + 9 - 256 = 3.
      const uint32_t d = (sample(f, ch) - sample(f - 1, ch)) & (wide ? 0xFFFF : 0xFF);
      PutDelta(w, d & 0xFF);
      if (wide) PutDelta(w, d >> 8);
    }
  std::vector<uint8_t> out = w.Data();
  while (out.size() % 4) out.push_back(0);
  return out;
}

}  // namespace fvotest
