// GIF through giflib: the first image of the file on the logical screen, with
// its local or the global colour table as palette. Written as one 8-bit image
// with a 256-entry global colour table.
#include <gif_lib.h>

#include <algorithm>
#include <cstring>

#include "codec.h"

namespace {

struct MemoryReader {
  const uint8_t* data;
  size_t size;
  size_t pos;
};

int ReadFromMemory(GifFileType* gif, GifByteType* buf, int count) {
  auto* r = static_cast<MemoryReader*>(gif->UserData);
  if (count <= 0) return 0;
  size_t n = std::min(size_t(count), r->size - r->pos);
  std::memcpy(buf, r->data + r->pos, n);
  r->pos += n;
  return int(n);
}

int WriteToMemory(GifFileType* gif, const GifByteType* buf, int count) {
  auto* out = static_cast<ByteBuffer*>(gif->UserData);
  out->insert(out->end(), buf, buf + count);
  return count;
}

struct GifCloser {
  GifFileType* gif;
  ~GifCloser() {
    int err;
    if (gif) DGifCloseFile(gif, &err);
  }
};

}  // namespace

int DecodeGif(const uint8_t* data, size_t size, Picture& pic, bool headerOnly) {
  if (size < 13 || std::memcmp(data, "GIF8", 4) != 0 || (data[4] != '7' && data[4] != '9') || data[5] != 'a')
    return kImageNotFormat;
  MemoryReader reader{data, size, 0};
  int err = 0;
  GifFileType* gif = DGifOpen(&reader, ReadFromMemory, &err);
  if (!gif) return kImageBadData;
  GifCloser closer{gif};

  // The first image descriptor gives the colour table and, for a screen of
  // size 0, the picture's size.
  GifRecordType type;
  do {
    if (DGifGetRecordType(gif, &type) == GIF_ERROR) return kImageBadData;
    if (type == EXTENSION_RECORD_TYPE) {
      int code;
      GifByteType* ext = nullptr;
      if (DGifGetExtension(gif, &code, &ext) == GIF_ERROR) return kImageBadData;
      while (ext) {
        if (DGifGetExtensionNext(gif, &ext) == GIF_ERROR) return kImageBadData;
      }
    } else if (type == TERMINATE_RECORD_TYPE) {
      return kImageBadData;
    }
  } while (type != IMAGE_DESC_RECORD_TYPE);
  if (DGifGetImageDesc(gif) == GIF_ERROR) return kImageBadData;
  const GifImageDesc& d = gif->Image;
  uint32_t width = gif->SWidth, height = gif->SHeight;
  if (width == 0 || height == 0) {
    width = uint32_t(d.Left + d.Width);
    height = uint32_t(d.Top + d.Height);
  }
  if (width == 0 || height == 0 || d.Width <= 0 || d.Height <= 0) return kImageBadData;
  if (int r = CheckPictureSize(width, height); r) return r;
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
  if (int r = AllocPicture(pic, width, height, true); r) return r;
  std::fill(pic.pixels.begin(), pic.pixels.end(), uint8_t(gif->SBackGroundColor));

  const uint32_t fw = uint32_t(d.Width), fh = uint32_t(d.Height);
  std::vector<GifPixelType> line(fw);
  auto storeRow = [&](uint32_t row) {
    uint64_t y = uint64_t(d.Top) + row;
    if (y >= height) return;
    for (uint32_t x = 0; x < fw; ++x) {
      uint64_t px = uint64_t(d.Left) + x;
      if (px < width) pic.pixels[size_t(y) * width + size_t(px)] = line[x];
    }
  };
  if (d.Interlace) {
    static const uint32_t start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass) {
      for (uint32_t row = start[pass]; row < fh; row += step[pass]) {
        if (DGifGetLine(gif, line.data(), int(fw)) == GIF_ERROR) return kImageBadData;
        storeRow(row);
      }
    }
  } else {
    for (uint32_t row = 0; row < fh; ++row) {
      if (DGifGetLine(gif, line.data(), int(fw)) == GIF_ERROR) return kImageBadData;
      storeRow(row);
    }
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
