// Windows and OS/2 bitmaps: core and info headers (40 to 124 bytes), 1, 4, 8,
// 16, 24 and 32 bits, run-length coded 8 and 4-bit pictures, bit-field masks,
// bottom-up and top-down rows. Written as 8-bit (256 palette entries) or
// 24-bit uncompressed bitmaps with an info header.
#include <cstring>

#include "codec.h"
#include "imaging/rle.h"

namespace {

// Position and length of one colour channel inside a pixel value; width 0 means the channel is
// absent.
struct Mask {
  uint32_t shift = 0;
  uint32_t width = 0;
};

// Counts the zeros below the lowest set bit, then the run of ones above them: 0x03E0 gives shift 5
// and width 5. Bits above a gap in the mask are ignored. The zero test must come first, since the
// first loop would never end on 0.
Mask MaskOf(uint32_t m) {
  Mask r;
  if (m == 0) return r;
  while (!(m & 1)) {
    m >>= 1;
    ++r.shift;
  }
  while (m & 1) {
    m >>= 1;
    ++r.width;
  }
  return r;
}

uint8_t Component(uint32_t value, Mask m) {
  if (m.width == 0) return 0;
  // Shifting a 32-bit value by 32 is undefined in C++, so a full-width mask is a case of its own.
  uint32_t v = (value >> m.shift) & ((m.width >= 32) ? 0xFFFFFFFFu : ((1u << m.width) - 1));
  if (m.width >= 8) return uint8_t(v >> (m.width - 8));
  // Widen by repeating the bits, so full scale stays full scale.
  uint32_t out = 0;
  // A 5-bit value of 22 is repeated once to (22 << 5) | 22 = 726 with 10 bits filled, and dropping
  // the lowest 2 gives 181. Full scale 31 becomes 1023 and then 255.
  int filled = 0;
  while (filled < 8) {
    out = (out << m.width) | v;
    filled += int(m.width);
  }
  return uint8_t(out >> (filled - 8));
}

}  // namespace

