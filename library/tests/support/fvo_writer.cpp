/*
 * Builds whole movie files in memory from a plan and works out the picture each frame should give.
 * Pictures become symbols by comparing each one with its predecessor, the symbols of all frames
 * together shape the four code trees, and the trees then turn each frame's symbols into bits.
 * Trees must therefore come after the last symbol is known and before any video is encoded.
 * Encoding also records the values behind the bits, and the reference player replays those records
 * without reading the bits back. Plans that break a checked rule end in an exception, so no
 * partial file is returned.
 */
#include "support/fvo_writer.h"

#include <algorithm>
#include <map>
#include <queue>
#include <stdexcept>
#include <unordered_map>

#include "bytes/bytes.h"

namespace fvotest {

namespace {

[[noreturn]] void Fail(const std::string& what) { throw std::logic_error("fvo writer: " + what); }

// A buffer whose size is already a multiple of 4, the empty one included, is left alone; 5 bytes
// grow to 8.
void PadTo4(Bytes& b) {
  while (b.size() % 4) b.push_back(0);
}

// A binary trie built from a code assignment, checked to be a complete
// prefix code (every internal node has two children).
struct Trie {
  struct Node {
    int child[2] = {-1, -1};
    bool leaf = false;
    uint32_t value = 0;
  };
  // Node 0 is the root, and children are indices because the vector may move its nodes as it
  // grows; a child of -1 does not exist yet.
  std::vector<Node> nodes;

  // Follows each path from the root and adds the nodes it lacks. A single code with an empty path
  // makes the root itself the leaf, while a single code "0" is refused because the root then has
  // no second child.
  explicit Trie(const std::vector<Code>& codes) {
    if (codes.empty()) Fail("a present tree needs at least one value");
    nodes.emplace_back();
    for (const Code& c : codes) {
      int n = 0;
      for (char ch : c.path) {
        if (ch != '0' && ch != '1') Fail("code paths are made of '0' and '1'");
        // Catches a code that runs through a leaf entered earlier. The check after the path
        // catches the reverse case, a later code that ends on an inner node, and also a repeated
        // path, so the order of the codes does not matter.
        if (nodes[n].leaf) Fail("code " + c.path + " extends another code");
        int bit = ch - '0';
        if (nodes[n].child[bit] < 0) {
          nodes[n].child[bit] = int(nodes.size());
          nodes.emplace_back();
        }
        n = nodes[n].child[bit];
      }
      if (nodes[n].leaf || nodes[n].child[0] >= 0 || nodes[n].child[1] >= 0)
        Fail("code " + c.path + " is not a prefix-free leaf");
      nodes[n].leaf = true;
      nodes[n].value = c.value;
    }
    for (const Node& n : nodes)
      if (!n.leaf && (n.child[0] < 0 || n.child[1] < 0)) Fail("the code is not complete");
  }

