// Sound input: WAV and raw PCM files, Flivoer tracks, AVI sound streams and
// wave lists, converted sample frame by sample frame to the delivered format.
#include "soundinput.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "avi/avi.h"
#include "buffile.h"
#include "bytes/bytes.h"
#include "file/file.h"
#include "flivo.h"
#include "fsys/fsys.h"
#include "graphicsinput.h"
#include "movielimits.h"
#include "movieread.h"

namespace {

constexpr uint32_t kFileBuffer = 16384;
constexpr int32_t kMostSampleRate = 0xFFFFFF;  // what a track format can hold

bool Report(ProgressCallback progress, int32_t type, const char* text) {
  return progress ? progress(type, text) : false;
}

// "Error opening the input file.", and on a line of its own the file and
// why it cannot be read.
void ReportOpenError(ProgressCallback progress, const char* name) {
  if (!progress) return;  // the reason takes another look at the file: only for a message shown
  const std::string text =
      OpenErrorText("Error opening the input file.", name, "not a sound format this tool reads, or a damaged file.");
  Report(progress, ProgressError, text.c_str());
}

bool CopyName(char* out, const char* name) {
  size_t n = std::strlen(name);
  if (n >= kSoundNameChars) return false;
  std::memcpy(out, name, n + 1);
  return true;
}

// name with ext appended when it has none (false when it does not fit).
bool WithExtension(char* out, const char* name, const char* ext) {
  if (!CopyName(out, name)) return false;
  if (FindExtension(out)) return true;
  if (std::strlen(out) + std::strlen(ext) >= kSoundNameChars) return false;
  std::strcat(out, ext);
  return true;
}

bool ExtensionIs(const char* name, const char* ext) {
  const char* e = FindExtension(name);
  return e && strcasecmp(e, ext) == 0;
}



void SetInFormat(SoundSource* s, uint32_t rate, uint32_t bits, uint32_t channels) {
  s->InRate = rate;
  s->InBits = bits;
  s->InChannels = channels;
  s->InBlock = bits * channels / 8;
}

uint64_t MsToBytes(SoundSource* s, uint64_t ms) {
  uint64_t b = ms * s->InRate * s->InBlock / 1000;
  return b / s->InBlock * s->InBlock;
}

// Cuts the range (s and e in ms). A start at or beyond the end leaves nothing.
// Returns the bytes to drop at the start.
uint64_t CutRange(SoundSource* s, int64_t start, int64_t end) {
  if (start <= 0 && end <= 0) return 0;
  if (start < 0) start = 0;
  uint64_t skip = MsToBytes(s, uint64_t(start));
  if (skip >= s->RemainingBytes) {
    s->RemainingBytes = 0;
    return 0;
  }
  s->RemainingBytes -= skip;
  if (end >= start) s->RemainingBytes = std::min(s->RemainingBytes, MsToBytes(s, uint64_t(end - start)));
  return skip;
}

bool AllocBuffer(SoundSource* s, uint32_t size) {
  s->Buffer = static_cast<uint8_t*>(AlignedAllocQuiet(size));
  s->BufferSize = size;
  s->BufferStart = s->BufferEnd = 0;
  return s->Buffer != nullptr;
}

// ---- WAV and raw files

// Finds chunk `id` from the current position; its size in *size.
bool FindChunk(int file, uint64_t fileSize, const char* id, uint32_t* size) {
  uint8_t head[8];
  for (;;) {
    if (PlatformFileRead(file, head, 8) != 8) return false;
    uint32_t n = GetLE32(head + 4);
    if (std::memcmp(head, id, 4) == 0) {
      *size = n;
      return true;
    }
    int64_t pos = PlatformFileSeek(file, 0, SeekFrom::Current);
    uint64_t next = uint64_t(pos) + n + (n & 1);
    if (pos < 0 || next > fileSize) return false;
    PlatformFileSeek(file, int64_t(next), SeekFrom::Begin);
  }
}

enum class WavResult { Ok, NotWav, Unsupported };

// *otherKind: the file's first bytes are neither a Flivoer file's ("FVO2")
// nor a RIFF file's, as with every picture file.
WavResult OpenWav(SoundSource* s, int file, uint64_t fileSize, const char* name, bool* otherKind) {
  uint8_t riff[12];
  const bool whole = PlatformFileRead(file, riff, 12) == 12;
  *otherKind = whole && std::memcmp(riff, "FVO2", 4) != 0 && std::memcmp(riff, "RIFF", 4) != 0;
  if (!whole || std::memcmp(riff, "RIFF", 4) || std::memcmp(riff + 8, "WAVE", 4)) return WavResult::NotWav;
  uint32_t size;
  if (!FindChunk(file, fileSize, "fmt ", &size) || size < 16) return WavResult::NotWav;
  uint8_t fmt[16];
  if (PlatformFileRead(file, fmt, 16) != 16) return WavResult::NotWav;
  const uint32_t tag = GetLE16(fmt), channels = GetLE16(fmt + 2), rate = GetLE32(fmt + 4), bits = GetLE16(fmt + 14);
  // Only plain PCM of 1-2 channels and 8 or 16 bits is read; anything else
  // (ADPCM, mu-law, float, 24-bit, extensible) would be misread.
  if (tag != 1 || !SoundFormatUsable(channels, bits, rate)) return WavResult::Unsupported;
  int64_t pos = PlatformFileSeek(file, 0, SeekFrom::Current);
  PlatformFileSeek(file, pos + int64_t(size - 16 + (size & 1)), SeekFrom::Begin);
  if (!FindChunk(file, fileSize, "data", &size)) return WavResult::NotWav;
  SetInFormat(s, rate, bits, channels);
  s->DataStart = uint64_t(PlatformFileSeek(file, 0, SeekFrom::Current));
  // Trust the data size only as far as the file really goes.
  uint64_t bytes = std::min<uint64_t>(size, fileSize - std::min(fileSize, s->DataStart));
  // A WAV file cut inside its sound is used as far as it goes.
  if (bytes < size) WarnCutInput(name, "sound data does", bytes, size, "bytes");
  s->RemainingBytes = bytes / s->InBlock * s->InBlock;
  return WavResult::Ok;
}

// ---- reading source frames

// Refills the buffer so that at least one source frame is held; false when
// the source has no more.
bool Refill(SoundSource* s) {
  while (s->BufferEnd - s->BufferStart < s->InBlock) {
    if (s->RemainingBytes == 0) return false;
    const uint32_t held = s->BufferEnd - s->BufferStart;
    std::memmove(s->Buffer, s->Buffer + s->BufferStart, held);
    s->BufferStart = 0;
    s->BufferEnd = held;
    uint32_t room = s->BufferSize - held;
    uint32_t got = 0;
    if (s->Kind == kSoundFile) {
      uint32_t want = uint32_t(std::min<uint64_t>(room, s->RemainingBytes));
      got = PlatformFileRead(s->File, s->Buffer + held, want);
    } else if (s->Kind == kSoundAvi) {
      uint32_t want = uint32_t(std::min<uint64_t>(room, s->RemainingBytes)) / s->InBlock;
      uint32_t bytes = 0, samples = 0;
      AviStreamRead(s->Avi, s->AviStart + s->AviPosition, want, s->Buffer + held, room, &bytes, &samples);
      s->AviPosition += samples;
      got = bytes;
    } else if (s->Kind == kSoundTrack) {
      FlivoMovie* m = s->Movie;
      const bool last = m->CurrentFrame + 1 >= m->FrameCount;
      got = FlivoGetTrackData(m, s->Buffer + held, s->TrackMask);
      // Whole chunks go while the skip is at least their size; the rest of
      // the skip comes off the first larger one.
      uint32_t drop = uint32_t(std::min<uint64_t>(s->SkipBytes, got));
      s->SkipBytes -= drop;
      std::memmove(s->Buffer + held, s->Buffer + held + drop, got - drop);
      got -= drop;
      if (last) {
        // The last frame's chunk is all that is left (the movie never loops
        // here); it is delivered in full before the source ends.
        s->RemainingBytes = std::min<uint64_t>(s->RemainingBytes, got);
      } else {
        FlivoNextFrame(m);
        if (got == 0) continue;
      }
    }
    got = uint32_t(std::min<uint64_t>(got, s->RemainingBytes));
    s->RemainingBytes -= got;
    s->BufferEnd += got;
    if (got == 0) {  // a source that stops delivering ends
      s->RemainingBytes = 0;
      return s->BufferEnd - s->BufferStart >= s->InBlock;
    }
  }
  return true;
}

// One source frame as signed 16-bit left and right.
bool TakeFrame(SoundSource* s, int32_t* left, int32_t* right) {
  if (!Refill(s)) {
    s->AtEnd = 1;
    return false;
  }
  const uint8_t* p = s->Buffer + s->BufferStart;
  auto sample = [&](int ch) -> int32_t {
    if (s->InBits == 16) return int16_t(GetLE16(p + 2 * ch));
    return int32_t(p[ch]) * 256 - 32768;
  };
  *left = sample(0);
  *right = s->InChannels == 2 ? sample(1) : *left;
  s->BufferStart += s->InBlock;
  ++s->FramesIn;
  if (s->BufferEnd - s->BufferStart < s->InBlock && s->RemainingBytes < s->InBlock) s->AtEnd = 1;
  return true;
}

void CloseParts(SoundSource* s) {
  if (s->File >= 0) PlatformFileClose(s->File);
  s->File = -1;
  if (s->Movie) FlivoClose(s->Movie);
  s->Movie = nullptr;
  if (s->Avi) AviStreamRelease(s->Avi);
  s->Avi = nullptr;
  AlignedFree(s->Buffer);
  s->Buffer = nullptr;
  SoundClose(s->Member);
  s->Member = nullptr;
  if (s->List) {
    delete s->List->ListFile;
    s->List->ListFile = nullptr;
    delete s->List;
    s->List = nullptr;
  }
}

bool g_aviInUse = false;

// Opens a single (non-list) source of any kind; false when none opens.
bool OpenSingle(SoundSource* s, ProgressCallback progress, uint32_t headerBytes, uint32_t rawType, uint32_t track,
                int32_t end, int32_t start, const char* name) {
  char path[kSoundNameChars];
  bool otherKind = false;  // the file is neither a Flivoer nor a RIFF file
  // A file: raw PCM of a forced type, or WAV.
  if (WithExtension(path, name, ".wav")) {
    int file = PlatformFileOpen(path, FileAccess::Read);
    if (file >= 0) {
      int64_t size = PlatformFileSize(file);
      bool ok = false;
      if (rawType) {
        if ((rawType >> 3) == 0 || (rawType >> 3) > 0xFFFFFF) {
          Report(progress, ProgressError, "The raw sound type has no usable sample rate.");
          PlatformFileClose(file);
          return false;
        }
        uint64_t skip = headerBytes;
        if (size > 0 && skip >= uint64_t(size)) skip = uint64_t(size) - 1;
        SetInFormat(s, rawType >> 3, (rawType & 2) ? 16 : 8, (rawType & 1) ? 2 : 1);
        s->DataStart = skip;
        s->RemainingBytes = (uint64_t(std::max<int64_t>(size, 0)) - std::min<uint64_t>(skip, uint64_t(std::max<int64_t>(size, 0)))) / s->InBlock * s->InBlock;
        PlatformFileSeek(file, int64_t(skip), SeekFrom::Begin);
        ok = true;
      } else {
        WavResult r = OpenWav(s, file, uint64_t(std::max<int64_t>(size, 0)), path, &otherKind);
        if (r == WavResult::Unsupported) {
          Report(progress, ProgressError, "Only 8- and 16-bit PCM sound of one or two channels can be read.");
          PlatformFileClose(file);
          return false;
        }
        ok = r == WavResult::Ok;
      }
      if (ok) {
        s->File = file;
        s->Kind = kSoundFile;
        uint64_t skip = CutRange(s, start, end);
        s->DataStart += skip;
        PlatformFileSeek(file, int64_t(s->DataStart), SeekFrom::Begin);
        CopyName(s->Name, path);
        return AllocBuffer(s, kFileBuffer);
      }
      PlatformFileClose(file);
    }
  }
  // A file that begins as neither (a picture of a series, say) is no Flivoer
  // nor AVI file: the end of the AVI try below, without opening the file
  // twice more.
  if (otherKind && FindExtension(name)) {
    if (!g_aviInUse) {
      GraphicsAviInit();
      g_aviInUse = true;
    }
    ReportOpenError(progress, path);
    return false;
  }
  // A Flivoer file's track.
  if (WithExtension(path, name, ".fvo")) {
    // A movie the library cannot read whole gives no sound: its error, as
    // every tool gives it.
    if (LooksLikeFlivoer(path)) {
      const std::string problem = MovieReadProblem(path);
      if (!problem.empty()) {
        Report(progress, ProgressError, problem.c_str());
        return false;
      }
    }
    if (FlivoMovie* m = FlivoOpen(path, 0, 0)) {
      uint32_t t = 7;
      if (track == 0) {
        for (t = 0; t < 7 && m->TrackFormat[t] == 0; ++t) {
        }
        if (t == 7) {
          Report(progress, ProgressError, "No sound found in the Flivoer file.");
          FlivoClose(m);
          return false;
        }
      } else {
        t = std::min<uint32_t>(track, 7) - 1;
        if (m->TrackFormat[t] == 0) {
          Report(progress, ProgressError, "No sound found in the specified Flivoer track.");
          FlivoClose(m);
          return false;
        }
      }
      const uint32_t format = m->TrackFormat[t];
      const uint32_t rate = format & 0xFFFFFF, bits = (format & 0x20000000u) ? 16 : 8,
                     channels = (format & 0x10000000u) ? 2 : 1;
      // The track's buffer follows its largest chunk, which the library
      // bounds at its open.
      if (!SoundFormatUsable(channels, bits, rate)) {
        Report(progress, ProgressError, "Error reading the Flivoer sound track.");
        FlivoClose(m);
        return false;
      }
      SetInFormat(s, rate, bits, channels);
      s->Movie = m;
      s->TrackMask = uint32_t(FlivoOpenTrack0) << t;
      const int32_t code = m->FrameRateCode;
      const uint64_t period = code < 0 ? uint64_t(-int64_t(code)) : uint64_t(code) * 100;
      // A movie without timing (period 0) has no duration to cut its track
      // to: the track is all its chunks hold.
      if ((format & 0x80000000u) && period == 0)
        s->RemainingBytes = MovieTrackBytes(path, int(t));
      else if (format & 0x80000000u)
        s->RemainingBytes = (uint64_t(rate) * bits * channels / 8 * (m->FrameCount * period) / 100000) & ~uint64_t(3);
      else
        s->RemainingBytes = uint64_t(rate) * m->FrameCount;
      auto toMs = [&](int32_t v, bool isStart) -> int64_t {
        if (v >= 0) return v;
        int64_t frame = -int64_t(v) - (isStart ? 1 : 0);
        return int64_t(frame * period / 100);
      };
      s->Kind = kSoundTrack;
      s->SkipBytes = s->InitialSkip = CutRange(s, toMs(start, true), toMs(end, false));
      CopyName(s->Name, path);
      return AllocBuffer(s, ((m->TrackChunkMax[t] + 15) & ~15u) + 16 + 2 * s->InBlock);
    }
  }
  // An AVI file's sound stream.
  if (WithExtension(path, name, ".avi")) {
    if (!g_aviInUse) {
      GraphicsAviInit();
      g_aviInUse = true;
    }
    int error = 0;
    AviStream* avi = AviStreamOpen(path, kAviAudio, track, &error);
    if (!avi) {
      // The name as given when it names something (a folder, say): the
      // ".avi" tried last is not what the user asked for.
      ReportOpenError(progress, std::strcmp(path, name) != 0 && PlatformPathExists(name) ? name : path);
      return false;
    }
    uint8_t fmt[16];
    uint32_t size = sizeof fmt;
    if (AviStreamReadFormat(avi, AviStreamStart(avi), fmt, &size) != kAviOk || size != 16 ||
        !SoundFormatUsable(GetLE16(fmt + 2), GetLE16(fmt + 14), GetLE32(fmt + 4)) || GetLE16(fmt) != 1) {
      Report(progress, ProgressError, "Error reading AVI file.");
      AviStreamRelease(avi);
      return false;
    }
    SetInFormat(s, GetLE32(fmt + 4), GetLE16(fmt + 14), GetLE16(fmt + 2));
    s->Avi = avi;
    s->Kind = kSoundAvi;
    s->AviStart = AviStreamStart(avi);
    s->RemainingBytes = uint64_t(AviStreamLength(avi)) * s->InBlock;
    // An AVI file cut inside its sound is used as far as it goes.
    AviStreamInfo held;
    if (AviStreamGetInfo(avi, &held) && held.length < held.claimed)
      WarnCutInput(path, "sound data does", s->RemainingBytes, uint64_t(held.claimed) * s->InBlock, "bytes");
    // Frame numbers count in the period of the file's video stream.
    uint64_t period = 0;
    if (AviStream* video = AviStreamOpen(path, kAviVideo, 0)) {
      AviStreamInfo info;
      if (AviStreamGetInfo(video, &info) && info.rate) period = 100000ull * info.scale / info.rate;
      AviStreamRelease(video);
    }
    auto toMs = [&](int32_t v, bool isStart) -> int64_t {
      if (v >= 0) return v;
      if (!period) return -int64_t(v);
      const unsigned __int128 ms = (unsigned __int128)(-int64_t(v) - (isStart ? 1 : 0)) * period / 100;
      return int64_t(std::min<unsigned __int128>(ms, INT32_MAX));
    };
    uint64_t skip = CutRange(s, toMs(start, true), toMs(end, false));
    s->AviPosition = s->AviInitialPosition = uint32_t(skip / s->InBlock);
    CopyName(s->Name, path);
    return AllocBuffer(s, kFileBuffer);
  }
  ReportOpenError(progress, name);
  return false;
}

void FinishOpen(SoundSource* s, ProgressCallback progress) {
  s->Progress = progress;
  s->TotalBytes = s->RemainingBytes;
  s->AtEnd = s->RemainingBytes == 0;
  s->Rate = s->ReqRate > 0 ? uint32_t(s->ReqRate) : s->InRate;
  s->Bits = (s->ReqBits == 8 || s->ReqBits == 16) ? uint32_t(s->ReqBits) : s->InBits;
  s->Channels = (s->ReqChannels == 1 || s->ReqChannels == 2) ? uint32_t(s->ReqChannels) : s->InChannels;
  s->BlockSize = s->Bits * s->Channels / 8;
}

// ---- wave lists and numbered series

// The next member name of a list or series: false at the end (or on a bad
// line, reported).
bool NextMember(SoundSource* s, char* name, int32_t* first, int32_t* last) {
  for (;;) {
    NextSeriesName(s->List, name, first, last);
    if (!name[0]) return false;
    if (name[0] == '\x01') return false;
    if (ExtensionIs(name, ".lst")) continue;  // a list never holds a list
    return true;
  }
}

SoundSource* OpenMember(SoundSource* s, const char* name, int32_t first, int32_t last, int32_t extraStartMs) {
  int32_t start = first ? -first : 0, end = last ? -last : 0;
  // WAV members count /S and /E in milliseconds.
  if (ExtensionIs(name, ".wav") || !FindExtension(name)) {
    start = first;
    end = last;
  }
  if (extraStartMs) start = (start > 0 ? start : 0) + extraStartMs;
  return SoundOpen(nullptr, 0, 0, 0, end, start, uint32_t(s->ReqChannels), uint32_t(s->ReqBits),
                   uint32_t(s->ReqRate), name);
}

uint64_t ConvertedTotal(const SoundSource* m, uint32_t rate, uint32_t block) {
  uint64_t perSecondIn = uint64_t(m->InRate) * m->InBlock;
  return perSecondIn ? m->TotalBytes * (uint64_t(rate) * block) / perSecondIn / block * block : 0;
}

}  // namespace

