// Checks the test writer's bytes against streams worked out by hand, so that
// the writer is not merely checked by the reader it is meant to test.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "support/fvo_writer.h"

using namespace fvotest;

namespace {

// Compares the writer's output with bits, bytes and pixels worked out by hand, from the smallest
// part upwards: bit order, trees, prefix codes and recent-value slots, then blocks, palettes and
// the whole file layout. The models that turn values back into pictures and palettes are pinned
// the same way. Only then does the last test let writer and ReferencePlayer check each other over
// a generated movie. U32At copies four bytes in host order, so the header checks expect a
// little-endian machine, and the offset must leave four bytes to read.
uint32_t U32At(const Bytes& b, size_t off) {
  uint32_t v;
  std::memcpy(&v, &b[off], 4);
  return v;
}

// A type tree with two values and explicit sub-trees, the other trees absent.
std::array<VideoTree, 4> TinyTrees() {
  std::array<VideoTree, 4> trees;
  VideoTree type = VideoTree::Explicit({{0x0503, "0"}, {0x00FE, "1"}}, {0xFFFD, 0xFFFE, 0xFFFF});
  // The sub-trees code the two bytes of a value separately: 0x0503 is low "0" then high "1", and
  // 0x00FE is low "1" then high "0".
  type.low = {{0x03, "0"}, {0xFE, "1"}};
  type.high = {{0x00, "0"}, {0x05, "1"}};
  trees[kType] = type;
  return trees;
}

}  // namespace

TEST(FvoWriter, BitWriterIsLsbFirst) {
  BitWriter w;
  w.Put(1, 1);
  w.Put(0x2, 3);          // bits 0,1,0
  w.Put(0xABCD, 16);      // low byte first
  ASSERT_EQ(w.BitCount(), 20u);
  // byte 0: bit0 = 1, bits 1-3 = 0,1,0, bits 4-7 = low nibble of 0xCD (1,0,1,1)
  EXPECT_EQ(w.Data()[0], 0x1 | 0x4 | 0xD0);
  // Four bits were already used, so 0xABCD sits half a byte off: D ends byte 0, C and B fill byte
  // 1, and A starts byte 2.
  EXPECT_EQ(w.Data()[1], 0xBC);
  EXPECT_EQ(w.Data()[2], 0x0A);
  EXPECT_EQ(BitsToBytes("1 010 1011"), (Bytes{0xD5}));
}

TEST(FvoWriter, TreeBlockBitByBit) {
  size_t bits = 0;
  Bytes stream = TreeStream(TinyTrees(), &bits);
  // The string lists bits in stream order, lowest first, so numbers read backwards: 0x03 is
  // 11000000. In a tree, 1 opens a node and 0 marks a leaf, followed in the main tree by the
  // value's low and high codes.
  const std::string expected =
      std::string("0") + "0" + "0" +              // mask, colour, full absent
      "1" +                                       // type present
      "1" + "1" + "0" + "11000000" + "0" + "01111111" + "0" +  // low: node, 0x03, 0xFE, closing
      "1" + "1" + "0" + "00000000" + "0" + "10100000" + "0" +  // high: node, 0x00, 0x05, closing
      "1011111111111111" +                        // escape 0 = 0xFFFD
      "0111111111111111" +                        // escape 1 = 0xFFFE
      "1111111111111111" +                        // escape 2 = 0xFFFF
      "1" + "0" + "0" + "1" + "0" + "1" + "0" + "0";  // node, 0x0503 (low 0, high 1), 0x00FE (1, 0), closing
  EXPECT_EQ(StreamBits(stream, bits), expected);
  EXPECT_EQ(bits, expected.size());
}

