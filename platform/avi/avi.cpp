// RIFF AVI reader: stream headers, chunk table from idx1 or a scan of movi,
// frame decoders and block reads. See avi.h.
#include "avi/avi.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include <jpeglib.h>

#include "bytes/bytes.h"
#include "file/file.h"
#include "imaging/jpeg_trap.h"
#include "imaging/rle.h"

namespace {

constexpr uint32_t kRiff = AviFourCC('R', 'I', 'F', 'F');
constexpr uint32_t kList = AviFourCC('L', 'I', 'S', 'T');
constexpr uint32_t kAviForm = AviFourCC('A', 'V', 'I', ' ');
constexpr uint32_t kHdrl = AviFourCC('h', 'd', 'r', 'l');
constexpr uint32_t kStrl = AviFourCC('s', 't', 'r', 'l');
constexpr uint32_t kStrh = AviFourCC('s', 't', 'r', 'h');
constexpr uint32_t kStrf = AviFourCC('s', 't', 'r', 'f');
constexpr uint32_t kMovi = AviFourCC('m', 'o', 'v', 'i');
constexpr uint32_t kIdx1 = AviFourCC('i', 'd', 'x', '1');

constexpr uint32_t kMaxFormat = 65536 + 1024;  // largest strf kept
constexpr uint32_t kKeyFrameFlag = 0x10;
constexpr uint32_t kMaxIndexEntries = 1u << 24;

enum class Codec { None, Raw, Grey, Rle8, Rle4, Jpeg };


struct Chunk {
  uint64_t offset;  // of the data
  uint32_t size;
  bool key;
};

}  // namespace

struct AviStream {
  int file = kNoFile;
  uint64_t fileSize = 0;
  uint32_t type = 0;
  uint32_t number = 0;  // stream number in the file (chunk id prefix)
  uint8_t header[56] = {};
  std::vector<uint8_t> format;
  std::vector<Chunk> chunks;
  struct PaletteChange {
    uint64_t frame;  // first frame it applies to
    uint64_t offset;
    uint32_t size;
  };
  std::vector<PaletteChange> paletteChanges;
  std::vector<uint8_t> baseTable;  // colour table of the stream format
  size_t changesApplied = 0;
  std::vector<uint64_t> chunkStart;  // sound: byte position of each chunk in the stream
  uint64_t totalBytes = 0;
  uint32_t blockAlign = 1;
  uint32_t length = 0;
  uint32_t claimed = 0;   // positions the file says it has (above length when it is cut)
  uint32_t dropped = 0;   // video chunks whose data runs past the end of a cut file
  bool cut = false;       // the file ends before its RIFF form does

  // Video decoding.
  Codec codec = Codec::None;
  uint32_t width = 0, height = 0, bits = 0, outBits = 0;
  bool topDown = false;
  uint64_t outStride = 0;
  uint32_t tableBytes = 0;
  std::vector<uint8_t> dib;
  std::vector<uint8_t> data;
  int64_t decoded = -1;  // chunk index whose picture is in dib
};

