// Graphics input: opening every kind of picture source, lists and numbered
// series, frame range, copy rectangle and reading one source frame.
#include "graphicsinput.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "bytes/bytes.h"
#include "file/file.h"
#include "halftone.h"
#include "movielimits.h"
#include "movieread.h"
#include "soundinput.h"
#include "readerror.h"

namespace {

constexpr uint32_t kListBufferBytes = 512;
constexpr uint32_t kLineReadBytes = kGraphicsNameChars + 1;  // a line this long or longer is refused
constexpr uint32_t kSeriesMaxNumber = 999999999;
constexpr uint32_t kRawHeaderBytes = 20;

bool g_aviInitialised = false;

bool Report(GraphicsInput* in, int32_t type, const char* text) { return in->Progress ? in->Progress(type, text) : false; }

constexpr const char* kOutOfMemory = "Error: ran out of memory!";
constexpr const char* kNotReadable = "Not a format or codec this tool reads, or a damaged file.";
constexpr const char* kTooLarge = "The picture is larger than the tools handle (at most 32768 pixels a side and 268435456 in all).";
constexpr const char* kListInList = "A list file cannot be a member of a list.";

// "Error opening: <name>", and on a line of its own why: the system's
// reason, or that the file is not in a form this tool reads. A numbered
// series names no one file, so it gets no such line.
void ReportOpenError(GraphicsInput* in, const char* name, const char* cause = nullptr) {
  if (!in->Progress) return;
  std::string text = std::string("Error opening: ") + name;
  if (cause) text += std::string("\r\n") + cause;
  else if (name[0] && !std::strchr(name, '?'))
    text += "\r\n" + OpenFailureCause(name, kNotReadable);
  in->Progress(ProgressError, text.c_str());
}

void ReportNumber(GraphicsInput* in, int32_t type, const char* format, long value) {
  if (!in->Progress) return;
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  in->Progress(type, text);
}

bool CopyName(char* dest, const char* src) {
  size_t n = std::strlen(src);
  if (n >= kGraphicsNameChars) {
    dest[0] = 0;
    return false;
  }
  std::memcpy(dest, src, n + 1);
  return true;
}

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

bool SameNoCase(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b)
    if (Lower(*a) != Lower(*b)) return false;
  return *a == *b;
}

bool ExtensionIs(const char* name, const char* ext) {
  const char* e = FindExtension(name);
  return e && SameNoCase(e, ext);
}

// name, or name + ext when it has no extension, into out; false when too long.
bool WithDefaultExtension(const char* name, const char* ext, char* out) {
  if (FindExtension(name)) return CopyName(out, name);
  size_t n = std::strlen(name), e = std::strlen(ext);
  if (n + e >= kGraphicsNameChars) return false;
  std::memcpy(out, name, n);
  std::memcpy(out + n, ext, e + 1);
  return true;
}

uint32_t RoundUp4(uint32_t v) { return uint32_t((uint64_t(v) + 3) & ~uint64_t(3)); }

// Zeroed aligned memory of a 64-bit size; null when it cannot be had.
uint8_t* AllocZeroed(uint64_t size) {
  if (size == 0) size = 16;
  if (size > 0xFFFFFFF0u) return nullptr;
  auto* p = static_cast<uint8_t*>(AlignedAlloc(uint32_t(size)));
  if (p) std::memset(p, 0, size_t(size));
  return p;
}


// The copy rectangle of one axis: the part inside the source and the part beyond.
void CutAxis(uint32_t offset, uint32_t size, uint32_t source, uint32_t* copy, uint32_t* extra) {
  if (uint64_t(offset) + size > source) {
    if (offset >= source) {
      *copy = 0;
      *extra = size;
    } else {
      *copy = source - offset;
      *extra = offset + size - source;
    }
  } else {
    *copy = size;
    *extra = 0;
  }
}

// First pixel of the copy rectangle in a frame whose top row is at `top`
// and whose rows are `pitch` bytes apart (negative: bottom-up).
void PointAtRectangle(GraphicsInput* in, const uint8_t* top, int64_t pitch, uint32_t bits) {
  in->SourcePitch = pitch;
  if (in->CopyWidth == 0 || in->CopyHeight == 0) {
    in->SourcePixels = top;
    return;
  }
  in->SourcePixels = top + int64_t(in->CopyY) * pitch + uint64_t(in->CopyX) * bits / 8;
}

GraphicsInput* OpenInput(ProgressCallback progress, const char* label, const char* paletteFile, uint32_t halftone,
                         uint32_t systemColours, uint32_t colours, uint32_t start, uint32_t every, uint32_t mode,
                         int32_t last, int32_t first, uint32_t height, uint32_t width, uint32_t y, uint32_t x,
                         const char* name, bool member, bool rangedSeries);

GraphicsInput* OpenMember(GraphicsInput* in, const char* name, int32_t first, int32_t last) {
  return OpenInput(in->Progress, "", nullptr, 2, 0, 256, 0, 65536, 0, last, first, 0, 0, 0, 0, name, true,
                   in->RangedSeries);
}

// ---- the kinds ----