  // Preorder: 1 for an internal node, 0 and the leaf payload for a leaf.
  template <class LeafWriter>
  void Write(BitWriter& out, int n, LeafWriter& leaf) const {
    if (nodes[n].leaf) {
      out.Put(0, 1);
      leaf(nodes[n].value);
      return;
    }
    out.Put(1, 1);
    Write(out, nodes[n].child[0], leaf);
    Write(out, nodes[n].child[1], leaf);
  }
};

// With value 5 at "0" and value 7 at "1" the output is 1, 0, payload of 5, 0, payload of 7, and
// the closing 0. Building the trie first means a bad code fails before a bit of this tree is
// written.
template <class LeafWriter>
void WriteCodeTree(BitWriter& out, const std::vector<Code>& codes, LeafWriter leaf) {
  Trie trie(codes);
  trie.Write(out, 0, leaf);
  out.Put(0, 1);  // closing bit
}

// Weights a byte by how many leaves contain it, not by how often the video uses it, since each
// leaf spells its bytes once in the tree. Leaves 0x1234 and 0x1256 share the high byte 0x12, whose
// tree is then one value with an empty path.
std::vector<Code> ByteTreeFor(const std::vector<Code>& leaves, int shift) {
  std::map<uint32_t, uint64_t> count;
  for (const Code& c : leaves) count[(c.value >> shift) & 0xFF]++;
  return HuffmanCodes({count.begin(), count.end()});
}

std::unordered_map<uint32_t, std::string> PathMap(const std::vector<Code>& codes) {
  std::unordered_map<uint32_t, std::string> m;
  for (const Code& c : codes) m.emplace(c.value, c.path);
  return m;
}

// Walks resolved values run by run over `total` blocks, calling
// block(pos, type, solid, next) for every block inside the frame, where
// next(tree) yields the block's next value of that tree.
template <class BlockFn>
void WalkRuns(const std::vector<Resolved>& values, uint32_t total, BlockFn block) {
  // This index is shared with the callback through next(), so a block has to take exactly the
  // values that belong to it. One too few or too many and a later read meets the wrong tree and
  // fails. Values left over after the last block are not looked at.
  size_t i = 0;
  auto next = [&](uint8_t tree) -> uint16_t {
    if (i >= values.size()) Fail("the video values end before the frame");
    if (values[i].tree != tree) Fail("value " + std::to_string(i) + " comes from the wrong tree");
    return values[i++].value;
  };
  uint32_t pos = 0;
  while (pos < total) {
    // The low two bits are the block type, the next six the run index and the high byte the solid
    // colour: 0x2A0D is type 1, index 3 (4 blocks), colour 0x2A.
    uint16_t type = next(kType);
    // A run may reach past the end of the frame and is cut there: 128 blocks with 100 left cover
    // 100.
    uint32_t n = std::min<uint32_t>(RunLength((type >> 2) & 63), total - pos);
    for (uint32_t k = 0; k < n; ++k, ++pos) block(pos, BlockType(type & 3), uint8_t(type >> 8), next);
  }
}

}  // namespace

// ---------------------------------------------------------------- bit stream

void BitWriter::Put(uint32_t value, unsigned n) {
  // Bits go out lowest first, both within the value and within each byte, so Put(6, 3) appends 0,
  // 1, 1. A new byte starts at 0, which leaves the unused bits of the last byte clear. n may not
  // exceed 32, the width of the value being shifted.
  for (unsigned i = 0; i < n; ++i, ++bits_) {
    if (bits_ % 8 == 0) bytes_.push_back(0);
    if ((value >> i) & 1) bytes_.back() |= uint8_t(1u << (bits_ % 8));
  }
}

void BitWriter::PutPath(const std::string& path) {
  for (char c : path) Put(c == '1' ? 1 : 0, 1);
}

// The result is shorter than bitCount when the data ends first.
std::string StreamBits(const Bytes& data, size_t bitCount) {
  std::string s;
  for (size_t k = 0; k < bitCount && k / 8 < data.size(); ++k)
    s += ((data[k / 8] >> (k % 8)) & 1) ? '1' : '0';
  return s;
}

// Characters other than '0' and '1' are passed over, so bits can be grouped for reading: "110 1"
// gives the byte 0x0B.
Bytes BitsToBytes(const std::string& bits) {
  BitWriter w;
  for (char c : bits)
    if (c == '0' || c == '1') w.Put(c - '0', 1);
  return w.Data();
}

// ---------------------------------------------------------------- trees

std::vector<Code> HuffmanCodes(const std::vector<std::pair<uint32_t, uint64_t>>& weighted) {
  std::vector<std::pair<uint32_t, uint64_t>> items(weighted);
  // Sorting by value makes the codes independent of the order of the input and puts equal values
  // side by side for the duplicate check.
  std::sort(items.begin(), items.end());
  for (size_t i = 1; i < items.size(); ++i)
    if (items[i].first == items[i - 1].first) Fail("Huffman values must be distinct");
  if (items.empty()) return {};
  // One value needs no bits at all: its path is empty, which Trie accepts as a root leaf.
  if (items.size() == 1) return {{items[0].first, ""}};
  struct Node {
    int child[2];
    uint32_t value;
  };
  std::vector<Node> nodes;
  using Entry = std::pair<uint64_t, int>;  // weight, node (older nodes first on ties)
  std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> queue;
  for (auto& [value, weight] : items) {
    // A weight of 0 counts as 1.
    queue.push({std::max<uint64_t>(weight, 1), int(nodes.size())});
    nodes.push_back({{-1, -1}, value});
  }
  // Joins the two lightest nodes until one is left, the first taken becoming child 0. Values A, B
  // and C with weights 1, 1 and 3 join A and B to a node of weight 2, then that node with C,
  // giving "00", "01" and "1".
  while (queue.size() > 1) {
    Entry a = queue.top();
    queue.pop();
    Entry b = queue.top();
    queue.pop();
    queue.push({a.first + b.first, int(nodes.size())});
    nodes.push_back({{a.second, b.second}, 0});
  }
  std::vector<Code> codes;
  std::vector<std::pair<int, std::string>> stack{{queue.top().second, ""}};
  while (!stack.empty()) {
    auto [n, path] = stack.back();
    stack.pop_back();
    if (nodes[n].child[0] < 0) {
      codes.push_back({nodes[n].value, path});
      continue;
    }
    // Child 1 is pushed first so that child 0 is popped first, which lists the codes from left to
    // right in the tree.
    stack.push_back({nodes[n].child[1], path + "1"});
    stack.push_back({nodes[n].child[0], path + "0"});
  }
  return codes;
}

VideoTree VideoTree::Explicit(std::vector<Code> leaves, std::array<uint16_t, 3> escapes) {
  VideoTree t;
  t.present = true;
  t.leaves = std::move(leaves);
  t.escapes = escapes;
  return t;
}

// Counts how often each value occurs and derives the leaves from that. Without values the tree is
// absent, unless escape leaves are wanted; then it consists of the three escapes.
VideoTree VideoTree::FromValues(const std::vector<uint16_t>& values, bool withEscapeLeaves) {
  if (values.empty() && !withEscapeLeaves) return Absent();
  std::map<uint32_t, uint64_t> count;
  for (uint16_t v : values) count[v]++;
  VideoTree t;
  t.present = true;
  int found = 0;
  // Takes the three highest values the video does not use: with 0xFFFF in use they are 0xFFFE,
  // 0xFFFD and 0xFFFC. They must not clash with real values, because EncodeVideo treats a leaf
  // equal to an escape as that escape.
  for (uint32_t v = 0xFFFF; found < 3; --v)
    if (!count.count(v)) t.escapes[found++] = uint16_t(v);
  if (withEscapeLeaves) {
    // Each escape gets a sixth of the number of values as its weight, at least 1: 60 values give
    // 10.
    uint64_t weight = std::max<uint64_t>(1, values.size() / 6);
    for (uint16_t e : t.escapes) count[e] = weight;
  }
  t.leaves = HuffmanCodes({count.begin(), count.end()});
  return t;
}

// An absent tree counts 12 and a tree of at most one leaf 20; beyond that each further leaf adds
// 8, so 3 leaves give 16 + 16 = 32.
uint32_t VideoTree::TableSize() const {
  if (!present) return 12;
  if (leaves.size() <= 1) return 20;
  return uint32_t(16 + 8 * (leaves.size() - 1));
}

// The order is fixed: a presence bit, the low and high byte sub-trees, the three escapes, then the
// main tree, whose leaves are spelled with the sub-trees' codes. An omitted sub-tree costs one 0
// bit and its byte is left out of every leaf. Sub-trees given by the caller must hold the bytes of
// all leaves, escape leaves included, or writing fails.
void WriteTree(BitWriter& out, const VideoTree& tree) {
  out.Put(tree.present ? 1 : 0, 1);
  if (!tree.present) return;
  std::vector<Code> low = tree.low.empty() ? ByteTreeFor(tree.leaves, 0) : tree.low;
  std::vector<Code> high = tree.high.empty() ? ByteTreeFor(tree.leaves, 8) : tree.high;
  auto byteLeaf = [&](uint32_t v) { out.Put(v, 8); };
  out.Put(tree.omitLow ? 0 : 1, 1);
  if (!tree.omitLow) WriteCodeTree(out, low, byteLeaf);
  out.Put(tree.omitHigh ? 0 : 1, 1);
  if (!tree.omitHigh) WriteCodeTree(out, high, byteLeaf);
  for (uint16_t e : tree.escapes) out.Put(e, 16);
  auto lowPath = PathMap(low), highPath = PathMap(high);
  WriteCodeTree(out, tree.leaves, [&](uint32_t v) {
    if (!tree.omitLow) {
      auto it = lowPath.find(v & 0xFF);
      if (it == lowPath.end()) Fail("low byte of a leaf missing in the low sub-tree");
      out.PutPath(it->second);
    }
    if (!tree.omitHigh) {
      auto it = highPath.find(v >> 8);
      if (it == highPath.end()) Fail("high byte of a leaf missing in the high sub-tree");
      out.PutPath(it->second);
    }
  });
}

// The trees follow one another without byte alignment, so four absent ones take 4 bits in one
// byte. bitCount leaves out the padding of the last byte.
Bytes TreeStream(const std::array<VideoTree, 4>& trees, size_t* bitCount) {
  BitWriter w;
  for (const VideoTree& t : trees) WriteTree(w, t);
  if (bitCount) *bitCount = w.BitCount();
  return w.Data();
}

// Compares with the newest slot alone. A value held in an older slot is entered again and may then
// stand twice: 5, 7, 3 becomes 7, 5, 7 after pushing 7.
void SlotCache::Push(uint16_t v) {
  if (v == slot[0]) return;
  slot[2] = slot[1];
  slot[1] = slot[0];
  slot[0] = v;
}

// ---------------------------------------------------------------- video data

uint32_t RunLength(unsigned index) {
  // Indices 0 to 58 mean 1 to 59 blocks and the last five mean these lengths, so runs of 60 to 127
  // blocks have no index and must be split.
  static const uint32_t kLong[5] = {128, 256, 512, 1024, 2048};
  index &= 63;
  return index < 59 ? index + 1 : kLong[index - 59];
}

// For 300 blocks this is index 60 (256 blocks); for 100 it is index 58 (59 blocks), and the caller
// asks again for the remaining 41.
unsigned LargestRunIndexFor(uint32_t n) {
  if (n == 0) Fail("a run needs at least one block");
  for (unsigned i = 63; i >= 59; --i)
    if (RunLength(i) <= n) return i;
  return std::min<uint32_t>(n, 59) - 1;
}

// Packs the word that WalkRuns takes apart. The run index is cut to six bits, so 64 would become
// 0.
VideoBuilder& VideoBuilder::TypeValue(BlockType type, unsigned runIndex, uint8_t solid) {
  symbols_.push_back({kType, uint16_t(type | (runIndex & 63) << 2 | solid << 8)});
  return *this;
}

VideoBuilder& VideoBuilder::Raw(Symbol s) {
  symbols_.push_back(s);
  return *this;
}

// 300 blocks become two type values, for 256 and 44 blocks; 0 blocks add nothing.
VideoBuilder& VideoBuilder::Skip(uint32_t blocks) {
  while (blocks) {
    unsigned idx = LargestRunIndexFor(blocks);
    TypeValue(kSkip, idx);
    blocks -= RunLength(idx);
  }
  return *this;
}

VideoBuilder& VideoBuilder::Solid(uint32_t blocks, uint8_t colour) {
  while (blocks) {
    unsigned idx = LargestRunIndexFor(blocks);
    TypeValue(kSolid, idx, colour);
    blocks -= RunLength(idx);
  }
  return *this;
}

VideoBuilder& VideoBuilder::TwoColours(const std::vector<TwoColour>& blocks) {
  for (size_t i = 0; i < blocks.size();) {
    unsigned idx = LargestRunIndexFor(uint32_t(blocks.size() - i));
    TypeValue(kTwoColour, idx);
    // The colour pair and the mask of a block stay together, right after the type value of their
    // run; ApplyVideo reads them in this order. 60 blocks give a run of 59 and a run of 1, each
    // with its own type value.
    for (uint32_t k = 0; k < RunLength(idx); ++k, ++i) {
      symbols_.push_back({kColour, uint16_t(blocks[i].low | blocks[i].high << 8)});
      symbols_.push_back({kMask, blocks[i].mask});
    }
  }
  return *this;
}

VideoBuilder& VideoBuilder::Full(const std::vector<Block16>& blocks) {
  for (size_t i = 0; i < blocks.size();) {
    unsigned idx = LargestRunIndexFor(uint32_t(blocks.size() - i));
    TypeValue(kFullBlock, idx);
    for (uint32_t k = 0; k < RunLength(idx); ++k, ++i)
      for (int row = 0; row < 4; ++row) {
        auto [first, second] = FullRowValues(&blocks[i][row * 4]);
        symbols_.push_back({kFull, first});
        symbols_.push_back({kFull, second});
      }
  }
  return *this;
}

// The right-hand pixel pair comes first: the row 1, 2, 3, 4 gives 0x0403, then 0x0201. ApplyVideo
// undoes this swap, so the two must change together.
std::pair<uint16_t, uint16_t> FullRowValues(const uint8_t* row4) {
  return {uint16_t(row4[2] | row4[3] << 8), uint16_t(row4[0] | row4[1] << 8)};
}

// The first pixel is the low colour, so mask bit 0 is never set. A block of one colour comes back
// with mask 0, which EncodePicture takes as solid; a third colour gives no result.
std::optional<TwoColour> AsTwoColour(const Block16& b) {
  uint8_t low = b[0], high = b[0];
  bool second = false;
  uint16_t mask = 0;
  for (int i = 0; i < 16; ++i) {
    if (b[i] == low) continue;
    if (!second) {
      high = b[i];
      second = true;
    }
    if (b[i] != high) return std::nullopt;
    mask |= uint16_t(1u << i);  // pixel (x, y) is mask bit 4y + x
  }
  return TwoColour{low, high, mask};
}

Block16 Image::BlockAt(uint32_t bx, uint32_t by) const {
  Block16 b;
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) b[y * 4 + x] = at(bx * 4 + x, by * 4 + y);
  return b;
}