int DecodeBmp(const uint8_t* data, size_t size, Picture& pic, bool headerOnly) {
  // 26 bytes are the 14-byte file header and the smallest info header of 12, so both reads below
  // stay inside the data.
  if (size < 26 || data[0] != 'B' || data[1] != 'M') return kImageNotFormat;
  const uint32_t offBits = GetLE32(data + 10);
  const uint32_t hsize = GetLE32(data + 14);
  const bool core = hsize == 12;
  if (!core && hsize != 40 && hsize != 52 && hsize != 56 && hsize != 64 && hsize != 108 && hsize != 124)
    return kImageNotFormat;
  if (size < 14 + uint64_t(hsize)) return kImageNotFormat;
  const uint8_t* h = data + 14;
  // 64 bits wide so that negating the lowest 32-bit height cannot overflow.
  int64_t width, height;
  uint32_t planes, bits, compression = 0, clrUsed = 0;
  if (core) {
    width = GetLE16(h + 4);
    height = int16_t(GetLE16(h + 6));
    planes = GetLE16(h + 8);
    bits = GetLE16(h + 10);
  } else {
    width = int32_t(GetLE32(h + 4));
    height = int32_t(GetLE32(h + 8));
    planes = GetLE16(h + 12);
    bits = GetLE16(h + 14);
    compression = GetLE32(h + 16);
    clrUsed = GetLE32(h + 32);
  }
  if (planes != 1) return kImageNotFormat;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return kImageNotFormat;
  if (compression > 3 || (compression == 1 && bits != 8) || (compression == 2 && bits != 4) ||
      (compression == 3 && bits != 16 && bits != 32))
    return kImageNotFormat;
  const bool topDown = height < 0;
  if (topDown) height = -height;
  // The run-length path below writes only from the last row upwards.
  if (topDown && (compression == 1 || compression == 2)) return kImageBadData;
  if (width <= 0 || height <= 0) return kImageBadData;
  if (int r = CheckPictureSize(uint64_t(width), uint64_t(height)); r) return r;

  // Palette (or bit-field masks) follow the header.
  uint64_t tableStart = 14 + uint64_t(hsize);
  uint32_t masks[3] = {0, 0, 0};
  if (compression == 3) {
    const uint8_t* m = h + 40;
    // A 40-byte header has its masks behind it, which pushes the palette start on by 12 bytes; the
    // longer headers hold them inside, at offset 40.
    if (hsize == 40) {
      if (size < tableStart + 12) return kImageBadData;
      m = data + tableStart;
      tableStart += 12;
    }
    masks[0] = GetLE32(m);
    masks[1] = GetLE32(m + 4);
    masks[2] = GetLE32(m + 8);
    if (!masks[0] || !masks[1] || !masks[2]) return kImageBadData;
  } else if (bits == 16) {
    masks[0] = 0x7C00; masks[1] = 0x03E0; masks[2] = 0x001F;
  } else if (bits == 32) {
    masks[0] = 0xFF0000; masks[1] = 0xFF00; masks[2] = 0xFF;
  }
  uint32_t colors = 0;
  const uint32_t entrySize = core ? 3 : 4;
  if (bits <= 8) {
    colors = (clrUsed == 0 || clrUsed > (1u << bits)) ? (1u << bits) : clrUsed;
    // Keep to the entries that really lie in the file before the pixels.
    uint64_t limit = size;
    // An offset that points into the header or past the file is ignored as a limit. With a 40-byte
    // header and offBits 118, (118 - 54) / 4 leaves room for 16 entries, even if an 8-bit file
    // claims 256.
    if (offBits >= tableStart && offBits < limit) limit = offBits;
    uint64_t room = limit > tableStart ? (limit - tableStart) / entrySize : 0;
    if (room < colors) colors = uint32_t(room);
  }
  pic.width = uint32_t(width);
  pic.height = uint32_t(height);
  pic.fileBits = bits;
  pic.indexed = bits <= 8;
  pic.colors = colors;
  uint64_t pixelStart = tableStart + uint64_t(colors) * entrySize;
  // The stored offset wins when it lies behind the header and inside the file; otherwise the
  // pixels are taken to follow the palette directly.
  if (offBits >= 14 + uint64_t(hsize) && offBits < size) pixelStart = offBits;
  if (pixelStart > size) return kImageBadData;
  const uint8_t* p = data + pixelStart;
  const uint8_t* end = data + size;
  // Rows are padded to whole 4-byte units: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 = 4
  // units, 16 bytes.
  const uint64_t stride = (uint64_t(width) * bits + 31) / 32 * 4;
  // Uncompressed rows cut short are refused here; a run-length stream that
  // runs out of bytes before its end code or its last row is refused by the
  // pass that decodes it, so that a header read stays a header read.
  const bool runLength = compression == 1 || compression == 2;
  if (!runLength && size_t(end - p) < stride * pic.height) return kImageBadData;
  if (headerOnly) return kImageOk;

  for (uint32_t i = 0; i < colors; ++i) {
    // File entries are blue, green, red, with a fourth unused byte except after a core header; the
    // palette wants red first.
    const uint8_t* e = data + tableStart + uint64_t(i) * entrySize;
    pic.palette[i][0] = e[2];
    pic.palette[i][1] = e[1];
    pic.palette[i][2] = e[0];
  }
  if (int r = AllocPicture(pic, pic.width, pic.height, pic.indexed); r) return r;

  // Decoding starts at the last picture row and steps backwards, because the stream's first row is
  // the bottom one.
  if (runLength) {
    // An end code may come anywhere: the pixels it leaves out are background.
    const bool whole = DecodeRle(p, size_t(end - p), compression == 2, pic.width, pic.height,
                                 pic.pixels.data() + size_t(pic.height - 1) * pic.width, -ptrdiff_t(pic.width));
    return whole ? kImageOk : kImageBadData;
  }
  const Mask mr = MaskOf(masks[0]), mg = MaskOf(masks[1]), mb = MaskOf(masks[2]);
  const uint32_t w = pic.width;
  for (uint32_t y = 0; y < pic.height; ++y) {
    const uint8_t* row = p + stride * y;
    uint32_t outRow = topDown ? y : pic.height - 1 - y;
    uint8_t* out = pic.pixels.data() + size_t(outRow) * w * pic.BytesPerPixel();
    for (uint32_t x = 0; x < w; ++x) {
      switch (bits) {
        // The leftmost pixel sits in the highest bit, and for 4-bit rows in the high half of the
        // byte. Indices are not compared with pic.colors, but none can exceed the 256 palette
        // slots.
        case 1: out[x] = (row[x >> 3] >> (7 - (x & 7))) & 1; break;
        case 4: out[x] = (x & 1) ? (row[x >> 1] & 15) : (row[x >> 1] >> 4); break;
        case 8: out[x] = row[x]; break;
        case 24: std::memcpy(out + 3 * x, row + 3 * x, 3); break;
        default: {
          uint32_t v = bits == 16 ? GetLE16(row + 2 * x) : GetLE32(row + 4 * x);
          out[3 * x] = Component(v, mb);
          out[3 * x + 1] = Component(v, mg);
          out[3 * x + 2] = Component(v, mr);
        }
      }
    }
  }
  return kImageOk;
}

