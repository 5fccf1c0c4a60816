#include "mixer.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "buffile.h"
#include "bytes/bytes.h"
#include "file/file.h"
#include "flivo.h"
#include "fsys/fsys.h"
#include "movielimits.h"
#include "movieread.h"
#include "outputfile.h"
#include "soundhelp.h"
#include "soundpack.h"

namespace {

const char kSyntaxText[] =
    "SYNTAX: FlivoMix FlivoInput DataFile[.WAV]<.FVO/.AVI> FlivoOutput [/Switches]\r\n"
    "  Switches:\r\n"
    "    /M# - Specify the output Flivoer track (1-7).\r\n"
    "    /L# - Sound compression lossy level: 0 to 9 (lossless to very lossy).\r\n"
    "    /P  - Loop the sound if the sound is shorter than the Flivoer file.\r\n"
    "    /F# - Override the output frame rate.\r\n"
    "    /G# - Specifies the beginning frame to mix the sound into.\r\n"
    "    /R# - Force the output data rate (usually 11025, 22050, or 44100).\r\n"
    SOUND_SWITCH_HELP
    "    /O  - Automatically overwrite the output file.";

const char kDamagedText[] = "Error: the input Flivoer file is damaged.";
const char kWriteText[] = "Error writing the output Flivoer file.";

// Header fields (byte offsets of the 104-byte header).
constexpr uint32_t kHeaderBytes = 104;
constexpr uint32_t kFrameCountAt = 12, kFrameRateCodeAt = 16, kHeaderFlagsAt = 20, kTrackChunkMaxAt = 24,
                   kTreeBlockSizeAt = 52, kTrackFormatAt = 72;
constexpr uint32_t kRingFrame = 1;
constexpr uint32_t kTreeCopyPiece = 0x8000;
// BufFile positions are 32-bit: the output stays below 4 GB.
constexpr uint64_t kMaxOutputBytes = 0xFFFFFFFFull;
// Largest sound request of one frame (a frame period of minutes).
constexpr uint64_t kMaxRequest = 0x40000000;

BufFile* g_in = nullptr;
BufFile* g_out = nullptr;
uint8_t g_header[kHeaderBytes];
uint32_t* g_sizes = nullptr;  // N entries, ring frame included
uint8_t* g_types = nullptr;
uint8_t* g_frame = nullptr;   // one input frame
uint32_t g_frames = 0;        // N
uint64_t g_period = 0;        // 10-microsecond units
uint32_t g_track = 1;         // 1..7
uint64_t g_outputBytes = 0;   // output written so far
SoundPack* g_pack = nullptr;
const char* g_outputName = "";  // the final output name (written under a temporary one)

void Set32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
uint32_t Header(uint32_t at) { return GetLE32(g_header + at); }

bool Fail(const char* text) {
  ProgressReport(ProgressError, text);
  return false;
}

// The specified error text, and on a line of its own the file and why it
// cannot be read.
void OpenError(const char* text, const char* name, const char* notReadable) {
  StatusMessage(true, OpenErrorText(text, name, notReadable).c_str());
}

// A write of the output that failed: its name and the system's reason.
bool FailWrite() { return Fail(WriteErrorText(kWriteText, g_outputName, g_out->Error()).c_str()); }

bool FrameDamaged(uint32_t f) {
  const std::string text = "Error: frame " + std::to_string(f + 1) + " of the input Flivoer file is damaged.";
  return Fail(text.c_str());
}

bool Copy(const uint8_t* p, uint32_t n) {
  return g_out->WriteBytes(p, n) == n || FailWrite();
}

// True when the video library reads the file whole: the mixer takes exactly
// the movies the library reads, so that its output reads wherever its input
// does. Otherwise reports the library's error.
bool LibraryReads(const char* name) {
  const std::string problem = MovieReadProblem(name);
  return problem.empty() || Fail(problem.c_str());
}

// Reads the size and type tables and checks that the tables, the tree
// block and every frame lie inside the file. Keeps the largest frame size.
bool ReadTables(uint64_t fileSize, uint32_t* largestFrame) {
  const uint64_t n = uint64_t(Header(kFrameCountAt)) + (Header(kHeaderFlagsAt) & kRingFrame);
  const uint64_t dataStart = kHeaderBytes + 5 * n + Header(kTreeBlockSizeAt);
  if (n == 0) return Fail("Error: the input Flivoer file has no frames.");
  if (dataStart > fileSize) return Fail(kDamagedText);
  g_frames = uint32_t(n);
  g_sizes = static_cast<uint32_t*>(AlignedAlloc(uint32_t(4 * n)));
  g_types = static_cast<uint8_t*>(AlignedAlloc(uint32_t(n)));
  if (!g_sizes || !g_types) {
    CancelFlag = true;
    return false;
  }
  uint64_t total = dataStart;
  *largestFrame = 0;
  for (uint32_t i = 0; i < g_frames; ++i) {
    uint8_t word[4];
    if (g_in->ReadBytes(word, 4) != 4) return Fail(kDamagedText);
    g_sizes[i] = GetLE32(word);
    total += g_sizes[i];
    *largestFrame = std::max(*largestFrame, g_sizes[i]);
  }
  if (g_in->ReadBytes(g_types, g_frames) != g_frames || total > fileSize) return Fail(kDamagedText);
  return true;
}

bool WriteHeaderAndTables() {
  if (g_out->WriteBytes(g_header, kHeaderBytes) != kHeaderBytes) return FailWrite();
  for (uint32_t i = 0; i < g_frames; ++i) g_out->PutLong(g_sizes[i]);
  return Copy(g_types, g_frames);
}

// The sound bytes frame f asks for: the track leads the picture by one
// second; after frame f the track holds bytesPerSecond + (f + 1) x period x
// bytesPerSecond / 100000 bytes, rounded up to a multiple of 4. Raw chunks
// take the rate's value, cut to whole 4-byte units so that a chunk never
// needs zero padding a reader would take for sound.
uint32_t SoundRequest(uint32_t f, uint64_t soundTotal) {
  const SoundSource* s = g_pack->Source;
  if (g_pack->StoreRaw) return s->Rate & ~3u;
  const uint64_t perSecond = uint64_t(s->Rate) * s->BlockSize;
  const uint64_t target = (uint64_t(f) + 1) * g_period * perSecond / 100000 + perSecond + 3;
  uint64_t request = target > soundTotal ? (target - soundTotal) & ~uint64_t(3) : 0;
  // The last frame takes whatever the track still holds, unless the track
  // repeats (ring frame): the ring frame keeps one frame's sound of the next
  // pass, so that the loop runs on seamlessly.
  if (f + 1 == g_frames && !g_pack->RepeatTrack) request = std::max(request, (g_pack->LengthLeft + 3) & ~uint64_t(3));
  return uint32_t(std::min<uint64_t>(request, kMaxRequest));
}

// The length word of a chunk at p, checked against the rest of the frame.
bool ChunkLength(const uint8_t* p, uint32_t left, uint32_t* length) {
  if (left < 4) return false;
  *length = GetLE32(p);
  return *length >= 4 && *length <= left;
}

}  // namespace