TEST(FvoWriter, OneValueTreeAndSubTreesCostNoBits) {
  std::array<VideoTree, 4> trees;
  // A lone value has the empty path, since there is no branch to choose.
  trees[kColour] = VideoTree::Explicit({{0x0907, ""}}, {1, 2, 3});
  size_t bits = 0;
  Bytes stream = TreeStream(trees, &bits);
  const std::string expected = std::string("0") + "1" +
                               "1" + "0" + "11100000" + "0" +   // low sub-tree: leaf 0x07
                               "1" + "0" + "10010000" + "0" +   // high sub-tree: leaf 0x09
                               "1000000000000000" + "0100000000000000" + "1100000000000000" +
                               "0" + "0" +                      // the leaf: no code bits, closing
                               "0" + "0";                       // full, type absent
  EXPECT_EQ(StreamBits(stream, bits), expected);
  EXPECT_EQ(trees[kColour].TableSize(), 20u);
  EXPECT_EQ(trees[kMask].TableSize(), 12u);
  VideoTree three = VideoTree::FromValues({5, 5, 6, 7});
  // The repeated 5 counts once, leaving three leaves: 16 + 8 * 2 = 32. The two-leaf tree in
  // FileLayout takes 16 + 8 = 24.
  EXPECT_EQ(three.TableSize(), 16u + 8u * 2u);
}

TEST(FvoWriter, RejectsCodesThatAreNotACompletePrefixCode) {
  // Nothing is coded by a path starting with 1, so the tree has an open branch.
  EXPECT_THROW(TreeStream({VideoTree::Explicit({{1, "0"}}, {7, 8, 9})}), std::logic_error);
  // Here "0" is already a leaf, so "01" would have to pass through it.
  EXPECT_THROW(TreeStream({VideoTree::Explicit({{1, "0"}, {2, "01"}, {3, "1"}}, {7, 8, 9})}),
               std::logic_error);
}

TEST(FvoWriter, HuffmanCodesAreCompleteAndFavourFrequentValues) {
  // The rare values merge first: 1 + 1 = 2, then 2 + 1 = 3, then 3 + 100, which gives depths 3, 3,
  // 2 and 1.
  auto codes = HuffmanCodes({{1, 100}, {2, 1}, {3, 1}, {4, 1}});
  ASSERT_EQ(codes.size(), 4u);
  std::vector<size_t> lengths;
  for (auto& c : codes) lengths.push_back(c.path.size());
  // Sorted because the three equal weights leave open which rare value gets the two-bit code.
  std::sort(lengths.begin(), lengths.end());
  EXPECT_EQ(lengths, (std::vector<size_t>{1, 2, 3, 3}));
  for (auto& c : codes) {
    if (c.value == 1) {
      EXPECT_EQ(c.path.size(), 1u);  // the frequent value has the one-bit code
    }
  }
  // TreeStream throws on an incomplete or overlapping code, so it serves as the completeness
  // check.
  EXPECT_NO_THROW(TreeStream({VideoTree::Explicit(codes, {7, 8, 9})}));
}

TEST(FvoWriter, SlotCacheIsAPushNotAMoveToFront) {
  SlotCache c;
  c.Push(10), c.Push(20), c.Push(30);  // slots 30, 20, 10
  c.Push(20);                           // decoding slot 1's value
  // The push shifts 10 out and leaves 20 in twice; a move to front would have given 20, 30, 10.
  // Pushing the value already in slot 0, as below, changes nothing.
  EXPECT_EQ(c.slot, (std::array<uint16_t, 3>{20, 30, 20}));
  c.Push(20);
  EXPECT_EQ(c.slot, (std::array<uint16_t, 3>{20, 30, 20}));
}

TEST(FvoWriter, EscapesCodeTheSlotValues) {
  std::array<VideoTree, 4> trees;
  // Colour tree: two ordinary values and the escape leaf of slot 1.
  trees[kColour] = VideoTree::Explicit({{0x0102, "0"}, {0x0304, "10"}, {0xEEE1, "11"}}, {0xEEE0, 0xEEE1, 0xEEE2});
  trees[kColour].preferShortest = false;
  // The third symbol names slot 1 instead of a value. After 0x0102 and 0x0304 the slots hold
  // 0x0304, 0x0102, 0, so it yields 0x0102.
  std::vector<Symbol> syms{{kColour, 0x0102}, {kColour, 0x0304}, {kColour, 0, 1}, {kColour, 0x0102}};
  std::vector<Resolved> values;
  size_t bits = 0;
  Bytes video = EncodeVideo(trees, syms, &values, &bits);
  EXPECT_EQ(StreamBits(video, bits), "0" "10" "11" "0");
  ASSERT_EQ(values.size(), 4u);
  EXPECT_EQ(values[2].value, 0x0102);  // slot 1 held the value before 0x0304
  // A value with no ordinary leaf still codes through a slot that holds it.
  trees[kColour] = VideoTree::Explicit({{0x0304, "0"}, {0xEEE0, "1"}}, {0xEEE0, 0xEEE1, 0xEEE2});
  // Slots do not carry over from the previous call: 0x0102 is in none of them and has no leaf, so
  // it cannot be coded.
  EXPECT_THROW(EncodeVideo(trees, {{kColour, 0x0102}}, nullptr), std::logic_error);
  Bytes zero = EncodeVideo(trees, {{kColour, 0}}, &values, &bits);  // slot 0 starts as 0
  EXPECT_EQ(StreamBits(zero, bits), "1");
}

