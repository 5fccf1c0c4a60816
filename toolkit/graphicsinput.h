// Graphics input: the one reader through which the compressor and the
// graphics processor take their frames. One GraphicsInput opens an image file
// (BMP, GIF, TIFF, PCX, TGA, JPEG), the video of an AVI file, a flic, a
// Flivoer file (through the video library), a raw frame file ("RAWB"), a WAV
// file (a sound-only picture of black 4 x 4 frames), or a list file or
// numbered series of any of these; it restricts them to a frame range and a
// copy rectangle, can send high-colour frames through the halftone filter,
// and delivers each frame through GraphicsNextFrame (palette.h) as 8-bit
// pixels with a managed palette.
//
// List file: one member name per line (any path the system takes); the first /S and
// /E switch (either case) give the member's first and last frame; the rest,
// trimmed, is a name or a numbered series; "#" starts a comment; "\" counts
// as "/"; a member is never itself a list. Numbered series: a name with a run
// of "?" (one per digit), optionally "*first" and "-last", as in
// "Exam???.BMP*1-149"; without "*" the line's /S and /E give the numbers.
//
// Every reader bounds what it takes from the file; inputs without frames do
// not open. Messages go only through the ProgressCallback given at open
// (none: silent).
#pragma once
#include <cstdint>
#include <vector>

#include "avi/avi.h"
#include "buffile.h"
#include "flic.h"
#include "flivo.h"
#include "framework.h"
#include "imaging/imaging.h"

constexpr uint32_t kGraphicsNameChars = kMaxPath;  // names, labels, list lines: any path the system takes

enum GraphicsInputKind : uint32_t {
  kGraphicsBmp = 3,
  kGraphicsGif = 4,
  kGraphicsTiff = 5,
  kGraphicsJpeg = 6,
  kGraphicsTga = 7,
  kGraphicsPcx = 8,
  kGraphicsAvi = 32,
  kGraphicsFlic = 128,
  kGraphicsFlivoer = 129,
  kGraphicsRaw = 130,
  kGraphicsList = 256,
  kGraphicsWav = 512,
};

struct GraphicsInput;
using RowConverter = void (*)(GraphicsInput* input, uint8_t* dest, const uint8_t* source, uint32_t count);

struct GraphicsInput {
  // ---- read by the owners (the compressor may change the four palette
  // controls PaletteFile, PaletteMode, PaletteEvery, SystemColorMode between frames)
  char Name[kGraphicsNameChars] = {};  // file actually opened, the list file or the series text
  uint32_t Kind = 0;
  uint32_t FrameCount = 0;           // frames of the selected range
  uint32_t Width = 0, Height = 0;    // delivered frame
  uint32_t SourceWidth = 0, SourceHeight = 0;
  int32_t FrameRate = 0;             // > 0 ms, < 0 minus 10-microsecond units
  uint32_t Bits = 0;                 // 8, or 16/24/32 (24 with the halftone filter)
  uint32_t FrameBits = 0;            // of the current frame
  uint32_t SourceBits = 0;           // Bits before the halftone decision
  uint8_t* Pixels = nullptr;         // delivered 8-bit frame, Height rows of Pitch bytes
  uint32_t Pitch = 0;
  uint32_t FramesRead = 0;
  uint32_t FrameBytes = 0;           // bytes the current frame takes in its file
  uint64_t FileSize = 0;             // bytes of the files the range reads
  uint8_t Palette[768] = {};         // delivered palette, red, green, blue
  uint32_t LastFrame = 0;
  uint32_t CopyX = 0, CopyY = 0, CopyWidth = 0, CopyHeight = 0, ExtraWidth = 0, ExtraHeight = 0;
  uint32_t PaletteBuilt = 0;
  uint8_t SourcePalette[768] = {};

  // ---- palette management (palette.cpp)
  uint8_t* RemapTable = nullptr;     // 256 bytes while frames are 8 bits or fewer
  uint16_t* ColorCache = nullptr;    // 262144 entries while frames are deeper
  uint32_t FramePending = 0;
  uint32_t PaletteCountdown = 0;
  GraphicsInput* PaletteSource = nullptr;
  RowConverter Converter = nullptr;

