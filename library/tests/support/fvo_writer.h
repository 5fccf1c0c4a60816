// Test-only Flivoer writer and reference model.
//
// Builds ".fvo" files byte by byte for the library's tests, fuzz seeds and
// benchmarks: the header, both tables, the tree block (trees given as explicit
// code assignments or built from the values a movie uses), palette records,
// sound-track chunks (opaque payloads) and the block-coded video. Beside the
// bytes it keeps a reference model of what it encoded (resolved values,
// pixels, palettes), so tests can check the library's output against the
// writer's own picture of the frame instead of against the reader.
//
// Nothing here is part of any program. Mistakes in a test's description (a
// value without a code, runs of the wrong shape) throw std::logic_error.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace fvotest {

using Bytes = std::vector<uint8_t>;

// ---------------------------------------------------------------- bit stream

// LSB-first bit writer: bit k of the stream is bit k % 8 of byte k / 8.
class BitWriter {
 public:
  // Appends the n low bits of value, low bit first.
  void Put(uint32_t value, unsigned n);
  // Appends a code path written as '0'/'1' characters, first character first.
  void PutPath(const std::string& path);
  size_t BitCount() const { return bits_; }
  // The stream, zero-padded to whole bytes.
  const Bytes& Data() const { return bytes_; }

 private:
  Bytes bytes_;
  size_t bits_ = 0;
};

// Reads the bits of a byte string as '0'/'1' characters in stream order
// (handy for comparing with hand-written streams).
std::string StreamBits(const Bytes& data, size_t bitCount);
// Packs a '0'/'1' string (blanks ignored) into stream bytes.
Bytes BitsToBytes(const std::string& bits);

// ---------------------------------------------------------------- trees

enum TreeId { kMask = 0, kColour = 1, kFull = 2, kType = 3 };

// One code: a value and its path from the root ('0' first child, '1' second).
struct Code {
  uint32_t value;
  std::string path;
};

// A complete prefix code (Huffman) for distinct values with weights; one value
// gets the empty path. Ties are broken by value so the result is stable.
std::vector<Code> HuffmanCodes(const std::vector<std::pair<uint32_t, uint64_t>>& weighted);

// One of the four video trees.
struct VideoTree {
  bool present = false;
  // Leaves of the 16-bit tree with their codes. A leaf whose value equals
  // escape k is the escape leaf of slot k.
  std::vector<Code> leaves;
  // The 8-bit sub-trees for the low and high bytes of the leaves; left empty,
  // they are built (Huffman over the leaves' bytes) when the tree is written.
  std::vector<Code> low, high;
  std::array<uint16_t, 3> escapes{0xFFFD, 0xFFFE, 0xFFFF};
  // Malformed-block switches for tests: write a present tree without a sub-tree.
  bool omitLow = false, omitHigh = false;
  // When a value is in a slot whose escape has a leaf, use the shorter code.
  bool preferShortest = true;

  static VideoTree Absent() { return VideoTree{}; }
  // A present tree with the given explicit leaf codes and escapes.
  static VideoTree Explicit(std::vector<Code> leaves, std::array<uint16_t, 3> escapes);
  // Huffman tree over the values (weights = occurrences); escapes are the
  // three highest values not used. withEscapeLeaves adds leaves for them.
  static VideoTree FromValues(const std::vector<uint16_t>& values, bool withEscapeLeaves = false);
  // Number of 16-bit leaves (escape leaves included).
  size_t LeafCount() const { return present ? leaves.size() : 0; }
  // The TreeTableSize a writer stores for this tree: 12 absent, 20 for one
  // value, 16 + 8 (k - 1) for k values.
  uint32_t TableSize() const;
};

// Writes one tree (presence bit and all) into the stream.
void WriteTree(BitWriter& out, const VideoTree& tree);
// The whole tree bit stream of four trees (no padding).
Bytes TreeStream(const std::array<VideoTree, 4>& trees, size_t* bitCount = nullptr);

// The three recent-value slots of one tree, updated as the decoder does.
struct SlotCache {
  std::array<uint16_t, 3> slot{0, 0, 0};
  void Reset() { slot = {0, 0, 0}; }
  void Push(uint16_t v);
};

// ---------------------------------------------------------------- video data

enum BlockType : uint8_t { kTwoColour = 0, kFullBlock = 1, kSkip = 2, kSolid = 3 };

// Run lengths in blocks by run index.
uint32_t RunLength(unsigned index);
// The largest run index whose length is at most n (n >= 1).
unsigned LargestRunIndexFor(uint32_t n);

// One value in the video stream: the tree it comes from and either a plain
// value (coded by its leaf, or an escape leaf when the value is in a slot and
// that is shorter) or a forced escape of slot k.
struct Symbol {
  uint8_t tree;
  uint16_t value = 0;
  int8_t escape = -1;
};