TEST(FvoWriter, FrameVideoBits) {
  std::array<VideoTree, 4> trees;
  trees[kType] = VideoTree::Explicit({{0x0000, "0"}, {0x0001, "1"}}, {7, 8, 9});
  trees[kColour] = VideoTree::Explicit({{0x0907, ""}}, {7, 8, 9});
  trees[kMask] = VideoTree::Explicit({{0x00FF, "0"}, {0x1221, "1"}}, {7, 8, 9});
  trees[kFull] = VideoTree::Explicit({{0x0201, "00"}, {0x0403, "01"}, {0x0605, "10"}, {0x0807, "11"}}, {7, 8, 9});
  // Each row is coded as two pixel pairs, the right pair first and the left pixel of a pair in the
  // low byte. Row 3 4 1 2 becomes 0x0201, 0x0403, so codes 00 and 01.
  Block16 full{3, 4, 1, 2, 7, 8, 5, 6, 1, 2, 1, 2, 3, 4, 7, 8};
  VideoBuilder vb;
  vb.TwoColours({{7, 9, 0x00FF}}).Full({full});
  std::vector<Resolved> values;
  size_t bits = 0;
  Bytes video = EncodeVideo(trees, vb.Symbols(), &values, &bits);
  // The empty string stands for the colour, whose one-value tree costs no bits.
  EXPECT_EQ(StreamBits(video, bits), "0" "" "0" "1" "00" "01" "10" "11" "00" "00" "11" "01");
  Image im(8, 4, 0xEE);
  ApplyVideo(values, im);
  const uint8_t expected[4][8] = {{9, 9, 9, 9, 3, 4, 1, 2},
                                  {9, 9, 9, 9, 7, 8, 5, 6},
                                  {7, 7, 7, 7, 1, 2, 1, 2},
                                  {7, 7, 7, 7, 3, 4, 7, 8}};
  for (uint32_t y = 0; y < 4; ++y)
    for (uint32_t x = 0; x < 8; ++x) EXPECT_EQ(im.at(x, y), expected[y][x]) << x << "," << y;
}

TEST(FvoWriter, ModelTwoColourMaskByte) {
  // Mask byte 0x21 with colours (low 7, high 9): upper row 9 7 7 7, lower 7 9 7 7.
  Image im(4, 4);
  // Mask bits run from the lowest, row by row, and a set bit picks the high colour. 0x21 has bits
  // 0 and 5 set: column 0 of the first row and column 1 of the second.
  ApplyVideo({{kType, 0x0000}, {kColour, 0x0907}, {kMask, 0x2121}}, im);
  const uint8_t rows[4][4] = {{9, 7, 7, 7}, {7, 9, 7, 7}, {9, 7, 7, 7}, {7, 9, 7, 7}};
  for (uint32_t y = 0; y < 4; ++y)
    for (uint32_t x = 0; x < 4; ++x) EXPECT_EQ(im.at(x, y), rows[y][x]);
}