uint32_t MixerFrameRate(int32_t value) {
  uint64_t period;
  if (value == 0) return 0;
  if (value < -1500) period = uint64_t(-int64_t(value));
  else if (value < 0) period = uint64_t(-int64_t(value)) * 100;
  else period = 100000 / uint64_t(value);
  return uint32_t(std::max<uint64_t>(period, 5));
}

void MixerFilesInit() {
  if (!g_in) g_in = new BufFile(512);
  if (!g_out) g_out = new BufFile(512);
}

bool MixSoundTrack() {
  const SoundSource* source = g_pack->Source;
  const SoundSource* member = source->Member;
  uint64_t soundTotal = 0;
  uint32_t largest = 0;
  char text[96];
  for (uint32_t f = 0; f < g_frames; ++f) {
    std::snprintf(text, sizeof text, "Mixing sound data into frame %u of %u...", f + 1, g_frames);
    if (ProgressReport(ProgressThrottled, text)) return false;
    const uint32_t size = g_sizes[f];
    if (g_in->ReadBytes(g_frame, size) != size) return FrameDamaged(f);
    uint8_t type = g_types[f];
    uint64_t newSize = size;
    uint32_t p = 0;
    // The frame is split as the library splits it. A piece that is too
    // short or runs past the frame ends the split there, as in the library,
    // and the rest of the frame is kept as it was: the output's frame reads
    // as the input's did, sound of the target track only where the split
    // reached it.
    bool intact = true;
    if (type & 1) {  // palette record: its first byte counts 4-byte units
      const uint32_t length = size ? 4u * g_frame[0] : 0;
      intact = length != 0 && length <= size;
      if (intact && !Copy(g_frame, length)) return false;
      if (intact) p = length;
    }
    for (uint32_t t = 1; t <= 7 && intact; ++t) {
      const uint8_t bit = uint8_t(1u << t);
      uint32_t length = 0;
      if ((type & bit) && !ChunkLength(g_frame + p, size - p, &length)) {
        intact = false;
        break;
      }
      if (t != g_track) {
        if ((type & bit) && !Copy(g_frame + p, length)) return false;
        p += length;
        continue;
      }
      // The target track: the old chunk is dropped, a new one made.
      p += length;
      newSize -= length;
      type |= bit;
      const uint32_t request = SoundRequest(f, soundTotal);
      if (g_outputBytes + newSize + request + 64 > kMaxOutputBytes)
        return Fail("Error: the output Flivoer file would pass 4 GB.");
      if (!SoundPackFrame(request, g_pack)) {
        if (!CancelFlag) FailWrite();
        return false;
      }
      if (source->Member != member) {  // a wave-list member may be the output
        member = source->Member;
        if (SourceReadsFile(source, g_outputName)) return Fail(kSameFileText);
      }
      if (g_pack->LastUnpacked == 0) {
        type &= uint8_t(~bit);
      } else {
        largest = std::max(largest, g_pack->LastUnpacked);
        soundTotal += g_pack->LastUnpacked;
      }
      newSize += g_pack->LastRecord;
    }
    if (!Copy(g_frame + p, size - p)) return false;  // the video data (or the damaged rest)
    g_outputBytes += newSize;
    if (g_outputBytes > kMaxOutputBytes) return Fail("Error: the output Flivoer file would pass 4 GB.");
    g_sizes[f] = uint32_t(newSize);
    g_types[f] = type;
  }
  // A movie whose track claims more than its readers take is never put in place.
  if (largest > kMaxTrackChunk)
    return Fail("Error: the sound of one frame would pass 16 MB, more than a Flivoer track can hold: "
                "give a higher frame rate with /F or a lower sound rate with /R.");
  Set32(g_header + kTrackChunkMaxAt + 4 * (g_track - 1), largest);
  return true;
}

