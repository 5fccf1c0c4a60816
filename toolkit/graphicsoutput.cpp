// Graphics switches and the flic / image-series output.
#include "graphicsoutput.h"

#include <cctype>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "fsys/fsys.h"
#include "outfile/outfile.h"

namespace {

// Cuts text that does not fit to size - 1 characters and ends it with a zero byte. size must be at
// least 1, since size - 1 would wrap for 0.
void Copy(char* dest, size_t size, const std::string& text) {
  size_t n = text.size() < size - 1 ? text.size() : size - 1;
  std::memcpy(dest, text.data(), n);
  dest[n] = '\0';
}

// Null gives an empty string, so OutputOpen can pass on the result of FindExtension untested. The
// cast keeps characters above 127 from reaching toupper as negative values, for which it is
// undefined.
std::string Upper(const char* text) {
  std::string s = text ? text : "";
  for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// The part after the last '/'.
const char* NameAndExtension(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return slash ? slash + 1 : path;
}

// With digits 3, number 7 becomes base007.ext. A number longer than digits is written in full, not
// cut. With digits 0 the number is dropped, so every frame number gives the same name.
std::string SeriesName(const GraphicsOutput& out, uint32_t number) {
  std::string digits = std::to_string(number);
  if (digits.size() < out.digits) digits.insert(0, out.digits - digits.size(), '0');
  return std::string(out.base) + (out.digits ? digits : "") + out.extension;
}

// A single frame gets no number at all. Numbering starts at 0, so 10 frames run from 00 to 09 and
// 150 frames from 000 to 149.
uint32_t DigitsFor(uint32_t frames) {
  if (frames >= 10000) return 5;
  if (frames >= 1000) return 4;
  if (frames >= 100) return 3;
  if (frames >= 10) return 2;
  if (frames >= 2) return 1;
  return 0;
}

void Report(ProgressCallback progress, int32_t type, const char* text) {
  if (progress) progress(type, text);
}

// Also serves outputs that were only partly opened: aside stays empty until its folder exists.
// Removing that folder discards series files that were not put in place.
void Free(GraphicsOutput* out) {
  freeimage(&out->image);
  if (out->aside[0]) PlatformTempFolderRemove(out->aside);
  delete out;
}

// Where a series file is written until the series is put in place.
std::string AsideName(const GraphicsOutput& out, uint32_t number) {
  return std::string(out.aside) + "/" + NameAndExtension(SeriesName(out, number).c_str());
}

// Asks about name unless flags say /O; records whether putting the output in
// place may replace a file. False when the user declines.
bool MayWrite(GraphicsOutput* out, int flags, const char* name) {
  // Without /O, leave to replace covers only a file that exists now, before the question is asked.
  out->replace = (flags & kOutputOverwrite) ? !(flags & kOutputNoReplace) : PlatformPathExists(name);
  return (flags & kOutputOverwrite) || AskOverwrite(name);
}

// Checks every name the series will write, before anything is written: a
// name that cannot take a file (a folder, a device, a write-protected file)
// is refused, even with /O; without /O the files already there are asked
// about in one question that names the first of them. Records which names
// may be replaced when the series is put in place (with /O all of them,
// else those there now). False when refused or declined.
bool MayWriteSeries(GraphicsOutput* out, int flags, uint32_t files) {
  const bool overwrite = (flags & kOutputOverwrite) != 0;
  // With both /O and kOutputNoReplace nothing is asked, yet no name gets leave to be replaced.
  out->mayReplace.assign(files, overwrite && !(flags & kOutputNoReplace));
  std::string first;
  uint32_t existing = 0;
  for (uint32_t i = 0; i < files; ++i) {
    const std::string name = SeriesName(*out, i);
    if (!PlatformPathExists(name.c_str())) continue;
    if (!OutputReplaceable(name.c_str())) return false;
    if (!overwrite) out->mayReplace[i] = 1;
    // The old count is tested, so only the first existing name is kept for the question, while the
    // count goes on for its "more files" part.
    if (existing++ == 0) first = name;
  }
  if (overwrite || existing == 0) return true;
  if (existing == 1) return AskOverwrite(first.c_str());
  const std::string more = existing == 2 ? "1 more file" : std::to_string(existing - 1) + " more files";
  const std::string question = "File " + first + " and " + more + " of the series exist, overwrite?";
  return StatusAsk(true, question.c_str());
}

void ReportWriteError(const GraphicsOutput* out, const std::string& name, int error) {
  Report(out->progress, ProgressError, WriteErrorText("Error writing the output.", name.c_str(), error).c_str());
}

// Moves every file of the series from the aside folder to its name, all
// together or none, the first one without replacing unless allowed; the
// files it replaces end up aside, removed with the folder.
bool PutSeriesInPlace(GraphicsOutput* out) {
  // Both lists are filled completely before c_str is taken from them below. Growing a vector moves
  // its strings, which could leave earlier pointers dangling.
  std::vector<std::string> asides, names;
  for (uint32_t i = 0; i < out->counter; ++i) {
    asides.push_back(AsideName(*out, i));
    names.push_back(SeriesName(*out, i));
  }
  std::vector<PlatformCommitItem> items;
  // mayReplace has one entry for each name checked at opening. If more frames were written than
  // that, the extra ones are moved without leave to replace.
  for (uint32_t i = 0; i < out->counter; ++i)
    items.push_back({asides[i].c_str(), names[i].c_str(), i < out->mayReplace.size() && out->mayReplace[i]});
  size_t failed = 0;
  int error = 0;
  if (PlatformTempCommitAll(items.data(), items.size(), &failed, &error)) return true;
  ReportWriteError(out, names[failed], error);
  return false;
}

}  // namespace

bool GetGraphicsSwitches(char* paletteFile, uint8_t* halftone, uint8_t* systemColours, int32_t* colours,
                         int32_t* start, int32_t* every, uint8_t* paletteMode, int32_t* last, int32_t* first,
                         int32_t* height, int32_t* width, int32_t* y, int32_t* x, char* line) {
  *first = GetSwitchNumber(0, 'S', line);
  *last = GetSwitchNumber(0, 'E', line);
  *x = GetSwitchInRange(0, 0, kMaxRectangleValue, 'X', line);
  *y = GetSwitchInRange(0, 0, kMaxRectangleValue, 'Y', line);
  *width = GetSwitchInRange(0, 0, kMaxRectangleValue, 'W', line);
  *height = GetSwitchInRange(0, 0, kMaxRectangleValue, 'H', line);
  // /Q0 and /U0 keep their defaults; values that mean nothing are refused.
  int32_t q = GetSwitchInRange(256, 0, 256, 'Q', line);
  if (q == 0) q = 256;
  *colours = q;
  // Below 256 colours the range is centred by default: /Q 100 gives start (256 - 100) / 2 = 78,
  // and the upper limit 156 keeps the range inside the 256 entries.
  if (q == 256) {  // the whole palette: /I has nothing to move
    const int32_t i = GetSwitchNumber(0, 'I', line);
    if (i != 0) ProgressReport(ProgressError, "Error: /I needs /Q below 256: /I is where the range of /Q colours starts.");
    *start = 0;
  } else {
    *start = GetSwitchInRange((256 - q) / 2, 0, 256 - q, 'I', line);
  }
  int32_t u = GetSwitchInRange(65536, 0, 65536, 'U', line);
  if (u == 0) u = 65536;
  *every = u;
  *paletteMode = uint8_t(GetSwitchInRange(0, 0, 2, 'P', line));
  *halftone = uint8_t(GetSwitchInRange(0, 0, 2, 'T', line));
  *systemColours = uint8_t(GetSwitchInRange(0, 0, 2, 'D', line));
  return GetSwitchString("", paletteFile, kPaletteFileChars, '&', line);
}

// A name without extension or with .FLC opens a flic, the other known extensions an image series.
// Each failure frees the output and returns null. files is how many series names to check; when 0,
// frameCount is used, and when that is 0 too, 1.
GraphicsOutput* OutputOpen(int flags, ProgressCallback progress, int32_t framePeriod, uint32_t sourcePitch,
                           uint32_t height, uint32_t width, uint32_t frameCount, const char* name, uint32_t files) {
  auto* out = new (std::nothrow) GraphicsOutput{};
  if (!out) {
    Report(progress, ProgressError, "Out of memory.");
    return nullptr;
  }
  out->progress = progress;
  out->width = width;
  out->height = height;
  out->sourcePitch = sourcePitch;
  out->bits = 8;
  const char* dot = FindExtension(name);
  const std::string ext = Upper(dot);

  if (!dot || ext == ".FLC") {
    out->kind = kOutputFlic;
    std::string file = std::string(name) + (dot || PlatformIsDevice(name) ? "" : ".flc");
    if (!MayWrite(out, flags, file.c_str())) {
      Report(progress, ProgressCancel, "");
      Free(out);
      return nullptr;
    }
    // Rounds the width up to a multiple of 4: 318 becomes 320, and 320 stays.
    const uint32_t flicWidth = (width + 3) & ~3u;
    if (!FlicCreate(out->flic, name, flicWidth, height, framePeriod)) {
      Report(progress, ProgressError, WriteErrorText("Error creating the output flic.", file.c_str(), out->flic.error).c_str());
      Free(out);
      return nullptr;
    }
    out->flic.replace = out->replace;
    // flicFrame is filled only when the source rows differ in length from the flic rows.
    // OutputWriteFrame takes an empty flicFrame as the sign that it can pass the caller's pixels
    // on directly.
    if (sourcePitch != flicWidth) out->flicFrame.assign(size_t(flicWidth) * height, 0);
    Copy(out->displayName, sizeof out->displayName, file);
    return out;
  }

  static const struct {
    const char* ext;
    int kind;
  } kinds[] = {{".BMP", kOutputBmp}, {".JPG", kOutputJpeg}, {".TGA", kOutputTga},
               {".TIF", kOutputTiff}, {".PCX", kOutputPcx}, {".GIF", kOutputGif}};
  out->kind = -1;
  for (const auto& k : kinds)
    if (ext == k.ext) out->kind = k.kind;
  // With kOutputProbe an unknown extension is refused silently, so a caller can try a name out.
  // Nothing has been created on disk at this point.
  if (out->kind < 0) {
    if (!(flags & kOutputProbe)) Report(progress, ProgressError, "Unsupported output file type.");
    Free(out);
    return nullptr;
  }
  // TGA frames are stored as 24-bit colour, so OutputWriteFrame looks each pixel up in the palette
  // instead of copying indexes.
  if (out->kind == kOutputTga) out->bits = 24;
  if (allocimage(&out->image, width, height, out->bits) != kImageOk) {
    Report(progress, ProgressError, "Out of memory.");
    Free(out);
    return nullptr;
  }
  // The image is stored bottom-up: row0 is the last row in memory and holds the top of the
  // picture. With height 200 and buffwidth 320, row0 is at offset 63680, and y = 199 steps back to
  // offset 0.
  out->imagePitch = -int64_t(out->image.buffwidth);
  out->row0 = out->image.ibuff + size_t(height - 1) * out->image.buffwidth;
  // dot cannot be null here, because a name without extension has gone the flic way. base keeps
  // the folder part, so names built from it are full paths.
  Copy(out->base, sizeof out->base, std::string(name, size_t(dot - name)));
  Copy(out->extension, sizeof out->extension, dot);
  out->digits = DigitsFor(frameCount);
  if (!MayWriteSeries(out, flags, files ? files : frameCount ? frameCount : 1)) {
    Report(progress, ProgressCancel, "");
    Free(out);
    return nullptr;
  }
  // The aside folder is made inside the output's own folder, and only after the names were
  // accepted, so a refused series leaves nothing behind.
  char dir[kOutputNameChars];
  PlatformFolderOf(name, dir, sizeof dir);
  int error = 0;
  if (!PlatformTempFolderCreate(dir, "ser", out->aside, sizeof out->aside, &error)) {
    ReportWriteError(out, SeriesName(*out, 0), error);
    Free(out);
    return nullptr;
  }
  return out;
}

// Once a write has failed, each later call returns false without touching the output. palette
// holds 256 red, green, blue entries; pixels holds height rows of sourcePitch bytes.
bool OutputWriteFrame(const uint8_t* palette, const uint8_t* pixels, GraphicsOutput* out) {
  if (!out || out->failed) return false;
  bool ok;
  std::string file, aside;
  if (out->kind == kOutputFlic) {
    const uint8_t* frame = pixels;
    if (!out->flicFrame.empty()) {
      const uint32_t flicWidth = (out->width + 3) & ~3u;
      for (uint32_t y = 0; y < out->height; ++y)
        std::memcpy(&out->flicFrame[size_t(y) * flicWidth], pixels + size_t(y) * out->sourcePitch,
                    out->sourcePitch < flicWidth ? out->sourcePitch : flicWidth);
      frame = out->flicFrame.data();
    }
    ok = FlicWriteFrame(out->flic, frame, palette);
  } else {
    // Must come before the next line, which advances counter: both names need the same number.
    aside = AsideName(*out, out->counter);
    file = SeriesName(*out, out->counter++);
    ImageDesc& image = out->image;
    for (uint32_t y = 0; y < out->height; ++y) {
      const uint8_t* src = pixels + size_t(y) * out->sourcePitch;
      uint8_t* row = out->row0 + out->imagePitch * int64_t(y);
      // Palette entries run red, green, blue but image rows run blue, green, red, so the entry's
      // bytes are stored in reverse.
      if (out->bits == 24) {
        for (uint32_t x = 0; x < out->width; ++x) {
          const uint8_t* e = palette + 3 * src[x];
          row[3 * x] = e[2];
          row[3 * x + 1] = e[1];
          row[3 * x + 2] = e[0];
        }
      } else {
        std::memcpy(row, src, out->width);
      }
    }
    // The image palette has 4-byte entries in the order blue, green, red, zero. It is rebuilt for
    // each frame, as the palette may change between frames.
    if (out->bits == 8) {
      for (int i = 0; i < 256; ++i) {
        image.palette[4 * i] = palette[3 * i + 2];
        image.palette[4 * i + 1] = palette[3 * i + 1];
        image.palette[4 * i + 2] = palette[3 * i];
        image.palette[4 * i + 3] = 0;
      }
    }
    image.colors = 256;
    image.imgtype = 0;
    const char* n = aside.c_str();
    int result;
    switch (out->kind) {
      case kOutputBmp: result = savebmp(n, &image, 0); break;
      case kOutputJpeg: result = savejpg(n, &image, 100); break;
      case kOutputTga: result = savetga(n, &image, 1); break;
      case kOutputTiff: result = savetif(n, &image, 1); break;
      case kOutputPcx: result = savepcx(n, &image); break;
      default: result = savegif(n, &image); break;
    }
    ok = result == kImageOk;
    // counter has already been advanced, so 1 means the first frame. Its name is kept, and later
    // frames make displayName read like "a000.BMP to a012.BMP".
    if (ok) {
      out->totalBytes += FileSizeByName(n);
      const char* shortName = NameAndExtension(file.c_str());
      if (out->counter == 1) {
        Copy(out->firstName, sizeof out->firstName, shortName);
        Copy(out->displayName, sizeof out->displayName, shortName);
      } else {
        Copy(out->displayName, sizeof out->displayName, std::string(out->firstName) + " to " + shortName);
      }
    }
  }
  // Setting failed also keeps OutputClose from putting any of the series in place. The error
  // number comes from the flic's file, or 0 if it has none, and for images from imagewriteerror.
  if (!ok) {
    out->failed = true;
    if (out->kind == kOutputFlic) ReportWriteError(out, out->displayName, out->flic.file ? out->flic.file->Error() : 0);
    else ReportWriteError(out, file, imagewriteerror());
  }
  return ok;
}

// Finishes the output, frees it and returns the bytes written, or 0 when nothing was delivered.
// Null is accepted. out must not be used afterwards.
uint64_t OutputClose(GraphicsOutput* out) {
  if (!out) return 0;
  uint64_t bytes = 0;
  // A flic is closed even after a failed frame. A series is moved to its final names only if every
  // frame was written and there was at least one.
  if (out->kind == kOutputFlic) bytes = FlicClose(out->flic);
  else if (!out->failed && out->counter > 0 && PutSeriesInPlace(out)) bytes = out->totalBytes;
  if (out->failed) bytes = 0;
  // Only a flic needs a message here: PutSeriesInPlace reports its own errors, and a failed frame
  // was reported when it was written. It must precede Free, which deletes the names used.
  if (!bytes && !out->failed && out->kind == kOutputFlic)  // it could not be finished or put in place
    Report(out->progress, ProgressError,
           WriteErrorText("Error writing the output.", out->displayName, out->flic.error).c_str());
  Free(out);
  return bytes;
}

// Nothing is left to release here, since OutputClose frees each output by itself.
void OutputShutdown() {}