TEST(FvoWriter, RunLengthsAndSplitting) {
  EXPECT_EQ(RunLength(0), 1u);
  EXPECT_EQ(RunLength(58), 59u);
  // Indexes up to 58 mean index + 1; from 59 on the length doubles from 128 to 2048. A run of 60
  // therefore has to be split, for example into 59 + 1.
  EXPECT_EQ(RunLength(59), 128u);
  EXPECT_EQ(RunLength(63), 2048u);
  VideoBuilder vb;
  vb.Skip(4000);  // 2048 + 1024 + 512 + 256 + 128 + 32
  std::vector<uint16_t> types;
  for (auto& s : vb.Symbols()) types.push_back(s.value);
  EXPECT_EQ(types, (std::vector<uint16_t>{0xFE, 0xFA, 0xF6, 0xF2, 0xEE, 31 << 2 | 2}));
  VideoBuilder solid;
  solid.Solid(3, 0x42);
  // A type value holds the block kind in bits 0-1, the run index in bits 2-7 and the solid colour
  // in the high byte, here 0x420B.
  EXPECT_EQ(solid.Symbols()[0].value, 0x4200 | 2 << 2 | 3);
}

TEST(FvoWriter, PaletteRecordBytes) {
  // The first byte is the record's length in four-byte words, padding included. A keep item is
  // 0x80 plus its count less one, so 128 entries give 0xFF, the longest possible.
  EXPECT_EQ(PaletteRecord({PaletteItem::Keep(128), PaletteItem::Keep(128)}), (Bytes{1, 0xFF, 0xFF, 0}));
  EXPECT_EQ(PaletteRecord({PaletteItem::Keep(128), PaletteItem::Keep(127), PaletteItem::New(63, 0, 32)}),
            (Bytes{2, 0xFF, 0xFE, 0x3F, 0x00, 0x20, 0, 0}));
  // A copy item is 0x40 plus its count less one, then the source entry. The counts add up to 256:
  // 10 + 1 + 128 + 117.
  EXPECT_EQ(PaletteRecord({PaletteItem::Keep(10), PaletteItem::Copy(1, 5), PaletteItem::Keep(128),
                           PaletteItem::Keep(117)}),
            (Bytes{2, 0x89, 0x40, 0x05, 0xFF, 0xF4, 0, 0}));
  std::vector<PaletteItem> allNew(256, PaletteItem::New(1, 2, 3));
  Bytes big = PaletteRecord(allNew);
  // 1 + 256 * 3 = 769 bytes, padded to 772, which is 193 words and still fits the length byte.
  EXPECT_EQ(big.size(), 772u);
  EXPECT_EQ(big[0], 193);
}

TEST(FvoWriter, PaletteModel) {
  Palette6 prev{};
  for (int i = 0; i < 768; ++i) prev[i] = uint8_t(i % 64);
  Palette6 p = ApplyPalette(prev, {PaletteItem::Keep(10), PaletteItem::Copy(1, 5), PaletteItem::New(63, 0, 32),
                                   PaletteItem::Keep(128), PaletteItem::Keep(116)});
  // Entry 10 starts at component 30 and copies entry 5 of the previous palette, which starts at
  // component 15.
  EXPECT_EQ(p[30], prev[15]);
  EXPECT_EQ(p[32], prev[17]);
  Palette8 w = Widen(p);
  EXPECT_EQ(w[33], 255);
  EXPECT_EQ(w[34], 0);
  EXPECT_EQ(w[35], 130);
  // 32 * 4 + 32 / 16 = 130; the same sum takes 63 to 255, so full brightness stays full.
  EXPECT_EQ(Widen(uint8_t(32)), 130);
  Rng rng(3);
  Palette6 next = RandomPalette(rng);
  EXPECT_EQ(ApplyPalette(prev, PaletteItemsFor(prev, next)), next);
  // The flag may change which items are chosen, but not the palette they produce.
  EXPECT_EQ(ApplyPalette(prev, PaletteItemsFor(prev, next, true)), next);
}

