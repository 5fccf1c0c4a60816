// Video Huffman trees: the tree block of a Flivoer file turned into the
// decoder tables, and value decoding with the recent-value cache.
//
// The decoder tables are one block: a fixed part of DecoderTableSize() bytes
// (the four tree-area sizes, the lookup tables of 11, 10, 12 and 8 bits, the
// node marker and the four tree records) followed by the four tree areas,
// mask, colour, full and type, each as long as the header's TreeTableSize.
// Every tree word is a u32: an internal node holds the node marker in its
// low half and the distance to its second child in 8-byte units in its high
// half; a leaf holds its coded value low and its output value high.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace flivo {

enum TreeIndex { kMaskTree = 0, kColourTree = 1, kFullTree = 2, kTypeTree = 3 };

constexpr uint32_t kDecoderTableSize = 29800;
constexpr uint32_t kTreeScratchPrefix = 4096;  // the tree block starts this far into the scratch
constexpr uint32_t kMinTreeScratch = 8192;

// LSB-first bit reader over a bounded byte range; reports the end instead of
// reading past it.
class TreeBits {
 public:
  TreeBits(const uint8_t* data, uint64_t size) : data_(data), bits_(size * 8) {}
  bool Bit(uint32_t* out) {
    if (pos_ >= bits_) return false;
    *out = (data_[pos_ >> 3] >> (pos_ & 7)) & 1;
    ++pos_;
    return true;
  }
  bool Bits(unsigned n, uint32_t* out) {
    uint32_t v = 0;
    for (unsigned i = 0; i < n; ++i) {
      uint32_t b;
      if (!Bit(&b)) return false;
      v |= b << i;
    }
    *out = v;
    return true;
  }

 private:
  const uint8_t* data_;
  uint64_t bits_;
  uint64_t pos_ = 0;
};

// An 8-bit tree as read (2048 bytes): an internal node holds the distance
// in bytes to its second child; a leaf holds bit 31 and its value in bits 0-7.
struct ByteTree {
  static constexpr uint32_t kMaxWords = 511;  // 256 leaves and 255 nodes at most
  uint32_t words[kMaxWords];
  uint32_t count = 0;  // 0: no tree
};

static_assert(sizeof(ByteTree) == 2048, "an 8-bit tree fills a 2048-byte area");

// Reads one 8-bit tree (nodes and closing bit); false when it breaks the
// grammar, overflows 511 words or runs past the data.
bool ReadByteTree(TreeBits& in, ByteTree* tree);
// Walks the tree from its root to a leaf (a root leaf costs no bits); false
// when the bits run out or the tree is empty.
bool DecodeByteTree(TreeBits& in, const ByteTree& tree, uint32_t* value);

// Returns 29800, the fixed part of the decoder tables.
uint32_t DecoderTableSize();

// Builds the decoder tables. scratch holds the tree block of blockSize bytes
// from byte 4096 on and is at least max(8192, 4096 + blockSize) bytes long;
// tables is DecoderTableSize() + the four sizes long. Never reads past the
// block nor writes past a tree's area. Returns false when the block breaks
// the rules (a tree that does not fit its size, a missing sub-tree or closing
// bit, no free node marker, sizes that are not multiples of 4): the tables
// are then unusable and the file must not be opened.
bool BuildTrees(uint8_t* scratch, uint32_t blockSize, uint8_t* tables, uint32_t maskSize,
                uint32_t colourSize, uint32_t fullSize, uint32_t typeSize);

// Sets the three recent-value slots of every tree to its reset value (done
// at the start of every frame).
void ResetTreeSlots(uint8_t* tables);

// Rewrites the output values of the colour and full trees and the solid
// colour of type values through table (entry i replaces colour i), always
// from the coded values, so a later table replaces an earlier one.
void TranslateColors(uint8_t* tables, const uint8_t table[256]);

// The frame decoder's own lookup tables, made from built decoder tables so
// that codes longer than a lookup table's width need no walk bit by bit.
// Entry t of the first four is (index of tree t's first table << 8) | its
// width: up to kFirstCodeWidths[t] bits, as wide as the tree's deepest code
// within that. A table entry is (byte position in tables << 8) | bits used
// (| kWalkOn where that position is an internal node), or, where the bits end
// on an internal node, a link to a table of the next
// bits below that node: (index << 8) | kCodeLink | width, width 1 to 8.
// Extra tables stop at a size limit; an entry left on an internal node is
// walked from there bit by bit. The decoder tables' own size (and so the
// memory a movie reports) is not affected: these tables are extra.
constexpr uint32_t kCodeLink = 0x80;
// In the decoder tables' own lookup entries as well: the bits end on an
// internal node, from where the code is walked bit by bit. The bits used are
// then the low six bits of the entry.
constexpr uint32_t kWalkOn = 0x40;
constexpr uint32_t kBitsUsed = 0x3F;
// Mask, colour, full and type: the widest first table goes to the full tree,
// whose values are the most; together the four (28 KB at most) stay in a
// small first-level data cache beside the tree words.
constexpr unsigned kFirstCodeWidths[4] = {10, 10, 12, 10};
constexpr size_t kCodeTableLimit = size_t(1) << 20;  // entries (4 MB)
void BuildCodeTables(const uint8_t* tables, std::vector<uint32_t>* codes, size_t limit = kCodeTableLimit);

// The node marker stored by BuildTrees.
uint32_t NodeMarker(const uint8_t* tables);

// Decodes values from an LSB-first bit stream with built tables, updating
// each tree's recent-value cache exactly as the frame decoder does. Meant
// for tools and tests that need single values; DecodeFrame has its own loop.
class TreeValueReader {
 public:
  TreeValueReader(uint8_t* tables, const uint8_t* data, size_t size);
  // Decodes one value of the tree: its word (coded value low, output value
  // high). Returns false when the stream runs out.
  bool Next(int tree, uint32_t* word);
  // Bits consumed so far.
  uint64_t BitPosition() const { return bitPos_; }

 private:
  uint32_t Peek(unsigned n) const;
  uint8_t* tables_;
  const uint8_t* data_;
  size_t size_;
  uint64_t bitPos_ = 0;
};

}  // namespace flivo