// Scans the blocks row by row and gathers neighbours of the same type into runs. Without a
// previous picture no block is skipped; with one, it must have the size of the new picture.
std::vector<Symbol> EncodePicture(const Image* prev, const Image& next) {
  if (next.width % 4 || next.height % 4) Fail("picture size must be a multiple of 4");
  VideoBuilder vb;
  BlockType runType = kSkip;
  uint8_t runColour = 0;
  uint32_t skipOrSolid = 0;
  std::vector<TwoColour> twos;
  std::vector<Block16> fulls;
  // Just one kind of run is pending at a time, and emptying all the stores keeps it so. Before the
  // first block the type is skip with a count of 0, for which nothing is written.
  auto flush = [&] {
    if (runType == kSkip && skipOrSolid) vb.Skip(skipOrSolid);
    if (runType == kSolid && skipOrSolid) vb.Solid(skipOrSolid, runColour);
    if (!twos.empty()) vb.TwoColours(twos);
    if (!fulls.empty()) vb.Full(fulls);
    skipOrSolid = 0;
    twos.clear();
    fulls.clear();
  };
  for (uint32_t by = 0; by < next.height / 4; ++by)
    for (uint32_t bx = 0; bx < next.width / 4; ++bx) {
      Block16 b = next.BlockAt(bx, by);
      BlockType t;
      auto two = AsTwoColour(b);
      // The cheapest form is tried first: an unchanged block is skipped even if it is also solid
      // or has two colours.
      if (prev && prev->BlockAt(bx, by) == b)
        t = kSkip;
      else if (two && two->mask == 0)
        t = kSolid;
      else if (two)
        t = kTwoColour;
      else
        t = kFullBlock;
      // A new solid colour needs a new run because the colour sits in the type value. Two-colour
      // and full blocks bring their own colours and can share a run.
      if (t != runType || (t == kSolid && b[0] != runColour)) {
        flush();
        runType = t;
        runColour = b[0];
      }
      if (t == kSkip || t == kSolid) ++skipOrSolid;
      if (t == kTwoColour) twos.push_back(*two);
      if (t == kFullBlock) fulls.push_back(b);
    }
  // The last run has no following block to end it, so without this it would be lost.
  flush();
  return vb.Symbols();
}