bool OpenWav(GraphicsInput* in) {
  int file = PlatformFileOpen(in->Name, FileAccess::Read);
  if (file == kNoFile) return false;
  uint8_t h[12];
  bool ok = PlatformFileRead(file, h, 12) == 12 && std::memcmp(h, "RIFF", 4) == 0 && std::memcmp(h + 8, "WAVE", 4) == 0;
  uint64_t bytesPerSecond = 0, dataBytes = 0;
  bool haveFormat = false, haveData = false;
  int64_t pos = 12;
  while (ok && !haveData) {
    uint8_t c[8];
    if (PlatformFileSeek(file, pos, SeekFrom::Begin) != pos || PlatformFileRead(file, c, 8) != 8) {
      ok = false;
      break;
    }
    uint32_t size = GetLE32(c + 4);
    if (std::memcmp(c, "fmt ", 4) == 0) {
      uint8_t f[16];
      if (size < 16 || PlatformFileRead(file, f, 16) != 16 || (f[0] | f[1] << 8) != 1) {
        ok = false;
        break;
      }
      uint32_t channels = f[2] | f[3] << 8, bits = f[14] | f[15] << 8;
      // The sound is read by the sound input: a format it refuses makes no movie.
      if (!SoundFormatUsable(channels, bits, GetLE32(f + 4))) {
        ok = false;
        break;
      }
      bytesPerSecond = uint64_t(channels) * GetLE32(f + 4) * bits / 8;
      haveFormat = true;
    } else if (std::memcmp(c, "data", 4) == 0) {
      // Trust the data size only as far as the file really goes (a WAV
      // written while streaming claims 0xFFFFFFFF).
      const int64_t fileSize = PlatformFileSize(file);
      dataBytes = std::min<uint64_t>(size, uint64_t(std::max<int64_t>(fileSize - (pos + 8), 0)));
      haveData = true;
    }
    pos += 8 + int64_t(size) + (size & 1);
  }
  PlatformFileClose(file);
  if (!ok || !haveFormat || !haveData || bytesPerSecond == 0) return false;
  in->Kind = kGraphicsWav;
  in->SourceWidth = in->SourceHeight = 4;
  in->SourcePitch = 4;
  in->Bits = 8;
  in->FrameRate = 100;
  uint64_t frames = dataBytes * 10 / bytesPerSecond + 1;
  in->FrameCount = uint32_t(std::min<uint64_t>(frames, 0xFFFFFFFFu));
  return true;
}

bool OpenFlic(GraphicsInput* in) {
  if (!FlicOpen(in->Flic, in->Name)) {
    in->TooLarge = in->Flic.tooLarge;
    return false;
  }
  if (in->Flic.frameCount == 0) {
    FlicEndRead(in->Flic);
    return false;
  }
  in->Kind = kGraphicsFlic;
  in->FrameCount = in->Flic.frameCount;
  char opened[BufFile::kNameCapacity];
  if (in->Flic.file && in->Flic.file->Name(opened)) CopyName(in->Name, opened);
  // A flic cut inside its frames gives the frames it holds (one cut inside
  // its first frame does not open).
  if (in->Progress && in->Flic.frameCount < in->Flic.framesClaimed)
    WarnCutInput(in->Name, "frames do", in->Flic.frameCount, in->Flic.framesClaimed, "frames");
  in->SourceWidth = in->Flic.width;
  in->SourceHeight = in->Flic.height;
  in->FrameRate = in->Flic.framePeriod;
  in->SourcePitch = in->SourceWidth;
  in->Bits = 8;
  return true;
}

bool OpenFlivoer(GraphicsInput* in) {
  char name[kGraphicsNameChars];
  if (!WithDefaultExtension(in->Name, ".fvo", name) || !LooksLikeFlivoer(name)) return false;
  // A movie the library cannot read whole is refused with its error, never
  // read as flat frames nor tried as another format.
  const std::string problem = MovieReadProblem(name);
  if (!problem.empty()) {
    Report(in, ProgressError, problem.c_str());
    in->Failed = true;
    return false;
  }
  FlivoMovie* movie = FlivoOpen(name, 0, 0);
  if (!movie) return false;
  if (movie->FrameCount == 0 || movie->FrameWidth == 0 || movie->FrameHeight == 0) {
    FlivoClose(movie);
    return false;
  }
  in->Movie = movie;
  in->Kind = kGraphicsFlivoer;
  in->FrameCount = movie->FrameCount;
  in->FrameRate = movie->FrameRateCode;
  in->SourceWidth = movie->FrameWidth;
  in->SourcePitch = movie->FrameWidth;
  in->SourceHeight = movie->FrameHeight;
  in->Bits = 8;
  CopyName(in->Name, name);
  return true;
}

struct ImageKind {
  const char* ext;
  ImageFormat format;
  int (*load)(const char*, ImageDesc*);
  uint32_t kind;
};
const ImageKind kImageKinds[] = {
    {".bmp", kImageBmp, loadbmp, kGraphicsBmp}, {".gif", kImageGif, loadgif, kGraphicsGif},
    {".tif", kImageTiff, loadtif, kGraphicsTiff}, {".pcx", kImagePcx, loadpcx, kGraphicsPcx},
    {".tga", kImageTga, loadtga, kGraphicsTga},  {".jpg", kImageJpeg, loadjpg, kGraphicsJpeg},
};

// A file read whole for the image formats, by name.
struct ReadAhead {
  std::string name;
  std::vector<uint8_t> data;
  int result = kImageOpen;
};

// Tries the image formats in turn; a name that already carries an extension
// is the same file for every format, so it is read once for all of them
// (ahead may hold that read already). The bytes read stay for the first load.
bool OpenImage(GraphicsInput* in, ReadAhead& ahead) {
  for (const ImageKind& k : kImageKinds) {
    char name[kGraphicsNameChars];
    ImageInfo info;
    if (!WithDefaultExtension(in->Name, k.ext, name)) continue;
    if (ahead.name.empty() || ahead.name != name) {
      ahead.name = name;
      ahead.result = readimagefile(name, ahead.data);
    }
    if (ahead.result != kImageOk) continue;
    const int known = imageinfo(k.format, ahead.data, &info);
    const bool tooLarge = known == kImageTooBig || (known == kImageOk && (info.width >= kMaxFrameSide || info.height > kMaxFrameSide));
    in->TooLarge = in->TooLarge || tooLarge;
    if (known != kImageOk || tooLarge || info.width == 0 || info.height == 0) continue;
    in->Kind = k.kind;
    in->ImageLoader = k.load;
    in->ImageData = std::move(ahead.data);
    in->ImageDataFormat = k.format;
    in->FrameRate = 100;
    in->FrameCount = 1;
    in->SourceWidth = info.width;
    in->SourceHeight = info.height;
    in->Bits = info.bits <= 8 ? 8 : 24;
    CopyName(in->Name, name);
    return true;
  }
  return false;
}

