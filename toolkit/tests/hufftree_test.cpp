// HuffTree: trees of every shape written in the tree block grammar, checked
// bit by bit against hand-computed streams and decoded back through the
// library's tree reader (BuildTrees + TreeValueReader), escapes and the
// recent-value cache included.
#include "hufftree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <random>
#include <vector>

#include "buffile.h"
#include "test_files.h"
#include "trees.h"

namespace {

constexpr int kFullTree = 2;

struct Coded {
  int tree;  // mask, colour, full, type
  uint32_t value;
};
using Frames = std::vector<std::vector<Coded>>;

// The four video trees of one file written to a BufFile: trees, padding to a
// byte, then the coded values; split back into tree block and data.
struct Encoded {
  int32_t sizes[4] = {0, 0, 0, 0};
  uint32_t bitsEmitted = 0;
  std::vector<uint8_t> block, data;
};

using Trees = std::unique_ptr<HuffTree>[4];
using CountFn = std::function<void(Trees&)>;

void CountFrames(Trees& trees, const Frames& frames) {
  for (const auto& frame : frames) {
    for (auto& t : trees) t->ClearRecent();
    for (const Coded& c : frame) trees[c.tree]->Count(c.value);
  }
}

// count runs pass 1; emitted is what pass 2 emits (the cache must see the
// same sequence wherever escapes have codes).
Encoded Encode(const std::string& name, const Frames& emitted, const CountFn& count) {
  Encoded e;
  BufFile out(-64000);
  EXPECT_TRUE(out.Create(name.c_str()));
  Trees trees;
  for (auto& t : trees) t = std::make_unique<HuffTree>(&out, false);
  count(trees);
  for (int t = 0; t < 4; ++t) e.sizes[t] = trees[t]->Write();
  out.FlushBits();
  const uint32_t blockSize = out.Seek(BufFile::kTell);
  for (const auto& frame : emitted) {
    for (auto& t : trees) t->ClearRecent();
    for (const Coded& c : frame) trees[c.tree]->Emit(c.value);
  }
  for (auto& t : trees) e.bitsEmitted += t->BitsEmitted();
  EXPECT_TRUE(out.Close());
  std::vector<uint8_t> all = ReadAll(name);
  e.block.assign(all.begin(), all.begin() + std::min<size_t>(blockSize, all.size()));
  e.data.assign(all.begin() + std::min<size_t>(blockSize, all.size()), all.end());
  return e;
}

Encoded Encode(const Frames& frames, const std::string& name) {
  return Encode(name, frames, [&](Trees& trees) { CountFrames(trees, frames); });
}

// Builds the library's decoder tables from the block and decodes every value.
void ExpectDecodes(const Encoded& e, const Frames& frames) {
  for (int32_t s : e.sizes) ASSERT_GT(s, 0);
  std::vector<uint8_t> scratch(std::max<size_t>(flivo::kMinTreeScratch,
                                                flivo::kTreeScratchPrefix + e.block.size()));
  std::copy(e.block.begin(), e.block.end(), scratch.begin() + flivo::kTreeScratchPrefix);
  uint64_t tableBytes = flivo::DecoderTableSize();
  for (int32_t s : e.sizes) tableBytes += static_cast<uint32_t>(s);
  std::vector<uint32_t> tables(tableBytes / 4 + 1);  // word-aligned
  auto* t = reinterpret_cast<uint8_t*>(tables.data());
  ASSERT_TRUE(flivo::BuildTrees(scratch.data(), static_cast<uint32_t>(e.block.size()), t,
                                e.sizes[0], e.sizes[1], e.sizes[2], e.sizes[3]));
  flivo::TreeValueReader reader(t, e.data.data(), e.data.size());
  size_t index = 0;
  for (const auto& frame : frames) {
    flivo::ResetTreeSlots(t);
    for (const Coded& c : frame) {
      uint32_t word = 0;
      ASSERT_TRUE(reader.Next(c.tree, &word)) << "value " << index;
      ASSERT_EQ(word, c.value | (c.value << 16)) << "value " << index << " tree " << c.tree;
      ++index;
    }
  }
  EXPECT_EQ(reader.BitPosition(), e.bitsEmitted);
  EXPECT_EQ(e.data.size(), (e.bitsEmitted + 7) / 8);
}

// Fibonacci counts: the Huffman code of n such symbols is n - 1 bits deep.
std::vector<std::pair<uint32_t, uint32_t>> FibonacciCounts(int symbols) {
  std::vector<std::pair<uint32_t, uint32_t>> counts;
  uint32_t a = 1, b = 1;
  for (int i = 0; i < symbols; ++i) {
    counts.push_back({static_cast<uint32_t>(100 + i), a});
    uint32_t next = a + b;
    a = b;
    b = next;
  }
  return counts;
}

}  // namespace

