// Truevision TGA: colour-mapped (types 1 and 9), true-colour (2 and 10) and
// greyscale (3 and 11) pictures, raw or run-length coded, with the colour
// map's first-entry origin and the image origin bits honoured. TGA has no
// magic number, so the header's fields are checked for plausible values.
// Written as colour-mapped 8-bit or 24-bit true-colour files, bottom-up.
#include <cstring>

#include "codec.h"

namespace {

// Turns TGA bytes into a Picture and back. DecodeTga checks the header fields and the room for the
// pixels first, fills in the picture's description, and only then loads the palette, allocates and
// walks the pixels in stored order, placing each through StorePixel. EncodeTga writes header,
// palette and rows straight into the output buffer, handing rows to EncodeRow when run-length
// coding is asked for. Pixels stay in blue, green, red order on both sides, while palette entries
// are red first and so are swapped.
constexpr size_t kHeader = 18;

void Widen15(uint32_t v, uint8_t* bgr) {
  uint32_t r = (v >> 10) & 31, g = (v >> 5) & 31, b = v & 31;
  // Repeating the top bits below makes the full range reachable: 31 gives 248 | 7 = 255, and 16
  // gives 128 | 4 = 132.
  bgr[0] = uint8_t(b << 3 | b >> 2);
  bgr[1] = uint8_t(g << 3 | g >> 2);
  bgr[2] = uint8_t(r << 3 | r >> 2);
}

// One stored pixel (bytes per pixel `bpp`) into the picture.
void StorePixel(const uint8_t* src, uint32_t bpp, bool indexed, uint8_t* dst) {
  if (indexed) {
    dst[0] = src[0];
  } else if (bpp == 2) {
    Widen15(GetLE16(src), dst);
  } else {
    // For 32-bit pixels the fourth byte is dropped.
    std::memcpy(dst, src, 3);
  }
}

// Packets never cross a row end, since each call starts afresh. A row of 300 equal pixels becomes
// runs of 128, 128 and 44.
void EncodeRow(ByteBuffer& out, const uint8_t* row, uint32_t width, uint32_t bpp) {
  uint32_t x = 0;
  auto same = [&](uint32_t a, uint32_t b) { return std::memcmp(row + a * bpp, row + b * bpp, bpp) == 0; };
  while (x < width) {
    uint32_t run = 1;
    while (x + run < width && run < 128 && same(x, x + run)) ++run;
    if (run >= 2) {
      out.push_back(uint8_t(0x80 | (run - 1)));
      out.insert(out.end(), row + x * bpp, row + (x + 1) * bpp);
      x += run;
      continue;
    }
    // A literal stops before a pixel that equals its successor, leaving that pair to the next run.
    // For A B C C C it takes A B (header 0x01), then the run follows as 0x82 C.
    uint32_t lit = 1;
    while (x + lit < width && lit < 128 && !(x + lit + 1 < width && same(x + lit, x + lit + 1))) ++lit;
    out.push_back(uint8_t(lit - 1));
    out.insert(out.end(), row + x * bpp, row + (x + lit) * bpp);
    x += lit;
  }
}

}  // namespace