struct TwoColour {
  uint8_t low, high;  // colours of 0 and 1 mask bits
  uint16_t mask;      // low byte rows 0-1, high byte rows 2-3
};
using Block16 = std::array<uint8_t, 16>;  // a 4x4 block, row-major

// Builds the symbols of one frame's video data run by run. Counts that are
// not a run length are split into several runs (largest first).
class VideoBuilder {
 public:
  VideoBuilder& Skip(uint32_t blocks);
  VideoBuilder& Solid(uint32_t blocks, uint8_t colour);
  VideoBuilder& TwoColours(const std::vector<TwoColour>& blocks);
  VideoBuilder& Full(const std::vector<Block16>& blocks);
  // One type value with an explicit run index, without its block values.
  VideoBuilder& TypeValue(BlockType type, unsigned runIndex, uint8_t solid = 0);
  // Any symbol as it stands (for escapes and malformed streams).
  VideoBuilder& Raw(Symbol s);
  const std::vector<Symbol>& Symbols() const { return symbols_; }

 private:
  std::vector<Symbol> symbols_;
};

// The two full-tree values of one pixel row: first pixels 2,3 then pixels 0,1.
std::pair<uint16_t, uint16_t> FullRowValues(const uint8_t* row4);
// The mask/colour pair for a block of at most two colours (nullopt otherwise).
std::optional<TwoColour> AsTwoColour(const Block16& b);

// An 8-bit coded picture, row-major, width x height.
struct Image {
  uint32_t width = 0, height = 0;
  Bytes px;
  Image() = default;
  Image(uint32_t w, uint32_t h, uint8_t fill = 0) : width(w), height(h), px(size_t(w) * h, fill) {}
  uint8_t& at(uint32_t x, uint32_t y) { return px[size_t(y) * width + x]; }
  uint8_t at(uint32_t x, uint32_t y) const { return px[size_t(y) * width + x]; }
  Block16 BlockAt(uint32_t bx, uint32_t by) const;
  bool operator==(const Image&) const = default;
};

// Encodes `next` against `prev` (null: a key frame, no skips) as runs of
// skip, solid, two-colour and full blocks.
std::vector<Symbol> EncodePicture(const Image* prev, const Image& next);

// A value as decoded: the tree and the resolved 16-bit value.
struct Resolved {
  uint8_t tree;
  uint16_t value;
};

// Codes symbols with the trees into an LSB-first stream, resolving escapes
// through the slot model (slots reset at the start). Returns the stream and
// fills `resolved` with the values a decoder yields.
Bytes EncodeVideo(const std::array<VideoTree, 4>& trees, const std::vector<Symbol>& symbols,
                  std::vector<Resolved>* resolved, size_t* bitCount = nullptr);

// Reference decoder of resolved values into `image` (the previous picture):
// runs cut at the frame's end. Throws when the values do not form runs.
// With a translation table, colours are translated as the library does.
void ApplyVideo(const std::vector<Resolved>& values, Image& image,
                const uint8_t* translation = nullptr);
// Block indexes (raster order) that belong to a non-skip run of the frame.
std::vector<bool> ChangedBlocks(const std::vector<Resolved>& values, uint32_t blockCount);

// ---------------------------------------------------------------- palettes

using Palette6 = std::array<uint8_t, 768>;  // 6-bit components as stored
using Palette8 = std::array<uint8_t, 768>;  // widened 8-bit components

uint8_t Widen(uint8_t v6);
Palette8 Widen(const Palette6& p);

struct PaletteItem {
  enum Kind : uint8_t { kKeep, kCopy, kNew } kind;
  uint8_t n = 1;        // entries for keep (1..128) and copy (1..64)
  uint8_t source = 0;   // copy: first previous entry
  uint8_t r = 0, g = 0, b = 0;  // new: 6-bit components (or any byte < 0x40 for tests)
  static PaletteItem Keep(uint8_t n) { return {kKeep, n}; }
  static PaletteItem Copy(uint8_t n, uint8_t src) { return {kCopy, n, src}; }
  static PaletteItem New(uint8_t r, uint8_t g, uint8_t b) { return {kNew, 1, 0, r, g, b}; }
};

// The record bytes: length byte, items, zero padding to a multiple of 4.
Bytes PaletteRecord(const std::vector<PaletteItem>& items);
// Applies items to the previous 6-bit palette (runs stop at entry 256).
Palette6 ApplyPalette(const Palette6& previous, const std::vector<PaletteItem>& items);
// Items that turn `previous` into `next`: keep runs for unchanged entries,
// copy items for entries found elsewhere in `previous` when allowCopy, new
// entries otherwise. allNew writes every entry as new (key frames).
std::vector<PaletteItem> PaletteItemsFor(const Palette6& previous, const Palette6& next,
                                         bool allNew = false, bool allowCopy = true);