// Files up to this size are read whole at once, before their first bytes
// are looked at (one read); of a larger one (a long flic, say) the first
// bytes are read first.
constexpr uint64_t kReadAtOnceBytes = 4u << 20;

// Looks at a file once, for a name that carries its extension (the same
// file for every kind). When its first bytes rule out a flic (0xAF11 or
// 0xAF12 at byte 4) and a Flivoer file ("FVO2" at byte 0), as they do for
// every picture file, the file's bytes, read through the same open, serve
// the image formats and the result is false. True, with ahead left empty,
// when it may be either.
bool MayBeFlicOrFlivoer(const char* name, ReadAhead& ahead) {
  const int file = PlatformFileOpen(name, FileAccess::Read);
  ahead.name = name;
  ahead.result = kImageOpen;  // no kind can open a file that does not open
  if (file == kNoFile) return false;
  auto may = [](const uint8_t* head, size_t size) {
    return BeginsAsFlic(head, size) || (size >= 4 && std::memcmp(head, "FVO2", 4) == 0);
  };
  ahead.result = readimagehandle(file, ahead.data, kReadAtOnceBytes);
  bool result;
  if (ahead.result == kImageTooBig) {
    uint8_t head[8];
    result = may(head, PlatformFileRead(file, head, sizeof head));
    if (!result) ahead.result = readimagehandle(file, ahead.data);
  } else {
    result = ahead.result == kImageOk && may(ahead.data.data(), ahead.data.size());
  }
  PlatformFileClose(file);
  if (result) ahead = ReadAhead();  // the image formats read it again if it is neither
  return result;
}

// A flic, a Flivoer file or an image, tried in this order. A name with an
// extension is opened once: a picture file is neither tried as a flic nor as
// a Flivoer file (two more opens), and its bytes serve the image formats and
// its first load.
bool OpenFlicFlivoerOrImage(GraphicsInput* in) {
  ReadAhead ahead;
  const bool tryAll = !FindExtension(in->Name) || MayBeFlicOrFlivoer(in->Name, ahead);
  if (tryAll && (OpenFlic(in) || OpenFlivoer(in))) return true;
  return !in->Failed && OpenImage(in, ahead);
}

// 0 not an AVI file; 1 opened; -1 an AVI file that cannot be used (open error).
int OpenAvi(GraphicsInput* in) {
  char name[kGraphicsNameChars];
  if (!WithDefaultExtension(in->Name, ".avi", name)) return 0;
  GraphicsAviInit();
  AviStream* s = AviStreamOpen(name, kAviVideo, 0);
  if (!s) return 0;
  AviStreamInfo info;
  const uint8_t* dib = nullptr;
  bool ok = AviStreamGetFrameOpen(s) && AviStreamGetInfo(s, &info) && info.rate != 0 && info.length != 0 &&
            info.right > 0 && info.bottom > 0;
  if (ok) dib = AviStreamGetFrame(s, info.start);
  if (!dib) {
    AviStreamRelease(s);
    return -1;
  }
  in->Avi = s;
  in->SourceWidth = uint32_t(info.right);
  in->SourceHeight = uint32_t(info.bottom);
  // A period beyond what a frame rate code holds stays beyond every limit
  // (it would otherwise wrap into range and pass as a short one).
  in->FrameRate = -int32_t(std::min<uint64_t>(uint64_t(100000) * info.scale / info.rate, INT32_MAX));
  in->AviStart = info.start;
  in->AviRate = info.rate;
  in->AviScale = info.scale;
  in->FrameCount = info.length;
  // An AVI cut inside its frames gives the frames it holds.
  if (in->Progress && info.length < info.claimed) WarnCutInput(name, "frames do", info.length, info.claimed, "frames");
  if (AviStream* sound = AviStreamOpen(name, kAviAudio, 0)) {
    uint8_t format[16];
    uint32_t size = sizeof format;
    if (AviStreamReadFormat(sound, AviStreamStart(sound), format, &size) == kAviOk && size == 16) {
      uint64_t channels = format[2] | format[3] << 8, bits = format[14] | format[15] << 8;
      in->AudioBytesPerFrame = uint32_t(std::min<uint64_t>(
          uint64_t(AviStreamLength(sound)) * channels * bits / 8 / in->FrameCount, 0xFFFFFFFFu));
    }
    AviStreamRelease(sound);
  }
  AviBitmapHeader header;
  std::memcpy(&header, dib, sizeof header);
  in->Bits = header.biBitCount;
  in->Kind = kGraphicsAvi;
  CopyName(in->Name, name);
  return 1;
}

// True when the file holds at least one frame's pixels: a frame size it
// cannot fill is refused before memory is taken for it.
bool RawFileFills(int file, uint32_t width, uint32_t height) {
  const int64_t size = PlatformFileSize(file);
  return size >= 0 && uint64_t(size) >= kRawHeaderBytes + 4 + uint64_t(width) * height;
}

// The frames of a raw frame file whose records lie wholly in the file, at
// most `claimed`: only the record tags are read (a palette record is no
// frame; any tag but 0 and 1 is a frame that keeps the previous pixels).
uint32_t RawFramesHeld(int file, uint32_t width, uint32_t height, uint32_t claimed) {
  const int64_t size = PlatformFileSize(file);
  uint64_t at = kRawHeaderBytes;
  uint32_t held = 0;
  while (held < claimed && size >= 0) {
    uint8_t tag[4];
    if (PlatformFileSeek(file, int64_t(at), SeekFrom::Begin) != int64_t(at) || PlatformFileRead(file, tag, 4) != 4)
      break;
    const uint32_t t = GetLE32(tag);
    at += 4 + (t == 0 ? 768 : t == 1 ? uint64_t(width) * height : 0);
    if (at > uint64_t(size)) break;
    if (t != 0) ++held;
  }
  PlatformFileSeek(file, kRawHeaderBytes, SeekFrom::Begin);
  return held;
}