namespace {

bool ReadAt(AviStream& s, uint64_t offset, void* dest, uint32_t count) {
  if (offset > s.fileSize || count > s.fileSize - offset) return false;
  if (PlatformFileSeek(s.file, int64_t(offset), SeekFrom::Begin) != int64_t(offset)) return false;
  return PlatformFileRead(s.file, dest, count) == count;
}

// One chunk header inside [pos, end): id, data size cut to the end (and
// the size as stored, when asked for).
bool ChunkAt(AviStream& s, uint64_t pos, uint64_t end, uint32_t* id, uint32_t* size, uint32_t* stored = nullptr) {
  uint8_t h[8];
  if (pos + 8 > end || !ReadAt(s, pos, h, 8)) return false;
  *id = GetLE32(h);
  uint64_t n = GetLE32(h + 4);
  *size = uint32_t(std::min<uint64_t>(n, end - pos - 8));
  if (stored) *stored = uint32_t(n);
  return true;
}

uint64_t NextChunk(uint64_t pos, uint32_t size) { return pos + 8 + size + (size & 1); }

int HexDigit(uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The stream number of a data or palette change chunk id ("01wb" -> 1), or -1.
int ChunkStream(uint32_t id) {
  int hi = HexDigit(uint8_t(id)), lo = HexDigit(uint8_t(id >> 8));
  if (hi < 0 || lo < 0) return -1;
  return hi * 16 + lo;
}

bool IsPaletteChange(uint32_t id) { return char(id >> 16) == 'p' && char(id >> 24) == 'c'; }

// Files the chunk under the stream's frames or its palette changes (which
// take effect from the next frame on). Its data is cut to the file: sound
// is used as far as it goes; a frame whose data runs past the end of a file
// cut short is left out and counted.
void AddChunk(AviStream& s, uint32_t id, uint64_t offset, uint64_t size, bool key) {
  if (ChunkStream(id) != int(s.number)) return;
  offset = std::min(offset, s.fileSize);
  const bool cut = size > s.fileSize - offset;
  size = std::min(size, s.fileSize - offset);
  if (IsPaletteChange(id)) {
    s.paletteChanges.push_back({uint64_t(s.chunks.size()), offset, uint32_t(size)});
  } else if (cut && s.cut && s.type == kAviVideo) {
    ++s.dropped;
  } else {
    s.chunks.push_back({offset, uint32_t(size), key});
  }
}

// Reads the stream list of hdrl; picks stream `index` of `type`.
int ParseHeaders(AviStream& s, uint64_t pos, uint64_t end, uint32_t type, uint32_t index) {
  uint32_t streamNumber = 0, found = 0;
  bool have = false;
  uint32_t id, size;
  while (ChunkAt(s, pos, end, &id, &size)) {
    uint8_t form[4];
    if (id == kList && size >= 4 && ReadAt(s, pos + 8, form, 4) && GetLE32(form) == kStrl) {
      uint8_t strh[56] = {};
      std::vector<uint8_t> strf;
      bool gotHeader = false;
      uint64_t p = pos + 12, e = pos + 8 + size;
      uint32_t cid, csize;
      while (ChunkAt(s, p, e, &cid, &csize)) {
        if (cid == kStrh && !gotHeader) {
          uint32_t n = std::min<uint32_t>(csize, sizeof strh);
          if (n >= 8 && ReadAt(s, p + 8, strh, n)) gotHeader = true;
        } else if (cid == kStrf && strf.empty()) {
          uint32_t n = std::min(csize, kMaxFormat);
          strf.resize(n);
          if (!ReadAt(s, p + 8, strf.data(), n)) strf.clear();
        }
        p = NextChunk(p, csize);
      }
      if (gotHeader && GetLE32(strh) == type) {
        if (found == index && !have) {
          have = true;
          s.number = streamNumber;
          std::memcpy(s.header, strh, sizeof strh);
          s.format = std::move(strf);
        }
        ++found;
      }
      ++streamNumber;
    }
    pos = NextChunk(pos, size);
  }
  return have ? kAviOk : kAviNoStream;
}

// Chunks of the stream from idx1; false when the index is missing, unusable
// or names none of them.
bool ReadIndex(AviStream& s, uint64_t idxPos, uint32_t idxSize, uint64_t moviPos, uint64_t moviEnd) {
  uint32_t count = idxSize / 16;
  if (count == 0 || count > kMaxIndexEntries) return false;  // a huge index: scan instead
  std::vector<uint8_t> index;
  try {
    index.resize(size_t(count) * 16);
  } catch (const std::bad_alloc&) {
    return false;
  }
  if (!ReadAt(s, idxPos, index.data(), uint32_t(index.size()))) return false;
  // Offsets count from the "movi" four-character code, or, in some files,
  // from the start of the file: the first data entry tells which.
  int64_t base = -1;
  for (uint32_t i = 0; i < count && base < 0; ++i) {
    const uint8_t* e = &index[size_t(i) * 16];
    uint32_t id = GetLE32(e);
    if (ChunkStream(id) < 0) continue;
    uint64_t off = GetLE32(e + 8);
    uint8_t h[4];
    if (ReadAt(s, moviPos + off, h, 4) && GetLE32(h) == id) base = int64_t(moviPos);
    else if (ReadAt(s, off, h, 4) && GetLE32(h) == id) base = 0;
    else return false;
  }
  if (base < 0) return false;
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* e = &index[size_t(i) * 16];
    uint32_t id = GetLE32(e);
    if (ChunkStream(id) != int(s.number)) continue;
    AddChunk(s, id, uint64_t(base) + GetLE32(e + 8) + 8, GetLE32(e + 12), (GetLE32(e + 4) & kKeyFrameFlag) != 0);
  }
  (void)moviEnd;
  return !s.chunks.empty();
}

// Chunks of the stream by walking movi (and the LIST "rec " groups in it).
void ScanMovi(AviStream& s, uint64_t pos, uint64_t end) {
  uint32_t id, size, stored;
  while (ChunkAt(s, pos, end, &id, &size, &stored)) {
    if (id == kList) {
      pos += 12;  // go into the group
      continue;
    }
    // Cut to its list, unless it is the end of the file that cuts it.
    AddChunk(s, id, pos + 8, pos + 8 + uint64_t(stored) > s.fileSize ? stored : size, s.chunks.empty());
    pos = NextChunk(pos, size);
  }
}

int OpenFile(AviStream& s, const char* name, uint32_t type, uint32_t index) {
  s.file = PlatformFileOpen(name, FileAccess::Read);
  if (s.file == kNoFile) return kAviNoFile;
  int64_t size = PlatformFileSize(s.file);
  if (size < 12) return kAviNotAvi;
  s.fileSize = uint64_t(size);
  uint8_t h[12];
  if (!ReadAt(s, 0, h, 12) || GetLE32(h) != kRiff || GetLE32(h + 8) != kAviForm) return kAviNotAvi;
  uint64_t riffEnd = GetLE32(h + 4) == 0 ? s.fileSize : std::min<uint64_t>(s.fileSize, uint64_t(GetLE32(h + 4)) + 8);
  s.cut = GetLE32(h + 4) != 0 && uint64_t(GetLE32(h + 4)) + 8 > s.fileSize;
  uint64_t pos = 12, moviPos = 0, moviEnd = 0, idxPos = 0;
  uint32_t idxSize = 0;
  bool haveHeaders = false, haveMovi = false;
  int result = kAviBadData;
  uint32_t id, csize, stored;
  s.type = type;
  while (ChunkAt(s, pos, riffEnd, &id, &csize, &stored)) {
    uint8_t form[4];
    if (id == kList && csize >= 4 && ReadAt(s, pos + 8, form, 4)) {
      if (GetLE32(form) == kHdrl && !haveHeaders) {
        haveHeaders = true;
        result = ParseHeaders(s, pos + 12, pos + 8 + csize, type, index);
      } else if (GetLE32(form) == kMovi && !haveMovi) {
        haveMovi = true;
        moviPos = pos + 8;
        moviEnd = pos + 8 + csize;
      }
    } else if (id == kIdx1 && idxSize == 0 && stored == csize) {
      idxPos = pos + 8;  // an index cut short is not used: the scan finds every frame
      idxSize = csize;
    }
    pos = NextChunk(pos, csize);
  }
  if (!haveHeaders) return kAviNotAvi;
  if (result != kAviOk) return result;
  if (haveMovi && !ReadIndex(s, idxPos, idxSize, moviPos, moviEnd)) {
    s.chunks.clear();
    s.paletteChanges.clear();
    ScanMovi(s, moviPos + 4, moviEnd);
  }
  if (!s.chunks.empty()) s.chunks[0].key = true;
  if (type == kAviAudio) {
    if (s.format.size() >= 16) {
      uint32_t align = GetLE16(&s.format[12]);
      if (align == 0) align = uint32_t(GetLE16(&s.format[2])) * GetLE16(&s.format[14]) / 8;
      s.blockAlign = align ? align : 1;
    }
    s.chunkStart.reserve(s.chunks.size());
    for (const Chunk& c : s.chunks) {
      s.chunkStart.push_back(s.totalBytes);
      s.totalBytes += c.size;
    }
    s.length = uint32_t(std::min<uint64_t>(s.totalBytes / s.blockAlign, 0xFFFFFFFFu));
  } else {
    s.length = uint32_t(std::min<size_t>(s.chunks.size(), 0xFFFFFFFFu));
  }
  // In a cut file the stream header tells how many positions were written.
  s.claimed = s.length;
  if (s.cut) s.claimed = std::max({s.length, GetLE32(s.header + 32), uint32_t(s.length + s.dropped)});
  return kAviOk;
}

// ---- picture decoders ----

uint8_t* Pixels(AviStream& s) { return s.dib.data() + 40 + s.tableBytes; }

// Row y (0 = bottom) of the delivered picture.
uint8_t* OutRow(AviStream& s, uint32_t y) { return Pixels(s) + uint64_t(y) * s.outStride; }

void DecodeRaw(AviStream& s, const uint8_t* src, uint64_t size) {
  uint64_t stride = ((uint64_t(s.width) * s.bits + 31) / 32) * 4;
  if (s.codec == Codec::Grey && size < stride * s.height) stride = s.width;  // rows packed without padding
  for (uint32_t r = 0; r < s.height; ++r) {
    uint64_t at = uint64_t(r) * stride;
    if (at >= size) break;
    uint64_t have = std::min<uint64_t>(stride, size - at);
    const uint8_t* row = src + at;
    uint8_t* out = OutRow(s, s.topDown ? s.height - 1 - r : r);
    if (s.bits == 1 || s.bits == 4) {
      uint32_t perByte = 8 / s.bits, mask = (1u << s.bits) - 1;
      for (uint32_t x = 0; x < s.width && x / perByte < have; ++x) {
        uint32_t shift = 8 - s.bits - (x % perByte) * s.bits;
        out[x] = uint8_t((row[x / perByte] >> shift) & mask);
      }
    } else {
      std::memcpy(out, row, size_t(std::min<uint64_t>(have, uint64_t(s.width) * s.bits / 8)));
    }
  }
}

// Motion JPEG frames often leave out the Huffman tables; they then use the
// standard ones, which a compressor object fills in with its defaults.
void AddStandardTables(jpeg_decompress_struct& info) {
  bool missing = false;
  for (int i = 0; i < 2; ++i) missing |= !info.dc_huff_tbl_ptrs[i] || !info.ac_huff_tbl_ptrs[i];
  if (!missing) return;
  jpeg_compress_struct defaults;
  jpeg_error_mgr err;
  defaults.err = jpeg_std_error(&err);
  jpeg_create_compress(&defaults);
  defaults.in_color_space = JCS_YCbCr;
  defaults.input_components = 3;
  jpeg_set_defaults(&defaults);
  for (int i = 0; i < 2; ++i) {
    JHUFF_TBL** pairs[2][2] = {{&info.dc_huff_tbl_ptrs[i], &defaults.dc_huff_tbl_ptrs[i]},
                               {&info.ac_huff_tbl_ptrs[i], &defaults.ac_huff_tbl_ptrs[i]}};
    for (auto& pair : pairs) {
      if (*pair[0] || !*pair[1]) continue;
      *pair[0] = jpeg_alloc_huff_table(reinterpret_cast<j_common_ptr>(&info));
      std::memcpy((*pair[0])->bits, (*pair[1])->bits, sizeof(*pair[1])->bits);
      std::memcpy((*pair[0])->huffval, (*pair[1])->huffval, sizeof(*pair[1])->huffval);
    }
  }
  jpeg_destroy_compress(&defaults);
}

// Decodes into the 24-bit picture; rows the frame does not cover stay.
void DecodeJpeg(AviStream& s, const uint8_t* src, uint64_t size) {
  if (size < 4 || size > 0xFFFFFFFFu) return;
  jpeg_decompress_struct info;
  JpegTrap trap;
  info.err = JpegTrapSet(trap);
  std::vector<uint8_t>* row = new std::vector<uint8_t>();  // freed on both paths
  if (setjmp(trap.jump)) {
    jpeg_destroy_decompress(&info);
    delete row;
    return;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, src, static_cast<unsigned long>(size));
  if (jpeg_read_header(&info, TRUE) == JPEG_HEADER_OK && info.image_width > 0 && info.image_height > 0 &&
      info.image_width <= s.width + 16 && info.image_height <= s.height + 16) {
    AddStandardTables(info);
    info.out_color_space = JCS_EXT_BGR;
    jpeg_start_decompress(&info);
    row->resize(size_t(info.output_width) * 3);
    const size_t copy = size_t(std::min(info.output_width, s.width)) * 3;
    while (info.output_scanline < info.output_height) {
      uint32_t y = info.output_scanline;
      JSAMPROW rows[1] = {row->data()};
      jpeg_read_scanlines(&info, rows, 1);
      if (y < s.height) std::memcpy(OutRow(s, s.height - 1 - y), row->data(), copy);
    }
    jpeg_finish_decompress(&info);
  }
  jpeg_destroy_decompress(&info);
  delete row;
}

// Decodes chunk i onto the current picture.
void DecodeChunk(AviStream& s, size_t i) {
  const Chunk& c = s.chunks[i];
  if (c.size == 0) return;  // repeats the previous frame
  s.data.resize(c.size);
  uint32_t got = 0;
  if (PlatformFileSeek(s.file, int64_t(c.offset), SeekFrom::Begin) == int64_t(c.offset))
    got = PlatformFileRead(s.file, s.data.data(), c.size);
  switch (s.codec) {
    case Codec::Raw:
    case Codec::Grey: DecodeRaw(s, s.data.data(), got); break;
    case Codec::Rle8:
    case Codec::Rle4:
      // Onto the previous picture: what the frame skips stays.
      DecodeRle(s.data.data(), size_t(got), s.codec == Codec::Rle4, s.width, s.height, Pixels(s),
                ptrdiff_t(s.outStride));
      break;
    case Codec::Jpeg: DecodeJpeg(s, s.data.data(), got); break;
    case Codec::None: break;
  }
}

// Brings the colour table to the state of frame `target`: the format's
// table with every palette change up to that frame applied (entries given as
// first entry, count (0 = 256), flags, then red, green, blue, flags each).
void ApplyPaletteChanges(AviStream& s, uint64_t target) {
  if (s.tableBytes == 0 || s.paletteChanges.empty()) return;
  size_t k = size_t(std::upper_bound(s.paletteChanges.begin(), s.paletteChanges.end(), target,
                                     [](uint64_t t, const AviStream::PaletteChange& c) { return t < c.frame; }) -
                    s.paletteChanges.begin());
  uint8_t* table = s.dib.data() + 40;
  if (k < s.changesApplied) {
    std::memcpy(table, s.baseTable.data(), 1024);
    s.changesApplied = 0;
  }
  for (; s.changesApplied < k; ++s.changesApplied) {
    const AviStream::PaletteChange& c = s.paletteChanges[s.changesApplied];
    uint8_t head[4];
    if (c.size < 4 || !ReadAt(s, c.offset, head, 4)) continue;
    uint32_t first = head[0], count = head[1] ? head[1] : 256;
    count = std::min({count, 256 - first, (c.size - 4) / 4});
    uint8_t entries[1024];
    if (!ReadAt(s, c.offset + 4, entries, count * 4)) continue;
    for (uint32_t i = 0; i < count; ++i) {
      uint8_t* t = table + 4 * (first + i);
      t[0] = entries[4 * i + 2];
      t[1] = entries[4 * i + 1];
      t[2] = entries[4 * i];
      t[3] = 0;
    }
  }
}

// True when the stream's largest chunk can fill a picture of w x h: raw
// rows need all their bytes, a JPEG spends at least a bit on every 8 x 8
// block. Memory for a picture no chunk can fill is never taken. Run-length
// frames may be just their end code (an unchanged or all-black picture),
// so they are bounded by the general picture-size limit alone. A stream
// without frames decodes nothing: it keeps a picture of up to a million
// pixels.
bool ChunksCanFill(const AviStream& s, Codec codec, uint64_t w, uint64_t h, uint32_t bits) {
  if (s.chunks.empty()) return w * h <= (uint64_t(1) << 20);
  uint64_t largest = 0;
  for (const Chunk& c : s.chunks) largest = std::max<uint64_t>(largest, c.size);
  switch (codec) {
    case Codec::Raw:
    case Codec::Grey: return (w * bits + 7) / 8 * h <= largest;
    case Codec::Jpeg: return w * h <= largest * 8 * 64;
    case Codec::Rle8:
    case Codec::Rle4:
    case Codec::None: break;
  }
  return true;
}

void ClearPicture(AviStream& s) { std::fill(s.dib.begin() + 40 + s.tableBytes, s.dib.end(), 0); }

}  // namespace