// Turns symbols into code bits, with fresh caches on each call so that no frame depends on the
// cache of another. The resolved list receives the values after escapes have been looked up, which
// is what WalkRuns needs.
Bytes EncodeVideo(const std::array<VideoTree, 4>& trees, const std::vector<Symbol>& symbols,
                  std::vector<Resolved>* resolved, size_t* bitCount) {
  struct Coder {
    std::unordered_map<uint32_t, std::string> ordinary;
    std::array<std::optional<std::string>, 3> escape;
    SlotCache cache;
  };
  std::array<Coder, 4> coders;
  for (int t = 0; t < 4; ++t) {
    if (!trees[t].present) continue;
    const auto& esc = trees[t].escapes;
    for (const Code& c : trees[t].leaves) {
      int k = c.value == esc[0] ? 0 : c.value == esc[1] ? 1 : c.value == esc[2] ? 2 : -1;
      if (k >= 0)
        coders[t].escape[k] = c.path;
      else
        coders[t].ordinary.emplace(c.value, c.path);
    }
  }
  BitWriter w;
  if (resolved) resolved->clear();
  for (const Symbol& s : symbols) {
    if (s.tree > 3 || !trees[s.tree].present) Fail("a value of an absent tree");
    Coder& c = coders[s.tree];
    const std::string* path = nullptr;
    uint16_t value = s.value;
    // A forced escape ignores the symbol's own value and stands for whatever its cache slot holds
    // now.
    if (s.escape >= 0) {
      if (s.escape > 2 || !c.escape[s.escape]) Fail("escape without a leaf");
      path = &*c.escape[s.escape];
      value = c.cache.slot[s.escape];
    } else {
      // Prefers the ordinary code and falls back to an escape whose slot holds the value. With
      // preferShortest an escape also wins if its path is strictly shorter; on equal length the
      // earlier choice stays.
      auto it = c.ordinary.find(value);
      if (it != c.ordinary.end()) path = &it->second;
      for (int k = 0; k < 3; ++k) {
        if (!c.escape[k] || c.cache.slot[k] != value) continue;
        if (!path || (trees[s.tree].preferShortest && c.escape[k]->size() < path->size()))
          path = &*c.escape[k];
      }
      if (!path) Fail("value " + std::to_string(value) + " has no code in tree " + std::to_string(s.tree));
    }
    w.PutPath(*path);
    // The cache moves after the path is chosen, and for escapes too: a value taken from slot 2
    // returns to slot 0. A decoder has to make the same moves to find the same values.
    c.cache.Push(value);
    if (resolved) resolved->push_back({s.tree, value});
  }
  if (bitCount) *bitCount = w.BitCount();
  return w.Data();
}

