// Builds the decoder tables from a tree block (see trees.h for the layout).
//
// The tree block is read with strict bounds: every bit comes from inside the
// block, every word goes inside its tree's area, node stacks are bounded, so
// a damaged block makes BuildTrees fail instead of straying.
#include "trees.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "tables.h"

namespace flivo {
namespace {

constexpr uint32_t kUnset = 0xFFFFFFFFu;

// Reads a tree in the node grammar with an explicit stack of pending nodes.
// onLeaf(index) reads and stores the leaf at word index; onNode(index)
// reserves an internal node; onSecondChild(node, next) records where the
// node's second child starts. Returns false on any rule broken.
template <typename Leaf, typename Node, typename Second>
bool ReadNodes(TreeBits& in, uint32_t capacity, uint32_t* count, Leaf onLeaf, Node onNode,
               Second onSecondChild) {
  constexpr uint32_t kEndMark = 0xFFFFFFFFu, kRootMark = 0xFFFFFFFEu;
  std::vector<uint32_t> stack;
  stack.reserve(64);
  stack.push_back(kEndMark);
  stack.push_back(kRootMark);
  uint32_t n = 0;
  for (;;) {
    uint32_t bit;
    if (!in.Bit(&bit)) return false;
    uint32_t top = stack.back();
    if (bit) {
      if (top == kEndMark || n >= capacity) return false;  // a second root, or too many words
      onNode(n);
      stack.push_back(n++);
      continue;
    }
    if (top == kEndMark) break;  // the closing bit
    if (n >= capacity) return false;
    if (!onLeaf(n)) return false;
    ++n;
    stack.pop_back();
    if (top != kRootMark) onSecondChild(top, n);
  }
  *count = n;
  return true;
}

// Temporary word forms while reading: a leaf has 1 in its low half and its
// value in the high half; an internal node has 0 low and its distance in
// 8-byte units high. The final pass replaces the low halves.
constexpr uint32_t kTempLeaf = 1;

bool ReadVideoTree(TreeBits& in, uint8_t* tables, int tree, uint32_t areaOff, uint32_t areaSize,
                   std::vector<uint8_t>& isLeaf) {
  TreeRecord& rec = Records(tables)[tree];
  uint32_t* area = reinterpret_cast<uint32_t*>(tables + areaOff);
  uint32_t capacity = areaSize / 4;
  uint32_t present;
  if (!in.Bit(&present)) return false;
  if (!present) {
    // Absent tree: one leaf of value 0 that also holds the three slots, and
    // a lookup table that leads every bit pattern to it, so a stream that
    // uses the tree anyway cannot stray.
    area[0] = kTempLeaf;
    isLeaf[areaOff / 4] = 1;
    rec.reset = 0;
    rec.slot[0] = rec.slot[1] = rec.slot[2] = areaOff;
    uint32_t* lookup = reinterpret_cast<uint32_t*>(tables + kLookupOffset[tree]);
    for (uint32_t i = 0; i < (1u << kLookupWidth[tree]); ++i) lookup[i] = areaOff << 8;
    return true;
  }
  static thread_local ByteTree low, high;
  uint32_t lowPresent, highPresent;
  if (!in.Bit(&lowPresent) || !lowPresent || !ReadByteTree(in, &low)) return false;
  if (!in.Bit(&highPresent) || !highPresent || !ReadByteTree(in, &high)) return false;
  uint32_t esc[3];
  for (auto& e : esc)
    if (!in.Bits(16, &e)) return false;
  rec.reset = 0;
  rec.slot[0] = rec.slot[1] = rec.slot[2] = kUnset;

  uint32_t count = 0;
  bool ok = ReadNodes(
      in, capacity, &count,
      [&](uint32_t i) {
        uint32_t lo, hi;
        if (!DecodeByteTree(in, low, &lo) || !DecodeByteTree(in, high, &hi)) return false;
        uint32_t value = lo | (hi << 8);
        for (int k = 0; k < 3; ++k) {
          if (value == esc[k]) {
            rec.slot[k] = areaOff + 4 * i;
            value = 0;
            break;
          }
        }
        area[i] = (value << 16) | kTempLeaf;
        isLeaf[areaOff / 4 + i] = 1;
        return true;
      },
      [&](uint32_t i) { area[i] = 0; },
      [&](uint32_t node, uint32_t next) { area[node] = ((next - node) / 2) << 16; });
  if (!ok) return false;

  // Slots whose escape has no leaf get words of their own after the tree.
  uint32_t cursor = count;
  for (int k = 0; k < 3; ++k) {
    if (rec.slot[k] != kUnset) continue;
    if (k > 0) ++cursor;
    if (cursor >= capacity) return false;
    area[cursor] = kTempLeaf;
    rec.slot[k] = areaOff + 4 * cursor;
  }

  // Lookup table: entry i follows the bits of i from the root for at most w bits.
  unsigned w = kLookupWidth[tree];
  uint32_t* lookup = reinterpret_cast<uint32_t*>(tables + kLookupOffset[tree]);
  for (uint32_t i = 0; i < (1u << w); ++i) {
    uint32_t pos = 0, n = 0;
    while (!isLeaf[areaOff / 4 + pos] && n < w) {
      pos = ((i >> n) & 1) ? pos + 2 * (area[pos] >> 16) : pos + 1;
      ++n;
    }
    lookup[i] = ((areaOff + 4 * pos) << 8) | n | (isLeaf[areaOff / 4 + pos] ? 0 : kWalkOn);
  }
  return true;
}

}  // namespace

bool ReadByteTree(TreeBits& in, ByteTree* tree) {
  uint32_t count = 0;
  bool ok = ReadNodes(
      in, ByteTree::kMaxWords, &count,
      [&](uint32_t i) {
        uint32_t v;
        if (!in.Bits(8, &v)) return false;
        tree->words[i] = 0x80000000u | v;
        return true;
      },
      [&](uint32_t i) { tree->words[i] = 0; },
      [&](uint32_t node, uint32_t next) { tree->words[node] = (next - node) * 4; });
  tree->count = ok ? count : 0;
  return ok;
}

bool DecodeByteTree(TreeBits& in, const ByteTree& tree, uint32_t* value) {
  if (tree.count == 0) return false;
  uint32_t pos = 0;
  while (!(tree.words[pos] & 0x80000000u)) {
    uint32_t bit;
    if (!in.Bit(&bit)) return false;
    pos = bit ? pos + tree.words[pos] / 4 : pos + 1;
    if (pos >= tree.count) return false;
  }
  *value = tree.words[pos] & 0xFF;
  return true;
}

uint32_t DecoderTableSize() { return kDecoderTableSize; }

bool BuildTrees(uint8_t* scratch, uint32_t blockSize, uint8_t* tables, uint32_t maskSize,
                uint32_t colourSize, uint32_t fullSize, uint32_t typeSize) {
  const uint32_t sizes[kTreeCount] = {maskSize, colourSize, fullSize, typeSize};
  uint64_t total = 0;
  for (uint32_t s : sizes) {
    if (s < 4 || s % 4 != 0) return false;
    total += s;
  }
  // Positions inside the tables are stored in 24 bits of a lookup entry.
  if (kAreasOffset + total > (1u << 24)) return false;

  std::memset(tables, 0, kAreasOffset + total);
  for (int t = 0; t < kTreeCount; ++t) StoreU32(tables + kSizesOffset + 4 * t, sizes[t]);

  std::vector<uint8_t> isLeaf((kAreasOffset + total) / 4, 0);
  TreeBits in(scratch + kTreeScratchPrefix, blockSize);
  uint32_t off = kAreasOffset;
  for (int t = 0; t < kTreeCount; ++t) {
    if (!ReadVideoTree(in, tables, t, off, sizes[t], isLeaf)) return false;
    off += sizes[t];
  }

  // The node marker: the lowest 16-bit value that no leaf holds (escape
  // leaves hold 0). Dummy slot words are not leaves of a tree.
  uint8_t* bitmap = scratch;  // the first 8192 bytes of the scratch
  std::memset(bitmap, 0, 8192);
  for (uint32_t i = kAreasOffset / 4; i < isLeaf.size(); ++i) {
    if (!isLeaf[i]) continue;
    uint32_t v = LoadU32(tables + 4 * i) >> 16;
    bitmap[v >> 3] |= static_cast<uint8_t>(1u << (v & 7));
  }
  uint32_t marker = 0x10000;
  for (uint32_t v = 0; v < 0x10000; ++v) {
    if (!(bitmap[v >> 3] & (1u << (v & 7)))) {
      marker = v;
      break;
    }
  }
  if (marker == 0x10000) return false;
  StoreU32(tables + kMarkerOffset, marker);

  // Final pass: leaves (and dummy slot words) get their coded value in the
  // low half; internal nodes and unused words get the marker.
  for (uint32_t i = kAreasOffset / 4; i < isLeaf.size(); ++i) {
    uint32_t w = LoadU32(tables + 4 * i);
    uint32_t hi = w >> 16;
    if ((w & 0xFFFF) == kTempLeaf)
      StoreU32(tables + 4 * i, (hi << 16) | hi);
    else
      StoreU32(tables + 4 * i, (hi << 16) | marker);
  }
  return true;
}

void ResetTreeSlots(uint8_t* tables) {
  TreeRecord* rec = Records(tables);
  for (int t = 0; t < kTreeCount; ++t)
    for (int k = 0; k < 3; ++k) StoreU32(tables + rec[t].slot[k], rec[t].reset);
}

uint32_t NodeMarker(const uint8_t* tables) { return LoadU32(tables + kMarkerOffset); }

namespace {

constexpr unsigned kSubWidth = 8;

// Follows the bits of `bits` from the node at byte position pos for at most
// `most` bits; pos ends on the leaf (or the node) reached, the result is the
// number of bits used.
unsigned Walk(const uint8_t* tables, uint32_t marker, uint32_t& pos, uint32_t bits, unsigned most) {
  unsigned n = 0;
  for (uint32_t w = LoadU32(tables + pos); (w & 0xFFFF) == marker && n < most; w = LoadU32(tables + pos)) {
    pos = ((bits >> n) & 1) ? pos + 8 * (w >> 16) : pos + 4;
    ++n;
  }
  return n;
}

// Appends the table of the next bits below the node at byte position node:
// as wide as its deepest leaf within `most` bits (at least `least`). Each
// entry holds the word reached and the bits used; entries that end on a node
// are listed in pending for a table of their own. Returns (index << 8) | width.
uint32_t AddCodeTable(const uint8_t* tables, uint32_t marker, uint32_t node, unsigned least, unsigned most,
                      std::vector<uint32_t>* codes, std::vector<std::pair<uint32_t, uint32_t>>* pending) {
  unsigned width = least;
  for (uint32_t bits = 0; bits < (1u << most) && width < most; ++bits) {
    uint32_t pos = node;
    width = std::max(width, Walk(tables, marker, pos, bits, most));
  }
  const uint32_t base = uint32_t(codes->size());
  codes->resize(base + (size_t(1) << width));
  for (uint32_t bits = 0; bits < (1u << width); ++bits) {
    uint32_t pos = node;
    const unsigned n = Walk(tables, marker, pos, bits, width);
    const bool node = (LoadU32(tables + pos) & 0xFFFF) == marker;
    (*codes)[base + bits] = (pos << 8) | n | (node ? kWalkOn : 0);
    if (node) pending->emplace_back(base + bits, pos);
  }
  return (base << 8) | width;
}

}  // namespace

void BuildCodeTables(const uint8_t* tables, std::vector<uint32_t>* codes, size_t limit) {
  const uint32_t marker = NodeMarker(tables);
  codes->assign(kTreeCount, 0);
  std::vector<std::pair<uint32_t, uint32_t>> pending;  // entry index, node position
  for (int t = 0; t < kTreeCount; ++t)
    (*codes)[t] = AddCodeTable(tables, marker, AreaOffset(tables, t), 0, kFirstCodeWidths[t], codes, &pending);
  while (!pending.empty()) {
    const auto [entry, node] = pending.back();
    pending.pop_back();
    // A table never wider than kSubWidth, and none beyond the limit: the
    // decoder walks on from the node.
    if (codes->size() + (size_t(1) << kSubWidth) > limit) continue;
    const uint32_t table = AddCodeTable(tables, marker, node, 1, kSubWidth, codes, &pending);
    (*codes)[entry] = (table & ~0xFFu) | kCodeLink | (table & 0xFF);
  }
}

TreeValueReader::TreeValueReader(uint8_t* tables, const uint8_t* data, size_t size)
    : tables_(tables), data_(data), size_(size) {}

uint32_t TreeValueReader::Peek(unsigned n) const {
  uint32_t v = 0;
  for (unsigned i = 0; i < n; ++i) {
    uint64_t p = bitPos_ + i;
    uint32_t bit = (p >> 3) < size_ ? (data_[p >> 3] >> (p & 7)) & 1 : 0;
    v |= bit << i;
  }
  return v;
}

bool TreeValueReader::Next(int tree, uint32_t* word) {
  const uint32_t marker = NodeMarker(tables_);
  uint32_t e = Lookup(tables_, tree)[Peek(kLookupWidth[tree])];
  bitPos_ += e & kBitsUsed;
  uint32_t pos = e >> 8;
  uint32_t w = LoadU32(tables_ + pos);
  while ((w & 0xFFFF) == marker) {
    uint32_t bit = Peek(1);
    ++bitPos_;
    pos = bit ? pos + 8 * (w >> 16) : pos + 4;
    w = LoadU32(tables_ + pos);
  }
  if (bitPos_ > static_cast<uint64_t>(size_) * 8) return false;
  TreeRecord& rec = Records(tables_)[tree];
  if (w != LoadU32(tables_ + rec.slot[0])) {
    StoreU32(tables_ + rec.slot[2], LoadU32(tables_ + rec.slot[1]));
    StoreU32(tables_ + rec.slot[1], LoadU32(tables_ + rec.slot[0]));
    StoreU32(tables_ + rec.slot[0], w);
  }
  *word = w;
  return true;
}

}  // namespace flivo