// 0 not a raw frame file; 1 opened; -1 one that cannot be used.
int OpenRaw(GraphicsInput* in) {
  char name[kGraphicsNameChars];
  if (!WithDefaultExtension(in->Name, ".raw", name)) return 0;
  int file = PlatformFileOpen(name, FileAccess::Read);
  if (file == kNoFile) return 0;
  uint8_t h[kRawHeaderBytes];
  if (PlatformFileRead(file, h, sizeof h) != sizeof h || std::memcmp(h, "RAWB", 4) != 0) {
    PlatformFileClose(file);
    return 0;
  }
  uint32_t count = GetLE32(h + 4), width = GetLE32(h + 8), height = GetLE32(h + 12), period = GetLE32(h + 16);
  if (count == 0 || width == 0 || height == 0 || width > kMaxFrameSide || height > kMaxFrameSide ||
      uint64_t(width) * height > kMaxFramePixels || period == 0 || period > 0x7FFFFFFFu ||
      !RawFileFills(file, width, height)) {
    PlatformFileClose(file);
    return -1;
  }
  // A file cut inside its frames gives the frames it holds (one cut inside
  // its first frame does not open).
  const uint32_t held = RawFramesHeld(file, width, height, count);
  if (held == 0) {
    PlatformFileClose(file);
    return -1;
  }
  if (in->Progress && held < count) WarnCutInput(name, "frames do", held, count, "frames");
  in->RawFile = file;
  in->Kind = kGraphicsRaw;
  in->FrameCount = held;
  in->RawWidth = in->SourceWidth = width;
  in->RawHeight = in->SourceHeight = height;
  in->FrameRate = -int32_t(period);
  in->Bits = 8;
  in->SourcePitch = RoundUp4(width);
  CopyName(in->Name, name);
  return 1;
}

// A member's frames and the bytes of the files it reads.
struct MemberSpan {
  uint64_t frames, bytes;
};

// Opens and closes every member once to learn the list's sizes and frames
// (each member's in spans).
bool OpenListMembers(GraphicsInput* in, char* memberName, int32_t first, int32_t last, std::vector<MemberSpan>* spans) {
  Report(in, ProgressThrottled, "Opening the files in the list...");
  uint64_t frames = 0;
  while (memberName[0]) {
    GraphicsInput* m = OpenMember(in, memberName, first, last);
    if (!m) return false;
    in->Bits = std::max(in->Bits, m->Bits);
    in->SourceWidth = std::max(in->SourceWidth, m->SourceWidth);
    in->SourceHeight = std::max(in->SourceHeight, m->SourceHeight);
    if (in->FrameRate == 0) in->FrameRate = m->FrameRate;
    if (!in->SoundMember[0] && (m->Kind == kGraphicsWav || m->SoundMember[0]))
      CopyName(in->SoundMember, m->Kind == kGraphicsWav ? m->Name : m->SoundMember);
    frames += m->FrameCount;
    spans->push_back({m->FrameCount, m->FileSize});
    GraphicsClose(m);
    NextSeriesName(in, memberName, &first, &last);
    if (in->Failed) return false;
  }
  if (frames == 0) {
    Report(in, ProgressError, "No files in the list file.");
    return false;
  }
  in->FrameCount = uint32_t(std::min<uint64_t>(frames, 0xFFFFFFFFu));
  in->Kind = kGraphicsList;
  if (in->ListFile) in->ListFile->Seek(0);
  return true;
}

