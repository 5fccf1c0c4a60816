// GIF through giflib: the first image of the file on the logical screen, with
// its local or the global colour table as palette. Written as one 8-bit image
// with a 256-entry global colour table. giflib parses the file; the image's
// compressed codes are decoded here (see LzwImage).
#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "bytes/bytes.h"
#include "codec.h"
#include "gif_memory.h"

namespace {

struct GifCloser {
  GifFileType* gif;
  ~GifCloser() {
    int err;
    if (gif) DGifCloseFile(gif, &err);
  }
};

// Copies n bytes from an earlier, not overlapping place of the output; short
// strings as two 8-byte words (the output has room behind every string).
inline void CopyString(uint8_t* to, const uint8_t* from, size_t n) {
  if (n > 16) {
    std::memcpy(to, from, n);
    return;
  }
  uint64_t a, b;
  std::memcpy(&a, from, 8);
  std::memcpy(&b, from + 8, 8);
  std::memcpy(to, &a, 8);
  std::memcpy(to + 8, &b, 8);
}

// The LZW codes of one image, decoded in one pass into all its pixels.
// giflib's own line reader walks every code's chain of table entries twice
// and passes each pixel through a stack, which made it most of the time of
// reading a GIF. Here a code whose string was written whole earlier is
// copied from there. The decoding follows giflib's step for step, damaged
// data included (undefined codes, chains that do not end, missing bytes),
// so every picture, and every refusal, stays as giflib gives it: codes and
// strings that are not plain take giflib's own path (Unusual).
class LzwImage {
 public:
  // data: the image's sub-blocks joined; codeSize: the image's first code
  // size (0 .. 11). Fills pixels[0 .. count - 1]; false where giflib fails.
  bool Decode(const ByteBuffer& data, uint32_t codeSize, uint8_t* pixels, size_t count);

 private:
  static constexpr uint32_t kMaxCode = 4095, kNoCode = 4098, kMaxBits = 12;

  bool ReadCode(uint32_t& code);
  void Clear();
  uint32_t FirstOf(uint32_t code) const;
  bool Unusual(uint32_t code);
  void Define(uint32_t code, bool plain);