void AviFileInit() {}
void AviFileExit() {}

AviStream* AviStreamOpen(const char* name, uint32_t type, uint32_t index, int* error) {
  AviStream* s = new (std::nothrow) AviStream;
  int result = s ? kAviOk : kAviNoMemory;
  if (s) {
    try {
      result = name ? OpenFile(*s, name, type, index) : kAviNoFile;
    } catch (const std::bad_alloc&) {
      result = kAviNoMemory;
    }
    if (result != kAviOk) {
      AviStreamRelease(s);
      s = nullptr;
    }
  }
  if (error) *error = result;
  return s;
}

void AviStreamRelease(AviStream* stream) {
  if (!stream) return;
  if (stream->file != kNoFile) PlatformFileClose(stream->file);
  delete stream;
}

bool AviStreamGetInfo(const AviStream* s, AviStreamInfo* info) {
  if (!s || !info) return false;
  *info = AviStreamInfo{};
  info->type = s->type;
  info->handler = GetLE32(s->header + 4);
  info->scale = GetLE32(s->header + 20);
  info->rate = GetLE32(s->header + 24);
  info->start = GetLE32(s->header + 28);
  info->length = s->length;
  info->claimed = s->claimed;
  info->sampleSize = s->type == kAviAudio ? s->blockAlign : 0;
  if (s->type == kAviVideo && s->format.size() >= 12) {
    int64_t w = int32_t(GetLE32(&s->format[4])), h = int32_t(GetLE32(&s->format[8]));
    info->right = int32_t(std::clamp<int64_t>(w, 0, kAviMaxSide));
    info->bottom = int32_t(std::clamp<int64_t>(h < 0 ? -h : h, 0, kAviMaxSide));
  }
  return true;
}