GraphicsInput* OpenInput(ProgressCallback progress, const char* label, const char* paletteFile, uint32_t halftone,
                         uint32_t systemColours, uint32_t colours, uint32_t start, uint32_t every, uint32_t mode,
                         int32_t last, int32_t first, uint32_t height, uint32_t width, uint32_t y, uint32_t x,
                         const char* name, bool member, bool rangedSeries) {
  GraphicsInput* in = new (std::nothrow) GraphicsInput;
  if (!in) {
    if (progress) progress(ProgressError, kOutOfMemory);
    return nullptr;
  }
  in->Progress = progress;
  in->PaletteMode = mode;
  in->HalftoneMode = halftone;
  in->PaletteEvery = every == 0 ? 65536 : every;
  in->PaletteStart = std::min<uint32_t>(start, 255);
  in->PaletteColors = std::clamp<uint32_t>(colours, 1, 256 - in->PaletteStart);
  in->SystemColorMode = systemColours;
  if (paletteFile) CopyName(in->PaletteFile, paletteFile);
  bool opened = false, openError = false;
  const char* cause = nullptr;
  std::vector<MemberSpan> spans;
  if (!name || !CopyName(in->Name, name)) {
    openError = true;
  } else if (member && ExtensionIs(in->Name, ".lst")) {
    openError = true;  // a list never holds a list (nor itself)
    cause = kListInList;
  } else {
    char memberName[kGraphicsNameChars] = {};
    int32_t memberFirst = 0, memberLast = 0;
    bool series = (!member || rangedSeries) && NextSeriesName(in, memberName, &memberFirst, &memberLast);
    if (series) {
      opened = OpenListMembers(in, memberName, memberFirst, memberLast, &spans);
      if (!opened) {
        GraphicsClose(in);
        return nullptr;
      }
    } else if (ExtensionIs(in->Name, ".wav") && OpenWav(in)) {
      opened = true;
    } else if (ExtensionIs(in->Name, ".lst")) {
      in->ListFile = new (std::nothrow) BufFile(int32_t(kListBufferBytes));
      if (!in->ListFile || !in->ListFile->Open(in->Name)) {
        openError = true;
      } else {
        NextSeriesName(in, memberName, &memberFirst, &memberLast);
        if (in->Failed || !OpenListMembers(in, memberName, memberFirst, memberLast, &spans)) {
          GraphicsClose(in);
          return nullptr;
        }
        opened = true;
      }
    } else if (OpenFlicFlivoerOrImage(in)) {
      opened = true;
    } else if (in->Failed) {  // refused with its own error
      GraphicsClose(in);
      return nullptr;
    } else {
      int avi = OpenAvi(in);
      int raw = avi == 0 ? OpenRaw(in) : 0;
      opened = avi > 0 || raw > 0;
    }
    // An image's size is that of the bytes read at opening (no second look-up).
    if (opened && in->Kind != kGraphicsList)
      in->FileSize = in->ImageData.empty() ? FileSizeByName(in->Name) : in->ImageData.size();
  }
  if (!opened || openError || in->FrameCount == 0) {
    if (!cause && in->TooLarge) cause = kTooLarge;
    ReportOpenError(in, name ? name : "", cause);
    GraphicsClose(in);
    return nullptr;
  }
  // Frame range.
  uint32_t firstFrame = first > 0 ? uint32_t(first) : 1;
  if (firstFrame > in->FrameCount) firstFrame = in->FrameCount;
  in->FirstFrame = firstFrame - 1;
  uint32_t lastFrame = last > 0 ? uint32_t(last) : 16777215;
  lastFrame = std::max(std::min(lastFrame, in->FrameCount), firstFrame);
  in->FrameCount = lastFrame - in->FirstFrame;
  // A list's size: the members that give frames of the range.
  uint64_t before = 0;
  for (const MemberSpan& m : spans) {
    if (before < lastFrame && before + m.frames > in->FirstFrame) in->FileSize += m.bytes;
    before += m.frames;
  }
  // Size and rectangle.
  in->Width = width ? std::min(width, kMaxFrameSide) : in->SourceWidth;
  in->Height = height ? std::min(height, kMaxFrameSide) : in->SourceHeight;
  in->Pitch = RoundUp4(in->Width);
  // A list's widest and tallest members, or /W and /H, can make a frame no
  // reader would take back: refused before any memory is taken for it.
  if (!FrameSizeFits(in->Pitch, RoundUp4(in->Height))) {
    const std::string text = "The frames are " + std::to_string(in->Width) + " x " + std::to_string(in->Height) + ". " + kTooLarge;
    Report(in, ProgressError, text.c_str());
    GraphicsClose(in);
    return nullptr;
  }
  in->CopyX = x;
  in->CopyY = y;
  CutAxis(x, in->Width, in->SourceWidth, &in->CopyWidth, &in->ExtraWidth);
  CutAxis(y, in->Height, in->SourceHeight, &in->CopyHeight, &in->ExtraHeight);
  // Halftone decision.
  in->SourceBits = in->Bits;
  if (in->HalftoneMode == 1 || (in->HalftoneMode == 0 && in->Bits > 8 && in->FrameCount >= 10)) {
    in->HalftoneBuffer = AllocZeroed(uint64_t(in->CopyWidth) * 3 * in->CopyHeight);
    if (!in->HalftoneBuffer) {
      GraphicsClose(in);
      return nullptr;
    }
    in->Bits = 24;
  }
  CopyName(in->Label, label ? label : "Processing");
  return in;
}

// ---- reading ----

void Fail(GraphicsInput* in) {
  in->Failed = true;
  in->LastFrame = 1;
}

void ReadImage(GraphicsInput* in, bool* changed) {
  freeimage(&in->Image);
  const int allocated = allocimage(&in->Image, in->SourceWidth + 1, in->SourceHeight, in->SourceBits);
  const int loaded = allocated != kImageOk ? allocated
                     : in->ImageData.empty() ? in->ImageLoader(in->Name, &in->Image)
                                             : loadimage(in->ImageDataFormat, in->ImageData, &in->Image);
  std::vector<uint8_t>().swap(in->ImageData);  // a later load reads the file again
  if (loaded != kImageOk) {
    // Memory that cannot be had is said as such, not as a damaged file.
    if (loaded == kImageNoMemory) Report(in, ProgressError, kOutOfMemory);
    else ReportOpenError(in, in->Name);
    Fail(in);
    return;
  }
  in->ColorTable = in->Image.palette;
  int64_t pitch = in->Image.buffwidth;
  in->FrameBits = in->SourceBits;
  PointAtRectangle(in, in->Image.ibuff + uint64_t(in->SourceHeight - 1) * pitch, -pitch, in->FrameBits);
  if (in->SourceBits <= 8) *changed = CopyQuadPalette(in->SourcePalette, in->ColorTable, 256);
  in->FrameBytes = uint32_t(std::min<uint64_t>(in->FileSize, 0xFFFFFFFFu));
}

void ReadAvi(GraphicsInput* in, bool* changed) {
  uint32_t position = in->AviStart + in->FirstFrame + in->FramesRead;
  uint32_t bytes = 0;
  AviStreamRead(in->Avi, position, 1, nullptr, 0, &bytes, nullptr);
  in->FrameBytes = bytes + in->AudioBytesPerFrame;
  const uint8_t* dib = AviStreamGetFrame(in->Avi, position);
  if (!dib) {
    Report(in, ProgressError, "Error reading AVI file.");
    Fail(in);
    return;
  }
  AviBitmapHeader h;
  std::memcpy(&h, dib, sizeof h);
  in->FrameBits = h.biBitCount;
  uint32_t colours = h.biBitCount <= 8 ? (h.biClrUsed ? h.biClrUsed : 1u << h.biBitCount) : 0;
  int64_t pitch = int64_t(((uint64_t(in->SourceWidth) * h.biBitCount + 31) / 32) * 4);
  in->ColorTable = dib + h.biSize;
  const uint8_t* pixels = in->ColorTable + 4 * uint64_t(colours);
  PointAtRectangle(in, pixels + uint64_t(in->SourceHeight - 1) * pitch, -pitch, in->FrameBits);
  if (h.biBitCount <= 8) *changed = CopyQuadPalette(in->SourcePalette, in->ColorTable, std::min(colours, 256u));
}