// Skipped blocks keep the pixels already in the image, so it must hold the previous picture.
// Translation touches newly drawn pixels alone.
void ApplyVideo(const std::vector<Resolved>& values, Image& image, const uint8_t* translation) {
  auto tr = [&](uint8_t c) { return translation ? translation[c] : c; };
  const uint32_t perRow = image.width / 4;
  WalkRuns(values, perRow * (image.height / 4), [&](uint32_t pos, BlockType type, uint8_t solid, auto& next) {
    // Blocks are numbered row by row: at a width of 32, block 10 is the third of the second row,
    // with its corner at x 8, y 4.
    uint32_t x0 = pos % perRow * 4, y0 = pos / perRow * 4;
    switch (type) {
      case kSkip:
        break;
      case kSolid:
        for (int y = 0; y < 4; ++y)
          for (int x = 0; x < 4; ++x) image.at(x0 + x, y0 + y) = tr(solid);
        break;
      case kTwoColour: {
        uint16_t colour = next(kColour);
        uint16_t mask = next(kMask);
        for (int y = 0; y < 4; ++y)
          for (int x = 0; x < 4; ++x)
            image.at(x0 + x, y0 + y) = tr(((mask >> (4 * y + x)) & 1) ? colour >> 8 : colour & 0xFF);
        break;
      }
      case kFullBlock:
        for (int y = 0; y < 4; ++y) {
          uint16_t first = next(kFull), second = next(kFull);
          uint8_t* row = &image.at(x0, y0 + y);
          row[0] = tr(second & 0xFF);
          row[1] = tr(second >> 8);
          row[2] = tr(first & 0xFF);
          row[3] = tr(first >> 8);
        }
        break;
    }
  });
}

