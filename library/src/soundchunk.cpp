/*
 * Unpacks one delta-coded sound chunk into a ring of plain samples. The chunk's bits are read
 * strictly in order: three flag bits, one optional byte tree per output byte of a sample frame,
 * the start values, then the deltas. ChunkBits wraps the tree reader's bit source, so the trees
 * and the samples share one read position. The ring is written through a local pointer, so the
 * caller must advance its own write position and counts.
 */
#include "soundchunk.h"

#include <algorithm>

#include "trees.h"

namespace flivo {

namespace {

// Bit reader that reads zeros past the end of the chunk.
class ChunkBits {
 public:
  ChunkBits(const uint8_t* data, size_t size) : bits_(data, size) {}
  TreeBits& raw() { return bits_; }
  uint32_t Bits(unsigned n) {
    uint32_t v = 0;
    bits_.Bits(n, &v);
    return v;
  }
  // A delta from a tree; an absent tree or exhausted bits give what the
  // walk reached so far (0 for no tree).
  uint32_t Delta(const ByteTree& tree) {
    if (tree.count == 0) return 0;
    uint32_t pos = 0;
    // The top bit marks a leaf. Otherwise a 0 bit steps to the next word and a 1 bit jumps ahead
    // by the word's byte offset, so a word of 12 skips 3 words.
    while (!(tree.words[pos] & 0x80000000u)) {
      uint32_t bit = 0;
      bits_.Bit(&bit);
      pos = bit ? pos + tree.words[pos] / 4 : pos + 1;
    }
    return tree.words[pos] & 0xFF;
  }

 private:
  TreeBits bits_;
};

}  // namespace

void DecodeSoundChunk(const uint8_t* source, size_t sourceSize, uint32_t length, uint8_t* work,
                      uint8_t* ringStart, uint8_t* ringEnd, uint8_t* writePos) {
  ChunkBits in(source, sourceSize);
  const uint32_t flags = in.Bits(3);
  if (!(flags & 1)) return;
  const bool stereo = flags & 2, wide = flags & 4;
  const int treeCount = (stereo ? 2 : 1) * (wide ? 2 : 1);
  // The shared work area holds the four 2048-byte trees.
  auto* local = reinterpret_cast<ByteTree*>(work);
  for (int t = 0; t < treeCount; ++t) {
    uint32_t present = 0;
    in.raw().Bit(&present);
    local[t].count = 0;
    if (present && !ReadByteTree(in.raw(), &local[t])) local[t].count = 0;
  }
  const uint32_t frameBytes = (stereo ? 2u : 1u) * (wide ? 2u : 1u);
  const size_t ringSize = static_cast<size_t>(ringEnd - ringStart);
  uint32_t frames = std::min<size_t>(length, ringSize) / frameBytes;
  if (frames == 0 || writePos < ringStart || writePos >= ringEnd) return;

  uint8_t* p = writePos;
  auto put = [&](uint8_t b) {
    *p++ = b;
    if (p == ringEnd) p = ringStart;
  };
  auto put16 = [&](uint32_t v) {
    put(static_cast<uint8_t>(v));
    put(static_cast<uint8_t>(v >> 8));
  };

  uint32_t left = 0, right = 0;
  if (!wide) {
    if (stereo) {
      right = in.Bits(8);
      left = in.Bits(8);
    } else {
      left = in.Bits(8);
    }
  } else {
    // Start values come right channel first and high byte first, while the samples go out left
    // first and low byte first.
    if (stereo) {
      right = in.Bits(8) << 8;
      right |= in.Bits(8);
      left = in.Bits(8) << 8;
      left |= in.Bits(8);
    } else {
      left = in.Bits(8) << 8;
      left |= in.Bits(8);
    }
  }
  for (uint32_t f = 0;; ++f) {
    if (wide) {
      put16(left);
      if (stereo) put16(right);
    } else {
      put(static_cast<uint8_t>(left));
      if (stereo) put(static_cast<uint8_t>(right));
    }
    // The start values are the first frame, so n frames use up only n - 1 sets of deltas.
    if (f + 1 == frames) break;
    if (wide) {
      uint32_t lo = in.Delta(local[0]), hi = in.Delta(local[1]);
      left = (left + lo + (hi << 8)) & 0xFFFF;
      if (stereo) {
        lo = in.Delta(local[2]);
        hi = in.Delta(local[3]);
        right = (right + lo + (hi << 8)) & 0xFFFF;
      }
    } else {
      left = (left + in.Delta(local[0])) & 0xFF;
      if (stereo) right = (right + in.Delta(local[1])) & 0xFF;
    }
  }
}

}  // namespace flivo
