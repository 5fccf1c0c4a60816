// TIFF through libtiff: palette and greyscale pictures of 1, 2, 4 or 8 bits
// in strips come in as indexes (the 16-bit colour map taken >> 8, grey ramps
// for greyscale), every other kind libtiff can render comes in as true
// colour. Written as 8-bit palette (colour map v x 257) or 24-bit RGB
// pictures, uncompressed, LZW or PackBits.
#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <mutex>

#include "codec.h"

namespace {

// A TIFF stream in memory: reads from `data`, or reads and writes `out`.
struct MemoryStream {
  const uint8_t* data = nullptr;
  size_t size = 0;
  ByteBuffer* out = nullptr;
  uint64_t pos = 0;

  uint64_t Size() const { return out ? out->size() : size; }
  const uint8_t* Bytes() const { return out ? out->data() : data; }
};

tmsize_t StreamRead(thandle_t h, void* buf, tmsize_t count) {
  auto* s = static_cast<MemoryStream*>(h);
  if (count <= 0 || s->pos >= s->Size()) return 0;
  uint64_t n = std::min<uint64_t>(uint64_t(count), s->Size() - s->pos);
  std::memcpy(buf, s->Bytes() + s->pos, size_t(n));
  s->pos += n;
  return tmsize_t(n);
}

tmsize_t StreamWrite(thandle_t h, void* buf, tmsize_t count) {
  auto* s = static_cast<MemoryStream*>(h);
  if (!s->out || count < 0) return -1;
  uint64_t end = s->pos + uint64_t(count);
  if (end > (uint64_t(1) << 32)) return -1;
  if (end > s->out->size()) s->out->resize(size_t(end), 0);
  std::memcpy(s->out->data() + s->pos, buf, size_t(count));
  s->pos = end;
  return count;
}

toff_t StreamSeek(thandle_t h, toff_t off, int whence) {
  auto* s = static_cast<MemoryStream*>(h);
  int64_t base = whence == SEEK_SET ? 0 : (whence == SEEK_CUR ? int64_t(s->pos) : int64_t(s->Size()));
  int64_t target = base + int64_t(off);
  if (target < 0) return toff_t(-1);
  s->pos = uint64_t(target);
  return toff_t(target);
}

int StreamClose(thandle_t) { return 0; }
toff_t StreamSize(thandle_t h) { return static_cast<MemoryStream*>(h)->Size(); }
int NoMap(thandle_t, void**, toff_t*) { return 0; }
void NoUnmap(thandle_t, void*, toff_t) {}

// Set when libtiff finds a tag's value past the end of the file: it only
// warns and goes on without the tag (a cut colour map turns a palette
// picture grey), so the reader refuses such a cut file itself.
thread_local bool t_tagCut = false;

void QuietLibrary() {
  static std::once_flag once;
  std::call_once(once, [] {
    TIFFSetErrorHandler(nullptr);
    TIFFSetWarningHandler([](const char*, const char* format, va_list) {
      if (format && std::strstr(format, "IO error")) t_tagCut = true;
    });
  });
}

TIFF* OpenStream(MemoryStream& s, const char* mode) {
  QuietLibrary();
  return TIFFClientOpen("memory", mode, &s, StreamRead, StreamWrite, StreamSeek, StreamClose, StreamSize,
                        NoMap, NoUnmap);
}

struct TiffCloser {
  TIFF* tif;
  ~TiffCloser() {
    if (tif) TIFFClose(tif);
  }
};

// Decoded bytes one stored byte can give at most, by compression: LZW and
// the rest are taken at their most (a code of 9 bits or more for a string
// of up to 4096 bytes; a fax code of a few bits for a long run).
uint64_t MostExpansion(uint16_t compression) {
  switch (compression) {
    case COMPRESSION_NONE: return 1;
    case COMPRESSION_PACKBITS: return 64;
    case COMPRESSION_DEFLATE:
    case COMPRESSION_ADOBE_DEFLATE: return 1032;
    default: return 8 * 4096;
  }
}

}  // namespace

