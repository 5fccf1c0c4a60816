// ZSoft PCX: 8-bit pictures with the 256-entry palette at the end of the
// file, 1 to 4 single-bit planes and 2 or 4-bit packed pictures with the
// 16-entry header palette, and 24-bit pictures in three 8-bit planes.
// Written as 8-bit (palette at the end) or 24-bit three-plane files.
#include <algorithm>
#include <cstring>

#include "codec.h"

namespace {

constexpr size_t kHeader = 128;

bool PlausibleLayout(uint32_t bpp, uint32_t planes) {
  switch (bpp) {
    case 1: return planes >= 1 && planes <= 4;
    case 2:
    case 4: return planes == 1;
    case 8: return planes == 1 || planes == 3 || planes == 4;
    default: return false;
  }
}

void EncodeRun(ByteBuffer& out, const uint8_t* p, size_t n) {
  size_t i = 0;
  while (i < n) {
    uint8_t v = p[i];
    size_t run = 1;
    while (i + run < n && run < 63 && p[i + run] == v) ++run;
    if (run > 1 || v >= 0xC0) out.push_back(uint8_t(0xC0 | run));
    out.push_back(v);
    i += run;
  }
}

}  // namespace

int DecodePcx(const uint8_t* data, size_t size, Picture& pic, bool headerOnly) {
  if (size < kHeader + 1 || data[0] != 0x0A) return kImageNotFormat;
  const uint32_t version = data[1], encoding = data[2], bpp = data[3];
  if (version != 0 && version != 2 && version != 3 && version != 4 && version != 5) return kImageNotFormat;
  if (encoding > 1) return kImageNotFormat;
  const uint32_t planes = data[65];
  if (!PlausibleLayout(bpp, planes)) return kImageNotFormat;
  const uint32_t xmin = GetLE16(data + 4), ymin = GetLE16(data + 6), xmax = GetLE16(data + 8), ymax = GetLE16(data + 10);
  if (xmax < xmin || ymax < ymin) return kImageNotFormat;
  const uint32_t width = xmax - xmin + 1, height = ymax - ymin + 1;
  const uint32_t bytesPerLine = GetLE16(data + 66);
  const uint64_t minLine = (uint64_t(width) * bpp + 7) / 8;
  if (bytesPerLine < minLine || bytesPerLine > minLine + 64) return kImageNotFormat;
  if (int r = CheckPictureSize(width, height); r) return r;

  const bool rgb = bpp == 8 && planes >= 3;
  const bool endPalette = bpp == 8 && planes == 1 && size >= kHeader + 769 && data[size - 769] == 0x0C;
  pic.width = width;
  pic.height = height;
  pic.fileBits = bpp * planes;
  pic.indexed = !rgb;
  pic.colors = rgb ? 0 : (bpp == 8 ? 256 : (1u << (bpp * planes)));
  // A run of two bytes gives at most 63 bytes of scan lines: lines the
  // data cannot fill are refused before memory is taken for them.
  const uint64_t lineBytes = uint64_t(bytesPerLine) * planes;
  const uint64_t dataBytes = size - kHeader - (endPalette ? 769 : 0);
  if (lineBytes * height > (encoding == 1 ? dataBytes * 32 : dataBytes)) return kImageBadData;
  if (headerOnly) return kImageOk;

  if (!rgb) {
    if (bpp == 8 && endPalette) {
      std::memcpy(pic.palette, data + size - 768, 768);
    } else if (bpp == 8) {
      GreyPalette(pic, 256);
    } else {
      std::memcpy(pic.palette, data + 16, 48);
      bool blank = std::all_of(data + 16, data + 16 + 48, [](uint8_t b) { return b == 0; });
      if (blank) GreyPalette(pic, pic.colors);
    }
  }
  if (int r = AllocPicture(pic, width, height, pic.indexed); r) return r;

  // Decode the whole run-length stream into planar scan lines; data that
  // ends before the last line does is a cut file.
  std::vector<uint8_t> line(size_t(lineBytes), 0);
  const uint8_t* p = data + kHeader;
  const uint8_t* end = data + (endPalette ? size - 769 : size);
  uint32_t pending = 0;
  uint8_t pendingValue = 0;
  for (uint32_t y = 0; y < height; ++y) {
    for (uint64_t i = 0; i < lineBytes; ++i) {
      if (pending == 0) {
        if (p >= end) return kImageBadData;
        uint8_t b = *p++;
        if (encoding == 1 && b >= 0xC0) {
          pending = b & 0x3F;
          if (p >= end) return kImageBadData;
          pendingValue = *p++;
          if (pending == 0) {
            --i;
            continue;
          }
        } else {
          pending = 1;
          pendingValue = b;
        }
      }
      line[i] = pendingValue;
      --pending;
    }
    uint8_t* out = pic.pixels.data() + size_t(y) * width * pic.BytesPerPixel();
    for (uint32_t x = 0; x < width; ++x) {
      if (rgb) {
        out[3 * x + 2] = line[x];
        out[3 * x + 1] = line[bytesPerLine + x];
        out[3 * x] = line[2 * size_t(bytesPerLine) + x];
      } else if (bpp == 8) {
        out[x] = line[x];
      } else if (bpp == 1) {
        uint8_t v = 0;
        for (uint32_t k = 0; k < planes; ++k)
          v |= uint8_t(((line[k * size_t(bytesPerLine) + (x >> 3)] >> (7 - (x & 7))) & 1) << k);
        out[x] = v;
      } else {
        uint32_t perByte = 8 / bpp;
        uint32_t shift = 8 - bpp * (x % perByte + 1);
        out[x] = (line[x / perByte] >> shift) & ((1u << bpp) - 1);
      }
    }
  }
  // The palette's mark after the lines without a whole palette behind it:
  // the file was cut inside its palette.
  if (bpp == 8 && planes == 1 && !endPalette && p < end && *p == 0x0C) return kImageBadData;
  return kImageOk;
}

int EncodePcx(const Picture& pic, ByteBuffer& out) {
  if (pic.width > 0xFFFF || pic.height > 0xFFFF) return kImageTooBig;
  const uint32_t planes = pic.indexed ? 1 : 3;
  const uint32_t bytesPerLine = (pic.width + 1) & ~1u;
  out.assign(kHeader, 0);
  out[0] = 0x0A;
  out[1] = 5;
  out[2] = 1;
  out[3] = 8;
  auto put16 = [&](size_t at, uint32_t v) {
    out[at] = uint8_t(v);
    out[at + 1] = uint8_t(v >> 8);
  };
  put16(8, pic.width - 1);
  put16(10, pic.height - 1);
  put16(12, 72);
  put16(14, 72);
  out[65] = uint8_t(planes);
  put16(66, bytesPerLine);
  put16(68, pic.indexed ? 1 : 0);
  std::vector<uint8_t> plane(bytesPerLine, 0);
  for (uint32_t y = 0; y < pic.height; ++y) {
    const uint8_t* row = pic.pixels.data() + size_t(y) * pic.width * pic.BytesPerPixel();
    for (uint32_t k = 0; k < planes; ++k) {
      for (uint32_t x = 0; x < pic.width; ++x) plane[x] = pic.indexed ? row[x] : row[3 * x + 2 - k];
      EncodeRun(out, plane.data(), bytesPerLine);
    }
  }
  if (pic.indexed) {
    out.push_back(0x0C);
    out.insert(out.end(), &pic.palette[0][0], &pic.palette[0][0] + 768);
  }
  return kImageOk;
}
