// giflib reading from and writing to memory: the callbacks for DGifOpen
// (UserData a GifMemoryReader) and EGifOpen (UserData a ByteBuffer), and
// the way to a file's first image.
#pragma once
#include <gif_lib.h>

#include <algorithm>
#include <cstring>

#include "codec.h"

struct GifMemoryReader {
  const uint8_t* data;
  size_t size;
  size_t pos;
};

// Hands over up to count bytes; fewer at the end of the data.
inline int ReadFromMemory(GifFileType* gif, GifByteType* buf, int count) {
  auto* r = static_cast<GifMemoryReader*>(gif->UserData);
  if (count <= 0) return 0;
  size_t n = std::min(size_t(count), r->size - r->pos);
  std::memcpy(buf, r->data + r->pos, n);
  r->pos += n;
  return int(n);
}

inline int WriteToMemory(GifFileType* gif, const GifByteType* buf, int count) {
  auto* out = static_cast<ByteBuffer*>(gif->UserData);
  out->insert(out->end(), buf, buf + count);
  return count;
}

// Skips the extensions before the first image and reads its descriptor;
// false on damage or when the file ends first.
inline bool ReadFirstImageDesc(GifFileType* gif) {
  GifRecordType type;
  do {
    if (DGifGetRecordType(gif, &type) == GIF_ERROR) return false;
    if (type == EXTENSION_RECORD_TYPE) {
      int code;
      GifByteType* ext = nullptr;
      if (DGifGetExtension(gif, &code, &ext) == GIF_ERROR) return false;
      while (ext)
        if (DGifGetExtensionNext(gif, &ext) == GIF_ERROR) return false;
    } else if (type == TERMINATE_RECORD_TYPE) {
      return false;
    }
  } while (type != IMAGE_DESC_RECORD_TYPE);
  return DGifGetImageDesc(gif) != GIF_ERROR;
}
