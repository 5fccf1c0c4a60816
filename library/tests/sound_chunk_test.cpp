// Compressed sound chunks: flag bits, trees, start values, deltas and the
// ring the samples go to.
#include <gtest/gtest.h>

#include <vector>

#include "alloc.h"
#include "soundchunk.h"
#include "support/fvo_writer.h"

using namespace fvotest;

namespace {

// An 8-bit tree of one leaf: no bits per delta.
void OneLeaf(BitWriter& w, uint8_t v) {
  w.Put(1, 1);  // present
  w.Put(0, 1);
  w.Put(v, 8);
  w.Put(0, 1);  // closing bit
}
// An 8-bit tree of two leaves: bit 0 gives a, bit 1 gives b.
void TwoLeaves(BitWriter& w, uint8_t a, uint8_t b) {
  w.Put(1, 1);
  w.Put(1, 1);
  w.Put(0, 1);
  w.Put(a, 8);
  w.Put(0, 1);
  w.Put(b, 8);
  w.Put(0, 1);
}

struct Work {
  uint8_t* p = static_cast<uint8_t*>(AlignedAllocQuiet(flivo::kSoundWorkSize));
  ~Work() { AlignedFree(p); }
};

std::vector<uint8_t> Decode(const Bytes& src, uint32_t length, size_t ring = 64, size_t at = 0) {
  Work work;
  std::vector<uint8_t> out(ring, 0xEE);
  flivo::DecodeSoundChunk(src.data(), src.size(), length, work.p, out.data(), out.data() + ring, out.data() + at);
  return out;
}

TEST(SoundChunk, DataPresentBitClearWritesNothing) {
  BitWriter w;
  w.Put(6, 3);  // stereo and 16-bit but no data
  w.Put(0xFF, 8);
  auto out = Decode(w.Data(), 8);
  EXPECT_EQ(out, std::vector<uint8_t>(64, 0xEE));
}

TEST(SoundChunk, StartValuesAndDeltaArithmetic) {
  struct Case {
    const char* name;
    Bytes chunk;
    uint32_t length;
    std::vector<uint8_t> expected;
  };
  std::vector<Case> cases;
  {  // 16-bit mono, one sample frame: absent trees, high byte first
    BitWriter w;
    w.Put(5, 3);
    w.Put(0, 1);
    w.Put(0, 1);
    w.Put(0x12, 8);
    w.Put(0x34, 8);
    cases.push_back({"one 16-bit sample", w.Data(), 2, {0x34, 0x12}});
  }
  {  // 8-bit stereo: right then left start values; a frame holds left then right
    BitWriter w;
    w.Put(3, 3);
    OneLeaf(w, 1);
    OneLeaf(w, 2);
    w.Put(0x10, 8);
    w.Put(0x20, 8);
    cases.push_back({"stereo start order", w.Data(), 4, {0x20, 0x10, 0x21, 0x12}});
  }
  {  // 0x12FF + low 0xFF, high 0x00 = 0x13FE
    BitWriter w;
    w.Put(5, 3);
    OneLeaf(w, 0xFF);
    OneLeaf(w, 0x00);
    w.Put(0x12, 8);
    w.Put(0xFF, 8);
    cases.push_back({"carry into the high byte", w.Data(), 4, {0xFF, 0x12, 0xFE, 0x13}});
  }
  {  // 0x0000 + low 0x01, high 0xFF = 0xFF01
    BitWriter w;
    w.Put(5, 3);
    OneLeaf(w, 0x01);
    OneLeaf(w, 0xFF);
    w.Put(0, 8);
    w.Put(0, 8);
    cases.push_back({"high byte wraps", w.Data(), 4, {0x00, 0x00, 0x01, 0xFF}});
  }
  {  // 8-bit mono with coded deltas +1 (bit 0) and -1 (bit 1), wrapping at 256
    BitWriter w;
    w.Put(1, 3);
    TwoLeaves(w, 1, 0xFF);
    w.Put(0xFF, 8);
    w.Put(0b1100, 4);  // +1 +1 -1 -1
    cases.push_back({"8-bit deltas", w.Data(), 5, {0xFF, 0x00, 0x01, 0x00, 0xFF}});
  }
  {  // 16-bit stereo: right high, right low, left high, left low
    BitWriter w;
    w.Put(7, 3);
    for (uint8_t v : {0x01, 0x00, 0x02, 0x00}) OneLeaf(w, v);
    for (uint8_t v : {0xAA, 0xBB, 0x11, 0x22}) w.Put(v, 8);
    cases.push_back({"16-bit stereo", w.Data(), 8, {0x22, 0x11, 0xBB, 0xAA, 0x23, 0x11, 0xBD, 0xAA}});
  }
  for (const Case& c : cases) {
    auto out = Decode(c.chunk, c.length);
    std::vector<uint8_t> got(out.begin(), out.begin() + c.expected.size());
    EXPECT_EQ(got, c.expected) << c.name;
    EXPECT_EQ(out[c.expected.size()], 0xEE) << c.name << ": wrote past the length";
  }
}

TEST(SoundChunk, RingWrapAndDamagedChunks) {
  BitWriter w;
  w.Put(1, 3);
  OneLeaf(w, 1);
  w.Put(10, 8);
  // Ends exactly at the ring end: nothing wraps.
  auto exact = Decode(w.Data(), 4, 8, 4);
  EXPECT_EQ(exact, (std::vector<uint8_t>{0xEE, 0xEE, 0xEE, 0xEE, 10, 11, 12, 13}));
  // Runs past the end: continues at the ring start, ends at 4 + 6 - 8.
  auto wrapped = Decode(w.Data(), 6, 8, 4);
  EXPECT_EQ(wrapped, (std::vector<uint8_t>{14, 15, 0xEE, 0xEE, 10, 11, 12, 13}));
  // A length that is not whole 16-bit frames stops after the last whole frame.
  BitWriter w16;
  w16.Put(5, 3);
  OneLeaf(w16, 1);
  OneLeaf(w16, 0);
  w16.Put(0, 8);
  w16.Put(0, 8);
  auto odd = Decode(w16.Data(), 5, 8);
  EXPECT_EQ(odd, (std::vector<uint8_t>{0, 0, 1, 0, 0xEE, 0xEE, 0xEE, 0xEE}));
  // Truncated chunks never read past their bytes (checked by the sanitizers)
  // and still write exactly their length.
  BitWriter big;
  big.Put(7, 3);
  for (int t = 0; t < 4; ++t) TwoLeaves(big, uint8_t(t), uint8_t(t + 9));
  for (int i = 0; i < 4; ++i) big.Put(0x40 + i, 8);
  for (int i = 0; i < 200; ++i) big.Put(i * 37, 8);
  const Bytes full = big.Data();
  for (size_t cut = 0; cut <= full.size(); ++cut) {
    Bytes part(full.begin(), full.begin() + cut);
    auto out = Decode(part, 64, 64);
    EXPECT_EQ(out.size(), 64u);
  }
}

}  // namespace