// ---------------------------------------------------------------- the file

struct TrackChunk {
  int track;       // 0..6
  Bytes payload;   // everything after the length word (word 1 included for compressed tracks)
};

struct FramePlan {
  std::optional<std::vector<PaletteItem>> palette;
  std::vector<TrackChunk> chunks;  // in increasing track order
  std::vector<Symbol> video;
  std::optional<Bytes> rawVideo;   // used instead of `video` when set
};

struct MoviePlan {
  uint32_t width = 0, height = 0;  // coded size
  int32_t frameRateCode = 0;
  uint32_t headerFlags = 0;        // bit 0 ring frame, bit 1 interlaced, bit 2 doubled
  std::array<uint32_t, 7> trackChunkMax{};
  std::array<uint32_t, 7> trackFormat{};
  std::array<VideoTree, 4> trees;
  // All stored frames: FrameCount frames, then the ring frame when bit 0 is set.
  std::vector<FramePlan> frames;
  // Overrides for tests of the reader.
  std::optional<std::array<uint32_t, 4>> treeTableSize;
  std::optional<Bytes> rawTreeBlock;  // tree block bytes as they stand (no padding added)
  bool align512 = true;               // pad the tree block so frame 0 starts at a 512 multiple
  uint32_t extraTreePadding = 0;      // zero bytes added after the alignment padding
};

struct WrittenMovie {
  Bytes bytes;
  uint32_t frameCount = 0;          // header FrameCount
  std::vector<uint32_t> frameSizes; // N entries
  std::vector<uint8_t> frameTypes;
  uint32_t treeBlockSize = 0;
  uint32_t treeStreamBits = 0;
  uint32_t frame0Offset = 0;        // from the start of the video
  std::vector<std::vector<Resolved>> values;  // resolved video values per stored frame
  std::vector<uint32_t> videoOffset;          // per frame: offset of its video data in the file
};

// Writes the movie; throws std::logic_error on a description that cannot be coded.
WrittenMovie WriteMovie(const MoviePlan& plan);

// Builds trees from the values that the frames' symbols use (forced escapes
// give their tree escape leaves). Frames with raw video are ignored.
std::array<VideoTree, 4> TreesForFrames(const std::vector<FramePlan>& frames,
                                        bool withEscapeLeaves = false);

// A convenient whole movie: one picture (and 6-bit palette) per frame, each
// coded against the one before, frame 0 as a key frame; with `ring` a ring
// frame coded from the last picture back to the first is added.
struct SimpleMovie {
  uint32_t width = 0, height = 0;
  std::vector<Image> pictures;
  std::vector<Palette6> palettes;  // one per picture (or empty: no palette records)
  bool ring = false;
  int32_t frameRateCode = 0;
  uint32_t headerFlags = 0;        // bits 1-2 (ring bit is taken from `ring`)
  bool escapeLeaves = false;
  // Optional sound chunks per picture (track 0, uncompressed 8-bit) when non-empty.
  std::vector<Bytes> sound;
};
MoviePlan BuildPlan(const SimpleMovie& m);
// A small movie of `frames` mixed pictures, each with a random palette.
SimpleMovie MixedMovie(uint32_t width, uint32_t height, uint32_t frames, int32_t frameRateCode, uint64_t seed);

// Reference player state: the picture and palette after each frame in play order.
class ReferencePlayer {
 public:
  ReferencePlayer(const MoviePlan& plan, const WrittenMovie& written);
  // Decodes stored frame i into the model (frame 0 resets the palette first).
  void Apply(uint32_t frame, const uint8_t* translation = nullptr);
  const Image& picture() const { return image_; }
  Palette8 palette() const { return Widen(palette_); }
  void SetPicture(const Image& im) { image_ = im; }

 private:
  const MoviePlan& plan_;
  const WrittenMovie& written_;
  Image image_;
  Palette6 palette_{};
};

// Deterministic pseudo-random pictures for tests and seeds.
struct Rng {
  uint64_t s;
  explicit Rng(uint64_t seed) : s(seed * 0x9E3779B97F4A7C15ull + 1) {}
  uint32_t Next();
  uint32_t Below(uint32_t n) { return n ? Next() % n : 0; }
};
// A picture of mixed blocks: flat areas, two-colour detail and noise.
Image MixedPicture(uint32_t w, uint32_t h, Rng& rng);
// The next picture of a moving sequence: most blocks kept, some changed.
Image ChangedPicture(const Image& prev, Rng& rng, unsigned changePercent);
// A palette of 6-bit values.
Palette6 RandomPalette(Rng& rng);

}  // namespace fvotest