bool SoundFormatUsable(uint32_t channels, uint32_t bits, uint32_t rate) {
  return (channels == 1 || channels == 2) && (bits == 8 || bits == 16) && rate > 0 && rate <= uint32_t(kMostSampleRate);
}

SoundSource* SoundOpen(ProgressCallback progress, uint32_t headerBytes, uint32_t rawType, uint32_t track, int32_t end,
                       int32_t start, uint32_t channels, uint32_t bits, uint32_t rate, const char* name) {
  if (!name) return nullptr;
  auto* s = new (std::nothrow) SoundSource;
  if (!s) return nullptr;
  s->ReqChannels = int32_t(channels);
  s->ReqBits = int32_t(bits);
  s->ReqRate = int32_t(rate);
  const bool isList = ExtensionIs(name, ".lst");
  const bool isSeries = std::strchr(name, '?') != nullptr;
  if (isList || isSeries) {
    s->List = new (std::nothrow) GraphicsInput;
    if (!s->List || std::strlen(name) >= sizeof s->List->Name) {
      Report(progress, ProgressError, "Error opening the input file.");
      SoundClose(s);
      return nullptr;
    }
    std::strcpy(s->List->Name, name);
    if (isList) {
      s->List->ListFile = new BufFile(512);
      if (!s->List->ListFile->Open(name)) {
        SoundClose(s);
        return nullptr;
      }
    }
    // Every member that opens adds its length; the first fixes the format.
    char member[kGraphicsNameChars];
    int32_t first, last;
    bool any = false;
    while (NextMember(s, member, &first, &last)) {
      SoundSource* m = OpenMember(s, member, first, last, 0);
      if (!m) continue;
      if (!any) {
        any = true;
        s->ReqRate = int32_t(m->Rate);
        s->ReqBits = int32_t(m->Bits);
        s->ReqChannels = int32_t(m->Channels);
        SetInFormat(s, m->Rate, m->Bits, m->Channels);
      }
      s->TotalBytes += ConvertedTotal(m, s->InRate, s->InBlock);
      SoundClose(m);
    }
    if (!any) {
      Report(progress, ProgressError, "No files in the wave list file.");
      SoundClose(s);
      return nullptr;
    }
    s->Kind = kSoundList;
    s->RemainingBytes = s->TotalBytes;
    s->SkipBytes = s->InitialSkip = CutRange(s, start, end);
    CopyName(s->Name, name);
    FinishOpen(s, progress);
    SoundRewind(s);
    return s;
  }
  if (!OpenSingle(s, progress, headerBytes, rawType, track, end, start, name)) {
    SoundClose(s);
    return nullptr;
  }
  FinishOpen(s, progress);
  return s;
}