int MixerMain(int argc, char** argv) {
  MixerFilesInit();
  static char line[kMaxLine];
  if (!ToolStartUp(argc, argv, line, sizeof line)) return kExitSyntax;
  StatusOpen("Add sound data.  FlivoMix 1.0 for Linux", "FlivoMix");
  FlivoBindAllocator(AlignedAlloc);

  static char input[kMaxPath], soundName[kMaxPath], output[kMaxPath], temp[kMaxPath];
  bool ok = false, replace = false;
  const uint32_t framePeriod = MixerFrameRate(GetSwitchNumber(0, 'F', line));
  // /G below 0 is refused with the other switches; past the last frame
  // once the movie's length is known.
  std::string rangeProblem;
  const uint32_t start = uint32_t(GetSwitchChecked(1, 0, INT32_MAX, 'G', line, &rangeProblem));
  const bool overwrite = GetSwitchFlag('O', line);
  g_track = uint32_t(GetSwitchNumber(1, 'M', line)) & 0xFF;
  uint32_t headerBytes = 0, rawType = 0, track = 0, channels = 0, bits = 0, rate = 0;
  int32_t end = 0, begin = 0, lossy = 0;
  bool loop = false;
  uint32_t largestFrame = 0, firstSound = 0;
  uint64_t fileSize = 0;
  std::string typed;
  if (g_track < 1 || g_track > 7) {
    StatusMessage(true, "You must use a track number between 1 and 7.");
    CancelFlag = true;
    goto finish;
  }
  GetSoundPackSwitches(&headerBytes, &rawType, &track, &end, &begin, &channels, &bits, &rate, &loop, &lossy, line);
  {
    char* const names[] = {input, soundName, output};
    const char* const roles[] = {"input Flivoer file name", "sound file name", "output Flivoer file name"};
    std::string problem = TakeToolNames(names, roles, 3, kMaxPath);
    if (!SwitchProblem(line).empty()) problem = SwitchProblem(line);
    if (!rangeProblem.empty()) problem = rangeProblem;
    if (uint32_t(lossy) > 9) problem = "Switch /L" + std::to_string(lossy) + " is out of range (0 to 9).";
    if (CancelFlag && !ToolHelpAsked()) goto finish;
    if (ToolHelpAsked() || !problem.empty()) {
      const char* const texts[] = {kSyntaxText};
      const bool errors[] = {false};
      return ShowToolHelp(ToolHelpAsked() ? "" : problem, texts, errors, 1);
    }
  }

  typed = input;
  if (!DefaultExtension(input, sizeof input, ".fvo") || !g_in->Open(input)) {
    // The name as typed when it names something (a folder, say), not the
    // ".fvo" name tried for it.
    const bool named = typed != input && PlatformPathExists(typed.c_str());
    OpenError("Error opening the input Flivoer file.", named ? typed.c_str() : input, "not a file this tool reads.");
    CancelFlag = true;
    goto finish;
  }
  if (g_in->ReadBytes(g_header, kHeaderBytes) != kHeaderBytes || std::memcmp(g_header, "FVO2", 4) != 0) {
    StatusMessage(true, "Input file isn't a Flivoer file.");
    CancelFlag = true;
    goto finish;
  }
  fileSize = FileSizeByName(input);
  if (fileSize > kMaxOutputBytes) {
    Fail("Error: the input Flivoer file is larger than 4 GB.");
    goto finish;
  }
  if (!LibraryReads(input)) goto finish;
  if (framePeriod > kMaxFramePeriod) {
    Fail("Error: the frame rate given with /F means a frame period longer than a minute.");
    goto finish;
  }
  if (!ReadTables(fileSize, &largestFrame)) goto finish;
  {
    const uint32_t count = Header(kFrameCountAt);
    if (start > count) {
      const std::string text = "Error: /G" + std::to_string(start) + " lies past the last frame of the input Flivoer file (" +
                               std::to_string(count) + ").";
      Fail(text.c_str());
      goto finish;
    }
    firstSound = start == 0 ? 0 : start - 1;
  }
  if (framePeriod) {
    g_period = framePeriod;
    Set32(g_header + kFrameRateCodeAt, uint32_t(-int32_t(framePeriod)));
  } else {
    uint32_t period = 0;
    FramePeriodOfCode(int32_t(Header(kFrameRateCodeAt)), &period);  // the library has checked it
    g_period = period;
  }
  if (g_period == 0) {
    Fail("Error: the Flivoer file has no frame rate; give one with /F.");
    goto finish;
  }
  {
    // The track is the movie's length rounded up to whole milliseconds, so
    // that a sound exactly as long as the movie is not cut by the rounding.
    const uint64_t lengthMs = std::min<uint64_t>((uint64_t(g_frames) * g_period + 99) / 100, 0xFFFFFFFFu);
    const uint64_t leadInMs = std::min<uint64_t>(uint64_t(firstSound) * g_period / 100, 0xFFFFFFFFu);
    g_pack = SoundPackOpen(nullptr, headerBytes, rawType, track, end, begin, channels, bits, rate, uint32_t(lengthMs),
                           uint32_t(leadInMs), (Header(kHeaderFlagsAt) & kRingFrame) != 0, loop, uint32_t(lossy),
                           g_out, soundName);
  }
  if (!g_pack) {
    OpenError("Error opening the sound file.", soundName, "not a sound format this tool reads, or a damaged file.");
    CancelFlag = true;
    goto finish;
  }
  if (g_pack->StoreRaw) {  // whole 4-byte units of sound in every raw chunk
    g_pack->Length = (g_pack->Length + 3) & ~uint64_t(3);
    g_pack->LengthLeft = g_pack->Length;
  }
  TrimBlanks(output);
  if (!OutputNotAFolder(output)) goto finish;  // a folder's name gets no extension
  if (!DefaultExtension(output, sizeof output, ".fvo")) {
    Fail("Error: the output name is too long.");
    goto finish;
  }
  if (!OutputAllowed(SameFile(output, input) || SameFile(output, soundName) || SourceReadsFile(g_pack->Source, output),
                     overwrite, output, &replace))
    goto finish;
  g_outputName = output;
  {
    // Written under a temporary name, renamed over the output when complete.
    const int handle = OutputTempCreate(output, "fvo", temp, sizeof temp, "Error creating output Flivoer file.");
    if (handle == kNoFile) goto finish;
    PlatformFileClose(handle);
    if (!g_out->Create(temp)) {
      StatusMessage(true, WriteErrorText("Error creating output Flivoer file.", output, errno).c_str());
      CancelFlag = true;
      goto finish;
    }
  }
  {
    const SoundSource* s = g_pack->Source;
    uint32_t format = s->Rate;
    if (!g_pack->StoreRaw) format += 0xC0000000u + (s->Bits == 16 ? 0x20000000u : 0) + (s->Channels == 2 ? 0x10000000u : 0);
    Set32(g_header + kTrackFormatAt + 4 * (g_track - 1), format);
  }
  if (!WriteHeaderAndTables()) goto finish;
  {
    uint8_t* piece = static_cast<uint8_t*>(AlignedAlloc(kTreeCopyPiece));
    if (!piece) {
      CancelFlag = true;
      goto finish;
    }
    for (uint32_t left = Header(kTreeBlockSizeAt); left > 0 && !CancelFlag;) {
      const uint32_t n = std::min(left, kTreeCopyPiece);
      if (g_in->ReadBytes(piece, n) != n) Fail(kDamagedText);
      else Copy(piece, n);
      left -= n;
    }
    AlignedFree(piece);
    if (CancelFlag) goto finish;
  }
  g_outputBytes = g_out->Seek(BufFile::kTell);
  g_frame = static_cast<uint8_t*>(AlignedAlloc(largestFrame + 4));
  if (!g_frame || !MixSoundTrack() || CancelFlag) {
    CancelFlag = true;
    goto finish;
  }
  if (g_pack->TotalUnpacked == 0) {
    Fail("Error: the sound file gave no sound to mix.");
    goto finish;
  }
  g_out->Seek(0);
  if (!WriteHeaderAndTables()) goto finish;
  if (!g_out->Close()) {
    FailWrite();
    goto finish;
  }
  if (!OutputTempCommit(temp, output, kWriteText, replace)) goto finish;
  ok = true;
  {
    const int64_t percent = 100 - int64_t(g_pack->TotalWritten * 100 / g_pack->TotalUnpacked);
    const std::string text = "Successfully mixed.  Compressed by " + std::to_string(percent) + " %.";
    StatusText(text.c_str());
  }

finish:
  SoundPackClose(g_pack);
  g_pack = nullptr;
  g_out->Close();
  g_in->Close();
  OutputTempDiscard(temp);  // a failed or cancelled run leaves no output
  AlignedFree(g_frame);
  AlignedFree(g_sizes);
  AlignedFree(g_types);
  g_frame = nullptr;
  g_sizes = nullptr;
  g_types = nullptr;
  StatusClose(!CancelFlag && ok);
  SoundAviExit();
  return ToolExitCode(ok && !CancelFlag);
}