TEST(HuffTreeBits, AbsentTreeIsOneZeroBit) {
  TempDir dir;
  for (bool is8Bit : {false, true}) {
    BufFile out;
    ASSERT_TRUE(out.Create(dir.File("absent").c_str()));
    HuffTree tree(&out, is8Bit);
    out.PutBits(1, 1);
    EXPECT_EQ(tree.Write(), 12);
    out.PutBits(1, 1);
    ASSERT_TRUE(out.Close());
    EXPECT_EQ(ReadAll(dir.File("absent")), std::vector<uint8_t>{0x05});
  }
}

TEST(HuffTreeBits, SixteenBitTreeWithOneValue) {
  TempDir dir;
  const std::string name = dir.File("one");
  BufFile out;
  ASSERT_TRUE(out.Create(name.c_str()));
  HuffTree tree(&out, false);
  tree.ClearRecent();
  tree.Count(0x1234);
  tree.Count(0x1234);  // a slot-0 hit: still one symbol, no escape code
  EXPECT_EQ(tree.Write(), 20);
  tree.ClearRecent();
  tree.Emit(0x1234);
  tree.Emit(0x1234);
  EXPECT_EQ(tree.BitsEmitted(), 0u);  // a root leaf costs no bits
  ASSERT_TRUE(out.Close());

  BitModel m;
  m.Add(1, 1);                                    // present
  m.Add(1, 1), m.Add(0, 1), m.Add(0x34, 8), m.Add(0, 1);  // low sub-tree: one leaf
  m.Add(1, 1), m.Add(0, 1), m.Add(0x12, 8), m.Add(0, 1);  // high sub-tree: one leaf
  m.Add(0, 16), m.Add(1, 16), m.Add(2, 16);       // escapes: the lowest unused values
  m.Add(0, 1);                                    // root leaf, coded with no bits
  m.Add(0, 1);                                    // closing bit
  m.Pad();
  EXPECT_EQ(ReadAll(name), m.Bytes());
}

TEST(HuffTreeBits, EightBitTreeOfThreeValues) {
  TempDir dir;
  const std::string name = dir.File("three");
  BufFile out;
  ASSERT_TRUE(out.Create(name.c_str()));
  HuffTree tree(&out, true);
  for (auto [value, count] : {std::pair{10, 5}, {20, 3}, {30, 1}})
    for (int i = 0; i < count; ++i) tree.Count(value);
  // 20 and 30 join first (weight 4); 10 and that node make the root.
  EXPECT_EQ(tree.Write(), 16 + 8 * 2);
  EXPECT_EQ(tree.CodeLength(10), 1);
  EXPECT_EQ(tree.CodeLength(20), 2);
  EXPECT_EQ(tree.CodeLength(30), 2);
  tree.Emit(20);  // root: second child (1), then first child (0)
  tree.Emit(10);
  tree.Emit(30);
  out.FlushBits();
  ASSERT_TRUE(out.Close());

  BitModel m;
  m.Add(1, 1);                  // present
  m.Add(1, 1);                  // root
  m.Add(0, 1), m.Add(10, 8);    // first child: leaf 10
  m.Add(1, 1);                  // second child: a node
  m.Add(0, 1), m.Add(20, 8);    //   leaf 20
  m.Add(0, 1), m.Add(30, 8);    //   leaf 30
  m.Add(0, 1);                  // closing bit
  m.Add(1, 1), m.Add(0, 1);     // 20
  m.Add(0, 1);                  // 10
  m.Add(1, 1), m.Add(1, 1);     // 30
  m.Pad();
  EXPECT_EQ(ReadAll(name), m.Bytes());
}