bool EnsureFrameBuffer(GraphicsInput* in, uint64_t size) {
  if (in->FrameBuffer) return true;
  in->FrameBuffer = AllocZeroed(size);
  in->FrameBufferSize = in->FrameBuffer ? size : 0;
  return in->FrameBuffer != nullptr;
}

void ShowSkip(GraphicsInput* in, uint32_t i) {
  ReportNumber(in, i == 0 ? ProgressNow : ProgressThrottled, "Skipping frame %li...", long(i) + 1);
}

void ReadFlic(GraphicsInput* in, bool* changed) {
  if (!EnsureFrameBuffer(in, uint64_t(in->SourceWidth) * in->SourceHeight)) return Fail(in);
  PointAtRectangle(in, in->FrameBuffer, in->SourceWidth, 8);
  if (!in->SkipDone) {
    in->SkipDone = 1;
    for (uint32_t i = 0; i < in->FirstFrame; ++i) {
      ShowSkip(in, i);
      if (FlicReadFrame(in->Flic, in->FrameBuffer) == 0) return Fail(in);
    }
    *changed = true;
  }
  int got = FlicReadFrame(in->Flic, in->FrameBuffer);
  if (got == 0) {
    ReportOpenError(in, in->Name);
    return Fail(in);
  }
  if (got == 2) *changed = true;
  in->FrameBits = 8;
  in->FrameBytes = in->Flic.frameBytes;
  if (*changed) std::memcpy(in->SourcePalette, in->Flic.palette, 768);
}

void ReadFlivoer(GraphicsInput* in, bool* changed) {
  FlivoMovie* m = in->Movie;
  if (!in->FrameBuffer) {
    if (!EnsureFrameBuffer(in, uint64_t(in->SourceWidth) * in->SourceHeight)) return Fail(in);
    if (!FlivoToBuffer(m, 0, 0, int32_t(in->SourceWidth), in->SourceHeight, in->FrameBuffer, 0)) return Fail(in);
  }
  PointAtRectangle(in, in->FrameBuffer, m->FrameWidth, 8);
  if (!in->SkipDone) {
    in->SkipDone = 1;
    for (uint32_t i = 0; i < in->FirstFrame; ++i) {
      ShowSkip(in, i);
      FlivoDoFrame(m);
      FlivoNextFrame(m);
    }
    *changed = true;
  }
  bool newPalette = m->NewPalette != 0;
  FlivoDoFrame(m);
  if (flivo::ReadErrorFrame(m)) {
    Report(in, ProgressError, MovieErrorText(in->Name, m).c_str());
    return Fail(in);
  }
  in->FrameBytes = m->CurrentFrameSize;
  in->FrameBits = 8;
  if (newPalette || m->NewPalette || *changed) {
    *changed = true;
    std::memcpy(in->SourcePalette, m->Palette, 768);
  }
  FlivoNextFrame(m);
}

// One record of a raw frame file; false at the end of the file.
bool ReadRawRecord(GraphicsInput* in, bool* changed) {
  for (;;) {
    uint8_t tag[4];
    if (PlatformFileRead(in->RawFile, tag, 4) != 4) return false;
    uint32_t t = GetLE32(tag);
    if (t == 0) {
      uint8_t palette[768];
      if (PlatformFileRead(in->RawFile, palette, 768) != 768) return false;
      std::memcpy(in->SourcePalette, palette, 768);
      *changed = true;
      continue;
    }
    if (t == 1) {
      // Rows of `width` bytes, stored one after the other, go into the pitched buffer.
      const int64_t pitch = in->SourcePitch;
      for (uint32_t y = 0; y < in->RawHeight; ++y)
        if (PlatformFileRead(in->RawFile, in->FrameBuffer + uint64_t(y) * pitch, in->RawWidth) != in->RawWidth)
          return false;
    }
    return true;
  }
}

void ReadRaw(GraphicsInput* in, bool* changed) {
  const int64_t pitch = RoundUp4(in->RawWidth);
  if (!EnsureFrameBuffer(in, uint64_t(pitch) * in->RawHeight)) return Fail(in);
  PointAtRectangle(in, in->FrameBuffer, pitch, 8);
  in->FrameBits = 8;
  in->FrameBytes = uint32_t(std::min<uint64_t>(uint64_t(in->RawWidth) * in->RawHeight, 0xFFFFFFFFu));
  bool more = true;
  if (!in->SkipDone) {
    in->SkipDone = 1;
    for (uint32_t i = 0; i < in->FirstFrame && more; ++i) {
      ShowSkip(in, i);
      more = ReadRawRecord(in, changed);
    }
  }
  if (more) more = ReadRawRecord(in, changed);
  if (!more) in->LastFrame = 1;  // the end of the file ends the input
}

void ReadWav(GraphicsInput* in) {
  if (!EnsureFrameBuffer(in, 16)) return Fail(in);
  PointAtRectangle(in, in->FrameBuffer, 4, 8);
  in->FrameBits = 8;
  in->FrameBytes = 0;
}

bool OpenNextMember(GraphicsInput* in) {
  char name[kGraphicsNameChars];
  int32_t first = 0, last = 0;
  NextSeriesName(in, name, &first, &last);
  if (!name[0] && !in->Failed) NextSeriesName(in, name, &first, &last);
  if (!name[0] || in->Failed) return false;
  in->MemberFirst = first;
  in->MemberLast = last;
  in->Member = OpenMember(in, name, first, last);
  return in->Member != nullptr;
}