uint32_t SoundRead(uint32_t n, uint8_t* dest, SoundSource* s) {
  if (!s || s->BlockSize == 0) return 0;
  if (s->Progress && s->TotalBytes) {
    char text[64];
    uint32_t pct = uint32_t((s->TotalBytes - s->RemainingBytes) * 100 / s->TotalBytes);
    std::snprintf(text, sizeof text, "Processing sound data (%u%%)...", pct);
    s->Progress(s->Buffer ? ProgressThrottled : ProgressNow, text);
  }
  uint32_t count = n / s->BlockSize * s->BlockSize;
  if (s->Kind == kSoundList) {
    count = uint32_t(std::min<uint64_t>(count, s->RemainingBytes));
    uint32_t done = 0;
    while (count > 0 && !s->AtEnd) {
      if (s->Member && s->Member->AtEnd) {
        SoundClose(s->Member);
        s->Member = nullptr;
      }
      if (!s->Member) {
        char member[kGraphicsNameChars];
        int32_t first, last;
        if (!NextMember(s, member, &first, &last)) {
          s->AtEnd = 1;
          break;
        }
        SoundSource* m = OpenMember(s, member, first, last, 0);
        if (!m) continue;
        // Members wholly inside the list's skip are passed over; a skip that
        // ends inside a member moves that member's start.
        uint64_t total = ConvertedTotal(m, s->Rate, s->BlockSize);
        if (s->SkipBytes >= total && total > 0) {
          s->SkipBytes -= total;
          SoundClose(m);
          continue;
        }
        if (s->SkipBytes) {
          int32_t ms = int32_t(s->SkipBytes * 1000 / (uint64_t(s->Rate) * s->BlockSize));
          s->SkipBytes = 0;
          SoundClose(m);
          m = OpenMember(s, member, first, last, ms);
          if (!m) continue;
        }
        s->Member = m;
      }
      uint32_t got = SoundRead(count, dest + done, s->Member);
      if (got == 0) {
        s->Member->AtEnd = 1;
        continue;
      }
      done += got;
      count -= got;
      s->RemainingBytes -= std::min<uint64_t>(got, s->RemainingBytes);
      if (s->RemainingBytes == 0) s->AtEnd = 1;
    }
    return done;
  }

  uint32_t done = 0;
  if (!s->Primed && s->InRate < s->Rate && count > 0) {
    s->Primed = true;
    if (TakeFrame(s, &s->NextLeft, &s->NextRight)) --s->FramesIn;
    s->AccLeft = s->NextLeft * 1024;
    s->AccRight = s->NextRight * 1024;
  }
  const uint64_t rate = s->Rate, inRate = s->InRate;
  while (count > 0) {
    int32_t left, right;
    if (s->Rate == s->InRate) {
      if (s->AtEnd || !TakeFrame(s, &left, &right)) break;
      ++s->FramesOut;
    } else if (s->Rate < s->InRate) {
      if (s->AtEnd) break;
      ++s->FramesOut;
      int64_t sumL = 0, sumR = 0;
      int32_t k = 0;
      while (rate * s->FramesIn / inRate < s->FramesOut) {
        int32_t l, r;
        if (!TakeFrame(s, &l, &r)) break;
        sumL += l;
        sumR += r;
        ++k;
      }
      if (k == 0) {
        --s->FramesOut;
        break;
      }
      left = int32_t(sumL / k);
      right = int32_t(sumR / k);
    } else {
      // Above the source rate: linear steps between source frames in 10-bit fixed point.
      if (s->AtEnd && rate * s->FramesIn / inRate <= s->FramesOut) break;
      ++s->FramesOut;
      if (s->FramesOut < rate * s->FramesIn / inRate) {
        s->AccLeft += s->StepLeft;
        s->AccRight += s->StepRight;
        left = s->AccLeft / 1024;
        right = s->AccRight / 1024;
      } else {
        left = s->NextLeft;
        right = s->NextRight;
        s->AccLeft = left * 1024;
        s->AccRight = right * 1024;
        if (TakeFrame(s, &s->NextLeft, &s->NextRight)) {
          const uint64_t m = rate * s->FramesIn / inRate;
          if (m != s->FramesOut) {
            const int64_t span = int64_t(m) - int64_t(s->FramesOut);
            s->StepLeft = int32_t(int64_t(s->NextLeft - left) * 1024 / span);
            s->StepRight = int32_t(int64_t(s->NextRight - right) * 1024 / span);
          }
        } else {
          s->StepLeft = s->StepRight = 0;
          s->NextLeft = left;
          s->NextRight = right;
        }
      }
    }
    if (s->Channels == 1 && left != right) left = (left + right) / 2;
    uint8_t* d = dest + done;
    if (s->Bits == 16) {
      d[0] = uint8_t(left);
      d[1] = uint8_t(uint32_t(left) >> 8);
      if (s->Channels == 2) {
        d[2] = uint8_t(right);
        d[3] = uint8_t(uint32_t(right) >> 8);
      }
    } else {
      d[0] = uint8_t(left / 256 + 128);
      if (s->Channels == 2) d[1] = uint8_t(right / 256 + 128);
    }
    done += s->BlockSize;
    count -= s->BlockSize;
  }
  return done;
}