  const uint8_t* in_ = nullptr;
  uint64_t bitPos_ = 0, bitEnd_ = 0;
  uint32_t clear_ = 0, eof_ = 0, running_ = 0, bits_ = 0, limit_ = 0, startBits_ = 0;
  // Small enough (36 KB) to live on the stack: a picture read costs no
  // memory from the heap beyond the picture itself.
  uint16_t prefix_[kMaxCode + 1];
  uint8_t suffix_[kMaxCode + 1];
  // Where an entry's string was written whole (-1: not known), and its
  // length; pictures have at most 2^28 pixels.
  int32_t start_[kMaxCode + 1];
  uint16_t length_[kMaxCode + 1];
  // The previous code (kNoCode after a clear code), where its output began,
  // how long it was and whether it was written as plain.
  uint32_t last_ = kNoCode, lastLength_ = 0;
  size_t lastStart_ = 0;
  bool lastPlain_ = false;
  uint8_t* out_ = nullptr;
  size_t pos_ = 0;
};

// Output is written a string at a time: the buffer holds this much beyond
// the picture.
constexpr size_t kLzwSlack = 4096 + 16;

// The next code, least significant bit first; then the table grows by one
// and, once a code no longer fits, codes get one bit wider (up to 12 bits;
// from 4097 on the table stays as it is).
bool LzwImage::ReadCode(uint32_t& code) {
  if (bitPos_ + bits_ > bitEnd_) return false;
  code = uint32_t(GetLE64(in_ + (bitPos_ >> 3)) >> (bitPos_ & 7)) & ((1u << bits_) - 1);
  bitPos_ += bits_;
  if (running_ < kMaxCode + 2 && ++running_ > limit_ && bits_ < kMaxBits) {
    limit_ <<= 1;
    ++bits_;
  }
  return true;
}

void LzwImage::Clear() {
  std::fill(prefix_, prefix_ + kMaxCode + 1, uint16_t(kNoCode));
  running_ = eof_ + 1;
  bits_ = startBits_;
  limit_ = 1u << bits_;
  last_ = kNoCode;
}

// The first pixel of a code's string: its chain followed down to a pixel
// value, as giflib does it (at most 4096 steps; kNoCode past the table).
uint32_t LzwImage::FirstOf(uint32_t code) const {
  for (uint32_t steps = 0; code > clear_ && steps++ <= kMaxCode;) {
    if (code > kMaxCode) return kNoCode;
    code = prefix_[code];
  }
  return code;
}

// giflib's step for a code that is neither a pixel value nor a table entry
// written whole before: the entry's chain is walked onto a stack and the
// stack emptied into the output. False where giflib reports a damaged image.
bool LzwImage::Unusual(uint32_t code) {
  uint8_t stack[kMaxCode];
  uint32_t depth = 0, link = code;
  if (prefix_[code] == kNoCode) {
    // Only right for the entry being made now: the previous string and
    // its own first pixel.
    link = last_;
    const uint8_t first = uint8_t(FirstOf(code == running_ - 2 ? last_ : code));
    suffix_[running_ - 2] = first;
    stack[depth++] = first;
  }
  while (depth < kMaxCode && link > clear_ && link <= kMaxCode) {
    stack[depth++] = suffix_[link];
    link = prefix_[link];
  }
  if (depth >= kMaxCode || link > kMaxCode) return false;
  stack[depth++] = uint8_t(link);
  while (depth > 0) out_[pos_++] = stack[--depth];
  return true;
}

// Makes the entry after the previous code: the previous string and the
// first pixel of this code's. Its string lies whole in the output when both
// codes were written as plain: the previous string, then this one.
void LzwImage::Define(uint32_t code, bool plain) {
  const uint32_t entry = running_ - 2;
  if (last_ == kNoCode || entry > kMaxCode || prefix_[entry] != kNoCode) return;
  prefix_[entry] = uint16_t(last_);
  suffix_[entry] = plain ? out_[lastStart_ + lastLength_] : uint8_t(FirstOf(code == entry ? last_ : code));
  start_[entry] = plain && lastPlain_ ? int32_t(lastStart_) : -1;
  length_[entry] = uint16_t(lastLength_ + 1);
}

bool LzwImage::Decode(const ByteBuffer& data, uint32_t codeSize, uint8_t* pixels, size_t count) {
  in_ = data.data();
  bitPos_ = 0;
  bitEnd_ = uint64_t(data.size() - 8) * 8;  // the data ends in 8 bytes of padding
  clear_ = 1u << codeSize;
  eof_ = clear_ + 1;
  startBits_ = codeSize + 1;
  out_ = pixels;
  pos_ = 0;
  Clear();
  while (pos_ < count) {
    uint32_t code;
    if (!ReadCode(code) || code == eof_) return false;
    if (code == clear_) {
      Clear();
      continue;
    }
    const size_t at = pos_;
    bool plain = true;
    if (code < clear_) {
      out_[pos_++] = uint8_t(code);
    } else if (prefix_[code] != kNoCode && start_[code] >= 0) {
      CopyString(out_ + pos_, out_ + start_[code], length_[code]);
      pos_ += length_[code];
    } else if (prefix_[code] == kNoCode && code == running_ - 2 && last_ != kNoCode && lastPlain_) {
      // The entry being made now: the previous string and its first pixel.
      CopyString(out_ + pos_, out_ + lastStart_, lastLength_);
      out_[pos_ + lastLength_] = out_[lastStart_];
      pos_ += lastLength_ + 1;
    } else {
      plain = false;
      if (!Unusual(code)) return false;
    }
    Define(code, plain);
    last_ = code;
    lastStart_ = at;
    lastLength_ = uint32_t(pos_ - at);
    lastPlain_ = plain;
  }
  return true;
}

// The image's code size and its sub-blocks joined, with 8 bytes of padding;
// false where giflib finds the blocks cut short.
bool ReadCodes(GifFileType* gif, ByteBuffer& codes, int& codeSize) {
  GifByteType* block = nullptr;
  if (DGifGetCode(gif, &codeSize, &block) == GIF_ERROR) return false;
  while (block) {
    codes.insert(codes.end(), block + 1, block + 1 + block[0]);
    if (DGifGetCodeNext(gif, &block) == GIF_ERROR) return false;
  }
  codes.resize(codes.size() + 8, 0);
  return true;
}

// The most pixels LZW codes in `bytes` bytes can give: a code gives at
// most one pixel more than the code before it (its table entry is the
// previous string and one pixel), and at most a full table's longest
// string. Codes widen as the table grows, from 1 bit (code size 0, the
// smallest giflib takes) to 12; a clear code only starts again from short
// strings and narrow codes, so the most come from codes without one.
uint64_t LzwMostPixels(uint64_t bytes) {
  constexpr uint64_t kLongest = 4096, kWidest = 12;
  uint64_t bits = bytes * 8, pixels = 0, width = 1, code = 0, running = 3, limit = 2;
  while (bits >= width && code < kLongest) {
    bits -= width;
    pixels += ++code;
    if (++running > limit && width < kWidest) {
      limit <<= 1;
      ++width;
    }
  }
  return pixels + bits / width * kLongest;
}

// True when the bytes begin as every GIF file does ("GIF8").
bool BeginsAsGif(const uint8_t* data, size_t size) { return size >= 4 && std::memcmp(data, "GIF8", 4) == 0; }

}  // namespace

