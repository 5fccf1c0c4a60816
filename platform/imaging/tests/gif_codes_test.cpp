// The GIF reader decodes the compressed codes itself: it must give the very
// pictures giflib's own line reader gives, and refuse the same damaged
// files. Files are written by giflib's encoder (noise, long runs, every
// colour-table size, interlaced or not) and then damaged at random.
#include <gif_lib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "imaging/codec.h"
#include "imaging/gif_memory.h"

namespace {

// The reader as it was with giflib's line reader (DGifGetLine): the same
// steps as DecodeGif, rows placed on the screen one pixel at a time.
int GiflibPicture(const ByteBuffer& file, Picture& pic) {
  GifMemoryReader reader{file.data(), file.size(), 0};
  int err = 0;
  GifFileType* gif = DGifOpen(&reader, ReadFromMemory, &err);
  if (!gif) return kImageBadData;
  struct Closer {
    GifFileType* gif;
    ~Closer() { DGifCloseFile(gif, nullptr); }
  } closer{gif};
  if (!ReadFirstImageDesc(gif)) return kImageBadData;
  const GifImageDesc& d = gif->Image;
  uint32_t width = gif->SWidth, height = gif->SHeight;
  if (width == 0 || height == 0) width = uint32_t(d.Left + d.Width), height = uint32_t(d.Top + d.Height);
  if (width == 0 || height == 0 || d.Width <= 0 || d.Height <= 0) return kImageBadData;
  if (int r = AllocPicture(pic, width, height, true); r) return r;
  std::fill(pic.pixels.begin(), pic.pixels.end(), uint8_t(gif->SBackGroundColor));
  const uint32_t fw = uint32_t(d.Width), fh = uint32_t(d.Height);
  std::vector<GifPixelType> line(fw);
  auto storeRow = [&](uint32_t row) {
    const uint64_t y = uint64_t(d.Top) + row;
    for (uint32_t x = 0; x < fw && y < height; ++x)
      if (uint64_t(d.Left) + x < width) pic.pixels[size_t(y) * width + size_t(d.Left) + x] = line[x];
  };
  static const uint32_t start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
  for (int pass = 0; pass < (d.Interlace ? 4 : 1); ++pass)
    for (uint32_t row = d.Interlace ? start[pass] : 0; row < fh; row += d.Interlace ? step[pass] : 1) {
      if (DGifGetLine(gif, line.data(), int(fw)) == GIF_ERROR) return kImageBadData;
      storeRow(row);
    }
  return kImageOk;
}

// A one-image GIF of w x h pixels with a colour table of 2^bits entries.
ByteBuffer MakeGif(uint32_t w, uint32_t h, int bits, bool interlace, const std::vector<uint8_t>& pixels) {
  ByteBuffer out;
  int err = 0;
  GifFileType* gif = EGifOpen(&out, WriteToMemory, &err);
  std::vector<GifColorType> colours(size_t(1) << bits);
  for (size_t i = 0; i < colours.size(); ++i) colours[i] = {uint8_t(i), uint8_t(i * 3), uint8_t(i * 7)};
  ColorMapObject* map = GifMakeMapObject(int(colours.size()), colours.data());
  EXPECT_NE(EGifPutScreenDesc(gif, int(w), int(h), bits, 0, map), GIF_ERROR);
  EXPECT_NE(EGifPutImageDesc(gif, 0, 0, int(w), int(h), interlace, nullptr), GIF_ERROR);
  for (uint32_t y = 0; y < h; ++y)
    EXPECT_NE(EGifPutLine(gif, const_cast<GifPixelType*>(pixels.data() + size_t(y) * w), int(w)), GIF_ERROR);
  GifFreeMapObject(map);
  EGifCloseFile(gif, &err);
  return out;
}

// Both readers on one file: the same result and, when read, the same
// picture. A screen damaged to more than a million pixels is left out: it
// is too large for a quick test.
void ExpectSame(const ByteBuffer& file, const std::string& what) {
  if (file.size() >= 10 && uint64_t(GetLE16(file.data() + 6)) * GetLE16(file.data() + 8) > (uint64_t(1) << 20))
    return;
  Picture ours, theirs;
  const int r = DecodeGif(file.data(), file.size(), ours, false);
  ASSERT_EQ(r, GiflibPicture(file, theirs)) << what;
  if (r != kImageOk) return;
  ASSERT_EQ(ours.width, theirs.width) << what;
  ASSERT_EQ(ours.height, theirs.height) << what;
  ASSERT_TRUE(ours.pixels == theirs.pixels) << what;
}

TEST(GifCodes, PicturesAndRefusalsAsGiflibGivesThem) {
  std::mt19937 rng(26);
  int read = 0;
  for (int round = 0; round < 48; ++round) {
    const int bits = 1 + round % 8;
    const uint32_t w = round % 3 == 0 ? 300 : 17 + rng() % 90, h = round % 3 == 0 ? 200 : 5 + rng() % 60;
    const bool interlace = round % 4 == 1;
    // Noise fills the table and makes clear codes; runs give long strings.
    std::vector<uint8_t> pixels(size_t(w) * h);
    uint8_t v = 0;
    for (auto& p : pixels) {
      if (round % 2 == 0 || rng() % 200 == 0) v = uint8_t(rng());
      p = uint8_t(v % (1u << bits));
    }
    const ByteBuffer file = MakeGif(w, h, bits, interlace, pixels);
    ExpectSame(file, "round " + std::to_string(round));
    Picture pic;
    ASSERT_EQ(DecodeGif(file.data(), file.size(), pic, false), kImageOk);
    EXPECT_TRUE(pic.pixels == pixels || interlace) << round;
    // The code size byte set to every value giflib takes, then damage:
    // bytes changed past the colour table, and the file cut short.
    const size_t codeSizeAt = 13 + 3 * (size_t(1) << bits) + 10;
    ASSERT_LT(codeSizeAt, file.size());
    for (uint8_t size = 0; size < 12; ++size) {
      ByteBuffer f = file;
      f[codeSizeAt] = size;
      ExpectSame(f, "round " + std::to_string(round) + " code size " + std::to_string(size));
    }
    for (int k = 0; k < 60; ++k) {
      ByteBuffer f = file;
      const size_t changes = 1 + rng() % 4;
      for (size_t c = 0; c < changes; ++c) f[codeSizeAt - 10 + rng() % (f.size() - codeSizeAt + 10)] = uint8_t(rng());
      if (k % 5 == 0) f.resize(codeSizeAt + rng() % (f.size() - codeSizeAt));
      ExpectSame(f, "round " + std::to_string(round) + " damage " + std::to_string(k));
      Picture p;
      read += DecodeGif(f.data(), f.size(), p, false) == kImageOk;
    }
  }
  EXPECT_GT(read, 100);  // damage that giflib still reads is covered too
}

}  // namespace