void ReadList(GraphicsInput* in, bool* changed) {
  if (in->Member && in->Member->LastFrame) {
    GraphicsClose(in->Member);
    in->Member = nullptr;
  }
  if (!in->Member && !OpenNextMember(in)) return Fail(in);
  if (!in->SkipDone) {
    in->SkipDone = 1;
    uint32_t remaining = in->FirstFrame;
    while (in->Member->FrameCount <= remaining) {
      remaining -= in->Member->FrameCount;
      GraphicsClose(in->Member);
      in->Member = nullptr;
      if (!OpenNextMember(in)) return Fail(in);
    }
    if (remaining) {
      char name[kGraphicsNameChars];
      CopyName(name, in->Member->Name);
      GraphicsClose(in->Member);
      int32_t first = (in->MemberFirst > 0 ? in->MemberFirst : 1) + int32_t(remaining);
      in->Member = OpenMember(in, name, first, in->MemberLast);
      if (!in->Member) return Fail(in);
    }
  }
  GraphicsInput* m = in->Member;
  m->CopyX = in->CopyX;
  m->CopyY = in->CopyY;
  CutAxis(in->CopyX, in->Width, m->SourceWidth, &m->CopyWidth, &m->ExtraWidth);
  CutAxis(in->CopyY, in->Height, m->SourceHeight, &m->CopyHeight, &m->ExtraHeight);
  bool memberChanged = GraphicsReadFrame(m);
  if (m->Failed) return Fail(in);
  in->FrameBits = m->FrameBits;
  in->CopyWidth = m->CopyWidth;
  in->ExtraWidth = m->ExtraWidth;
  in->CopyHeight = m->CopyHeight;
  in->ExtraHeight = m->ExtraHeight;
  in->SourcePixels = m->SourcePixels;
  in->SourcePitch = m->SourcePitch;
  in->ColorTable = m->ColorTable;
  in->FrameBytes = m->FrameBytes;
  if (memberChanged) {
    std::memcpy(in->SourcePalette, m->SourcePalette, 768);
    *changed = true;
  }
}

}  // namespace

void GraphicsAviInit() {
  if (g_aviInitialised) return;
  AviFileInit();
  g_aviInitialised = true;
}

void GraphicsAviExit() {
  if (!g_aviInitialised) return;
  AviFileExit();
  g_aviInitialised = false;
}

bool CopyQuadPalette(uint8_t* palette, const uint8_t* quads, uint32_t count) {
  bool changed = false;
  for (uint32_t i = 0; i < count && i < 256; ++i) {
    const uint8_t rgb[3] = {quads[4 * i + 2], quads[4 * i + 1], quads[4 * i]};
    if (std::memcmp(palette + 3 * i, rgb, 3) != 0) {
      std::memcpy(palette + 3 * i, rgb, 3);
      changed = true;
    }
  }
  return changed;
}

namespace {

// Reads the next list line into line (kGraphicsNameChars bytes). 0 at the end
// of the file, 1 with a line, -1 for a line that is too long.
int ReadListLine(GraphicsInput* in, char* line) {
  if (in->ListFile->AtEnd()) return 0;
  char buffer[kLineReadBytes];
  in->ListFile->ReadTextLine(buffer, sizeof buffer);
  if (!CopyName(line, buffer)) {
    buffer[kGraphicsNameChars - 1] = 0;
    Report(in, ProgressError, (std::string("Error opening: ") + buffer + "\r\nThe list line is too long.").c_str());
    in->Failed = true;
    return -1;
  }
  return 1;
}

uint32_t ReadNumber(const char*& p) {
  uint32_t v = 0;
  while (*p >= '0' && *p <= '9') {
    v = std::min<uint32_t>(v * 10 + uint32_t(*p - '0'), kSeriesMaxNumber);
    ++p;
  }
  return v;
}

// prefix + number padded with zeros to the digit count + suffix, joined as
// text (the parts never become a format).
void SeriesName(GraphicsInput* in, uint32_t number, char* name) {
  char digits[16];
  int n = std::snprintf(digits, sizeof digits, "%u", number);
  size_t at = 0;
  auto put = [&](const char* text, size_t count) {
    count = std::min(count, size_t(kGraphicsNameChars - 1 - at));
    std::memcpy(name + at, text, count);
    at += count;
  };
  put(in->SeriesPrefix, std::strlen(in->SeriesPrefix));
  for (uint32_t i = uint32_t(n); i < in->SeriesDigits; ++i) put("0", 1);
  put(digits, size_t(n));
  put(in->SeriesSuffix, std::strlen(in->SeriesSuffix));
  name[at] = 0;
}

}  // namespace