uint32_t AviStreamStart(const AviStream* s) { return s ? GetLE32(s->header + 28) : 0; }
uint32_t AviStreamLength(const AviStream* s) { return s ? s->length : 0; }

bool AviStreamGetFrameOpen(AviStream* s, int* error) {
  int result = kAviBadData;
  if (!s || s->type != kAviVideo) {
    if (error) *error = result;
    return false;
  }
  const std::vector<uint8_t>& f = s->format;
  if (f.size() >= 40) {
    uint32_t headerSize = GetLE32(&f[0]);
    int64_t w = int32_t(GetLE32(&f[4])), h = int32_t(GetLE32(&f[8]));
    uint32_t bits = GetLE16(&f[14]), compression = GetLE32(&f[16]), used = GetLE32(&f[32]);
    bool topDown = h < 0;
    if (h < 0) h = -h;
    Codec codec = Codec::None;
    if (compression == 0 || compression == AviFourCC('D', 'I', 'B', ' ') || compression == AviFourCC('R', 'G', 'B', ' ') ||
        compression == AviFourCC('R', 'A', 'W', ' ')) {
      if (bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32) codec = Codec::Raw;
    } else if (compression == 3) {  // bit fields: only the masks of the plain layouts
      if (f.size() >= 52 && ((bits == 16 && GetLE32(&f[40]) == 0x7C00 && GetLE32(&f[44]) == 0x3E0 && GetLE32(&f[48]) == 0x1F) ||
                             (bits == 32 && GetLE32(&f[40]) == 0xFF0000 && GetLE32(&f[44]) == 0xFF00 && GetLE32(&f[48]) == 0xFF)))
        codec = Codec::Raw;
    } else if (compression == 1 && bits == 8) {
      codec = Codec::Rle8;
    } else if (compression == 2 && bits == 4) {
      codec = Codec::Rle4;
    } else if (compression == AviFourCC('Y', '8', '0', '0') || compression == AviFourCC('Y', '8', ' ', ' ') ||
               compression == AviFourCC('G', 'R', 'E', 'Y')) {
      codec = Codec::Grey;
      bits = 8;
      topDown = true;
    } else if (compression == AviFourCC('M', 'J', 'P', 'G') || compression == AviFourCC('m', 'j', 'p', 'g')) {
      codec = Codec::Jpeg;
      topDown = false;
    } else {
      result = kAviUnsupported;
    }
    if (codec == Codec::Rle8 || codec == Codec::Rle4) topDown = false;
    if (codec != Codec::None && (headerSize < 40 || w <= 0 || h <= 0 || w > kAviMaxSide || h > kAviMaxSide ||
                                 uint64_t(w) * uint64_t(h) > kAviMaxPixels ||
                                 !ChunksCanFill(*s, codec, uint64_t(w), uint64_t(h), bits)))
      codec = Codec::None;
    if (codec != Codec::None) {
      s->codec = codec;
      s->width = uint32_t(w);
      s->height = uint32_t(h);
      s->bits = bits;
      s->topDown = topDown;
      s->outBits = codec == Codec::Jpeg ? 24 : (bits <= 8 ? 8 : bits);
      s->outStride = ((uint64_t(s->width) * s->outBits + 31) / 32) * 4;
      s->tableBytes = s->outBits == 8 ? 1024 : 0;
      try {
        s->dib.assign(40 + s->tableBytes + s->outStride * s->height, 0);
      } catch (const std::bad_alloc&) {
        if (error) *error = kAviNoMemory;
        s->codec = Codec::None;
        return false;
      }
      AviBitmapHeader hdr{};
      hdr.biSize = 40;
      hdr.biWidth = int32_t(s->width);
      hdr.biHeight = int32_t(s->height);
      hdr.biPlanes = 1;
      hdr.biBitCount = uint16_t(s->outBits);
      hdr.biSizeImage = uint32_t(s->outStride * s->height);
      hdr.biClrUsed = s->outBits == 8 ? 256 : 0;
      std::memcpy(s->dib.data(), &hdr, 40);
      if (s->outBits == 8) {
        uint8_t* table = s->dib.data() + 40;
        uint32_t entries = used ? used : (1u << bits);
        uint64_t at = std::min<uint64_t>(headerSize, f.size());
        entries = uint32_t(std::min<uint64_t>({entries, 256, (f.size() - at) / 4}));
        if (codec == Codec::Grey || entries == 0) {
          for (uint32_t i = 0; i < 256; ++i) table[4 * i] = table[4 * i + 1] = table[4 * i + 2] = uint8_t(i);
        } else {
          std::memcpy(table, &f[at], size_t(entries) * 4);
        }
        for (uint32_t i = 0; i < 256; ++i) table[4 * i + 3] = 0;
        s->baseTable.assign(table, table + 1024);
        s->changesApplied = 0;
      }
      s->decoded = -1;
      result = kAviOk;
    }
  }
  if (error) *error = result;
  return result == kAviOk;
}