int DecodeTiff(const uint8_t* data, size_t size, Picture& pic, bool headerOnly) {
  if (size < 8) return kImageNotFormat;
  const bool little = data[0] == 'I' && data[1] == 'I' && (data[2] == 42 || data[2] == 43) && data[3] == 0;
  const bool big = data[0] == 'M' && data[1] == 'M' && data[2] == 0 && (data[3] == 42 || data[3] == 43);
  if (!little && !big) return kImageNotFormat;
  MemoryStream stream;
  stream.data = data;
  stream.size = size;
  t_tagCut = false;
  TIFF* tif = OpenStream(stream, "rm");
  if (!tif) return kImageBadData;
  TiffCloser closer{tif};
  if (t_tagCut) return kImageBadData;
  uint32_t width = 0, height = 0;
  uint16_t bps = 1, spp = 1, photometric = PHOTOMETRIC_MINISWHITE, planar = PLANARCONFIG_CONTIG;
  if (!TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width) || !TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height))
    return kImageBadData;
  TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bps);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
  TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
  TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
  if (width == 0 || height == 0) return kImageBadData;
  if (int r = CheckPictureSize(width, height); r) return r;
  // A size the file cannot fill is refused before memory is taken for it.
  uint16_t compression = COMPRESSION_NONE;
  TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
  if ((uint64_t(width) * height * bps * spp + 7) / 8 > uint64_t(size) * MostExpansion(compression))
    return kImageBadData;
  const bool indexed = spp == 1 && (bps == 1 || bps == 2 || bps == 4 || bps == 8) && !TIFFIsTiled(tif) &&
                       (photometric == PHOTOMETRIC_PALETTE || photometric == PHOTOMETRIC_MINISBLACK ||
                        photometric == PHOTOMETRIC_MINISWHITE);
  pic.width = width;
  pic.height = height;
  pic.fileBits = uint32_t(bps) * spp;
  pic.indexed = indexed;
  pic.colors = indexed ? (1u << bps) : 0;
  if (headerOnly) return kImageOk;

  if (!indexed) {
    char message[1024];
    if (!TIFFRGBAImageOK(tif, message)) return kImageBadData;
    if (int r = AllocPicture(pic, width, height, false); r) return r;
    std::vector<uint32_t> raster(size_t(width) * height);
    if (!TIFFReadRGBAImageOriented(tif, width, height, raster.data(), ORIENTATION_TOPLEFT, 0))
      return kImageBadData;
    for (size_t i = 0; i < raster.size(); ++i) {
      pic.pixels[3 * i] = uint8_t(TIFFGetB(raster[i]));
      pic.pixels[3 * i + 1] = uint8_t(TIFFGetG(raster[i]));
      pic.pixels[3 * i + 2] = uint8_t(TIFFGetR(raster[i]));
    }
    return kImageOk;
  }

  const uint32_t levels = 1u << bps;
  if (photometric == PHOTOMETRIC_PALETTE) {
    uint16_t *r = nullptr, *g = nullptr, *b = nullptr;
    if (!TIFFGetField(tif, TIFFTAG_COLORMAP, &r, &g, &b)) return kImageBadData;
    for (uint32_t i = 0; i < levels; ++i) {
      pic.palette[i][0] = uint8_t(r[i] >> 8);
      pic.palette[i][1] = uint8_t(g[i] >> 8);
      pic.palette[i][2] = uint8_t(b[i] >> 8);
    }
  } else {
    GreyPalette(pic, levels);
    if (photometric == PHOTOMETRIC_MINISWHITE) {
      for (uint32_t i = 0; i < levels / 2; ++i)
        for (int c = 0; c < 3; ++c) std::swap(pic.palette[i][c], pic.palette[levels - 1 - i][c]);
    }
  }
  if (int r = AllocPicture(pic, width, height, true); r) return r;
  const tmsize_t lineSize = TIFFScanlineSize(tif);
  if (lineSize <= 0 || uint64_t(lineSize) < (uint64_t(width) * bps + 7) / 8) return kImageBadData;
  std::vector<uint8_t> line(static_cast<size_t>(lineSize));
  for (uint32_t y = 0; y < height; ++y) {
    if (TIFFReadScanline(tif, line.data(), y, 0) < 0) return kImageBadData;
    uint8_t* out = pic.pixels.data() + size_t(y) * width;
    const uint32_t perByte = 8 / bps, mask = levels - 1;
    for (uint32_t x = 0; x < width; ++x) {
      if (bps == 8)
        out[x] = line[x];
      else
        out[x] = uint8_t((line[x / perByte] >> (8 - bps * (x % perByte + 1))) & mask);
    }
  }
  return kImageOk;
}

int EncodeTiff(const Picture& pic, int compression, ByteBuffer& out) {
  out.clear();
  MemoryStream stream;
  stream.out = &out;
  TIFF* tif = OpenStream(stream, "w");
  if (!tif) return kImageWrite;
  TiffCloser closer{tif};
  const uint16_t codec = compression == 1 ? COMPRESSION_LZW : (compression == 2 ? COMPRESSION_PACKBITS : COMPRESSION_NONE);
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, pic.width);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, pic.height);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, pic.indexed ? 1 : 3);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, pic.indexed ? PHOTOMETRIC_PALETTE : PHOTOMETRIC_RGB);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, codec);
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tif, 0));
  if (pic.indexed) {
    uint16_t map[3][256];
    for (int i = 0; i < 256; ++i)
      for (int c = 0; c < 3; ++c) map[c][i] = uint16_t(pic.palette[i][c] * 257);
    TIFFSetField(tif, TIFFTAG_COLORMAP, map[0], map[1], map[2]);
  }
  std::vector<uint8_t> row(size_t(pic.width) * pic.BytesPerPixel());
  for (uint32_t y = 0; y < pic.height; ++y) {
    const uint8_t* src = pic.pixels.data() + size_t(y) * row.size();
    if (pic.indexed) {
      std::memcpy(row.data(), src, row.size());
    } else {
      for (uint32_t x = 0; x < pic.width; ++x) {
        row[3 * x] = src[3 * x + 2];
        row[3 * x + 1] = src[3 * x + 1];
        row[3 * x + 2] = src[3 * x];
      }
    }
    if (TIFFWriteScanline(tif, row.data(), y, 0) < 0) return kImageWrite;
  }
  closer.tif = nullptr;
  TIFFClose(tif);
  return out.empty() ? kImageWrite : kImageOk;
}
