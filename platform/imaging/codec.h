// Inner interface of the imaging library: every format decodes from memory
// into a Picture and encodes a Picture into memory. The file calls of
// imaging.h and the fuzz targets are built on these.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "bytes/bytes.h"
#include "imaging.h"

// A decoded picture: top-down rows without padding, one byte a pixel (palette
// index) or three bytes a pixel (blue, green, red).
struct Picture {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t fileBits = 0;        // bits per pixel as stored in the file
  bool indexed = false;
  uint32_t colors = 0;          // palette entries the file defines
  uint8_t palette[256][3] = {}; // red, green, blue
  std::vector<uint8_t> pixels;

  uint32_t BytesPerPixel() const { return indexed ? 1 : 3; }
};

using ByteBuffer = std::vector<uint8_t>;

// Decoders: with headerOnly only width, height, fileBits, indexed and colors
// are filled. Every size is checked against the data and the limits of
// imaging.h before anything is allocated.
int DecodeBmp(const uint8_t* data, size_t size, Picture& pic, bool headerOnly);
int DecodePcx(const uint8_t* data, size_t size, Picture& pic, bool headerOnly);
int DecodeTga(const uint8_t* data, size_t size, Picture& pic, bool headerOnly);
int DecodeGif(const uint8_t* data, size_t size, Picture& pic, bool headerOnly);
int DecodeJpeg(const uint8_t* data, size_t size, Picture& pic, bool headerOnly);
int DecodeTiff(const uint8_t* data, size_t size, Picture& pic, bool headerOnly);

int EncodeBmp(const Picture& pic, ByteBuffer& out);
int EncodePcx(const Picture& pic, ByteBuffer& out);
int EncodeTga(const Picture& pic, bool runLength, ByteBuffer& out);
int EncodeGif(const Picture& pic, ByteBuffer& out);
int EncodeJpeg(const Picture& pic, int quality, ByteBuffer& out);
int EncodeTiff(const Picture& pic, int compression, ByteBuffer& out);

// Checks width and height against the limits; kImageOk or kImageTooBig.
int CheckPictureSize(uint64_t width, uint64_t height);
// Checks the size and allocates the pixel rows (zeroed).
int AllocPicture(Picture& pic, uint32_t width, uint32_t height, bool indexed);
// Fills the palette with a grey ramp of `levels` entries (2..256).
void GreyPalette(Picture& pic, uint32_t levels);