const uint8_t* AviStreamGetFrame(AviStream* s, uint32_t position) {
  if (!s || s->codec == Codec::None) return nullptr;
  uint32_t start = AviStreamStart(s);
  if (position < start || position - start >= s->chunks.size()) return nullptr;
  const int64_t target = position - start;
  if (target == s->decoded) return s->dib.data();
  try {
    const bool delta = s->codec == Codec::Rle8 || s->codec == Codec::Rle4;
    // Where to begin: RLE frames build on the frames since the last key
    // frame; other frames stand alone, but an empty chunk shows the last
    // stored picture before it.
    // The walk back stops at the picture already decoded, so reading in
    // order costs one chunk a frame.
    int64_t from = target;
    if (delta) {
      while (from > 0 && !s->chunks[size_t(from)].key && from - 1 != s->decoded) --from;
      if (s->chunks[size_t(from)].key || from - 1 != s->decoded) ClearPicture(*s);
    } else {
      while (from > 0 && s->chunks[size_t(from)].size == 0 && from != s->decoded) --from;
      if (from == s->decoded) from = target + 1;  // the picture is already there
      else if (s->chunks[size_t(from)].size == 0) ClearPicture(*s);
    }
    for (int64_t i = from; i <= target; ++i) DecodeChunk(*s, size_t(i));
  } catch (const std::bad_alloc&) {
    s->decoded = -1;
    return nullptr;
  }
  s->decoded = target;
  ApplyPaletteChanges(*s, uint64_t(target));
  return s->dib.data();
}