// Marks each block that is drawn, even if its pixels come out as before. The values of a drawn
// block must still be read here, two or eight of them, to bring WalkRuns to the next type value.
std::vector<bool> ChangedBlocks(const std::vector<Resolved>& values, uint32_t blockCount) {
  std::vector<bool> changed(blockCount, false);
  WalkRuns(values, blockCount, [&](uint32_t pos, BlockType type, uint8_t, auto& next) {
    changed[pos] = type != kSkip;
    if (type == kTwoColour) next(kColour), next(kMask);
    if (type == kFullBlock)
      for (int i = 0; i < 8; ++i) next(kFull);
  });
  return changed;
}

// ---------------------------------------------------------------- palettes

uint8_t Widen(uint8_t v6) { return uint8_t((v6 << 2) | (v6 >> 4)); }

// The top two bits of a value are repeated at the bottom, so 63 becomes 255 and 32 becomes 130.
Palette8 Widen(const Palette6& p) {
  Palette8 out;
  for (size_t i = 0; i < p.size(); ++i) out[i] = Widen(p[i]);
  return out;
}

// The first byte is the record's length in units of 4 bytes, itself included, and is filled in
// once the padding is known. The top bits of an item's first byte tell its kind: keeping 3 entries
// is 0x82, and a new entry starts with its red value, which therefore has to stay below 64.
Bytes PaletteRecord(const std::vector<PaletteItem>& items) {
  Bytes rec{0};
  for (const PaletteItem& it : items) {
    switch (it.kind) {
      case PaletteItem::kKeep:
        if (it.n < 1 || it.n > 128) Fail("keep runs are 1..128 entries");
        rec.push_back(uint8_t(0x80 | (it.n - 1)));
        break;
      case PaletteItem::kCopy:
        if (it.n < 1 || it.n > 64) Fail("copy runs are 1..64 entries");
        rec.push_back(uint8_t(0x40 | (it.n - 1)));
        rec.push_back(it.source);
        break;
      case PaletteItem::kNew:
        if (it.r >= 0x40) Fail("a new entry's red value must be below 64");
        rec.insert(rec.end(), {it.r, it.g, it.b});
        break;
    }
  }
  PadTo4(rec);
  if (rec.size() / 4 > 255) Fail("palette record too long");
  rec[0] = uint8_t(rec.size() / 4);
  return rec;
}

// Copies read the palette as it was before the record, so entries already replaced do not affect
// them. Entries after the last item keep their old colours, and a copy that runs past source entry
// 255 stops there.
Palette6 ApplyPalette(const Palette6& previous, const std::vector<PaletteItem>& items) {
  Palette6 next = previous;
  unsigned k = 0;
  for (const PaletteItem& it : items) {
    for (unsigned j = 0; j < it.n && k < 256; ++j, ++k) {
      unsigned src = it.kind == PaletteItem::kKeep ? k : it.source + j;
      if (it.kind == PaletteItem::kNew) {
        next[3 * k] = it.r, next[3 * k + 1] = it.g, next[3 * k + 2] = it.b;
      } else if (src < 256) {
        std::copy_n(&previous[3 * src], 3, &next[3 * k]);
      } else {
        break;
      }
    }
  }
  return next;
}

// Works greedily from entry 0: the longest unchanged run, else the longest copy, else one new
// colour. Two equal palettes give two keeps of 128 entries; allNew gives 256 new entries.
std::vector<PaletteItem> PaletteItemsFor(const Palette6& previous, const Palette6& next, bool allNew,
                                         bool allowCopy) {
  auto entry = [](const Palette6& p, unsigned i) {
    return std::array<uint8_t, 3>{p[3 * i], p[3 * i + 1], p[3 * i + 2]};
  };
  std::vector<PaletteItem> items;
  for (unsigned k = 0; k < 256;) {
    if (!allNew && entry(previous, k) == entry(next, k)) {
      unsigned n = 0;
      while (k + n < 256 && n < 128 && entry(previous, k + n) == entry(next, k + n)) ++n;
      items.push_back(PaletteItem::Keep(uint8_t(n)));
      k += n;
      continue;
    }
    if (!allNew && allowCopy) {
      unsigned best = 0, bestSrc = 0;
      for (unsigned s = 0; s < 256; ++s) {
        unsigned n = 0;
        while (s + n < 256 && k + n < 256 && n < 64 && entry(previous, s + n) == entry(next, k + n)) ++n;
        // Requiring a longer match makes the lowest source win among equals.
        if (n > best) best = n, bestSrc = s;
      }
      if (best) {
        items.push_back(PaletteItem::Copy(uint8_t(best), uint8_t(bestSrc)));
        k += best;
        continue;
      }
    }
    auto e = entry(next, k);
    items.push_back(PaletteItem::New(e[0], e[1], e[2]));
    ++k;
  }
  return items;
}

// ---------------------------------------------------------------- the file

