// The file calls of the imaging library: reads a whole file, hands it to the
// format's decoder and moves the picture into the caller's descriptor; saves
// go the other way and replace the target file only when completely written.
#include "imaging.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>

#include "codec.h"
#include "file/file.h"
#include "outfile/outfile.h"

namespace {

// The system's error number of the last save that could not write its file.
int g_lastError = 0;

using Decoder = int (*)(const uint8_t*, size_t, Picture&, bool);

// Files larger than this are no picture of ours.
constexpr uint64_t kMaxFileBytes = uint64_t(1) << 30;

// Reads an open file whole from its first byte; the handle stays open. A
// file larger than `most` bytes is not read (kImageTooBig).
int ReadHandle(int fd, ByteBuffer& out, uint64_t most = kMaxFileBytes) {
  // Only regular files pass: the size from fstat decides how much is read, and a pipe or device
  // has no meaningful one.
  struct stat st;
  if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return kImageOpen;
  // The two size tests report differently: a file beyond a caller's smaller cap is kImageTooBig,
  // one beyond the library's own limit is kImageOpen.
  if (uint64_t(st.st_size) > most && most < kMaxFileBytes) return kImageTooBig;
  if (uint64_t(st.st_size) > kMaxFileBytes) return kImageOpen;
  out.resize(size_t(st.st_size));
  size_t done = 0;
  while (done < out.size()) {
    // pread takes its own offset, so the handle's file position neither matters nor moves; a read
    // interrupted by a signal is simply repeated.
    ssize_t n = ::pread(fd, out.data() + done, out.size() - done, off_t(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += size_t(n);
  }
  // A file that shrank after fstat ends the loop early; this drops the zero bytes that were never
  // filled.
  out.resize(done);
  return kImageOk;
}

int ReadWholeFile(const char* name, ByteBuffer& out) {
  if (!name) return kImageBadArgument;
  int fd = PlatformFileOpen(name, FileAccess::Read);  // never waits on a FIFO
  if (fd == kNoFile) return kImageOpen;
  const int result = ReadHandle(fd, out);
  ::close(fd);
  return result;
}

// Writes the bytes to a fresh file beside the target and puts it in place
// over the target; on any failure the target is left as it was.
int WriteWholeFile(const char* name, const ByteBuffer& data) {
  if (!name || !*name) return kImageBadArgument;
  char dir[PATH_MAX], temp[PATH_MAX];
  PlatformFolderOf(name, dir, sizeof dir);
  const int fd = PlatformTempCreate(dir, "img", "", temp, sizeof temp, &g_lastError);
  if (fd == kNoFile) return kImageWrite;
  bool ok = true;
  for (size_t done = 0; ok && done < data.size();) {
    // The length goes out as a 32-bit number, so a larger buffer is written in pieces of at most 1
    // GiB.
    const uint32_t piece = uint32_t(std::min<size_t>(data.size() - done, size_t(1) << 30));
    const uint32_t n = PlatformFileWrite(fd, data.data() + done, piece);
    if (n != piece) g_lastError = errno;
    ok = n == piece;
    done += n;
  }
  // The close stands first in the condition so that it runs even after a failed write. Its own
  // error counts only if the writes went well, which keeps the number of the first failure.
  if (!PlatformFileClose(fd) && ok) {
    g_lastError = errno;
    ok = false;
  }
  if (!ok) {
    PlatformTempRemove(temp);
    return kImageWrite;
  }
  return PlatformTempCommit(temp, name, &g_lastError) ? kImageOk : kImageWrite;
}

// Rounds up to whole 32-bit words: 10 pixels of 24 bits are 240 bits, (240 + 31) / 32 = 8 words,
// so 32 bytes. The 64-bit width keeps the product from overflowing.
uint64_t RowBytes(uint64_t width, uint32_t bits) { return (width * bits + 31) / 32 * 4; }

bool ValidDepth(uint32_t bits) {
  return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

// Gate for each descriptor that comes from a caller. buffwidth may exceed the minimum, but the
// real size of the memory can't be checked here: ibuff must hold height x buffwidth bytes and
// palette 1024.
bool ValidDesc(const ImageDesc* d) {
  return d && d->ibuff && d->palette && ValidDepth(d->bits) && d->width && d->height &&
         d->buffwidth >= RowBytes(d->width, d->bits);
}

// Address of picture row y (0 = top) in a bottom-up descriptor.
uint8_t* DescRow(const ImageDesc* d, uint32_t y) {
  // The cast comes before the multiplication so that the offset is computed in size_t. With height
  // 3, row 0 of the picture starts at 2 x buffwidth.
  return d->ibuff + size_t(d->height - 1 - y) * d->buffwidth;
}

// The leftmost pixel sits in the highest bits of a byte. At 1 bit, x = 10 is byte 1 shifted right
// by 5; at 4 bits, even x is the high half. Only depths up to 8 may come here.
uint8_t IndexAt(const uint8_t* row, uint32_t x, uint32_t bits) {
  switch (bits) {
    case 1: return (row[x >> 3] >> (7 - (x & 7))) & 1;
    case 4: return (x & 1) ? (row[x >> 1] & 15) : (row[x >> 1] >> 4);
    default: return row[x];
  }
}

// Mirror of IndexAt that leaves the neighbouring pixels in the byte alone. At 4 bits v must be
// below 16, or it would spill into the other half; StoreIntoDesc checks this before it calls.
void PutIndex(uint8_t* row, uint32_t x, uint32_t bits, uint8_t v) {
  switch (bits) {
    case 1: {
      uint8_t m = uint8_t(0x80 >> (x & 7));
      row[x >> 3] = uint8_t(v ? (row[x >> 3] | m) : (row[x >> 3] & ~m));
      break;
    }
    case 4:
      row[x >> 1] = (x & 1) ? uint8_t((row[x >> 1] & 0xF0) | v) : uint8_t((row[x >> 1] & 0x0F) | (v << 4));
      break;
    default: row[x] = v;
  }
}

// Blue, green, red of pixel x of a descriptor row.
void ColourAt(const ImageDesc* d, const uint8_t* row, uint32_t x, uint8_t* bgr) {
  if (d->bits <= 8) {
    const uint8_t* e = d->palette + 4 * IndexAt(row, x, d->bits);
    std::memcpy(bgr, e, 3);
  } else if (d->bits == 16) {
    // Two bytes, low one first, hold five bits each of red, green and blue from bit 14 down; the
    // top bit is ignored.
    uint32_t v = uint32_t(row[2 * x]) | uint32_t(row[2 * x + 1]) << 8;
    uint32_t r = (v >> 10) & 31, g = (v >> 5) & 31, b = v & 31;
    // Repeating the top three bits at the bottom stretches 0..31 over the full 0..255: 31 becomes
    // 248 | 7 = 255, and 16 becomes 128 | 4 = 132.
    bgr[0] = uint8_t(b << 3 | b >> 2);
    bgr[1] = uint8_t(g << 3 | g >> 2);
    bgr[2] = uint8_t(r << 3 | r >> 2);
  } else {
    // A 32-bit pixel has the same first three bytes as a 24-bit one; its fourth is not read.
    std::memcpy(bgr, row + x * (d->bits / 8), 3);
  }
}

// Turns a descriptor into the form the encoders take: top-down rows without padding, one index
// byte per pixel for depths up to 8, and three bytes in blue, green, red order for the deeper
// ones.
int PictureFromDesc(const ImageDesc* d, Picture& pic) {
  if (!ValidDesc(d)) return kImageBadArgument;
  const bool indexed = d->bits <= 8;
  if (int r = AllocPicture(pic, d->width, d->height, indexed); r) return r;
  pic.fileBits = indexed ? 8 : 24;
  pic.colors = indexed ? 256 : 0;
  if (indexed) {
    for (int i = 0; i < 256; ++i) {
      // The descriptor's entries start with blue and the Picture's with red, so the outer two
      // components change places. All 256 entries are copied whatever d->colors says.
      pic.palette[i][0] = d->palette[4 * i + 2];
      pic.palette[i][1] = d->palette[4 * i + 1];
      pic.palette[i][2] = d->palette[4 * i];
    }
  }
  for (uint32_t y = 0; y < d->height; ++y) {
    const uint8_t* row = DescRow(d, y);
    uint8_t* out = pic.pixels.data() + size_t(y) * d->width * pic.BytesPerPixel();
    for (uint32_t x = 0; x < d->width; ++x) {
      if (indexed)
        out[x] = IndexAt(row, x, d->bits);
      else
        ColourAt(d, row, x, out + 3 * x);
    }
  }
  return kImageOk;
}

// Every check comes before the first write, so a refused picture leaves the descriptor as it was.
// Columns to the right of a narrower picture keep their old content.
int StoreIntoDesc(const Picture& pic, ImageDesc* d) {
  if (!ValidDesc(d)) return kImageBadArgument;
  if (d->width < pic.width || d->height != pic.height) return kImageBadArgument;
  if (!pic.indexed && d->bits <= 16) return kImageBadDepth;
  if (d->bits == 16) return kImageBadDepth;
  // A shallow descriptor takes the picture only if each index fits: at 4 bits the limit is 16, so
  // a single pixel of index 16 refuses the whole picture.
  if (pic.indexed && d->bits < 8) {
    const uint32_t limit = 1u << d->bits;
    for (uint8_t v : pic.pixels)
      if (v >= limit) return kImageBadDepth;
  }
  if (pic.indexed) {
    std::memset(d->palette, 0, 1024);
    for (int i = 0; i < 256; ++i) {
      d->palette[4 * i] = pic.palette[i][2];
      d->palette[4 * i + 1] = pic.palette[i][1];
      d->palette[4 * i + 2] = pic.palette[i][0];
    }
    // colors never exceeds what the depth can address: a 256-colour picture whose indexes all fit
    // in 4 bits is recorded with 16. A true-colour picture leaves both colors and the palette
    // untouched.
    uint32_t maxColors = d->bits <= 8 ? (1u << d->bits) : 256;
    d->colors = int32_t(pic.colors < maxColors ? pic.colors : maxColors);
  }
  // This is 0 for 1 and 4 bits, whose pixels go through PutIndex and never use it.
  const uint32_t step = d->bits / 8;
  for (uint32_t y = 0; y < pic.height; ++y) {
    uint8_t* row = DescRow(d, y);
    const uint8_t* src = pic.pixels.data() + size_t(y) * pic.width * pic.BytesPerPixel();
    if (d->bits == 8) {  // palette indexes as they are
      std::memcpy(row, src, pic.width);
      continue;
    }
    for (uint32_t x = 0; x < pic.width; ++x) {
      if (d->bits <= 8) {
        PutIndex(row, x, d->bits, src[x]);
        continue;
      }
      // For a true-colour picture src[x] is a colour byte and no index, so rgb just points at
      // entry 0 and is not used.
      const uint8_t* rgb = pic.palette[pic.indexed ? src[x] : 0];
      uint8_t* o = row + size_t(x) * step;
      if (pic.indexed) {
        o[0] = rgb[2];
        o[1] = rgb[1];
        o[2] = rgb[0];
      } else {
        std::memcpy(o, src + 3 * x, 3);
      }
      if (step == 4) o[3] = 0;
    }
  }
  return kImageOk;
}

// Passes true for headerOnly, so a decoder may stop before it makes pixels, as DecodeJpeg does.
// info is written only after success.
int InfoOf(Decoder decode, const ByteBuffer& data, ImageInfo* info) {
  Picture pic;
  if (int r = decode(data.data(), data.size(), pic, true); r) return r;
  info->width = pic.width;
  info->height = pic.height;
  info->bits = pic.fileBits;
  info->colors = pic.colors;
  return kImageOk;
}

int Info(Decoder decode, const char* name, ImageInfo* info) {
  if (!info) return kImageBadArgument;
  ByteBuffer data;
  if (int r = ReadWholeFile(name, data); r) return r;
  return InfoOf(decode, data, info);
}

// Decodes into a Picture of its own, so damaged data is found before anything in the caller's
// descriptor changes.
int LoadFrom(Decoder decode, const ByteBuffer& data, ImageDesc* image) {
  if (!ValidDesc(image)) return kImageBadArgument;
  Picture pic;
  if (int r = decode(data.data(), data.size(), pic, false); r) return r;
  return StoreIntoDesc(pic, image);
}

int Load(Decoder decode, const char* name, ImageDesc* image) {
  // LoadFrom checks this again; testing here as well spares reading the file for a descriptor that
  // can't be used.
  if (!ValidDesc(image)) return kImageBadArgument;
  ByteBuffer data;
  if (int r = ReadWholeFile(name, data); r) return r;
  return LoadFrom(decode, data, image);
}

// Shared path of the savers: descriptor to Picture, Picture to bytes in memory, bytes to file. An
// encoder that fails therefore never touches the disk, and since g_lastError is cleared first,
// imagewriteerror then gives 0.
template <typename Encode>
int Save(const char* name, const ImageDesc* image, Encode encode) {
  g_lastError = 0;
  Picture pic;
  if (int r = PictureFromDesc(image, pic); r) return r;
  ByteBuffer out;
  if (int r = encode(pic, out); r) return r;
  return WriteWholeFile(name, out);
}

}  // namespace

int CheckPictureSize(uint64_t width, uint64_t height) {
  if (width == 0 || height == 0) return kImageBadData;
  // The sides are tested before the product, which then is at most 2^30. 16384 x 16384 is exactly
  // 2^28 and passes; 20000 x 20000 is refused although both sides are allowed.
  if (width > kImageMaxSide || height > kImageMaxSide || width * height > kImageMaxPixels) return kImageTooBig;
  return kImageOk;
}

// Pixels start as zero, so those a decoder doesn't write are index 0 or black. After
// kImageNoMemory the sizes are already set without pixels to match, so the Picture must not be
// used.
int AllocPicture(Picture& pic, uint32_t width, uint32_t height, bool indexed) {
  if (int r = CheckPictureSize(width, height); r) return r;
  pic.width = width;
  pic.height = height;
  pic.indexed = indexed;
  try {
    pic.pixels.assign(size_t(uint64_t(width) * height * (indexed ? 1 : 3)), 0);
  } catch (const std::bad_alloc&) {
    return kImageNoMemory;
  }
  return kImageOk;
}

// Spreads the levels evenly from black to white: 4 levels give 0, 85, 170, 255. The lower bound of
// 2 keeps the divisor from being zero; entries from levels on stay as they were.
void GreyPalette(Picture& pic, uint32_t levels) {
  if (levels < 2) levels = 2;
  if (levels > 256) levels = 256;
  for (uint32_t i = 0; i < levels; ++i) {
    uint8_t v = uint8_t(i * 255 / (levels - 1));
    pic.palette[i][0] = pic.palette[i][1] = pic.palette[i][2] = v;
  }
}

int bmpinfo(const char* name, ImageInfo* info) { return Info(DecodeBmp, name, info); }
int gifinfo(const char* name, ImageInfo* info) { return Info(DecodeGif, name, info); }
int tiffinfo(const char* name, ImageInfo* info) { return Info(DecodeTiff, name, info); }
int pcxinfo(const char* name, ImageInfo* info) { return Info(DecodePcx, name, info); }
int tgainfo(const char* name, ImageInfo* info) { return Info(DecodeTga, name, info); }
int jpeginfo(const char* name, ImageInfo* info) { return Info(DecodeJpeg, name, info); }

int readimagefile(const char* name, std::vector<uint8_t>& data) { return ReadWholeFile(name, data); }
int readimagehandle(int handle, std::vector<uint8_t>& data, uint64_t most) {
  // With the default for most, the cap becomes exactly kMaxFileBytes, and ReadHandle then answers
  // kImageOpen for a larger file.
  return ReadHandle(handle, data, std::min(most, kMaxFileBytes));
}

namespace {

// Indexed by ImageFormat, so the order must follow that enum; a new format has to be added at the
// same place in both.
const Decoder kDecoders[] = {DecodeBmp, DecodeGif, DecodeTiff, DecodePcx, DecodeTga, DecodeJpeg};

}  // namespace

int imageinfo(ImageFormat format, const std::vector<uint8_t>& data, ImageInfo* info) {
  // The cast turns a negative value into a huge one, so one comparison covers both ends of the
  // table.
  if (!info || unsigned(format) >= std::size(kDecoders)) return kImageBadArgument;
  return InfoOf(kDecoders[format], data, info);
}

int loadimage(ImageFormat format, const std::vector<uint8_t>& data, ImageDesc* image) {
  if (unsigned(format) >= std::size(kDecoders)) return kImageBadArgument;
  return LoadFrom(kDecoders[format], data, image);
}

int loadbmp(const char* name, ImageDesc* image) { return Load(DecodeBmp, name, image); }
int loadgif(const char* name, ImageDesc* image) { return Load(DecodeGif, name, image); }
int loadtif(const char* name, ImageDesc* image) { return Load(DecodeTiff, name, image); }
int loadpcx(const char* name, ImageDesc* image) { return Load(DecodePcx, name, image); }
int loadtga(const char* name, ImageDesc* image) { return Load(DecodeTga, name, image); }
int loadjpg(const char* name, ImageDesc* image) { return Load(DecodeJpeg, name, image); }

int savebmp(const char* name, const ImageDesc* image, int) { return Save(name, image, EncodeBmp); }
int savepcx(const char* name, const ImageDesc* image) { return Save(name, image, EncodePcx); }
int savegif(const char* name, const ImageDesc* image) { return Save(name, image, EncodeGif); }
int imagewriteerror() { return g_lastError; }
// The lambda carries the quality into Save's two-argument encoder call; EncodeJpeg itself limits
// it to 1..100.
int savejpg(const char* name, const ImageDesc* image, int quality) {
  return Save(name, image, [quality](const Picture& p, ByteBuffer& o) { return EncodeJpeg(p, quality, o); });
}
int savetga(const char* name, const ImageDesc* image, int option) {
  return Save(name, image, [option](const Picture& p, ByteBuffer& o) { return EncodeTga(p, option == 1, o); });
}
int savetif(const char* name, const ImageDesc* image, int option) {
  return Save(name, image, [option](const Picture& p, ByteBuffer& o) { return EncodeTiff(p, option, o); });
}

// The descriptor is overwritten without freeing what it held, so one that still owns memory must
// go through freeimage first.
int allocimage(ImageDesc* image, uint32_t width, uint32_t height, uint32_t bits) {
  if (!image) return kImageBadArgument;
  *image = ImageDesc{};
  if (!ValidDepth(bits)) return kImageBadDepth;
  if (int r = CheckPictureSize(width, height); r) return r;
  const uint64_t pitch = RowBytes(width, bits);
  image->ibuff = static_cast<uint8_t*>(std::calloc(size_t(pitch * height), 1));
  image->palette = static_cast<uint8_t*>(std::calloc(1024, 1));
  if (!image->ibuff || !image->palette) {
    // Either allocation may have succeeded alone; free accepts the null pointer of the other.
    std::free(image->ibuff);
    std::free(image->palette);
    *image = ImageDesc{};
    return kImageNoMemory;
  }
  image->width = width;
  image->height = height;
  image->bits = bits;
  image->buffwidth = uint32_t(pitch);
  image->colors = bits <= 8 ? int32_t(1u << bits) : 0;
  return kImageOk;
}

// Uses free, so both pointers must come from allocimage or the malloc family. The descriptor is
// emptied afterwards, which makes a second call harmless.
void freeimage(ImageDesc* image) {
  if (!image) return;
  std::free(image->ibuff);
  std::free(image->palette);
  *image = ImageDesc{};
}

int convertrgbtopal(int colors, const ImageDesc* source, ImageDesc* dest) {
  if (!ValidDesc(source) || !ValidDesc(dest) || source->bits <= 8 || dest->bits != 8 ||
      source->width != dest->width || source->height != dest->height || colors < 2 || colors > 256)
    return kImageBadArgument;
  // A uniform colour cube: as many levels per component as fit in `colors`.
  uint32_t levels = 2;
  while ((levels + 1) * (levels + 1) * (levels + 1) <= uint32_t(colors)) ++levels;
  std::memset(dest->palette, 0, 1024);
  for (uint32_t r = 0; r < levels; ++r)
    for (uint32_t g = 0; g < levels; ++g)
      for (uint32_t b = 0; b < levels; ++b) {
        // Entries count through blue fastest, then green, then red. For 256 colours there are 6
        // levels, since 6^3 = 216 fits and 7^3 = 343 doesn't; red 5, green 0, blue 2 is entry (5 x
        // 6 + 0) x 6 + 2 = 182.
        uint8_t* e = dest->palette + 4 * ((r * levels + g) * levels + b);
        e[0] = uint8_t(b * 255 / (levels - 1));
        e[1] = uint8_t(g * 255 / (levels - 1));
        e[2] = uint8_t(r * 255 / (levels - 1));
      }
  dest->colors = int32_t(levels * levels * levels);
  // Adding 127 rounds to the nearest level: with 6 levels, 100 gives (500 + 127) / 255 = 2, whose
  // palette value is 102. 255 gives 5, so the result never passes the last level.
  auto level = [levels](uint8_t v) { return (uint32_t(v) * (levels - 1) + 127) / 255; };
  for (uint32_t y = 0; y < source->height; ++y) {
    const uint8_t* row = DescRow(source, y);
    uint8_t* out = DescRow(dest, y);
    for (uint32_t x = 0; x < source->width; ++x) {
      uint8_t bgr[3];
      ColourAt(source, row, x, bgr);
      // Must combine the levels in the same order as the palette loop above, or pixels would point
      // at other colours.
      out[x] = uint8_t((level(bgr[2]) * levels + level(bgr[1])) * levels + level(bgr[0]));
    }
  }
  return kImageOk;
}

// ColourAt writes exactly three bytes in the descriptor's own order, so it can fill the 24-bit row
// directly. ValidDesc demands a palette from dest too, though none is written.
int convertpaltorgb(const ImageDesc* source, ImageDesc* dest) {
  if (!ValidDesc(source) || !ValidDesc(dest) || source->bits > 8 || dest->bits != 24 ||
      source->width != dest->width || source->height != dest->height)
    return kImageBadArgument;
  for (uint32_t y = 0; y < source->height; ++y) {
    const uint8_t* row = DescRow(source, y);
    uint8_t* out = DescRow(dest, y);
    for (uint32_t x = 0; x < source->width; ++x) ColourAt(source, row, x, out + 3 * x);
  }
  return kImageOk;
}

// outPitch counts 32-bit words, not bytes; words beyond the picture's width in each row are left
// alone.
int renderimage(const ImageDesc* image, uint32_t* out, uint32_t outPitch) {
  if (!ValidDesc(image) || !out || outPitch < image->width) return kImageBadArgument;
  for (uint32_t y = 0; y < image->height; ++y) {
    const uint8_t* row = DescRow(image, y);
    for (uint32_t x = 0; x < image->width; ++x) {
      uint8_t bgr[3];
      ColourAt(image, row, x, bgr);
      // Alpha is always full, even for 32-bit pictures. Blue 0x10, green 0x20, red 0x30 become
      // 0xFF302010.
      out[size_t(y) * outPitch + x] = 0xFF000000u | uint32_t(bgr[2]) << 16 | uint32_t(bgr[1]) << 8 | bgr[0];
    }
  }
  return kImageOk;
}
