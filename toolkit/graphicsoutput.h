// Graphics switches and non-video graphics output.
//
// GetGraphicsSwitches reads the graphics switches of a command line (frame
// range, copy rectangle, palette range and control, halftone control, system
// colours, palette file) within their ranges. GraphicsOutput writes 8-bit
// frames with their palettes as one FLC flic or as a numbered series of BMP,
// JPEG, TGA, TIFF, PCX or GIF files.
#pragma once
#include <cstdint>

#include "flic.h"
#include "framework.h"
#include "imaging/imaging.h"

constexpr size_t kPaletteFileChars = kMaxPath;  // /& name, NUL included
// Largest accepted /X, /Y, /W and /H.
constexpr int32_t kMaxRectangleValue = 32767;

// Reads /S, /E, /X, /Y, /W, /H, /Q, /I, /U, /P, /T, /D and /& in this order,
// each removed from the line: /Q0 means 256 and /U0 65536; /I defaults to
// (256 - Q) / 2. A value outside its range (/X, /Y, /W, /H 0..32767; /Q
// 0..256; /I 0..256 - Q; /U 0..65536; /P, /T, /D 0..2) is refused: an error
// is reported through ProgressReport (CancelFlag is set) and the value
// becomes its default.
// True when the line held /& (its name, any path the system takes, goes to
// paletteFile, which has kPaletteFileChars bytes).
bool GetGraphicsSwitches(char* paletteFile, uint8_t* halftone, uint8_t* systemColours, int32_t* colours,
                         int32_t* start, int32_t* every, uint8_t* paletteMode, int32_t* last, int32_t* first,
                         int32_t* height, int32_t* width, int32_t* y, int32_t* x, char* line);

enum : int { kOutputFlic = 0, kOutputBmp, kOutputJpeg, kOutputTga, kOutputTiff, kOutputPcx, kOutputGif };
enum : int { kOutputProbe = 1, kOutputOverwrite = 2, kOutputNoReplace = 4 };

constexpr size_t kOutputNameChars = 4096;

struct GraphicsOutput {
  // Series names: base (name without extension) + counter padded to
  // `digits` + extension, joined as text (never a printf format).
  char base[kOutputNameChars];
  char extension[kOutputNameChars];
  uint32_t digits;
  char firstName[kOutputNameChars];    // name and extension of the first file
  char displayName[2 * kOutputNameChars + 8];
  uint32_t width, height;
  uint32_t sourcePitch;
  uint32_t counter;
  int kind;
  uint32_t bits;
  uint64_t totalBytes;
  ProgressCallback progress;
  FlicWriter flic;
  std::vector<uint8_t> flicFrame;      // packed rows when the source pitch differs
  ImageDesc image;
  int64_t imagePitch;                  // negative: rows are bottom-up
  uint8_t* row0;                       // top row in the image memory
  char aside[kOutputNameChars];        // private folder of the series files until all are written
  bool replace;                        // the flic may replace a file under its name
  std::vector<uint8_t> mayReplace;     // per series file: it may replace a file under its name
  bool failed;
};

// Opens an output for frames of width x height (rows sourcePitch bytes apart).
// flags: kOutputOverwrite (/O) writes without asking; kOutputNoReplace (the
// caller asked and found nothing there) puts the output in place only where
// nothing has appeared meanwhile, as asking here does for a name that is
// free; kOutputProbe gives null silently for an unsupported extension. A
// name without extension or with ".flc" gives a flic (".flc" appended to a
// bare name); frameCount chooses the digits of series names. Every name of
// the files a series will write (files, 0 = frameCount) is checked first:
// without /O one question names the first that exists, and a file there is
// replaced only after a yes. The files of a
// series are written aside, in a private folder beside them, and put in
// place only by OutputClose, so a failed or cancelled run leaves the old
// series as it was. Null on failure (reported through progress).
GraphicsOutput* OutputOpen(int flags, ProgressCallback progress, int32_t framePeriod, uint32_t sourcePitch,
                           uint32_t height, uint32_t width, uint32_t frameCount, const char* name,
                           uint32_t files = 0);
// Writes one frame (palette: 256 x red, green, blue). False, with
// "Error writing the output." reported, when the file could not be written;
// the output then stays failed.
bool OutputWriteFrame(const uint8_t* palette, const uint8_t* pixels, GraphicsOutput* out);
// Closes and frees the output. Unless it failed (the caller sets failed to
// drop a cancelled run's output), puts the flic or every file of the series
// in place: the flic's size or the series' total bytes. 0 when anything
// failed (reported through progress when it is the putting in place); then
// nothing new is left under the output's names.
uint64_t OutputClose(GraphicsOutput* out);
// End-of-run hook.
void OutputShutdown();