WrittenMovie WriteMovie(const MoviePlan& plan) {
  WrittenMovie out;
  const uint32_t n = uint32_t(plan.frames.size());
  // A ring frame is stored last and has its size and type in the tables, but the header's count
  // leaves it out.
  out.frameCount = n - (plan.headerFlags & 1 ? 1 : 0);
  if ((plan.headerFlags & 1) && n == 0) Fail("a ring frame needs a stored frame");

  size_t treeBits = 0;
  Bytes tree = plan.rawTreeBlock ? *plan.rawTreeBlock : TreeStream(plan.trees, &treeBits);
  out.treeStreamBits = uint32_t(plan.rawTreeBlock ? tree.size() * 8 : treeBits);
  // 104 header bytes and 5 table bytes per frame come before the tree, so zeros here put the first
  // frame on a multiple of 512. The extra padding is added afterwards and moves the frames on by
  // its own length.
  if (plan.align512 && !plan.rawTreeBlock)
    while ((104 + 5 * uint64_t(n) + tree.size()) % 512) tree.push_back(0);
  tree.insert(tree.end(), plan.extraTreePadding, 0);
  out.treeBlockSize = uint32_t(tree.size());
  out.frame0Offset = 104 + 5 * n + out.treeBlockSize;

  std::vector<Bytes> frames;
  for (const FramePlan& f : plan.frames) {
    Bytes data;
    uint8_t type = 0;
    if (f.palette) {
      Bytes rec = PaletteRecord(*f.palette);
      data.insert(data.end(), rec.begin(), rec.end());
      type |= 1;
    }
    int lastTrack = -1;
    for (const TrackChunk& c : f.chunks) {
      if (c.track <= lastTrack || c.track > 6) Fail("chunks go in increasing track order 0..6");
      lastTrack = c.track;
      Bytes chunk = c.payload;
      PadTo4(chunk);
      // The length counts its own 4 bytes and the padding: a payload of 5 bytes is stored as 8 and
      // announced as 12.
      AppendLE32(data, uint32_t(chunk.size() + 4));
      data.insert(data.end(), chunk.begin(), chunk.end());
      // Bit 0 of the type stands for a palette and bit track + 1 for a chunk, so tracks 0 and 2
      // give 2 + 8 = 10.
      type |= uint8_t(2u << c.track);
    }
    uint32_t videoStart = uint32_t(data.size());
    std::vector<Resolved> values;
    // Raw video leaves the value list empty, so ReferencePlayer cannot replay such a frame.
    Bytes video = f.rawVideo ? *f.rawVideo : EncodeVideo(plan.trees, f.video, &values);
    data.insert(data.end(), video.begin(), video.end());
    PadTo4(data);
    out.values.push_back(std::move(values));
    out.videoOffset.push_back(videoStart);
    out.frameTypes.push_back(type);
    out.frameSizes.push_back(uint32_t(data.size()));
    frames.push_back(std::move(data));
  }

  Bytes& b = out.bytes;
  b.insert(b.end(), {'F', 'V', 'O', '2'});
  AppendLE32(b, plan.width);
  AppendLE32(b, plan.height);
  AppendLE32(b, out.frameCount);
  AppendLE32(b, uint32_t(plan.frameRateCode));
  AppendLE32(b, plan.headerFlags);
  for (uint32_t v : plan.trackChunkMax) AppendLE32(b, v);
  AppendLE32(b, out.treeBlockSize);
  for (int t = 0; t < 4; ++t) AppendLE32(b, plan.treeTableSize ? (*plan.treeTableSize)[t] : plan.trees[t].TableSize());
  for (uint32_t v : plan.trackFormat) AppendLE32(b, v);
  AppendLE32(b, 0);
  for (uint32_t s : out.frameSizes) AppendLE32(b, s);
  b.insert(b.end(), out.frameTypes.begin(), out.frameTypes.end());
  b.insert(b.end(), tree.begin(), tree.end());
  for (size_t i = 0; i < frames.size(); ++i) {
    // Offsets were relative to their frame until now; the size must be read before the frame is
    // appended.
    out.videoOffset[i] += uint32_t(b.size());
    b.insert(b.end(), frames[i].begin(), frames[i].end());
  }
  return out;
}

// All frames share one set of trees. An escape symbol adds no value, since its value comes from
// the cache, but it forces escape leaves into its tree.
std::array<VideoTree, 4> TreesForFrames(const std::vector<FramePlan>& frames, bool withEscapeLeaves) {
  std::array<std::vector<uint16_t>, 4> values;
  std::array<bool, 4> forced{};
  for (const FramePlan& f : frames) {
    if (f.rawVideo) continue;
    for (const Symbol& s : f.video) {
      if (s.escape >= 0)
        forced[s.tree] = true;
      else
        values[s.tree].push_back(s.value);
    }
  }
  std::array<VideoTree, 4> trees;
  for (int t = 0; t < 4; ++t) trees[t] = VideoTree::FromValues(values[t], withEscapeLeaves || forced[t]);
  return trees;
}

SimpleMovie MixedMovie(uint32_t width, uint32_t height, uint32_t frames, int32_t frameRateCode, uint64_t seed) {
  SimpleMovie sm;
  sm.width = width;
  sm.height = height;
  sm.frameRateCode = frameRateCode;
  // Pictures and palettes draw in turn from one generator, so the same seed repeats the movie and
  // a larger frame count leaves the earlier frames as they were.
  Rng rng(seed);
  for (uint32_t i = 0; i < frames; ++i) {
    sm.pictures.push_back(MixedPicture(width, height, rng));
    sm.palettes.push_back(RandomPalette(rng));
  }
  return sm;
}

