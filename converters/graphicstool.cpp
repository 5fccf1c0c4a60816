/*
 * Runs one conversion from the command line to the finished output: switches and names are parsed,
 * the input is opened, the output name is checked, and then frames are pulled from the input and
 * written one at a time. The input object holds the current palette and pixels, which the loop
 * hands straight to the output module. CancelFlag is the stop signal shared with the other
 * modules, and both the loop and the exit code depend on it. Once the input has been asked for,
 * every exit passes through the end label.
 */
#include "graphicstool.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "clock/clock.h"
#include "file/file.h"
#include "graphicsinput.h"
#include "graphicsoutput.h"
#include "outputfile.h"
#include "palette.h"

namespace {

const char kSyntaxText[] =
    "Syntax:  PixTool <Input Graphics File> <Output Graphics File> [/Switches]\r\n\r\n"
    "  Under Windows, input graphics files can be flics, AVIs, JPEGs, BMPs,\r\n"
    "    TGAs, TIFs, GIFs, PCXs, Flivos or Lists. \r\n\r\n"
    "  Under DOS, input files can be flics, Flivos, or Lists.\r\n\r\n"
    "  You can process a series of input graphics files by specifing the input\r\n"
    "    filename with this type of syntax:  \"Exam???.BMP*1-149\".  This filename\r\n"
    "    would cause \"Exam001.BMP\" through \"Exam149.BMP\" to be processed.\r\n\r\n"
    "  List files are simply text files that contain a list of files to be\r\n"
    "    processed.  You should list one graphics file or series per line.\r\n"
    "    In addition, you can use /S and /E switches on each line to specify a\r\n"
    "    subset of frames in each graphics file to process.  List files must have\r\n"
    "    an .LST extension.\r\n";

const char kSwitchText[] =
    "\r\nSwitches:\r\n"
    "  /Q# - Number of colors to shrink (quantize) to.\r\n"
    "  /I# - Index to start the new palette at (default=centered).\r\n"
    "  /U# - How often to write out a new palette (in frames).\r\n"
    "  /T# - Halftone control:\r\n"
    "        /T0 - Halftone input file if it contains high-color graphics (default).\r\n"
    "        /T1 - Always halftone the input file.\r\n"
    "        /T2 - Never halftone the input file.\r\n"
    "  /D# - Windows system colors control:\r\n"
    "        /D0 - Copy Windows system colors if a new palette is created (default).\r\n"
    "        /D1 - Always copy in the Windows system colors.\r\n"
    "        /D2 - Never copy in the Windows system colors.\r\n"
    "  /P# - 8-bit input file palette control:\r\n"
    "        /P0 - Copy the existing 8-bit input palettes (default).\r\n"
    "        /P1 - Create a new best-case palette.\r\n"
    "        /P2 - Create new best-case palettes whenever the input palette changes.\r\n"
    "  /X# - Specifies the sub-frame left coordinate.\r\n"
    "  /Y# - Specifies the sub-frame top coordinate.\r\n"
    "  /W# - Specifies the sub-frame width.\r\n"
    "  /H# - Specifies the sub-frame height.\r\n"
    "  /S# - Specifies the starting frame.\r\n"
    "  /E# - Specifies the ending frame.\r\n"
    "  /F# - Override the output frame rate.\r\n"
    "  /O  - Automatically overwrite the output file.\r\n"
    "  /&filename - Specifies a file to get the palette from.";

// Milliseconds at the first progress text. Zero means no such text has come yet, and the closing
// message then shows an elapsed time of zero.
uint32_t g_startTime = 0;

// The name the output module will write the next series file under.
std::string NextSeriesFile(const GraphicsOutput* out) {
  // The counter is padded on the left to the set width and is never cut: with three digits, 7
  // gives 007 and 1000 stays 1000. A width of zero leaves the number out.
  std::string digits = std::to_string(out->counter);
  if (digits.size() < out->digits) digits.insert(0, out->digits - digits.size(), '0');
  return std::string(out->base) + (out->digits ? digits : "") + out->extension;
}

// True when the file about to be written is one the input reads: the
// input itself, its current list or series member, or the palette file.
bool WritesOverInput(const char* file, const char* typedInput, const GraphicsInput* in, const char* paletteFile) {
  // SameFile is false for an empty name, so a run without a palette file finds no match there.
  if (SameFile(file, typedInput) || SameFile(file, in->Name) || SameFile(file, paletteFile)) return true;
  for (const GraphicsInput* m = in->Member; m; m = m->Member)
    if (SameFile(file, m->Name)) return true;
  return false;
}

}  // namespace

bool GraphicsProgress(int32_t type, const char* text) {
  if (!g_startTime && (type == ProgressThrottled || type == ProgressNow)) g_startTime = PlatformTimeMs();
  return ProgressReport(type, text);
}

int32_t GraphicsRateCode(int32_t frameRate, int32_t inputRate) {
  // For a non-zero value the result is a negated frame period in units of 10 microseconds. 30
  // gives -100000 / 30 = -3333, about 33 milliseconds; -40 gives -4000, which is 40 milliseconds;
  // -1500 gives -150000, while -1501 is passed on unchanged.
  if (frameRate < -1500) return frameRate;
  if (frameRate < 0) return frameRate * 100;
  if (frameRate > 0) return -100000 / frameRate;
  return inputRate;
}