int DecodeGif(const uint8_t* data, size_t size, Picture& pic, bool headerOnly) {
  if (size < 13 || !BeginsAsGif(data, size) || (data[4] != '7' && data[4] != '9') || data[5] != 'a')
    return kImageNotFormat;
  GifMemoryReader reader{data, size, 0};
  int err = 0;
  GifFileType* gif = DGifOpen(&reader, ReadFromMemory, &err);
  if (!gif) return kImageBadData;
  GifCloser closer{gif};

  // The first image descriptor gives the colour table and, for a screen of
  // size 0, the picture's size.
  if (!ReadFirstImageDesc(gif)) return kImageBadData;
  const GifImageDesc& d = gif->Image;
  uint32_t width = gif->SWidth, height = gif->SHeight;
  if (width == 0 || height == 0) {
    width = uint32_t(d.Left + d.Width);
    height = uint32_t(d.Top + d.Height);
  }
  if (width == 0 || height == 0 || d.Width <= 0 || d.Height <= 0) return kImageBadData;
  if (int r = CheckPictureSize(width, height); r) return r;
  // An image the rest of the file cannot give as codes is refused before
  // any memory is taken for it. The screen is background wherever no image
  // covers it, so any size within the general picture limit is legitimate
  // (animations often start with a small frame on a large screen).
  // An image beyond the limits is decoded nowhere (only its part on the
  // screen would be shown): refused as damaged, as its codes would be.
  const uint64_t imagePixels = uint64_t(d.Width) * uint64_t(d.Height);
  if (imagePixels > LzwMostPixels(size - reader.pos) || CheckPictureSize(uint32_t(d.Width), uint32_t(d.Height)))
    return kImageBadData;
  const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif->SColorMap;
  pic.width = width;
  pic.height = height;
  pic.fileBits = 8;
  pic.indexed = true;
  pic.colors = map ? uint32_t(std::min(map->ColorCount, 256)) : 0;
  if (headerOnly) return kImageOk;

  if (map) {
    for (uint32_t i = 0; i < pic.colors; ++i) {
      pic.palette[i][0] = map->Colors[i].Red;
      pic.palette[i][1] = map->Colors[i].Green;
      pic.palette[i][2] = map->Colors[i].Blue;
    }
  } else {
    GreyPalette(pic, 256);
  }
  // An image that is the whole screen, rows in order, is decoded in place
  // (in room reserved behind the picture); others are decoded apart and
  // their rows placed.
  const uint32_t fw = uint32_t(d.Width), fh = uint32_t(d.Height);
  const size_t count = size_t(fw) * fh;
  const bool inPlace = !d.Interlace && d.Left == 0 && d.Top == 0 && fw == width && fh == height;
  if (inPlace) {
    // Every pixel comes from the codes (or the picture is refused): no
    // background first, and the room for decoding is the only clearing.
    try {
      pic.pixels.resize(count + kLzwSlack);
    } catch (const std::bad_alloc&) {
      return kImageNoMemory;
    }
  } else {
    if (int r = AllocPicture(pic, width, height, true); r) return r;
    std::fill(pic.pixels.begin(), pic.pixels.end(), uint8_t(gif->SBackGroundColor));
  }

  ByteBuffer codes;
  codes.reserve(size + 8);  // the sub-blocks are part of the file: joined without regrowing
  int codeSize = 0;
  if (!ReadCodes(gif, codes, codeSize)) return kImageBadData;
  ByteBuffer apart;
  if (!inPlace) apart.resize(count + kLzwSlack);
  uint8_t* decoded = inPlace ? pic.pixels.data() : apart.data();
  LzwImage lzw;
  const bool read = lzw.Decode(codes, uint32_t(codeSize), decoded, count);
  if (inPlace) pic.pixels.resize(count);
  if (!read) return kImageBadData;
  if (inPlace) return kImageOk;

  // Row `row` of the image (in the file's order) onto the screen.
  uint32_t row = 0;
  auto storeRow = [&](uint32_t y) {
    const uint8_t* line = decoded + size_t(row++) * fw;
    const uint64_t top = uint64_t(d.Top) + y, left = uint64_t(d.Left);
    if (top >= height || left >= width) return;
    const size_t n = size_t(std::min<uint64_t>(fw, width - left));
    std::memcpy(pic.pixels.data() + size_t(top) * width + size_t(left), line, n);
  };
  if (d.Interlace) {
    static const uint32_t start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass)
      for (uint32_t y = start[pass]; y < fh; y += step[pass]) storeRow(y);
  } else {
    for (uint32_t y = 0; y < fh; ++y) storeRow(y);
  }
  return kImageOk;
}

