// Flic reader and writer. The reader bounds every packet against its chunk's
// data, every coordinate against the frame and every colour index against
// the palette; the writer's encoders give up as soon as their output would
// reach the size of a plain copy.
#include "flic.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "bytes/bytes.h"
#include "framework.h"
#include "movielimits.h"
#include "outfile/outfile.h"

namespace {

// The sizes nest: a file header, then frames that each start with a frame header, then chunks that
// each start with their own. A size field in a frame or chunk header counts that header too, so an
// empty frame is 16 and an empty chunk 6.
constexpr uint32_t kHeaderBytes = 128;
constexpr uint32_t kFrameHeaderBytes = 16;
constexpr uint32_t kChunkHeaderBytes = 6;
constexpr uint32_t kBufferBytes = 64000;
constexpr uint16_t kFrameMagic = 0xF1FA;

// The values stand in the file, in the 16 bits after a chunk's size. DecodeChunks skips a type it
// does not list here.
enum ChunkType : uint16_t {
  kColour256 = 4,
  kWordDelta = 7,
  kColour64 = 11,
  kByteDelta = 12,
  kBlack = 13,
  kByteRun = 15,
  kCopy = 16,
};

inline void Set16(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
inline void Set32(uint8_t* p, uint32_t v) {
  Set16(p, v & 0xFFFF);
  Set16(p + 2, v >> 16);
}

// ---- Reading ----

// A bounded view of one chunk's data.
struct Cursor {
  // The decoders take a Cursor by value and move their own copy. How much of a chunk they use has
  // no effect on where DecodeChunks finds the next one.
  const uint8_t* p;
  const uint8_t* end;
  bool Has(size_t n) const { return size_t(end - p) >= n; }
  uint32_t U8() { return p < end ? *p++ : 0; }
  uint32_t U16() {
    // A lone last byte is dropped and the cursor goes to the end, so the loops that test Has stop
    // instead of reading from the middle of a value.
    if (!Has(2)) {
      p = end;
      return 0;
    }
    uint32_t v = GetLE16(p);
    p += 2;
    return v;
  }
};

// The frame buffer with the reader's geometry; writes outside the real
// picture are dropped.
struct Canvas {
  uint8_t* pixels;
  // Rows lie this far apart, not width apart: a picture 318 wide has its second row at byte 320,
  // and the two columns between are outside the real picture.
  uint32_t pitch;   // rounded width
  uint32_t width;   // real width
  uint32_t height;  // real height
  void Put(uint32_t x, uint32_t y, uint8_t v) {
    if (x < width && y < height) pixels[size_t(y) * pitch + x] = v;
  }
};

bool DecodeColour(Cursor c, uint8_t* palette, bool sixBit) {
  uint32_t packets = c.U16();
  uint32_t entry = 0;
  for (uint32_t i = 0; i < packets && c.Has(2); ++i) {
    // The skip counts from the end of the previous packet, not from entry 0.
    entry += c.U8();
    uint32_t count = c.U8();
    // A count byte cannot hold 256, so 0 stands for it; EncodeColours relies on the same wrap.
    if (count == 0) count = 256;
    for (uint32_t k = 0; k < count && c.Has(3); ++k, ++entry) {
      uint8_t rgb[3] = {c.p[0], c.p[1], c.p[2]};
      c.p += 3;
      if (entry >= 256) continue;  // past the last entry: read over, not stored
      // Six-bit levels are spread over eight bits by repeating their top bits at the bottom: 63
      // gives 252 + 3 = 255 and 32 gives 128 + 2 = 130, so full brightness stays full.
      for (int j = 0; j < 3; ++j) palette[3 * entry + j] = sixBit ? uint8_t((rgb[j] << 2) | (rgb[j] >> 4)) : rgb[j];
    }
  }
  return true;
}

// The line count covers coded lines only; skipped ones come as opcodes ahead of a line's packet
// count. Packet skips are in pixels while packet counts are in two-pixel words, positive for
// literal words and negative for one repeated word.
void DecodeWordDelta(Cursor c, Canvas& f) {
  uint32_t lines = c.U16();
  int64_t y = 0;
  for (uint32_t line = 0; line < lines && c.Has(2); ++line) {
    uint32_t word = c.U16();
    bool done = false;
    // Opcodes before the packet count: line skips and a last pixel.
    while ((word & 0x8000) && !done) {
      if (word & 0x4000) {
        // Both top bits set mean a skip of lines: 0xFFFD moves y down by 0x10000 - 0xFFFD = 3.
        // Several skips may follow each other, which is why y is 64 bits wide.
        y += 0x10000 - word;  // minus the value as a signed 16-bit number
      } else {
        if (y < f.height) f.Put(f.width - 1, uint32_t(y), uint8_t(word));
        // The word after a last-pixel opcode is taken as the packet count whatever its top bits
        // are. The packets loop still ends with the chunk's data if that count is too large.
        word = c.U16();
        if (word == 0) done = true;  // packet count 0: the line is done
        break;
      }
      if (!c.Has(2)) return;
      word = c.U16();
    }
    // This must come before the packets: below it y fits the 32 bits it is cast to for Put.
    if (y >= int64_t(f.height)) return;
    uint32_t packets = done ? 0 : word;
    uint32_t x = 0;
    for (uint32_t k = 0; k < packets && c.Has(2); ++k) {
      x += c.U8();
      int32_t count = int8_t(c.U8());
      if (count > 0) {
        for (int32_t i = 0; i < count && c.Has(2); ++i, x += 2) {
          f.Put(x, uint32_t(y), c.p[0]);
          f.Put(x + 1, uint32_t(y), c.p[1]);
          c.p += 2;
        }
      } else if (count < 0) {
        if (!c.Has(2)) return;
        uint8_t a = c.p[0], b = c.p[1];
        c.p += 2;
        for (int32_t i = 0; i < -count; ++i, x += 2) {
          f.Put(x, uint32_t(y), a);
          f.Put(x + 1, uint32_t(y), b);
        }
      }
    }
    ++y;
  }
}

// Unlike the word delta, this form names one first line and then codes every line up to the last,
// an untouched one with a packet count of 0. Positive counts are literal pixels, negative ones a
// run.
void DecodeByteDelta(Cursor c, Canvas& f) {
  uint32_t y = c.U16();
  uint32_t lines = c.U16();
  for (uint32_t line = 0; line < lines && c.Has(1) && y < f.height; ++line, ++y) {
    uint32_t packets = c.U8();
    uint32_t x = 0;
    for (uint32_t k = 0; k < packets && c.Has(2); ++k) {
      x += c.U8();
      int32_t count = int8_t(c.U8());
      if (count > 0) {
        for (int32_t i = 0; i < count && c.Has(1); ++i) f.Put(x++, y, *c.p++);
      } else if (count < 0) {
        uint8_t v = uint8_t(c.U8());
        for (int32_t i = 0; i < -count; ++i) f.Put(x++, y, v);
      }
    }
  }
}

void DecodeByteRun(Cursor c, Canvas& f) {
  for (uint32_t y = 0; y < f.height && c.Has(1); ++y) {
    // A row ends when its pixels are filled, not after this many packets, so the count may be
    // wrong or 0, as EncodeByteRun writes it.
    c.U8();  // the old packet count
    uint32_t x = 0;
    while (x < f.width && c.Has(1)) {
      // The sign means the opposite of the delta chunks: here a negative count brings literal
      // pixels and a positive one a run. A count of 0 paints nothing but still uses up two bytes,
      // so the loop ends with the data.
      int32_t count = int8_t(c.U8());
      if (count < 0) {
        for (int32_t i = 0; i < -count && c.Has(1); ++i) f.Put(x++, y, *c.p++);
      } else {
        if (!c.Has(1)) break;
        uint8_t v = uint8_t(c.U8());
        for (int32_t i = 0; i < count; ++i) f.Put(x++, y, v);
      }
    }
  }
}

void DecodeCopy(Cursor c, Canvas& f) {
  for (uint32_t y = 0; y < f.height; ++y)
    for (uint32_t x = 0; x < f.width && c.Has(1); ++x) f.Put(x, y, *c.p++);
}

// Decodes the chunks of one frame's data; true when a colour chunk was seen.
bool DecodeChunks(FlicReader& r, const uint8_t* data, uint32_t size, uint32_t chunks, uint8_t* frame) {
  Canvas canvas{frame, r.width, r.realWidth, r.realHeight};
  bool colour = false;
  uint32_t at = 0;
  for (uint32_t i = 0; i < chunks; ++i) {
    // The subtraction cannot wrap, because at only moves to an end that is below size.
    if (size - at < kChunkHeaderBytes) break;
    uint32_t chunkSize = GetLE32(data + at);
    uint32_t type = GetLE16(data + at + 4);
    if (chunkSize < kChunkHeaderBytes) break;  // damaged: no way to the next chunk
    // A chunk that claims more than the frame holds is cut to the frame's data. Comparing with
    // size - at, rather than adding first, keeps a huge chunkSize from overflowing.
    uint32_t end = chunkSize > size - at ? size : at + chunkSize;
    Cursor c{data + at + kChunkHeaderBytes, data + end};
    switch (type) {
      case kColour256:
      case kColour64:
        colour = DecodeColour(c, r.palette, type == kColour64);
        break;
      case kWordDelta: DecodeWordDelta(c, canvas); break;
      case kByteDelta: DecodeByteDelta(c, canvas); break;
      case kBlack:
        for (uint32_t y = 0; y < r.realHeight; ++y) std::memset(frame + size_t(y) * r.width, 0, r.realWidth);
        break;
      case kByteRun: DecodeByteRun(c, canvas); break;
      case kCopy: DecodeCopy(c, canvas); break;
      default: break;
    }
    if (end >= size) break;
    at = end;
  }
  return colour;
}

// ---- Writing: encoders into the work buffer, each giving up at the limit ----

struct Output {
  uint8_t* p;
  uint32_t size = 0;
  uint32_t limit;
  bool full = false;
  void Byte(uint32_t v) {
    // At most limit - 1 bytes are ever stored, so an encoding that fits is smaller than the plain
    // copy. Once full is set it stays set, even if a later, shorter write still finds room; the
    // encoders then give 0.
    if (size + 1 >= limit) {
      full = true;
      return;
    }
    p[size++] = uint8_t(v);
  }
  void Word(uint32_t v) {
    Byte(v & 0xFF);
    Byte(v >> 8);
  }
  void Bytes(const uint8_t* src, uint32_t n) {
    if (uint64_t(size) + n >= limit) {
      full = true;
      return;
    }
    std::memcpy(p + size, src, n);
    size += n;
  }
};

// The output is taken by value: the bytes land in the caller's buffer, and only the returned size
// tells of them, 0 meaning that they did not fit. The row 7 7 7 5 6 becomes 0, then 3 7 for the
// run, then 0xFE 5 6 for two literals.
uint32_t EncodeByteRun(const uint8_t* pixels, uint32_t width, uint32_t height, Output out) {
  for (uint32_t y = 0; y < height && !out.full; ++y) {
    const uint8_t* row = pixels + size_t(y) * width;
    out.Byte(0);
    uint32_t x = 0;
    while (x < width && !out.full) {
      if (x + 1 < width && row[x] == row[x + 1]) {
        uint32_t run = 2;
        while (x + run < width && run < 127 && row[x + run] == row[x]) ++run;
        out.Byte(run);
        out.Byte(row[x]);
        x += run;
        continue;
      }
      uint32_t start = x, length = 0;
      while (x < width && length < 127) {
        // A literal stops before the next equal pair so that the pair starts a run. The length
        // test lets the first pixel through, so each packet takes at least one.
        if (length > 0 && x + 1 < width && row[x] == row[x + 1]) break;
        ++x;
        ++length;
      }
      out.Byte(uint8_t(-int32_t(length)));
      out.Bytes(row + start, length);
    }
  }
  return out.full ? 0 : out.size;
}

// Byte delta (320 x 200 frames).
uint32_t EncodeByteDelta(const uint8_t* cur, const uint8_t* prev, uint32_t width, uint32_t height, Output out) {
  uint32_t first = 0, last = 0;
  bool any = false;
  for (uint32_t y = 0; y < height; ++y)
    if (std::memcmp(cur + size_t(y) * width, prev + size_t(y) * width, width) != 0) {
      if (!any) first = y;
      last = y;
      any = true;
    }
  if (!any) return 0;
  out.Word(first);
  out.Word(last - first + 1);
  for (uint32_t y = first; y <= last && !out.full; ++y) {
    const uint8_t* c = cur + size_t(y) * width;
    const uint8_t* p = prev + size_t(y) * width;
    int64_t lastChanged = -1;
    for (uint32_t x = width; x-- > 0;)
      if (c[x] != p[x]) {
        lastChanged = x;
        break;
      }
    // The packet count is known only after the line is coded, so a place is kept for it and filled
    // in below.
    uint32_t countAt = out.size;
    out.Byte(0);
    uint32_t packets = 0, x = 0;
    const uint32_t end = uint32_t(lastChanged + 1);
    auto sameAsPrevious = [&](uint32_t i, uint32_t n) {
      if (i + n > end) return false;
      for (uint32_t k = 0; k < n; ++k)
        if (c[i + k] != p[i + k]) return false;
      return true;
    };
    auto equalRun = [&](uint32_t i, uint32_t n) {
      if (i + n > end) return false;
      for (uint32_t k = 1; k < n; ++k)
        if (c[i + k] != c[i]) return false;
      return true;
    };
    while (x < end && !out.full) {
      // A skip holds at most 255, so a longer one needs a packet that rewrites an unchanged pixel:
      // 300 unchanged pixels before a change become a skip of 255, one pixel written again, and a
      // skip of 44 in the next packet.
      uint32_t skip = 0;
      while (x < end && c[x] == p[x] && skip < 255) ++x, ++skip;
      if (x >= end) break;
      out.Byte(skip);
      ++packets;
      if (equalRun(x, 4)) {
        uint32_t n = 1;
        while (x + n < end && n < 127 && c[x + n] == c[x] && !sameAsPrevious(x + n, 4)) ++n;
        out.Byte(uint8_t(-int32_t(n)));
        out.Byte(c[x]);
        x += n;
      } else {
        uint32_t start = x, n = 0;
        while (x < end && n < 127) {
          // A new packet costs two bytes of skip and count, so a literal is broken only for four
          // unchanged or four equal pixels. Shorter stretches are carried along in the literal.
          if (n > 0 && (sameAsPrevious(x, 4) || (end - x >= 4 && equalRun(x, 4)))) break;
          ++x;
          ++n;
        }
        out.Byte(n);
        out.Bytes(c + start, n);
      }
    }
    // The count has one byte. A line with more packets gives up the whole delta, and
    // FlicWriteFrame goes on to the byte run.
    if (packets > 255) return 0;
    // When the output is full the reserved byte may not have been stored, and countAt could then
    // lie at the limit.
    if (!out.full) out.p[countAt] = uint8_t(packets);
  }
  return out.full ? 0 : out.size;
}

// Word delta (FLC, even widths).
uint32_t EncodeWordDelta(const uint8_t* cur, const uint8_t* prev, uint32_t width, uint32_t height, Output out) {
  const uint32_t words = width / 2;
  auto word = [](const uint8_t* row, uint32_t i) { return GetLE16(row + 2 * i); };
  uint32_t linesAt = out.size;
  out.Word(0);
  uint32_t coded = 0, skipped = 0;
  for (uint32_t y = 0; y < height && !out.full; ++y) {
    const uint8_t* c = cur + size_t(y) * width;
    const uint8_t* p = prev + size_t(y) * width;
    int64_t lastChanged = -1;
    for (uint32_t i = words; i-- > 0;)
      if (word(c, i) != word(p, i)) {
        lastChanged = i;
        break;
      }
    if (lastChanged < 0) {
      ++skipped;
      continue;
    }
    while (skipped > 0) {
      // 16384 is the largest skip whose word keeps both top bits set: 0x10000 - 16384 = 0xC000.
      // One more line would clear bit 14, and DecodeWordDelta would take the word for a last-pixel
      // opcode. Unchanged lines after the last coded one are not written at all.
      uint32_t n = std::min<uint32_t>(skipped, 16384);
      out.Word(0x10000 - n);
      skipped -= n;
    }
    ++coded;
    const uint32_t end = uint32_t(lastChanged + 1);
    // Two unchanged words are needed to end a run or literal: a new packet costs two bytes, as
    // much as a single unchanged word carried along.
    auto sameAsPrevious = [&](uint32_t i) { return i + 1 < end && word(c, i) == word(p, i) && word(c, i + 1) == word(p, i + 1); };
    uint32_t countAt = out.size;
    out.Word(0);
    uint32_t packets = 0, i = 0;
    while (i < end && !out.full) {
      uint32_t skip = 0;
      while (i < end && word(c, i) == word(p, i) && skip < 127) ++i, ++skip;
      if (i >= end) break;
      // The skip is written in pixels, hence the limit of 127 words above: 2 * 127 = 254 still
      // fits the byte.
      out.Byte(2 * skip);
      ++packets;
      if (i + 1 < end && word(c, i) == word(c, i + 1)) {
        uint32_t n = 1;
        while (i + n < end && n < 127 && word(c, i + n) == word(c, i) && !sameAsPrevious(i + n)) ++n;
        out.Byte(uint8_t(-int32_t(n)));
        out.Word(word(c, i));
        i += n;
      } else {
        uint32_t start = i, n = 0;
        while (i < end && n < 127) {
          if (n > 0 && sameAsPrevious(i)) break;
          // The size test asks for at least three words up to end, so that the look at i + 2 stays
          // within the changed part of the line.
          if (n > 0 && (end - i) * 2 > 4 && word(c, i) == word(c, i + 1) && word(c, i) == word(c, i + 2)) break;
          ++i;
          ++n;
        }
        out.Byte(n);
        out.Bytes(c + 2 * start, 2 * n);
      }
    }
    if (!out.full) Set16(out.p + countAt, packets);
  }
  if (!out.full) Set16(out.p + linesAt, coded);
  return out.full ? 0 : out.size;
}

// Packs each stretch of changed entries into a packet of skip, count and colours. If only entries
// 10 to 12 and 20 differ, the packets are skip 10, count 3 and skip 7, count 1, in 2 + 11 + 5 = 18
// bytes. With first set all entries count as changed, giving one packet and 772 bytes.
uint32_t EncodeColours(const uint8_t* palette, const uint8_t* stored, bool first, uint8_t* out) {
  uint32_t size = 2, packets = 0, entry = 0, packetEnd = 0;
  auto same = [&](uint32_t e) { return !first && std::memcmp(palette + 3 * e, stored + 3 * e, 3) == 0; };
  while (entry < 256) {
    while (entry < 256 && same(entry)) ++entry;
    if (entry >= 256) break;
    uint32_t start = entry;
    while (entry < 256 && !same(entry)) ++entry;
    out[size++] = uint8_t(start - packetEnd);
    out[size++] = uint8_t(entry - start);  // 256 wraps to 0
    std::memcpy(out + size, palette + 3 * start, 3 * (entry - start));
    size += 3 * (entry - start);
    packetEnd = entry;
    ++packets;
  }
  Set16(out, packets);
  return size;
}

bool HasExtension(const char* name) { return FindExtension(name) != nullptr; }

// True when every chunk of the frame whose header (h) is at `at` lies in
// the file: a frame that runs past the end of the file only by what follows
// its last chunk (a pad byte) holds all its data.
bool ChunksInFile(int file, uint64_t at, const uint8_t* h, uint64_t fileSize) {
  uint64_t chunk = at + kFrameHeaderBytes;
  // Each chunk header is read from the file itself, since its size leads to the next. A size below
  // the header's own would not lead forward, so it counts as not held.
  for (uint32_t i = 0, n = GetLE16(h + 6); i < n; ++i) {
    uint8_t c[kChunkHeaderBytes];
    if (PlatformFileSeek(file, int64_t(chunk), SeekFrom::Begin) != int64_t(chunk) ||
        PlatformFileRead(file, c, kChunkHeaderBytes) != kChunkHeaderBytes)
      return false;
    const uint32_t size = GetLE32(c);
    if (size < kChunkHeaderBytes || chunk + size > fileSize) return false;
    chunk += size;
  }
  return true;
}

// The frames from the first on whose data lies in the file, at most
// `claimed`: only the 16-byte frame headers are read, each frame's size
// leading to the next, as FlicReadFrame follows them (and the chunk headers
// of a frame that runs past the end of the file).
uint32_t CountFramesHeld(const char* name, uint32_t first, uint32_t claimed) {
  // The file is opened a second time here, so the position and buffer of the reader's own file
  // stay untouched.
  const int file = PlatformFileOpen(name, FileAccess::Read);
  if (file == kNoFile) return 0;
  const int64_t fileSize = PlatformFileSize(file);
  uint64_t at = first;
  uint32_t held = 0;
  uint8_t h[kFrameHeaderBytes];
  for (; held < claimed && fileSize >= 0; ++held) {
    if (PlatformFileSeek(file, int64_t(at), SeekFrom::Begin) != int64_t(at) ||
        PlatformFileRead(file, h, kFrameHeaderBytes) != kFrameHeaderBytes)
      break;
    // A size below 16 still moves on by one header, just as FlicReadFrame does, which keeps both
    // on the same frames. After a frame that overhangs the end the next header read comes up short
    // and ends the count.
    const uint64_t next = at + std::max(GetLE32(h), kFrameHeaderBytes);
    if (next > uint64_t(fileSize) && !ChunksInFile(file, at, h, uint64_t(fileSize))) break;
    at = next;
  }
  PlatformFileClose(file);
  return held;
}

}  // namespace

// ---- Reader ----

bool BeginsAsFlic(const uint8_t* data, size_t size) {
  // The magic follows the 32-bit file size, so six bytes are enough to decide.
  return size >= 6 && (GetLE16(data + 4) == 0xAF11 || GetLE16(data + 4) == 0xAF12);
}

bool FlicOpen(FlicReader& r, const char* name) {
  if (!r.file) r.file = std::make_unique<BufFile>(int32_t(kBufferBytes));
  BufFile& f = *r.file;
  f.Close();
  bool opened = f.Open(name);
  // Extensions are tried only for a name without one, .flc before .fli.
  if (!opened && !HasExtension(name)) {
    opened = f.Open((std::string(name) + ".flc").c_str()) || f.Open((std::string(name) + ".fli").c_str());
  }
  if (!opened) return false;
  uint8_t h[kHeaderBytes];
  if (f.Read(h, kHeaderBytes) != kHeaderBytes) {
    f.Close();
    return false;
  }
  const uint32_t magic = GetLE16(h + 4);
  const uint32_t speed = GetLE32(h + 16);
  if (magic == 0xAF11) {
    r.firstFrameOffset = kHeaderBytes;
    // An absurd speed saturates: its period stays longer than any limit
    // instead of wrapping into a short one.
    r.framePeriod = speed == 0 ? -20000 : -int32_t(std::min<uint64_t>(uint64_t(speed) * 100000 / 70, INT32_MAX));
  } else if (magic == 0xAF12) {
    r.firstFrameOffset = GetLE32(h + 80);
    uint32_t ms = (speed == 0 || speed > 30000) ? 200 : speed;
    r.framePeriod = -int32_t(100 * ms);
    // Negative periods are in hundredths of a millisecond. FlicCreate keeps the exact one here
    // beside the whole milliseconds, and it is believed only if the two agree: -4170 goes with a
    // speed of 41, as 4170 / 100 is 41.
    int32_t exact = int32_t(GetLE32(h + 26));
    if (exact < 0 && uint32_t(-int64_t(exact) / 100) == ms) r.framePeriod = exact;
  } else {
    f.Close();
    return false;
  }
  r.fileSize = GetLE32(h);
  r.frameCount = GetLE16(h + 6);
  r.realWidth = GetLE16(h + 8);
  r.realHeight = GetLE16(h + 10);
  // Both sides are rounded up to whole 4 x 4 blocks, 318 to 320 for instance; the caller's frame
  // buffer must have the rounded size.
  r.width = (r.realWidth + 3) & ~3u;
  r.height = (r.realHeight + 3) & ~3u;
  r.tooLarge = r.realWidth && r.realHeight && !FrameSizeFits(r.width, r.height);
  if (r.realWidth == 0 || r.realHeight == 0 || r.tooLarge ||
      r.firstFrameOffset < kHeaderBytes || r.firstFrameOffset > f.Size()) {
    f.Close();
    return false;
  }
  r.framesClaimed = r.frameCount;
  // The name that did open may have gained an extension, so the frames are counted under the
  // stored name, not the one passed in.
  char openedName[BufFile::kNameCapacity];
  r.frameCount = CountFramesHeld(f.Name(openedName) ? openedName : name, r.firstFrameOffset, r.framesClaimed);
  f.Seek(r.firstFrameOffset);
  r.framesRead = 0;
  r.frameBytes = 0;
  return true;
}

// Gives 0 when no file is open, 2 when the frame brought colours and 1 otherwise. The buffer must
// still hold the previous frame, because delta chunks change only some pixels. After the last
// frame the next call starts over with the first.
int FlicReadFrame(FlicReader& r, uint8_t* frame) {
  if (!r.file || !r.file->IsOpen()) return 0;
  BufFile& f = *r.file;
  if (r.framesRead >= r.frameCount) {
    f.Seek(r.firstFrameOffset);
    r.framesRead = 0;
  }
  if (r.framesRead == 0) std::memset(frame, 0, size_t(r.width) * r.height);
  uint8_t h[kFrameHeaderBytes];
  // framesRead is left as it was here; FlicGotoFrame sees by that that no frame was read, and
  // gives up instead of looping.
  if (f.Read(h, kFrameHeaderBytes) != kFrameHeaderBytes) return 1;
  const uint32_t size = GetLE32(h);
  const uint32_t chunks = GetLE16(h + 6);
  r.frameBytes = size >= kFrameHeaderBytes ? size - kFrameHeaderBytes : 0;
  const uint32_t position = f.Seek(BufFile::kTell);
  const uint32_t fileSize = f.Size();
  const uint32_t available = fileSize > position ? fileSize - position : 0;
  int result = 1;
  // A frame running past the end of the file (only its last, whose chunks
  // are all there, is counted among the frames) is decoded as far as it goes.
  const uint32_t take = std::min(r.frameBytes, available);
  r.chunkData.assign(take, 0);
  if (f.Read(r.chunkData.data(), take) == take && DecodeChunks(r, r.chunkData.data(), take, chunks, frame))
    result = 2;
  ++r.framesRead;
  if (r.framesRead == 1) {
    for (uint32_t y = 0; y < r.realHeight; ++y)
      std::memset(frame + size_t(y) * r.width + r.realWidth, 0, r.width - r.realWidth);
    std::memset(frame + size_t(r.realHeight) * r.width, 0, size_t(r.height - r.realHeight) * r.width);
  }
  return result;
}

// Frame n is reached by decoding all frames up to it, as deltas build on each other. From frame 5,
// going to 8 decodes three frames, while going to 5 or 3 rewinds and decodes five or three. The
// result is 2 if any frame on the way brought colours, so the caller knows the palette changed.
int FlicGotoFrame(FlicReader& r, uint32_t n, uint8_t* frame) {
  if (!r.file || !r.file->IsOpen()) return 0;
  if (n > r.frameCount) n = r.frameCount;
  if (r.framesRead >= n) {
    r.file->Seek(r.firstFrameOffset);
    r.framesRead = 0;
  }
  int result = 1;
  while (r.framesRead < n) {
    uint32_t before = r.framesRead;
    int got = FlicReadFrame(r, frame);
    if (got == 0 || r.framesRead == before) return 0;
    if (got == 2) result = 2;
  }
  return result;
}

void FlicEndRead(FlicReader& r) {
  if (r.file) r.file->Close();
}

// ---- Writer ----

FlicWriter::FlicWriter() = default;
// Destroying an open writer finishes the flic as FlicClose does, target included, but the result
// is lost.
FlicWriter::~FlicWriter() { FlicClose(*this); }

bool FlicCreate(FlicWriter& w, const char* name, uint32_t width, uint32_t height, int32_t framePeriod) {
  FlicClose(w);
  // The width must be even because the word delta codes pixels in pairs, and both sides must fit
  // the header's 16-bit fields.
  if ((width & 1) || width == 0 || height == 0 || width > 0xFFFF || height > 0xFFFF) return false;
  if (!w.file) w.file = std::make_unique<BufFile>(int32_t(kBufferBytes));
  std::string target = name;
  if (!HasExtension(name) && !PlatformIsDevice(name)) target += ".flc";
  char dir[kMaxPath], temp[kMaxPath];
  PlatformTempFolderFor(target.c_str(), dir, sizeof dir);
  w.error = 0;
  int handle = CreateTempFile("flc", dir, temp, sizeof temp, &w.error);
  if (handle < 0) return false;
  // Only the name of the new file is wanted; it is reopened through the buffered file. It needs
  // read access as well, because FlicClose reads the header back.
  PlatformFileClose(handle);
  if (!w.file->Open(temp, FileAccess::ReadWrite)) {
    w.error = errno;
    PlatformTempRemove(temp);
    return false;
  }
  w.target.assign(target.begin(), target.end());
  w.target.push_back('\0');
  w.temporary.assign(temp, temp + std::strlen(temp) + 1);

  uint8_t h[kHeaderBytes] = {};
  Set16(h + 4, 0xAF12);
  Set16(h + 8, width);
  Set16(h + 10, height);
  Set16(h + 12, 8);
  Set16(h + 14, 3);
  // A negative period is stored twice, as whole milliseconds for the speed field and exactly for
  // FlicOpen to take back. A period of 0 or more goes in unchanged as milliseconds.
  if (framePeriod < 0) {
    Set32(h + 16, uint32_t(-int64_t(framePeriod) / 100));
    Set32(h + 26, uint32_t(framePeriod));
  } else {
    Set32(h + 16, uint32_t(framePeriod));
  }
  const bool vga = width == 320 && height == 200;
  Set16(h + 38, vga ? 6 : 1);
  Set16(h + 40, vga ? 5 : 1);
  Set32(h + 80, kHeaderBytes);
  w.failed = w.file->WriteBytes(h, kHeaderBytes) != kHeaderBytes;
  w.width = width;
  w.height = height;
  const size_t pixels = size_t(width) * height;
  w.previous.assign(pixels, 0);
  w.firstFrame.assign(pixels, 0);
  // The work buffer holds as many bytes as a plain copy, which is the limit FlicWriteFrame gives
  // the encoders.
  w.work.assign(pixels, 0);
  w.framesWritten = 0;
  w.secondFrameOffset = 0;
  std::memset(w.palette, 0, sizeof w.palette);
  return !w.failed;
}

bool FlicWriteFrame(FlicWriter& w, const uint8_t* pixels, const uint8_t* palette) {
  if (!w.file || !w.file->IsOpen() || w.failed) return false;
  BufFile& f = *w.file;
  const bool first = w.framesWritten == 0;
  uint8_t colours[2 + 256 * 5];
  uint32_t colourBytes = 0;
  if (palette && std::memcmp(palette, w.palette, 768) != 0) {
    // The colours must be encoded before the stored palette is replaced, since they are found by
    // comparing the two. A null palette means no change.
    colourBytes = EncodeColours(palette, w.palette, first, colours);
    std::memcpy(w.palette, palette, 768);
  }
  const uint32_t limit = w.width * w.height;
  const size_t frameSize = size_t(limit);
  uint16_t pixelType = 0;
  uint32_t pixelBytes = 0;
  const uint8_t* pixelData = w.work.data();
  // An unchanged frame gets no pixel chunk: without new colours it is a bare 16-byte header. The
  // first frame is always coded, having no predecessor in the file.
  if (first || std::memcmp(pixels, w.previous.data(), frameSize) != 0) {
    if (!first) {
      Output out{w.work.data(), 0, limit};
      const bool vga = w.width == 320 && w.height == 200;
      pixelBytes = vga ? EncodeByteDelta(pixels, w.previous.data(), w.width, w.height, out)
                       : EncodeWordDelta(pixels, w.previous.data(), w.width, w.height, out);
      pixelType = vga ? kByteDelta : kWordDelta;
    }
    // A size of 0 says that the encoder gave up, so the frame falls from delta to byte run to
    // plain copy. Each attempt writes from the start of the work buffer, over what the last one
    // left.
    if (pixelBytes == 0) {
      pixelBytes = EncodeByteRun(pixels, w.width, w.height, Output{w.work.data(), 0, limit});
      pixelType = kByteRun;
    }
    if (pixelBytes == 0) {
      pixelBytes = limit;
      pixelType = kCopy;
      pixelData = pixels;
    }
  }
  uint32_t chunks = 0, size = kFrameHeaderBytes;
  if (colourBytes) ++chunks, size += colourBytes + kChunkHeaderBytes;
  if (pixelType) ++chunks, size += pixelBytes + kChunkHeaderBytes;
  uint8_t header[kFrameHeaderBytes] = {};
  Set32(header, size);
  Set16(header + 4, kFrameMagic);
  Set16(header + 6, chunks);
  bool ok = f.WriteBytes(header, kFrameHeaderBytes) == kFrameHeaderBytes;
  auto chunk = [&](uint16_t type, const uint8_t* data, uint32_t n) {
    uint8_t ch[kChunkHeaderBytes];
    Set32(ch, n + kChunkHeaderBytes);
    Set16(ch + 4, type);
    ok = ok && f.WriteBytes(ch, kChunkHeaderBytes) == kChunkHeaderBytes && f.WriteBytes(data, n) == n;
  };
  if (colourBytes) chunk(kColour256, colours, colourBytes);
  if (pixelType) chunk(pixelType, pixelData, pixelBytes);
  if (!ok || f.Failed()) {
    // The failure stays until the file is closed: later frames are refused, and FlicClose discards
    // the temporary file.
    w.failed = true;
    return false;
  }
  if (first) {
    std::memcpy(w.firstFrame.data(), pixels, frameSize);
    w.secondFrameOffset = f.Seek(BufFile::kTell);
  }
  std::memcpy(w.previous.data(), pixels, frameSize);
  ++w.framesWritten;
  return true;
}

uint32_t FlicClose(FlicWriter& w) {
  if (!w.file || !w.file->IsOpen()) return 0;
  BufFile& f = *w.file;
  bool ok = !w.failed;
  // A closing frame leads from the last picture back to the first, so that a player can loop from
  // it to the second frame. It is written like any other but left out of the header's count: 10
  // frames written make 11 here and 10 in the header.
  if (ok && w.framesWritten > 0) ok = FlicWriteFrame(w, w.firstFrame.data(), nullptr);
  uint32_t size = f.Size();
  if (ok) {
    uint8_t h[kHeaderBytes];
    f.Seek(0);
    ok = f.Read(h, kHeaderBytes) == kHeaderBytes;
    // Size, frame count and second frame offset are known only now, so the header is read back,
    // completed and written over itself.
    Set32(h, size);
    Set16(h + 6, w.framesWritten > 0 ? w.framesWritten - 1 : 0);
    Set32(h + 84, w.secondFrameOffset);
    f.Seek(0);
    ok = ok && f.WriteBytes(h, kHeaderBytes) == kHeaderBytes;
  }
  // Close runs even after a failure, and its own result counts too: bytes still in the buffer may
  // fail to be written only here.
  ok = f.Close() && ok;
  if (!ok && !w.error) w.error = f.Error();
  if (ok) ok = PlatformTempCommit(w.temporary.data(), w.target.data(), &w.error, w.replace);
  else PlatformTempRemove(w.temporary.data());
  w.failed = false;
  // The caller's choice not to replace an existing target holds for one file only.
  w.replace = true;
  w.framesWritten = 0;
  return ok ? size : 0;
}