int GraphicsToolMain(int argc, char** argv) {
  static char line[kMaxLine];
  if (!ToolStartUp(argc, argv, line, sizeof line)) return kExitSyntax;
  StatusOpen("PixTool 1.0 for Linux: graphics conversion and colour reduction", "Graphics Processor");
  FlivoBindAllocator(AlignedAlloc);

  const bool overwrite = GetSwitchFlag('O', line);
  const int32_t frameRate = GetSwitchNumber(0, 'F', line);
  static char paletteFile[kPaletteFileChars];
  uint8_t halftone, systemColours, paletteMode;
  int32_t colours, start, every, last, first, height, width, y, x;
  GetGraphicsSwitches(paletteFile, &halftone, &systemColours, &colours, &start, &every, &paletteMode, &last, &first,
                      &height, &width, &y, &x, line);
  static char input[kMaxPath], output[kMaxPath];
  char* const names[] = {input, output};
  const char* const roles[] = {"input file name", "output file name"};
  std::string problem = TakeToolNames(names, roles, 2, kMaxPath);
  if (!SwitchProblem(line).empty()) problem = SwitchProblem(line);
  if (CancelFlag && !ToolHelpAsked()) {  // a refused switch value or an over-long name
    StatusClose(false);
    return ToolExitCode(false);
  }
  if (ToolHelpAsked() || !problem.empty()) {
    const char* const texts[] = {kSyntaxText, kSwitchText};
    const bool errors[] = {true, false};
    return ShowToolHelp(ToolHelpAsked() ? "" : problem, texts, errors, 2);
  }

  GraphicsInput* in = GraphicsOpen(GraphicsProgress, "Copying", paletteFile, halftone, systemColours, uint32_t(colours),
                                   uint32_t(start), uint32_t(every), paletteMode, last, first, uint32_t(height),
                                   uint32_t(width), uint32_t(y), uint32_t(x), input);
  // Declared ahead of the first goto because C++ forbids a jump past an initialised variable into
  // its scope. The braces around the later steps keep their locals clear of the same rule.
  GraphicsOutput* out = nullptr;
  bool flic = false, ok = false, replace = false;
  uint64_t bytes = 0;
  if (!in) goto end;
  if (in->Kind == kGraphicsWav || in->SoundMember[0]) {  // a sound gives no pictures to convert, in a list neither
    std::string text = std::string("Error opening: ") + (in->SoundMember[0] ? in->SoundMember : in->Name) +
                       "\r\nA sound file holds no pictures.";
    if (in->SoundMember[0]) text += std::string(" It is listed in ") + in->Name + ".";
    GraphicsProgress(ProgressError, text.c_str());
    goto end;
  }
  if (!OutputNotAFolder(output)) goto end;  // a folder's name gets no extension
  // Must run before the format is chosen: a bare name such as movie becomes movie.flc and so makes
  // a flic, while movie.bmp keeps its extension and makes a series.
  if (!DefaultExtension(output, sizeof output, ".flc")) {
    ProgressReport(ProgressError, "Error: the output name is too long.");
    goto end;
  }
  // A flic is asked about here; the series output checks every name it will write.
  flic = ExtensionIs(output, ".flc") || !FindExtension(output);  // a device's name (/dev/null) takes a flic
  // For a series the overwrite argument is true, so this call asks no question but still refuses a
  // name that belongs to an input.
  if (!OutputAllowed(WritesOverInput(output, input, in, paletteFile), overwrite || !flic, output, &replace)) goto end;
  {
    const int32_t rateCode = GraphicsRateCode(frameRate, in->FrameRate);
    // The output is written aside and put in place when complete; the
    // overwrite question for a flic has been asked above.
    const int flags = overwrite ? kOutputOverwrite : flic ? kOutputOverwrite | (replace ? 0 : kOutputNoReplace) : 0;
    // With /O the flags are overwrite alone. A flic without /O has had its answer, so it also gets
    // overwrite, plus no-replace if nothing had that name when it was checked. A series without /O
    // passes 0.
    out = OutputOpen(flags, GraphicsProgress, rateCode, in->Pitch, in->Height, in->Width, in->FrameCount, output);
    if (!out) goto end;
    // A cancel agreed while the next frame is made leaves that frame unmade.
    while (!in->LastFrame && !CancelFlag && GraphicsNextFrame(in) && !CancelFlag) {
      // A list member or a series file may be the output.
      if (WritesOverInput(flic ? output : NextSeriesFile(out).c_str(), input, in, paletteFile)) {
        // The test sits between making a frame and writing it because the input may have moved to
        // another member and the series name changes with the counter. A match counts as a cancel,
        // so the output is marked failed after the loop.
        StatusMessage(true, kSameFileText);
        CancelFlag = true;
        break;
      }
      if (!OutputWriteFrame(in->Palette, in->Pixels, out)) break;
    }
    if (in->Failed && !CancelFlag) GraphicsProgress(ProgressError, "Error reading the input.");
    // Copied now because displayName is read through out, which must not be used after
    // OutputClose.
    const std::string shown = flic ? std::string(output) : std::string(out->displayName);
    if (CancelFlag) out->failed = out->flic.failed = true;  // the flic is not put in place
    bytes = OutputClose(out);
    out = nullptr;
    if (CancelFlag) goto end;
    if (!bytes) {
      GraphicsProgress(ProgressError, WriteErrorText("Error writing the output.", shown.c_str(), 0).c_str());
      goto end;
    }
    StatusOutputInPlace();
    ok = true;
    char elapsed[64];
    ElapsedText(g_startTime ? PlatformTimeMs() - g_startTime : 0, elapsed);
    const std::string text = "Created " + shown + " in " + elapsed + ".";
    StatusText(text.c_str());
  }

end:
  if (out) OutputClose(out);
  GraphicsClose(in);
  GraphicsAviExit();
  OutputShutdown();
  // Success needs both conditions: ok is set only after the output closed with a non-zero byte
  // count, and a cancel raised later still turns the run into a failure.
  StatusClose(!CancelFlag && ok);
  return ToolExitCode(ok && !CancelFlag);
}