TEST(HuffTreeBuild, InsertSortedKeepsEqualWeightsInTheirPlace) {
  BufFile out;
  HuffTree tree(&out, true);
  const std::pair<uint32_t, int> weights[] = {{1, 5}, {2, 3}, {3, 3}, {4, 3}, {5, 4}, {6, 2}, {7, 3}};
  for (auto [value, count] : weights)
    for (int i = 0; i < count; ++i) tree.Count(value);
  struct Case {
    std::vector<uint32_t> list;
    uint32_t entry;
    std::vector<uint32_t> expected;
  };
  const Case cases[] = {
      // Behind every entry of greater or equal weight.
      {{1, 2, 3}, 7, {1, 2, 3, 7}},
      // The run behind the place shares one weight: its first entry moves to the end.
      {{1, 2, 3, 4}, 5, {1, 5, 3, 4, 2}},
      // Mixed weights behind the place: they shift up by one.
      {{1, 2, 3, 6}, 5, {1, 5, 2, 3, 6}},
      {{}, 5, {5}},
      {{2}, 1, {1, 2}},
  };
  for (const Case& c : cases) {
    std::vector<uint32_t> list = c.list;
    list.resize(c.list.size() + 1);
    tree.InsertSorted(list.data(), static_cast<uint32_t>(c.list.size()), c.entry);
    EXPECT_EQ(list, c.expected);
  }
}

TEST(HuffTreeEscapes, EscapesAreTheLowestUncountedValues) {
  BufFile out;
  TempDir dir;
  ASSERT_TRUE(out.Create(dir.File("esc").c_str()));
  HuffTree tree(&out, false);
  tree.ClearRecent();
  tree.Count(0);  // met only through slot 0 of the cleared cache: still a symbol
  tree.Count(1);
  tree.Count(2);
  tree.Count(7);
  EXPECT_EQ(tree.Write(), 16 + 8 * 3);
  EXPECT_EQ(tree.Escape(0), 3u);
  EXPECT_EQ(tree.Escape(1), 4u);
  EXPECT_EQ(tree.Escape(2), 5u);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(tree.CodeLength(tree.Escape(k)), HuffTree::kNoCode);
}

TEST(HuffTreeEscapes, ThirtyTwoHitsEarnAnEscapeItsCode) {
  TempDir dir;
  for (uint32_t hits : {31u, 32u}) {
    SCOPED_TRACE(hits);
    // Value 5 repeated: slot 0 hits. 9 and 5 alternating: every value after
    // the first two is a slot 1 hit.
    Frames frames(2);
    frames[0].push_back({0, 5});
    for (uint32_t i = 0; i < hits; ++i) frames[0].push_back({0, 5});
    for (uint32_t i = 0; i < hits + 2; ++i) frames[1].push_back({0, i % 2 ? 5u : 9u});
    for (int i = 0; i < 40; ++i) frames.push_back({{0, 300 + static_cast<uint32_t>(i % 4)}});
    Encoded e = Encode(frames, dir.File("hits"));
    // Symbols 5, 9, 300..303, plus the two escapes that earned codes.
    const int symbols = 6 + (hits >= 32 ? 2 : 0);
    EXPECT_EQ(e.sizes[0], 16 + 8 * (symbols - 1));
    EXPECT_EQ(e.sizes[1], 12);
    ExpectDecodes(e, frames);
  }
}

TEST(HuffTreeEscapes, ACachedValueGoesOutThroughTheShorterCode) {
  TempDir dir;
  BufFile out;
  ASSERT_TRUE(out.Create(dir.File("cached").c_str()));
  HuffTree tree(&out, false);
  tree.ClearRecent();
  for (int i = 0; i < 41; ++i) tree.Count(5);  // 40 slot 0 hits
  for (uint32_t v = 10; v < 20; ++v) {
    for (int i = 0; i < 8; ++i) {
      tree.ClearRecent();
      tree.Count(v);
    }
  }
  ASSERT_GT(tree.Write(), 0);
  const uint32_t own = tree.CodeLength(5), escape = tree.CodeLength(tree.Escape(0));
  ASSERT_LT(escape, own);
  ASSERT_EQ(tree.CodeLength(tree.Escape(1)), HuffTree::kNoCode);
  tree.ClearRecent();
  tree.Emit(5);  // not cached yet: its own code
  EXPECT_EQ(tree.BitsEmitted(), own);
  tree.Emit(5);  // in slot 0: escape 0
  EXPECT_EQ(tree.BitsEmitted(), own + escape);
  tree.Emit(10);
  tree.Emit(5);  // in slot 1, whose escape has no code: its own code again
  EXPECT_EQ(tree.BitsEmitted(), 2 * own + escape + tree.CodeLength(10));
  EXPECT_EQ(tree.ValuesEmitted(), 8u);
}