int DecodeTga(const uint8_t* data, size_t size, Picture& pic, bool headerOnly) {
  if (size < kHeader) return kImageNotFormat;
  const uint32_t idLength = data[0], mapType = data[1], type = data[2];
  const uint32_t mapFirst = GetLE16(data + 3), mapLength = GetLE16(data + 5), mapBits = data[7];
  const uint32_t width = GetLE16(data + 12), height = GetLE16(data + 14), depth = data[16], desc = data[17];
  if (mapType > 1) return kImageNotFormat;
  if (type != 1 && type != 2 && type != 3 && type != 9 && type != 10 && type != 11) return kImageNotFormat;
  // Dropping the run-length bit maps 9, 10 and 11 to 1, 2 and 3.
  const uint32_t base = type & 7;
  if (desc & 0xC0) return kImageNotFormat;
  if (width == 0 || height == 0) return kImageNotFormat;
  if (mapType == 1 && (mapLength == 0 || (mapBits != 15 && mapBits != 16 && mapBits != 24 && mapBits != 32)))
    return kImageNotFormat;
  if (base == 1 && (mapType != 1 || depth != 8)) return kImageNotFormat;
  if (base == 2 && depth != 15 && depth != 16 && depth != 24 && depth != 32) return kImageNotFormat;
  if (base == 3 && depth != 8) return kImageNotFormat;
  if ((desc & 15) > 8) return kImageNotFormat;
  const uint32_t mapEntryBytes = (mapBits + 7) / 8;
  const uint64_t mapStart = kHeader + idLength;
  // A true-colour file may carry a map too, so its bytes are skipped whatever the type.
  const uint64_t pixelStart = mapStart + (mapType ? uint64_t(mapLength) * mapEntryBytes : 0);
  // Must come before the size checks below, whose unsigned subtraction would otherwise wrap.
  if (pixelStart > size) return kImageNotFormat;
  const uint32_t bpp = (depth + 7) / 8;
  const bool rle = type >= 9;
  // Raw data must be all there; a coded picture needs at least one packet
  // byte and pixel per 128 pixels.
  const uint64_t pixels = uint64_t(width) * height;
  if (!rle && size - pixelStart < pixels * bpp) return kImageNotFormat;
  // For example, 640 x 480 at 24 bits needs at least 2400 packets of 4 bytes, 9600 in all.
  if (rle && size - pixelStart < (pixels + 127) / 128 * (1 + bpp)) return kImageNotFormat;
  if (int r = CheckPictureSize(width, height); r) return r;

  pic.width = width;
  pic.height = height;
  pic.fileBits = base == 2 ? depth : 8;
  pic.indexed = base != 2;
  pic.colors = 0;
  if (base == 1) pic.colors = mapFirst + mapLength > 256 ? 256 : mapFirst + mapLength;
  if (base == 3) pic.colors = 256;
  // The caller gets size and colour count here, with palette and pixels not filled.
  if (headerOnly) return kImageOk;

  if (base == 3) GreyPalette(pic, 256);
  if (base == 1) {
    // Pixel indexes are one byte, so entries that would land past 255 are ignored.
    for (uint32_t i = 0; i < mapLength && mapFirst + i < 256; ++i) {
      const uint8_t* e = data + mapStart + uint64_t(i) * mapEntryBytes;
      uint8_t bgr[3];
      if (mapEntryBytes == 2)
        Widen15(GetLE16(e), bgr);
      else
        std::memcpy(bgr, e, 3);
      pic.palette[mapFirst + i][0] = bgr[2];
      pic.palette[mapFirst + i][1] = bgr[1];
      pic.palette[mapFirst + i][2] = bgr[0];
    }
  }
  if (int r = AllocPicture(pic, width, height, pic.indexed); r) return r;

  const bool topOrigin = desc & 0x20, rightOrigin = desc & 0x10;
  const uint32_t outBpp = pic.BytesPerPixel();
  const uint8_t* p = data + pixelStart;
  const uint8_t* end = data + size;
  uint32_t repeat = 0, literal = 0;
  const uint8_t* value = nullptr;
  for (uint64_t n = 0; n < pixels; ++n) {
    const uint8_t* src;
    if (!rle) {
      src = p + n * bpp;
    } else {
      // The counters outlive a row, so a packet may run on into the next one. At most one of them
      // is non-zero.
      if (repeat == 0 && literal == 0) {
        if (p >= end) return kImageBadData;
        uint8_t h = *p++;
        if (h & 0x80) {
          repeat = (h & 0x7F) + 1;
          if (uint64_t(end - p) < bpp) return kImageBadData;
          value = p;
          p += bpp;
        } else {
          literal = h + 1;
        }
      }
      if (repeat) {
        src = value;
        --repeat;
      } else {
        if (uint64_t(end - p) < bpp) return kImageBadData;
        src = p;
        p += bpp;
        --literal;
      }
    }
    // The file position becomes top-down coordinates: in a 4 x 3 bottom-up picture, pixel 1 has x
    // = 1, y = 0 and lands in row 2.
    uint32_t x = uint32_t(n % width), y = uint32_t(n / width);
    if (rightOrigin) x = width - 1 - x;
    if (!topOrigin) y = height - 1 - y;
    StorePixel(src, bpp, pic.indexed, pic.pixels.data() + (size_t(y) * width + x) * outBpp);
  }
  return kImageOk;
}

int EncodeTga(const Picture& pic, bool runLength, ByteBuffer& out) {
  // The header holds each dimension in 16 bits.
  if (pic.width > 0xFFFF || pic.height > 0xFFFF) return kImageTooBig;
  out.assign(kHeader, 0);
  out[2] = uint8_t((pic.indexed ? 1 : 2) + (runLength ? 8 : 0));
  if (pic.indexed) {
    out[1] = 1;
    out[5] = 0;  // 256 entries
    out[6] = 1;
    out[7] = 24;
  }
  out[12] = uint8_t(pic.width);
  out[13] = uint8_t(pic.width >> 8);
  out[14] = uint8_t(pic.height);
  out[15] = uint8_t(pic.height >> 8);
  out[16] = pic.indexed ? 8 : 24;
  if (pic.indexed) {
    for (int i = 0; i < 256; ++i) {
      out.push_back(pic.palette[i][2]);
      out.push_back(pic.palette[i][1]);
      out.push_back(pic.palette[i][0]);
    }
  }
  const uint32_t bpp = pic.BytesPerPixel();
  const size_t rowBytes = size_t(pic.width) * bpp;
  // The descriptor byte was left zero, which means a bottom-left origin, so the last row has to go
  // first.
  for (uint32_t y = pic.height; y-- > 0;) {
    const uint8_t* row = pic.pixels.data() + y * rowBytes;
    if (runLength)
      EncodeRow(out, row, pic.width, bpp);
    else
      out.insert(out.end(), row, row + rowBytes);
  }
  return kImageOk;
}