// Computes all sizes first, because the header states them before any pixel is written, then
// appends header, palette and rows in file order. The 54 bytes are the 14-byte file header plus
// the 40-byte info header.
int EncodeBmp(const Picture& pic, ByteBuffer& out) {
  const uint32_t bits = pic.indexed ? 8 : 24;
  const uint64_t stride = (uint64_t(pic.width) * bits + 31) / 32 * 4;
  const uint32_t paletteBytes = pic.indexed ? 1024 : 0;
  const uint64_t imageBytes = stride * pic.height;
  const uint64_t fileSize = 54 + paletteBytes + imageBytes;
  // The header's size field has only 32 bits.
  if (fileSize > 0xFFFFFFFFu) return kImageTooBig;
  out.clear();
  out.reserve(size_t(fileSize));
  out.push_back('B');
  out.push_back('M');
  AppendLE32(out, uint32_t(fileSize));
  AppendLE32(out, 0);
  AppendLE32(out, 54 + paletteBytes);
  AppendLE32(out, 40);
  AppendLE32(out, pic.width);
  AppendLE32(out, pic.height);
  AppendLE16(out, 1);
  AppendLE16(out, bits);
  AppendLE32(out, 0);
  AppendLE32(out, uint32_t(imageBytes));
  AppendLE32(out, 2835);
  AppendLE32(out, 2835);
  AppendLE32(out, pic.indexed ? 256 : 0);
  AppendLE32(out, 0);
  if (pic.indexed) {
    for (int i = 0; i < 256; ++i) {
      out.push_back(pic.palette[i][2]);
      out.push_back(pic.palette[i][1]);
      out.push_back(pic.palette[i][0]);
      out.push_back(0);
    }
  }
  const size_t rowBytes = size_t(pic.width) * pic.BytesPerPixel();
  // The height is written as positive, which means bottom-up rows, so the last picture row goes
  // out first. Testing before decrementing lets the unsigned counter stop after row 0.
  for (uint32_t y = pic.height; y-- > 0;) {
    const uint8_t* row = pic.pixels.data() + y * rowBytes;
    out.insert(out.end(), row, row + rowBytes);
    // Zero bytes fill the row up to the stride: a 24-bit row of 5 pixels has 15 bytes and gets one
    // more.
    out.insert(out.end(), size_t(stride - rowBytes), 0);
  }
  return kImageOk;
}