TEST(HuffTreeEscapes, HitsCountOnTheSlotThatHoldsTheValue) {
  struct Case {
    const char* what;
    std::vector<uint32_t> frame;  // counted 32 times, each time from a cleared cache
    bool coded[3];                // which escapes earn a code
  };
  const Case cases[] = {
      {"a repeat hits slot 0", {5, 5}, {true, false, false}},
      {"two values alternating hit slot 1", {9, 5, 9}, {false, true, false}},
      {"three values in turn hit slot 2", {7, 8, 9, 7}, {false, false, true}},
      // A slot 0 hit does not push: the cleared 0 is still in slot 1.
      {"repeat, then the cleared value", {5, 5, 0}, {true, true, false}},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BufFile out;
    ASSERT_TRUE(out.Create(dir.File("slots").c_str()));
    HuffTree tree(&out, false);
    for (int i = 0; i < 32; ++i) {
      tree.ClearRecent();
      for (uint32_t v : c.frame) tree.Count(v);
    }
    ASSERT_GT(tree.Write(), 0);
    for (int k = 0; k < 3; ++k)
      EXPECT_EQ(tree.CodeLength(tree.Escape(k)) != HuffTree::kNoCode, c.coded[k]) << "slot " << k;
  }
}

TEST(HuffTreeEscapes, RefusesATreeWithoutThreeFreeValues) {
  TempDir dir;
  for (uint32_t distinct : {65533u, 65534u}) {
    SCOPED_TRACE(distinct);
    Frames frames(1);
    for (uint32_t v = 0; v < distinct; ++v) frames[0].push_back({1, 65535 - v});
    if (distinct == 65533) {
      Encoded e = Encode(frames, dir.File("full"));
      EXPECT_EQ(e.sizes[1], static_cast<int32_t>(16 + 8 * (distinct - 1)));
      ExpectDecodes(e, frames);
      continue;
    }
    BufFile out;
    ASSERT_TRUE(out.Create(dir.File("refused").c_str()));
    HuffTree tree(&out, false);
    tree.ClearRecent();
    for (const Coded& c : frames[0]) tree.Count(c.value);
    EXPECT_EQ(tree.Write(), HuffTree::kWriteFailed);
    out.FlushBits();
    EXPECT_EQ(out.Seek(BufFile::kTell), 0u);  // nothing written
  }
}

TEST(HuffTreeLimits, CodesOfThirtyBitsAndNoLonger) {
  TempDir dir;
  // n symbols with Fibonacci counts, each counted in a frame of its own (no
  // cache hits): the rarest two need n - 1 bits.
  auto countFibonacci = [](HuffTree& tree, int symbols) {
    for (auto [value, count] : FibonacciCounts(symbols)) {
      for (uint32_t i = 0; i < count; ++i) {
        tree.ClearRecent();
        tree.Count(value);
      }
    }
  };
  // 31 symbols: 30-bit codes, accepted; every value emitted once decodes,
  // the long codes walking on past the lookup width.
  Frames once;
  for (auto [value, count] : FibonacciCounts(31)) once.push_back({{kFullTree, value}});
  Encoded e = Encode(dir.File("deep"), once,
                     [&](Trees& trees) { countFibonacci(*trees[kFullTree], 31); });
  EXPECT_EQ(e.sizes[kFullTree], 16 + 8 * 30);
  ExpectDecodes(e, once);

  // One more symbol needs 31 bits: refused, for both kinds of tree.
  for (int symbols : {31, 32}) {
    for (bool is8Bit : {false, true}) {
      BufFile out;
      ASSERT_TRUE(out.Create(dir.File("limit").c_str()));
      HuffTree tree(&out, is8Bit);
      countFibonacci(tree, symbols);
      if (symbols == 31) {
        EXPECT_EQ(tree.Write(), 16 + 8 * 30);
        EXPECT_EQ(tree.CodeLength(100), 30);
        EXPECT_EQ(tree.CodeLength(101), 30);
      } else {
        EXPECT_EQ(tree.Write(), HuffTree::kWriteFailed);
      }
    }
  }
}