TEST(FvoWriter, FileLayout) {
  MoviePlan plan;
  plan.width = 8, plan.height = 4, plan.frameRateCode = -6667, plan.headerFlags = 1 | 4;
  plan.trees = TinyTrees();
  plan.trackFormat[2] = 0x80000000u | 0x40000000u | 22050;
  plan.trackChunkMax[2] = 100;
  FramePlan f0;
  f0.palette = std::vector<PaletteItem>{PaletteItem::Keep(128), PaletteItem::Keep(128)};
  f0.chunks.push_back({2, {5, 0, 0, 0, 0xAA}});
  f0.video = {{kType, 0x00FE}};
  FramePlan ring;
  ring.video = {{kType, 0x0503}, {kType, 0x0503}};
  plan.frames = {f0, ring};
  WrittenMovie m = WriteMovie(plan);
  const Bytes& b = m.bytes;
  EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "FVO2");
  EXPECT_EQ(U32At(b, 12), 1u);  // FrameCount excludes the ring frame
  EXPECT_EQ(U32At(b, 16), uint32_t(-6667));
  EXPECT_EQ(U32At(b, 20), 5u);
  // Per-track fields are four bytes each, so track 2 lies 8 bytes into its array, here and at
  // offset 72.
  EXPECT_EQ(U32At(b, 24 + 8), 100u);
  EXPECT_EQ(U32At(b, 52), m.treeBlockSize);
  EXPECT_EQ(U32At(b, 56), 12u);
  // Table sizes follow the stream's tree order of mask, colour, full and type, so the type tree's
  // is the fourth, at 56 + 3 * 4.
  EXPECT_EQ(U32At(b, 68), 16u + 8u);
  EXPECT_EQ(U32At(b, 72 + 8), 0xC0005622u);
  EXPECT_EQ(U32At(b, 100), 0u);
  // N = 2: sizes at 104, types at 112, tree block at 114, frame 0 at 512.
  EXPECT_EQ(m.frame0Offset, 512u);
  EXPECT_EQ(m.treeBlockSize, 512u - 114u);
  // frame 0: palette record 4 bytes, chunk of 4 + 8 bytes, video 1 bit padded to 4 bytes.
  EXPECT_EQ(U32At(b, 104), 4u + 12u + 4u);
  // The ring frame has only two bits of video, padded to four bytes.
  EXPECT_EQ(U32At(b, 108), 4u);
  // Bit 0 marks the palette record and bit 3 the chunk on track 2; the ring frame has neither, so
  // its byte is 0.
  EXPECT_EQ(b[112], 1 | (2 << 2));
  EXPECT_EQ(b[113], 0);
  const size_t f = 512;
  // The chunk's length of 12 covers its own four bytes, the 5 payload bytes and 3 of padding.
  EXPECT_EQ(Bytes(b.begin() + f, b.begin() + f + 20),
            (Bytes{1, 0xFF, 0xFF, 0, 12, 0, 0, 0, 5, 0, 0, 0, 0xAA, 0, 0, 0, 0x01, 0, 0, 0}));
  EXPECT_EQ(Bytes(b.begin() + f + 20, b.end()), (Bytes{0, 0, 0, 0}));  // two codes "0" "0"
  EXPECT_EQ(b.size(), 512u + 24u);
  // Video follows the 4-byte palette record and the 12-byte chunk.
  EXPECT_EQ(m.videoOffset[0], 512u + 16u);
}

TEST(FvoWriter, EncodedPicturesReproduceThemselves) {
  Rng rng(7);
  SimpleMovie sm;
  sm.width = 64, sm.height = 24;
  sm.pictures.push_back(MixedPicture(64, 24, rng));
  // Each picture changes the one before it, so later frames may skip blocks and must be applied in
  // order.
  for (int i = 0; i < 4; ++i) sm.pictures.push_back(ChangedPicture(sm.pictures.back(), rng, 30));
  for (int i = 0; i < 5; ++i) sm.palettes.push_back(RandomPalette(rng));
  sm.ring = true;
  sm.escapeLeaves = true;
  MoviePlan plan = BuildPlan(sm);
  WrittenMovie m = WriteMovie(plan);
  ReferencePlayer ref(plan, m);
  for (uint32_t i = 0; i < 5; ++i) {
    ref.Apply(i);
    EXPECT_EQ(ref.picture(), sm.pictures[i]);
    EXPECT_EQ(ref.palette(), Widen(sm.palettes[i]));
  }
  ref.Apply(5);  // ring frame: back to frame 0
  EXPECT_EQ(ref.picture(), sm.pictures[0]);
  EXPECT_EQ(ref.palette(), Widen(sm.palettes[0]));
}