bool NextSeriesName(GraphicsInput* in, char* name, int32_t* first, int32_t* last) {
  *first = *last = 0;
  name[0] = 0;
  in->RangedSeries = false;
  if (in->SeriesNext < in->SeriesEnd) {
    SeriesName(in, in->SeriesNext++, name);
    return true;
  }
  char line[kGraphicsNameChars];
  for (;;) {
    if (in->ListFile) {
      int got = ReadListLine(in, line);
      if (got < 0) return false;
      if (got == 0) {
        in->ListFile->Seek(0);
        in->SeriesNext = in->SeriesEnd = 0;
        return false;
      }
    } else {
      CopyName(line, in->Name);
    }
    int32_t s = GetSwitchNumber(0, 'S', line);
    int32_t e = GetSwitchNumber(0, 'E', line);
    TrimBlanks(line);
    if (line[0] == '#') line[0] = 0;
    if (in->ListFile)
      for (char* p = line; *p; ++p)
        if (*p == '\\') *p = '/';
    char* mark = std::strchr(line, '?');
    // A list line's series with its own range: one member whose frames the
    // range picks, as on any other line.
    in->RangedSeries = mark && in->ListFile && std::strchr(mark, '*') && (s || e);
    if (!mark || in->RangedSeries) {
      if (line[0]) {
        CopyName(name, line);
        *first = s;
        *last = e;
        return false;
      }
      if (!in->ListFile) return false;
      continue;
    }
    // Numbered series: prefix, one "?" per digit, suffix, "*first-last".
    size_t prefix = size_t(mark - line);
    uint32_t digits = 0;
    while (mark[digits] == '?') ++digits;
    const char* suffix = mark + digits;
    const char* star = std::strchr(suffix, '*');
    size_t suffixLength = star ? size_t(star - suffix) : std::strlen(suffix);
    uint32_t from = s > 0 ? uint32_t(s) : 0, to = e > 0 ? uint32_t(e) : from;
    if (star) {
      const char* p = star + 1;
      from = to = ReadNumber(p);
      if (*p == '-') {
        ++p;
        to = ReadNumber(p);
      }
    }
    std::memcpy(in->SeriesPrefix, line, prefix);
    in->SeriesPrefix[prefix] = 0;
    std::memcpy(in->SeriesSuffix, suffix, suffixLength);
    in->SeriesSuffix[suffixLength] = 0;
    in->SeriesDigits = digits;
    if (prefix + std::max<uint32_t>(digits, 10) + suffixLength >= kGraphicsNameChars) {
      ReportOpenError(in, line);
      in->Failed = true;
      return false;
    }
    in->SeriesNext = from;
    in->SeriesEnd = to ? to + 1 : 0;
    if (in->ListFile || !in->SeriesRunning) {
      in->SeriesRunning = !in->ListFile;
      SeriesName(in, in->SeriesNext++, name);
      return true;
    }
    // A series given as the input name that has run to its end.
    in->SeriesRunning = false;
    in->SeriesNext = in->SeriesEnd = 0;
    return false;
  }
}

GraphicsInput* GraphicsOpen(ProgressCallback progress, const char* label, const char* paletteFile, uint32_t halftone,
                            uint32_t systemColours, uint32_t colours, uint32_t start, uint32_t every, uint32_t mode,
                            int32_t last, int32_t first, uint32_t height, uint32_t width, uint32_t y, uint32_t x,
                            const char* name) {
  return OpenInput(progress, label, paletteFile, halftone, systemColours, colours, start, every, mode, last, first,
                   height, width, y, x, name, false, false);
}

bool GraphicsReadFrame(GraphicsInput* in) {
  bool changed = false;
  if (!in || in->Failed) return false;
  switch (in->Kind) {
    case kGraphicsBmp:
    case kGraphicsGif:
    case kGraphicsTiff:
    case kGraphicsJpeg:
    case kGraphicsTga:
    case kGraphicsPcx: ReadImage(in, &changed); break;
    case kGraphicsAvi: ReadAvi(in, &changed); break;
    case kGraphicsFlic: ReadFlic(in, &changed); break;
    case kGraphicsFlivoer: ReadFlivoer(in, &changed); break;
    case kGraphicsRaw: ReadRaw(in, &changed); break;
    case kGraphicsWav: ReadWav(in); break;
    case kGraphicsList: ReadList(in, &changed); break;
    default: Fail(in); break;
  }
  if (in->Failed) return false;
  ++in->FramesRead;
  if (in->FramesRead >= in->FrameCount) in->LastFrame = 1;
  if (in->HalftoneBuffer) {
    const uint32_t w = in->CopyWidth, h = in->CopyHeight;
    if (w && h) {
      switch (in->FrameBits) {
        case 16: HalftoneFrame16(in->HalftoneBuffer, in->SourcePixels, w, h, in->SourcePitch); break;
        case 24: HalftoneFrame24(in->HalftoneBuffer, in->SourcePixels, w, h, in->SourcePitch); break;
        case 32: HalftoneFrame32(in->HalftoneBuffer, in->SourcePixels, w, h, in->SourcePitch); break;
        default:
          HalftoneFrame8(in->HalftoneBuffer, in->SourcePixels, w, h, in->SourcePitch, in->SourcePalette, in->FrameBits);
      }
    }
    in->FrameBits = 24;
    in->SourcePixels = in->HalftoneBuffer;
    in->SourcePitch = 3 * int64_t(w);
  }
  return changed;
}

void GraphicsRewind(GraphicsInput* in) {
  if (!in) return;
  in->FramesRead = in->LastFrame = in->SkipDone = in->FramePending = in->PaletteCountdown = 0;
  std::memset(in->Palette, 0, 768);
  std::memset(in->SourcePalette, 0, 768);
  if (in->Pixels) std::memset(in->Pixels, 0, size_t(in->Height) * in->Pitch);
  switch (in->Kind) {
    case kGraphicsFlic:
      if (in->FrameBuffer) FlicGotoFrame(in->Flic, 0, in->FrameBuffer);
      break;
    case kGraphicsFlivoer: FlivoGoto(in->Movie, 1); break;
    case kGraphicsRaw: PlatformFileSeek(in->RawFile, kRawHeaderBytes, SeekFrom::Begin); break;
    default: break;
  }
  GraphicsClose(in->PaletteSource);
  in->PaletteSource = nullptr;
  GraphicsClose(in->Member);
  in->Member = nullptr;
  if (in->ListFile) in->ListFile->Seek(0);
  in->SeriesNext = in->SeriesEnd = 0;
  in->SeriesRunning = false;
}

void GraphicsClose(GraphicsInput* in) {
  if (!in) return;
  freeimage(&in->Image);
  if (in->Avi) AviStreamRelease(in->Avi);
  FlicEndRead(in->Flic);
  if (in->Movie) FlivoClose(in->Movie);
  if (in->RawFile != kNoFile) PlatformFileClose(in->RawFile);
  AlignedFree(in->FrameBuffer);
  AlignedFree(in->Pixels);
  AlignedFree(in->RemapTable);
  AlignedFree(in->ColorCache);
  GraphicsClose(in->PaletteSource);
  if (in->ListFile) {
    in->ListFile->Close();
    delete in->ListFile;
  }
  GraphicsClose(in->Member);
  AlignedFree(in->HalftoneBuffer);
  delete in;
}