int EncodeGif(const Picture& pic, ByteBuffer& out) {
  if (!pic.indexed) return kImageBadDepth;
  if (pic.width > 0xFFFF || pic.height > 0xFFFF) return kImageTooBig;
  out.clear();
  int err = 0;
  GifFileType* gif = EGifOpen(&out, WriteToMemory, &err);
  if (!gif) return kImageNoMemory;
  GifColorType colors[256];
  for (int i = 0; i < 256; ++i) {
    colors[i].Red = pic.palette[i][0];
    colors[i].Green = pic.palette[i][1];
    colors[i].Blue = pic.palette[i][2];
  }
  ColorMapObject* map = GifMakeMapObject(256, colors);
  bool ok = map && EGifPutScreenDesc(gif, int(pic.width), int(pic.height), 8, 0, map) != GIF_ERROR &&
            EGifPutImageDesc(gif, 0, 0, int(pic.width), int(pic.height), false, nullptr) != GIF_ERROR;
  for (uint32_t y = 0; ok && y < pic.height; ++y) {
    auto* row = const_cast<GifPixelType*>(pic.pixels.data() + size_t(y) * pic.width);
    ok = EGifPutLine(gif, row, int(pic.width)) != GIF_ERROR;
  }
  if (map) GifFreeMapObject(map);
  if (EGifCloseFile(gif, &err) == GIF_ERROR) ok = false;
  return ok ? kImageOk : kImageWrite;
}