  // ---- sources
  FlicReader Flic;
  uint8_t* FrameBuffer = nullptr;    // flic, Flivoer, raw and WAV frames
  uint64_t FrameBufferSize = 0;
  FlivoMovie* Movie = nullptr;
  ProgressCallback Progress = nullptr;
  uint32_t FirstFrame = 0;           // 0-based first frame of the range in the source
  int RawFile = -1;
  uint32_t RawWidth = 0, RawHeight = 0;
  const uint8_t* SourcePixels = nullptr;  // first pixel of the copy rectangle
  int64_t SourcePitch = 0;                // negative for bottom-up frames
  uint32_t PaletteStart = 0, PaletteColors = 256, PaletteMode = 0, HalftoneMode = 2, PaletteEvery = 65536,
           SystemColorMode = 0;
  uint8_t* HalftoneBuffer = nullptr;
  char PaletteFile[kGraphicsNameChars] = {};
  char Label[kGraphicsNameChars] = {};
  uint32_t SkipDone = 0;
  bool Failed = false;               // a frame could not be delivered; the input stops
  bool TooLarge = false;             // refused at opening for its frame size alone

  // ---- lists and series
  BufFile* ListFile = nullptr;
  GraphicsInput* Member = nullptr;
  int32_t MemberFirst = 0, MemberLast = 0;  // the current member's /S and /E
  char SeriesPrefix[kGraphicsNameChars] = {};
  char SeriesSuffix[kGraphicsNameChars] = {};
  uint32_t SeriesDigits = 0;
  uint32_t SeriesNext = 0, SeriesEnd = 0;
  bool SeriesRunning = false;        // a series given as the input name has produced its first name
  bool RangedSeries = false;         // the name just given is a list line's series with its own /S or /E
  char SoundMember[kGraphicsNameChars] = {};  // the first member that is a sound (WAV) file, "" when none

  // ---- AVI and images
  const uint8_t* ColorTable = nullptr;  // 4-byte entries (blue, green, red, reserved)
  AviStream* Avi = nullptr;
  uint32_t AviStart = 0;
  uint32_t AviRate = 0, AviScale = 0;   // the video's exact frame rate: AviRate / AviScale frames a second
  uint32_t AudioBytesPerFrame = 0;
  int (*ImageLoader)(const char*, ImageDesc*) = nullptr;
  // The image file as read when it was opened, for its first load (then
  // emptied), in this format.
  std::vector<uint8_t> ImageData;
  ImageFormat ImageDataFormat = kImageBmp;
  ImageDesc Image;
};

// Opens the input. Switch values as GetGraphicsSwitches gives them: halftone
// /T, system colours /D, colours /Q, first entry /I, palette every /U (0 =
// 65536), palette mode /P, last frame /E, first frame /S (1-based, 0 = whole
// range), height /H, width /W (0 = the source's), top /Y, left /X. label
// starts the progress texts (null: "Processing"). Null after reporting
// "Error opening: <name>" or "No files in the list file.".
GraphicsInput* GraphicsOpen(ProgressCallback progress, const char* label, const char* paletteFile, uint32_t halftone,
                            uint32_t systemColours, uint32_t colours, uint32_t start, uint32_t every, uint32_t mode,
                            int32_t last, int32_t first, uint32_t height, uint32_t width, uint32_t y, uint32_t x,
                            const char* name);
// Reads the next source frame: sets SourcePixels, SourcePitch, FrameBits,
// SourcePalette, FrameBytes, FramesRead and LastFrame. True when the
// palette changed. A frame that cannot be delivered sets Failed and
// LastFrame (callers test Failed).
bool GraphicsReadFrame(GraphicsInput* input);
// Back to the first frame of the range.
void GraphicsRewind(GraphicsInput* input);
// Releases everything: members, palette source and buffers (null is fine).
void GraphicsClose(GraphicsInput* input);
// Ends AVI use once at program end if it was begun (shared with the sound input).
void GraphicsAviExit();
// Begins AVI use once per process (shared with the sound input).
void GraphicsAviInit();
// The next name of the list or series (name has kGraphicsNameChars bytes).
// True for a series member (first = last = 0); false with a name for a
// plain member and its /S and /E (a list line's series with "*" and its own
// /S or /E is such a member: the series text, opened as one input whose
// frames the range picks, RangedSeries set); false with an empty name at the end,
// after which the list or series starts again. A list line longer than 4095
// characters (or a series whose names would be) is reported as
// "Error opening: <line>" and sets Failed; the result is false with an
// empty name.
bool NextSeriesName(GraphicsInput* input, char* name, int32_t* first, int32_t* last);
// Copies count 4-byte entries (blue, green, red, reserved) to 3-byte ones
// (red, green, blue); true when any byte changed.
bool CopyQuadPalette(uint8_t* palette, const uint8_t* quads, uint32_t count);