TEST(HuffTreeRoundTrip, RandomFramesThroughTheLibraryReader) {
  TempDir dir;
  for (unsigned seed = 1; seed <= 6; ++seed) {
    SCOPED_TRACE(seed);
    std::mt19937 rng(seed);
    // Alphabet widths per tree; some trees stay unused in some runs.
    const uint32_t alphabet[4] = {4000, 600, 65536, 40};
    const bool used[4] = {true, seed % 3 != 0, seed % 2 == 0, true};
    Frames frames(20 + rng() % 20);
    std::vector<uint32_t> recent[4];
    for (auto& frame : frames) {
      int n = 50 + static_cast<int>(rng() % 400);
      for (int i = 0; i < n; ++i) {
        int t = static_cast<int>(rng() % 4);
        if (!used[t]) continue;
        uint32_t v;
        if (!recent[t].empty() && rng() % 3 == 0) {
          v = recent[t][recent[t].size() - 1 - rng() % std::min<size_t>(3, recent[t].size())];
        } else {
          // Skewed: small values are far more common.
          std::geometric_distribution<uint32_t> g(0.02);
          v = std::min<uint32_t>(g(rng) * (1 + rng() % 3), alphabet[t] - 1);
        }
        recent[t].push_back(v);
        frame.push_back({t, v});
      }
    }
    Encoded e = Encode(frames, dir.File("random"));
    for (int t = 0; t < 4; ++t) {
      if (!used[t]) {
        EXPECT_EQ(e.sizes[t], 12);
      }
    }
    ExpectDecodes(e, frames);
  }
}

TEST(HuffTreeRoundTrip, EightBitTreeCodesDecodeByHand) {
  // The sound compressor's 8-bit trees: a skewed alphabet, decoded by walking
  // the written tree per the grammar.
  TempDir dir;
  const std::string name = dir.File("eight");
  std::mt19937 rng(7);
  std::vector<uint32_t> values(3000);
  std::geometric_distribution<uint32_t> g(0.1);
  for (auto& v : values) v = std::min<uint32_t>(g(rng), 255);
  BufFile out;
  ASSERT_TRUE(out.Create(name.c_str()));
  HuffTree tree(&out, true);
  for (uint32_t v : values) tree.Count(v);
  ASSERT_GT(tree.Write(), 0);
  for (uint32_t v : values) tree.Emit(v);
  ASSERT_TRUE(out.Close());

  std::vector<uint8_t> bytes = ReadAll(name);
  size_t pos = 0;
  auto bit = [&]() -> uint32_t {
    if (pos >= bytes.size() * 8) return 2;
    uint32_t b = (bytes[pos / 8] >> (pos % 8)) & 1;
    ++pos;
    return b;
  };
  // Reads a node: leaves are (value), nodes are (-1, first, second).
  struct Node {
    int value;
    int first, second;
  };
  std::vector<Node> nodes;
  std::function<int()> readNode = [&]() -> int {
    uint32_t b = bit();
    if (b == 2) return -1;
    int index = static_cast<int>(nodes.size());
    nodes.push_back({-1, -1, -1});
    if (b == 0) {
      uint32_t v = 0;
      for (int i = 0; i < 8; ++i) v |= bit() << i;
      nodes[index].value = static_cast<int>(v);
    } else {
      int first = readNode();
      int second = readNode();
      nodes[index].first = first;
      nodes[index].second = second;
    }
    return index;
  };
  ASSERT_EQ(bit(), 1u);  // present
  int root = readNode();
  ASSERT_EQ(bit(), 0u);  // closing bit
  for (size_t i = 0; i < values.size(); ++i) {
    int n = root;
    while (nodes[n].value < 0) n = bit() ? nodes[n].second : nodes[n].first;
    ASSERT_EQ(static_cast<uint32_t>(nodes[n].value), values[i]) << i;
  }
  EXPECT_EQ((pos + 7) / 8, bytes.size());
}