MoviePlan BuildPlan(const SimpleMovie& m) {
  MoviePlan plan;
  plan.width = m.width;
  plan.height = m.height;
  plan.frameRateCode = m.frameRateCode;
  plan.headerFlags = (m.headerFlags & ~1u) | (m.ring ? 1u : 0u);
  if (!m.palettes.empty() && m.palettes.size() != m.pictures.size()) Fail("one palette per picture");
  const size_t count = m.pictures.size();
  Palette6 black{};
  auto frameFor = [&](size_t from, size_t to, bool first) {
    FramePlan f;
    if (!m.palettes.empty()) {
      const Palette6& prev = first ? black : m.palettes[from];
      // Frame 0 carries a palette even if it is all black; later frames carry one when it differs
      // from the one before.
      if (first || prev != m.palettes[to]) f.palette = PaletteItemsFor(prev, m.palettes[to]);
    }
    f.video = EncodePicture(first ? nullptr : &m.pictures[from], m.pictures[to]);
    return f;
  };
  for (size_t i = 0; i < count; ++i) plan.frames.push_back(frameFor(i ? i - 1 : 0, i, i == 0));
  // The ring frame leads from the last picture back to picture 0. It needs at least one picture;
  // with exactly one, all its blocks are skipped.
  if (m.ring) plan.frames.push_back(frameFor(count - 1, 0, false));
  if (!m.sound.empty()) {
    plan.trackFormat[0] = 0x40000000u | 11025;
    for (size_t i = 0; i < plan.frames.size() && i < m.sound.size(); ++i) {
      if (m.sound[i].empty()) continue;
      plan.frames[i].chunks.push_back({0, m.sound[i]});
      plan.trackChunkMax[0] = std::max<uint32_t>(plan.trackChunkMax[0], uint32_t(m.sound[i].size()));
    }
  }
  // This has to follow the last frame, ring frame included, because a value missing from the trees
  // cannot be encoded.
  plan.trees = TreesForFrames(plan.frames, m.escapeLeaves);
  return plan;
}

ReferencePlayer::ReferencePlayer(const MoviePlan& plan, const WrittenMovie& written)
    : plan_(plan), written_(written), image_(plan.width, plan.height) {}

// Frames must be applied in playing order, as skipped blocks and kept palette entries build on the
// last one. Frame 0 resets the palette to black, the start BuildPlan assumes, but leaves the image
// as it is.
void ReferencePlayer::Apply(uint32_t frame, const uint8_t* translation) {
  if (frame == 0) palette_ = {};
  const FramePlan& f = plan_.frames.at(frame);
  if (f.palette) palette_ = ApplyPalette(palette_, *f.palette);
  ApplyVideo(written_.values.at(frame), image_, translation);
}

// ---------------------------------------------------------------- generators

uint32_t Rng::Next() {
  // The state must not be 0, which these shifts would keep at 0 for good.
  s ^= s >> 12;
  s ^= s << 25;
  s ^= s >> 27;
  return uint32_t((s * 0x2545F4914F6CDD1Dull) >> 32);
}

namespace {
void FillBlock(Image& im, uint32_t bx, uint32_t by, Rng& rng, uint8_t flat) {
  uint32_t kind = rng.Below(100);
  // The offset of 1 to 255, taken modulo 256, keeps b different from a.
  uint8_t a = uint8_t(rng.Next()), b = uint8_t(a + 1 + rng.Below(255));
  uint16_t mask = uint16_t(rng.Next());
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) {
      uint8_t& p = im.at(bx * 4 + x, by * 4 + y);
      if (kind < 45)
        p = flat;  // flat areas that form solid runs
      else if (kind < 75)
        p = ((mask >> (4 * y + x)) & 1) ? b : a;
      else
        p = uint8_t(rng.Next());
    }
}
}  // namespace

Image MixedPicture(uint32_t w, uint32_t h, Rng& rng) {
  Image im(w, h);
  for (uint32_t by = 0; by < h / 4; ++by)
    for (uint32_t bx = 0; bx < w / 4; ++bx) FillBlock(im, bx, by, rng, uint8_t(16 + (bx / 8 + by / 6) % 8));
  return im;
}

// New flat blocks take colours 40 to 47, apart from the 16 to 23 of MixedPicture, so a flat area
// redrawn over one of those really changes.
Image ChangedPicture(const Image& prev, Rng& rng, unsigned changePercent) {
  Image im = prev;
  for (uint32_t by = 0; by < im.height / 4; ++by)
    for (uint32_t bx = 0; bx < im.width / 4; ++bx)
      if (rng.Below(100) < changePercent) FillBlock(im, bx, by, rng, uint8_t(rng.Below(8) + 40));
  return im;
}

// Values stay within 0 to 63, as PaletteRecord demands of red.
Palette6 RandomPalette(Rng& rng) {
  Palette6 p;
  for (auto& v : p) v = uint8_t(rng.Below(64));
  return p;
}

}  // namespace fvotest