uint32_t AviStreamFrameSize(const AviStream* s) { return s ? uint32_t(s->dib.size()) : 0; }

int AviStreamRead(AviStream* s, uint32_t position, uint32_t samples, void* buffer, uint32_t bufferSize,
                  uint32_t* bytes, uint32_t* samplesRead) {
  if (bytes) *bytes = 0;
  if (samplesRead) *samplesRead = 0;
  if (!s) return kAviBadData;
  uint32_t start = AviStreamStart(s);
  if (position < start || position - start >= s->length) return kAviBadPosition;
  uint64_t index = position - start;
  if (s->type == kAviVideo) {
    const Chunk& c = s->chunks[size_t(index)];
    if (buffer) {
      if (bufferSize < c.size) return kAviBadData;
      if (!ReadAt(*s, c.offset, buffer, c.size)) return kAviBadData;
    }
    if (bytes) *bytes = c.size;
    if (samplesRead) *samplesRead = 1;
    return kAviOk;
  }
  uint64_t n = std::min<uint64_t>(samples, s->length - index);
  if (buffer) n = std::min<uint64_t>(n, bufferSize / s->blockAlign);
  uint64_t want = n * s->blockAlign;
  if (buffer) {
    uint64_t at = index * s->blockAlign, done = 0;
    size_t c = size_t(std::upper_bound(s->chunkStart.begin(), s->chunkStart.end(), at) - s->chunkStart.begin()) - 1;
    auto* out = static_cast<uint8_t*>(buffer);
    while (done < want && c < s->chunks.size()) {
      uint64_t inside = at + done - s->chunkStart[c];
      uint32_t take = uint32_t(std::min<uint64_t>(s->chunks[c].size - inside, want - done));
      if (take && !ReadAt(*s, s->chunks[c].offset + inside, out + done, take)) break;
      done += take;
      ++c;
    }
    n = done / s->blockAlign;
    want = n * s->blockAlign;
  }
  if (bytes) *bytes = uint32_t(want);
  if (samplesRead) *samplesRead = uint32_t(n);
  return kAviOk;
}

int AviStreamReadFormat(AviStream* s, uint32_t position, void* format, uint32_t* size) {
  if (!s || !size) return kAviBadPosition;
  uint32_t n = uint32_t(s->format.size());
  if (s->type == kAviAudio && n >= 16 && GetLE16(&s->format[0]) == 1) n = 16;
  if (format && n && *size) std::memcpy(format, s->format.data(), std::min(n, *size));
  *size = n;
  return kAviOk;
}
