// Frame decoder: runs of 4x4 blocks, Huffman-coded values, change map.
#include "decoder.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "tables.h"
#include "trees.h"

namespace flivo {

namespace {

constexpr uint32_t kRunLengths[64] = {
    1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15,  16,  17,  18,  19,   20,  21, 22,
    23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37,  38,  39,  40,  41,   42,  43, 44,
    45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 128, 256, 512, 1024, 2048};

enum BlockType { kTwoColour = 0, kFull = 1, kSkip = 2, kSolid = 3 };

constexpr TwoColourRows MakeRows(unsigned p) {
  TwoColourRows r{0, 0};
  for (unsigned j = 0; j < 4; ++j) {
    if (p & (1u << j)) r.upper |= 0xFFu << (8 * j);
    if (p & (1u << (4 + j))) r.lower |= 0xFFu << (8 * j);
  }
  return r;
}

constexpr TwoColourTable MakePatterns() {
  TwoColourTable t{};
  for (unsigned p = 0; p < 256; ++p) t.rows[p] = MakeRows(p);
  return t;
}

}  // namespace

// The 256 two-colour row expanders, built at compile time.
extern constexpr TwoColourTable TwoColourPatterns = MakePatterns();

namespace {

inline void Store4(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

// A look-up in a first-level table uses at most this many bits (the widest
// table is the full tree's); a refill leaves at least 56 bits in the buffer,
// so four look-ups may follow one refill.
constexpr unsigned kMostLookupBits = 12;
static_assert(*std::max_element(std::begin(kFirstCodeWidths), std::end(kFirstCodeWidths)) <= kMostLookupBits &&
              *std::max_element(std::begin(kLookupWidth), std::end(kLookupWidth)) <= kMostLookupBits);
constexpr unsigned kRefilledBits = 56;
static_assert(4 * kMostLookupBits <= kRefilledBits, "four values per refill");

// LSB-first bit reader. Bytes past the readable end read as zero; the
// decoder checks Overrun() to stop a frame whose stream ran out.
class BitReader {
 public:
  BitReader(const uint8_t* data, size_t size)
      : start_(data), p_(data), end_(data + size + 4), limitBits_((static_cast<uint64_t>(size) + 4) * 8) {}

  // Tops the buffer up to at least 56 bits: one 8-byte load, without a test
  // of how many bits are held, while 8 bytes are readable.
  inline void Refill() {
    if (end_ - p_ >= 8) [[likely]] {
      uint64_t v;
      std::memcpy(&v, p_, 8);
      const unsigned held = Held();
      buf_ |= v << held;
      p_ += (63 - held) >> 3;
      n_ = held | 56;
    } else {
      RefillNearEnd();
    }
  }
  inline uint32_t Peek() const { return static_cast<uint32_t>(buf_); }
  // Drops the bits of a code: n's low six bits are the count. Bits above
  // them (a table entry's other fields) may be passed along: they only
  // touch the bit count's high part, which every reader of it masks off.
  inline void Skip(unsigned n) {
    buf_ >>= n & 63;
    n_ -= n;
  }
  inline unsigned Held() const { return n_ & 63; }
  bool Overrun() const {
    // Eight readable bytes ahead: fewer bits consumed than the bytes before
    // p_ hold, far inside the limit.
    if (end_ - p_ >= 8) [[likely]]
      return false;
    uint64_t consumed = (static_cast<uint64_t>(p_ - start_) + pastEnd_) * 8 - Held();
    return consumed > limitBits_;
  }

 private:
  // Byte by byte up to 56..63 bits (64 would read as 0 through Held()).
  inline void RefillNearEnd() {
    n_ = Held();
    while (n_ < 56) {
      uint64_t byte = p_ < end_ ? *p_++ : (++pastEnd_, 0);
      buf_ |= byte << n_;
      n_ += 8;
    }
  }

  const uint8_t* start_;
  const uint8_t* p_;
  const uint8_t* end_;
  uint64_t limitBits_;
  uint64_t pastEnd_ = 0;
  uint64_t buf_ = 0;
  unsigned n_ = 0;
};

// One tree as the value decoder sees it. The block loops copy the trees
// they use into locals, so that the compiler keeps them in registers across
// the pixel stores (a byte store could otherwise change any member).
struct Tree {
  const uint32_t* lookup;  // first table: code tables, or the decoder tables' own
  uint32_t mask;           // (1 << its width) - 1
  unsigned width;
  uint32_t* slot[3];       // the recent-value cache
  const uint8_t* tables;
  const uint32_t* codes;   // null: no code tables, long codes are walked
  uint32_t marker;
};

Tree MakeTree(uint8_t* tables, const uint32_t* codes, int tree) {
  Tree t;
  t.lookup = codes ? codes + (codes[tree] >> 8) : Lookup(tables, tree);
  t.width = codes ? codes[tree] & 0xFF : kLookupWidth[tree];
  t.mask = (1u << t.width) - 1;
  const TreeRecord& rec = Records(tables)[tree];
  for (int k = 0; k < 3; ++k) t.slot[k] = reinterpret_cast<uint32_t*>(tables + rec.slot[k]);
  t.tables = tables;
  t.codes = codes;
  t.marker = NodeMarker(tables);
  return t;
}

// The recent-value cache of a tree as a loop holds it: the three slot words
// in locals, so that they stay in registers across the pixel stores. The
// slot words in the tables are written after every value (a code may end on
// one of them) but never read back while the loop runs.
struct Recent {
  uint32_t s0, s1, s2;
};

inline Recent LoadRecent(const Tree& t) { return {*t.slot[0], *t.slot[1], *t.slot[2]}; }

// A new value is pushed into slot 0 unless it is already there. Written
// without a branch: the test is unpredictable. The stores go in the order
// slot 2, 1, 0, so that an absent tree, whose three slots are one word,
// ends with the value in it.
[[gnu::always_inline]] inline void Remember(const Tree& t, Recent& r, uint32_t w) {
  uint32_t s2 = r.s1, s1 = r.s0;  // a new value shifts the slots
#if defined(__x86_64__)
  // Conditional moves: compilers turn the plain form into a jump.
  asm("cmpl %[w], %[s0]\n\tcmovel %[o2], %[s2]\n\tcmovel %[o1], %[s1]"
      : [s2] "+&r"(s2), [s1] "+&r"(s1)
      : [w] "r"(w), [s0] "r"(r.s0), [o1] "r"(r.s1), [o2] "r"(r.s2)
      : "cc");
#else
  const uint32_t keep = 0u - static_cast<uint32_t>(w == r.s0);  // all ones: leave the slots
  s2 ^= (s2 ^ r.s2) & keep;
  s1 ^= (s1 ^ r.s1) & keep;
#endif
  r.s2 = s2;
  r.s1 = s1;
  r.s0 = w;
  *t.slot[2] = r.s2;
  *t.slot[1] = r.s1;
  *t.slot[0] = r.s0;
}

// The two slow paths of a value below are inlined although they are rarely
// taken: a call would take the reader's address and so keep its bits in
// memory instead of registers on the fast path as well.

// Goes down the code tables from a link in a table of `width` bits to the
// entry that ends the code (or ends on a node left to WalkBits), and refills:
// the caller skips at most 8 more bits and may go on without a refill.
[[gnu::always_inline]] inline uint32_t FollowLinks(BitReader& in, const Tree& t, uint32_t e) {
  unsigned width = t.width;
  do {
    in.Skip(width);
    if (in.Held() < 32) in.Refill();
    width = e & 0x1F;
    e = t.codes[(e >> 8) + (in.Peek() & ((1u << width) - 1))];
  } while (e & kCodeLink);
  in.Refill();
  return e;
}

// Walks the tree bit by bit from the node at byte position pos (where no
// table reaches) to a leaf, and refills; returns the leaf's word.
[[gnu::always_inline]] inline uint32_t WalkBits(BitReader& in, const Tree& t, uint32_t pos) {
  uint32_t w = LoadU32(t.tables + pos);
  while ((w & 0xFFFF) == t.marker) {
    if (in.Held() == 0) in.Refill();
    uint32_t bit = in.Peek() & 1;
    in.Skip(1);
    pos = bit ? pos + 8 * (w >> 16) : pos + 4;
    w = LoadU32(t.tables + pos);
  }
  in.Refill();
  return w;
}

// A value that a single look-up does not end: links to further code tables
// and the walk bit by bit where they stop.
[[gnu::always_inline]] inline uint32_t LongValue(BitReader& in, const Tree& t, uint32_t e) {
  if (e & kCodeLink) e = FollowLinks(in, t, e);
  in.Skip(e & kBitsUsed);
  uint32_t w = LoadU32(t.tables + (e >> 8));
  if (e & kWalkOn) w = WalkBits(in, t, e >> 8);
  return w;
}

// Decodes one value of a tree: its word, output value in the high half.
// The reader must hold kMostLookupBits; a value that needs more than one
// look-up refills the reader before it returns.
[[gnu::always_inline]] inline uint32_t Decode(BitReader& in, const Tree& t, Recent& r) {
  const uint32_t e = t.lookup[in.Peek() & t.mask];
  uint32_t w;
  if (e & (kCodeLink | kWalkOn)) [[unlikely]] {
    w = LongValue(in, t, e);
  } else {
    in.Skip(e);  // the bits used are its low six bits, the flags are clear
    w = LoadU32(t.tables + (e >> 8));
  }
  Remember(t, r, w);
  return w;
}

// Where the next block goes: the top-left pixel of block bx in the current
// block row, and what is left of the current segment.
struct Cursor {
  uint8_t* rowBase = nullptr;
  uint32_t bx = 0;
  uint32_t blocksPerRow = 0;
  uint32_t rowsLeft = 0;
  ptrdiff_t rowStep = 0;
};

template <bool Doubled>
inline void PutRow(uint8_t* p, ptrdiff_t rs, int r, uint32_t v) {
  if (Doubled) {
    Store4(p + (2 * r) * rs, v);
    Store4(p + (2 * r + 1) * rs, v);
  } else {
    Store4(p + r * rs, v);
  }
}

// The trees of a frame with their recent-value caches, held in locals of
// the frame loop (a pixel store could otherwise change them as far as the
// compiler knows, and they would be reloaded after every one).
struct FrameTrees {
  Tree type, colour, mask, full;
  Recent typeR, colourR, maskR, fullR;
};

// n two-colour blocks side by side: per block the colour pair, then the
// mask (low byte rows 0-1, high byte rows 2-3).
template <bool Doubled>
[[gnu::always_inline]] inline void TwoColourBlocks(BitReader& in, FrameTrees& f, uint8_t* p, ptrdiff_t rs,
                                                   uint32_t n) {
  for (uint32_t b = 0; b < n; ++b, p += 4) {
    in.Refill();
    const uint32_t colours = Decode(in, f.colour, f.colourR) >> 16;
    const uint32_t mask = Decode(in, f.mask, f.maskR) >> 16;
    const uint32_t lo = (colours & 0xFF) * 0x01010101u, hi = (colours >> 8) * 0x01010101u;
    const TwoColourRows& a = TwoColourPatterns.rows[mask & 0xFF];
    const TwoColourRows& c = TwoColourPatterns.rows[mask >> 8];
    PutRow<Doubled>(p, rs, 0, (lo & ~a.upper) | (hi & a.upper));
    PutRow<Doubled>(p, rs, 1, (lo & ~a.lower) | (hi & a.lower));
    PutRow<Doubled>(p, rs, 2, (lo & ~c.upper) | (hi & c.upper));
    PutRow<Doubled>(p, rs, 3, (lo & ~c.lower) | (hi & c.lower));
  }
}

// One row of a full block: pixels 2 and 3, then pixels 0 and 1.
template <bool Doubled>
[[gnu::always_inline]] inline void FullRow(BitReader& in, const Tree& t, Recent& recent, uint8_t* p, ptrdiff_t rs,
                                          int r) {
  const uint32_t right = Decode(in, t, recent) >> 16;
  const uint32_t left = Decode(in, t, recent) >> 16;
  PutRow<Doubled>(p, rs, r, left | (right << 16));
}

// n full blocks side by side: four rows of two values each, one refill per
// two rows.
template <bool Doubled>
[[gnu::always_inline]] inline void FullBlocks(BitReader& in, FrameTrees& f, uint8_t* p, ptrdiff_t rs, uint32_t n) {
  // A loop of two halves, not eight copies of the value decoder: the frame
  // loop's code stays small enough for the instruction cache.
  for (uint32_t b = 0; b < n; ++b, p += 4) {
    uint8_t* q = p;
#pragma GCC unroll 1
    for (int half = 0; half < 2; ++half, q += (Doubled ? 4 : 2) * rs) {
      in.Refill();
      FullRow<Doubled>(in, f.full, f.fullR, q, rs, 0);
      FullRow<Doubled>(in, f.full, f.fullR, q, rs, 1);
    }
  }
}

// n solid blocks side by side: one pass per target row, in 8-byte stores
// (the last one may overlap the one before).
inline void SolidBlocks(uint8_t* p, ptrdiff_t rs, uint32_t rows, uint32_t n, uint32_t colour) {
  if (n == 1) {
    const uint32_t v = colour * 0x01010101u;
    for (uint32_t r = 0; r < rows; ++r) Store4(p + r * rs, v);
    return;
  }
  const uint64_t v = colour * 0x0101010101010101ull;
  const size_t last = 4 * size_t{n} - 8;
  for (uint32_t r = 0; r < rows; ++r, p += rs) {
    for (size_t i = 0; i < last; i += 8) std::memcpy(p + i, &v, 8);
    std::memcpy(p + last, &v, 8);
  }
}

// Change-map bookkeeping for a linear target: one byte per group of 16
// blocks, 1 where a block of the group was drawn. Groups before `decided`
// are final; a run's count of blocks decides the groups it completes (or,
// when it draws, every group it touches).
struct MapMarker {
  uint8_t* map = nullptr;
  uint64_t pos = 0, decided = 0;
  // Without a branch on the kind: the byte of the first undecided group is
  // written whatever happens, since a later run or Close() writes it again
  // whenever this one leaves it undecided.
  void Mark(uint32_t n, bool drawn) {
    pos += n;
    const uint64_t upto = (pos + (drawn ? 15 : 0)) / 16;
    const uint64_t first = decided / 16;
    map[first] = drawn;
    for (uint64_t g = first + 1; g < upto; ++g) map[g] = drawn;
    decided = std::max(decided, 16 * upto);
  }
  void Close() { map[decided / 16] = 0; }
};

class FrameDecoder {
 public:
  FrameDecoder(const uint8_t* data, size_t size, uint8_t* tables, OutputDescriptor* out, const uint32_t* codes)
      : data_(data), size_(size), tables_(tables), codes_(codes), out_(out) {}

  // False when the stream ran out before the frame was whole.
  bool Run() {
    if (out_->doubling)
      Frame<true>();
    else
      Frame<false>();
    return !overrun_;
  }

 private:
  // The frame loop. Everything it changes per run or block is a local, so
  // that it stays in registers across the pixel stores.
  template <bool Doubled>
  void Frame() {
    const bool linear = out_->kind == TargetKind::Linear;
    const uint32_t rowsPerBlock = Doubled ? 8 : 4;
    uint64_t blocksLeft = 0;
    Cursor cur;
    MapMarker marker;
    if (linear) {
      cur.rowBase = out_->firstPixel;
      cur.blocksPerRow = out_->blocksPerRow;
      cur.rowsLeft = out_->blockRows;
      cur.rowStep = out_->rowStep;
      WalkerState& w = out_->walker;
      w.done = w.partial = w.started = 0;
      w.x = w.y = 0;
      w.mapPos = 0;
      marker.map = out_->changeMap;
      blocksLeft = static_cast<uint64_t>(cur.blocksPerRow) * cur.rowsLeft;
      if (cur.blocksPerRow == 0) cur.rowsLeft = 0;
    } else {
      nextRecord_ = 0;
      if (!NextSegment(&cur)) return;
    }
    const bool mapped = linear && marker.map;
    BitReader in(data_, size_);
    FrameTrees f;
    f.type = MakeTree(tables_, codes_, kTypeTree);
    f.colour = MakeTree(tables_, codes_, kColourTree);
    f.mask = MakeTree(tables_, codes_, kMaskTree);
    f.full = MakeTree(tables_, codes_, kFullTree);
    f.typeR = LoadRecent(f.type);
    f.colourR = LoadRecent(f.colour);
    f.maskR = LoadRecent(f.mask);
    f.fullR = LoadRecent(f.full);
    // A screen target goes on through its records (a split record copies
    // the strip just decoded) until the end mark.
    while (cur.rowsLeft > 0 || NextSegment(&cur)) {
      in.Refill();
      const uint32_t type = Decode(in, f.type, f.typeR) >> 16;
      uint32_t run = kRunLengths[(type >> 2) & 63];
      const BlockType kind = static_cast<BlockType>(type & 3);
      if (mapped) {
        uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(run, blocksLeft));
        blocksLeft -= n;
        marker.Mark(n, kind != kSkip);
      }
      // The run, a row of blocks at a time; it ends early when the target
      // is full or the stream ran out (checked after every row of blocks).
      bool more = true;
      while (run > 0) {
        if (cur.rowsLeft == 0 && !NextSegment(&cur)) {
          more = false;
          break;
        }
        const uint32_t n = std::min(run, cur.blocksPerRow - cur.bx);
        uint8_t* p = cur.rowBase + static_cast<ptrdiff_t>(cur.bx) * 4;
        const ptrdiff_t rs = cur.rowStep;
        switch (kind) {
          case kSkip:
            break;
          case kSolid:
            SolidBlocks(p, rs, rowsPerBlock, n, (type >> 8) & 0xFF);
            break;
          case kTwoColour:
            TwoColourBlocks<Doubled>(in, f, p, rs, n);
            break;
          case kFull:
            FullBlocks<Doubled>(in, f, p, rs, n);
            break;
        }
        run -= n;
        cur.bx += n;
        if (cur.bx == cur.blocksPerRow) {
          cur.bx = 0;
          if (--cur.rowsLeft > 0) cur.rowBase += rowsPerBlock * rs;
        }
        if (in.Overrun()) {
          overrun_ = true;
          more = false;
          break;
        }
      }
      if (!more) break;
    }
    if (mapped) marker.Close();
  }

  // Moves to the next screen segment with block rows; false at the end.
  // (The cursor is set through a copy, so that the frame loop's own cursor
  // never has its address taken.)
  [[gnu::noinline]] bool NextSegment(Cursor* cursor) {
    if (out_->kind == TargetKind::Linear) return false;
    while (nextRecord_ < out_->recordCount) {
      const ScreenRecord& r = out_->records[nextRecord_++];
      if (r.bank == kBankEnd) return false;
      uint8_t* start;
      if (r.bank == kBankSplit) {
        start = CopySplit(r);
      } else {
        if (r.bank != kBankNoSwitch && out_->bankRoutine) out_->bankRoutine(r.bank);
        start = r.firstPixel;
      }
      Cursor c;
      c.rowBase = start;
      c.bx = 0;
      c.blocksPerRow = r.blocksPerRow;
      c.rowsLeft = r.blocksPerRow ? r.blockRows : 0;
      c.rowStep = r.rowStep;
      *cursor = c;
      if (c.rowsLeft > 0) return true;
    }
    return false;
  }

  // Copies the strip a one-block-row segment decoded to the window, with
  // the bank switched inside the row that crosses the window's end; returns
  // where decoding goes on.
  uint8_t* CopySplit(const ScreenRecord& r) {
    const size_t width = static_cast<size_t>(r.blocksPerRow) * 4;
    const uint8_t* src = r.source;
    uint8_t* dst = r.destination;
    auto wholeRows = [&](uint16_t rows) {
      for (uint16_t i = 0; i < rows; ++i) {
        std::memcpy(dst, src, width);
        src += width;
        dst += width + out_->stripGap;
      }
    };
    wholeRows(r.rowsBefore);
    std::memcpy(dst, src, 4u * r.unitsBefore);
    src += 4u * r.unitsBefore;
    dst += 4u * r.unitsBefore;
    if (out_->bankRoutine) out_->bankRoutine(r.splitBank);
    dst -= 65536;
    std::memcpy(dst, src, 4u * r.unitsAfter);
    src += 4u * r.unitsAfter;
    dst += 4u * r.unitsAfter + out_->stripGap;
    wholeRows(r.rowsAfter);
    return dst;
  }

  const uint8_t* data_;
  size_t size_;
  uint8_t* tables_;
  const uint32_t* codes_;
  OutputDescriptor* out_;
  size_t nextRecord_ = 0;
  bool overrun_ = false;
};

}  // namespace

uint32_t OutputDescriptorSize(uint32_t width, uint32_t height) { return (width * height) / 256 + 32; }

bool DecodeFrame(const uint8_t* data, size_t size, uint8_t* tables, OutputDescriptor* out, const uint32_t* codes) {
  ResetTreeSlots(tables);
  return FrameDecoder(data, size, tables, out, codes).Run();
}

bool NextDirtyRect(OutputDescriptor* out, DirtyRect* rect) {
  WalkerState& w = out->walker;
  const uint8_t* map = out->changeMap;
  const uint32_t size = out->changeMapSize;
  auto byteAt = [&](uint32_t i) -> uint8_t { return i < size ? map[i] : 0; };
  if (w.done) return false;
  if (!map || w.frameWidth == 0) {
    w.done = 1;
    return false;
  }

  auto extend = [&]() {
    for (;;) {
      if (w.x + 64 >= w.frameWidth) {
        uint32_t overflow = w.x + 64 - w.frameWidth;
        rect->width += 64 - overflow;
        w.x = overflow;
        if (overflow) w.partial = 1;
        w.y += 4;
        ++w.mapPos;
        return true;
      }
      ++w.mapPos;
      w.x += 64;
      rect->width += 64;
      if (byteAt(w.mapPos) == 0) return true;
    }
  };

  if (w.partial) {
    if (w.y >= w.frameHeight) {
      w.done = 1;
      return false;
    }
    *rect = {0, w.y, 0, 4};
    if (w.x < w.frameWidth) {
      w.partial = 0;
      rect->width = w.x;
      if (byteAt(w.mapPos) == 0 && byteAt(w.mapPos + 1) == 0) return true;
      return extend();
    }
    rect->width = w.frameWidth;
    w.x -= w.frameWidth;
    w.y += 4;
    w.partial = w.x != 0;
    return true;
  }

  if (!w.started) {
    w.mapPos = 0;
    w.started = 1;
  }
  if (w.y >= w.frameHeight) {
    w.done = 1;
    return false;
  }
  while (byteAt(w.mapPos) == 0) {
    if (w.mapPos >= size) {
      w.done = 1;
      return false;
    }
    ++w.mapPos;
    w.x += 64;
    while (w.x >= w.frameWidth) {
      w.y += 4;
      if (w.y >= w.frameHeight) {
        w.done = 1;
        return false;
      }
      w.x -= w.frameWidth;
    }
  }
  *rect = {w.x, w.y, 0, 4};
  return extend();
}

}  // namespace flivo