void SoundRewind(SoundSource* s) {
  if (!s) return;
  s->BufferStart = s->BufferEnd = 0;
  if (s->Kind == kSoundFile) PlatformFileSeek(s->File, int64_t(s->DataStart), SeekFrom::Begin);
  if (s->Kind == kSoundTrack) FlivoGoto(s->Movie, 0);
  if (s->Kind == kSoundAvi) s->AviPosition = s->AviInitialPosition;
  if (s->Kind == kSoundList) {
    s->List->SeriesNext = s->List->SeriesEnd = 0;
    s->List->SeriesRunning = false;
    if (s->List->ListFile) s->List->ListFile->Seek(0);
    SoundClose(s->Member);
    s->Member = nullptr;
  }
  s->RemainingBytes = s->TotalBytes;
  s->SkipBytes = s->InitialSkip;
  s->AtEnd = s->TotalBytes == 0;
}

void SoundClose(SoundSource* s) {
  if (!s) return;
  CloseParts(s);
  delete s;
}

void SoundAviExit() { GraphicsAviExit(); }

void GetSoundSwitches(uint32_t* headerBytes, uint32_t* rawType, uint32_t* track, int32_t* end, int32_t* start,
                      uint32_t* channels, uint32_t* bits, uint32_t* rate, char* line) {
  // 0 keeps the source's rate, bits and channels; values that mean nothing
  // are refused.
  const int32_t r = GetSwitchInRange(0, 0, kMostSampleRate, 'R', line), c = GetSwitchInRange(0, 0, 2, 'C', line);
  int32_t b = GetSwitchNumber(0, 'B', line);
  const int32_t s = GetSwitchNumber(0, 'S', line), e = GetSwitchNumber(0, 'E', line),
                t = GetSwitchInRange(0, 0, INT32_MAX, 'T', line);
  if (b != 0 && b != 8 && b != 16) {
    ProgressReport(ProgressError, "Error: /B must be 8 or 16.");
    b = 0;
  }
  const int32_t y = GetSwitchInRange(0, 0, 5, 'Y', line);
  int32_t k = 0, type = y;
  if (y >= 1 && y <= 5) {
    const int32_t d = GetSwitchInRange(11025, 1, kMostSampleRate, 'D', line);
    k = GetSwitchInRange(0, 0, INT32_MAX, 'K', line);
    type = (y - 1) + 8 * d;
  }
  if (rate) *rate = uint32_t(r);
  if (channels) *channels = uint32_t(c);
  if (bits) *bits = uint32_t(b);
  if (start) *start = s;
  if (end) *end = e;
  if (track) *track = uint32_t(t);
  if (rawType) *rawType = uint32_t(type);
  if (headerBytes) *headerBytes = uint32_t(k);
}
