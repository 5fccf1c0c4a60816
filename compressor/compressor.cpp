// The compressor program: from the command line to the finished file.
#include "compressor.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <utility>

#include "clock/clock.h"
#include "fileid/fileid.h"
#include "fsys/fsys.h"
#include "graphicsinput.h"
#include "movielimits.h"
#include "outfile/outfile.h"
#include "palette.h"
#include "soundpack.h"

// Turns a command line into a movie or into files of another graphics format. CompressorMain takes
// the switches off the line, opens the graphics input, derives the encoder's settings and tries
// the output name: if OutputOpen takes it, the frames go there, else into a movie written under a
// temporary name and moved into place at the end. EncodeFrames works through the frames, and
// WriteVideoFile finishes a movie. Failures are passed on through the shared CancelFlag, and the
// label end releases what was opened, in a fixed order, before the exit code is chosen.
const char* const kSyntaxText =
    "Syntax:  Flivo <Input Graphics File> <FlivoName>[.FVO] [/Switches]\r\n\r\n"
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
    "    an .LST extension.\r\n\r\n"
    "  Normally, Flivoer is used to create .FVO files, but Flivoer can also\r\n"
    "    create output files in other standard formats for further editting.\r\n"
    "    Under Windows, FlivoC can create Flivoer, flic, JPEG, BMP, TGA, TIF,\r\n"
    "      GIF, or PCX output files.\r\n"
    "    Under DOS, FlivoC can create Flivoer or flic output files.\r\n";

// The limits named here are enforced elsewhere, those of /N and /K in RateValueAccepted and the
// likes of /A, /Z and /L in GetCompressorSwitches, so a change there has to be made here too.
const char* const kSwitchText1 =
    "\r\n  Switches (1 of 2):\r\n"
    "    /N# - Specify the compression ratio for regular frames:\r\n"
    "            1000 and  up: Data rate to compress to (in bytes per second).\r\n"
    "               0 to  100: Compress under this % of error.\r\n"
    "              -1 to -200: Compress to this % of the original file size.\r\n"
    "            -401 to -600: Compress to this % of each frame's size.\r\n"
    "    /K# - Specify the compression ratio for key frames (as above).\r\n"
    "    /J# - Specify minimum key frame frequency.\r\n"
    "    /A# - Auto key frame at what percentage of change (95% default).\r\n"
    "    /Z# - Height compression: 1=interlace or 2=double.\r\n"
    "    /G  - Create a ring frame for faster looping playback.\r\n"
    "    /M  - If compressing to a non-Flivo file, then mixed in original frames.\r\n"
    "    /V  - Compress every other frame beginning with frame 2.\r\n"
    "    /S# - Specifies the starting frame.\r\n"
    "    /E# - Specifies the ending frame.\r\n"
    "    /F# - Override the output frame rate.\r\n"
    "    /L# - Sound compression lossy level: 0 to 9 (lossless to very lossy).\r\n"
    "            Use -1 to not process the sound data in the input file.\r\n"
    "    /R# - Force the output data rate (11025, 22050, 44100).\r\n"
    "    /B# - Force the output bits (8 or 16).\r\n"
    "    /C# - Force the output channels (1=mono, 2=stereo).\r\n";

const char* const kSwitchText2 =
    "\r\n  Switches (2 of 2):\r\n"
    "    /Q# - Number of colors to shrink (quantize) to.\r\n"
    "    /I# - Index to start the new palette at (default=centered).\r\n"
    "    /U# - How often to write out a new palette (in frames).\r\n"
    "    /T# - Halftone control:\r\n"
    "        /T0 - Halftone input file if it contains high-color graphics (default).\r\n"
    "        /T1 - Always halftone the input file.\r\n"
    "        /T2 - Never halftone the input file.\r\n"
    "    /D# - Windows system colors control:\r\n"
    "        /D0 - Copy Windows system colors if a new palette is created (default).\r\n"
    "        /D1 - Always copy in the Windows system colors.\r\n"
    "        /D2 - Never copy in the Windows system colors.\r\n"
    "    /P# - 8-bit input file palette control:\r\n"
    "        /P0 - Copy the existing 8-bit input palettes (default).\r\n"
    "        /P1 - Create a new best-case palette.\r\n"
    "        /P2 - Create new best-case palettes whenever the input palette changes.\r\n"
    "    /X# - Specifies the sub-frame left coordinate.\r\n"
    "    /Y# - Specifies the sub-frame top coordinate.\r\n"
    "    /W# - Specifies the sub-frame width.\r\n"
    "    /H# - Specifies the sub-frame height.\r\n"
    "    /O  - Automatically overwrite the output file.\r\n"
    "    /&filename - Specifies a graphics file to get the palette from.\r\n"
    "    /@filename - Use hint file for frame specific compression options.  Format:\r\n"
    "        StartFrame  EndFrame  DataRate  KeyFrame(0/1)";

namespace {

constexpr const char* kBanner = "Flivoer compressor.  Version 1.0";
constexpr const char* kCaption = "Flivo";
// Stands for a switch that is absent. It lies outside all accepted values, so /L0 or /L-1 still
// counts as given.
constexpr int32_t kNotGiven = INT32_MIN;

// FrameSource over the graphics input.
class GraphicsSource : public FrameSource {
 public:
  // The input is borrowed: it has to stay open as long as this object is used, and CompressorMain
  // closes it only after the source is gone.
  explicit GraphicsSource(GraphicsInput* in) : in_(in) {}
  // Failed is looked at after the read, so an error during the read ends the frames just as the
  // end of the input does.
  bool Next() override { return GraphicsNextFrame(in_) && !in_->Failed; }
  void Rewind() override { GraphicsRewind(in_); }
  const uint8_t* Pixels() const override { return in_->Pixels; }
  const uint8_t* Palette() const override { return in_->Palette; }
  uint32_t FrameBytes() const override { return in_->FrameBytes; }
  bool PaletteBuilt() const override { return in_->PaletteBuilt != 0; }
  // The name alone is not enough: the palette mode, the interval and the system colour mode are
  // overridden with it, in place of what the switches asked for. A name too long for the field is
  // cut.
  void UsePaletteFile(const char* name) override {
    std::snprintf(in_->PaletteFile, sizeof in_->PaletteFile, "%s", name);
    in_->PaletteMode = 0;
    in_->PaletteEvery = 65536;
    in_->SystemColorMode = 2;
  }
  void SetLabel(const char* label) override { std::snprintf(in_->Label, sizeof in_->Label, "%s", label); }

 private:
  GraphicsInput* in_;
};

// The flag is only ever set, never cleared, so several calls can share one and it then tells
// whether at least one of the switches was there.
int32_t SwitchNumber(int32_t def, char letter, char* line, bool* given) {
  const int32_t v = GetSwitchNumber(kNotGiven, letter, line);
  if (v == kNotGiven) return def;
  if (given) *given = true;
  return v;
}

// True when the output names the input or any file it reads (list and
// series members, the palette file).
bool OutputIsAnInput(GraphicsInput* in, const char* output, const char* paletteFile) {
  if (PlatformSameFile(output, in->Name)) return true;
  if (paletteFile[0] && PlatformSameFile(output, paletteFile)) return true;
  if (in->Kind != kGraphicsList) return false;
  // Walk the members once; the walk ends where the reader starts again.
  char name[kGraphicsNameChars];
  int32_t first, last;
  bool same = false;
  // The count is a bound for a list that never reports its end; normally the break below ends the
  // walk.
  for (uint32_t n = 0; n < 1000000; ++n) {
    const bool member = NextSeriesName(in, name, &first, &last);
    if (!member && name[0] == 0) break;
    // A match does not end the walk. NextSeriesName moves the reader's own position, and stopping
    // halfway would leave the input to start in the middle of its list.
    if (!same && PlatformSameFile(output, name)) same = true;
  }
  return same;
}

// A new file of our own (created exclusively) in dir, open for writing with
// a buffer of bufferSize bytes; null, with the system's reason in *error,
// when it cannot be made. *created tells whether a file was left to remove.
std::unique_ptr<BufFile> OpenTemporary(const char* prefix, const char* dir, char* name, uint32_t bufferSize,
                                       bool* created, int* error) {
  const int h = CreateTempFile(prefix, dir, name, kMaxPath, error);
  if (h == kNoFile) return nullptr;
  // The exclusive creation has claimed the name; the file is now closed and opened again by name
  // through BufFile. From here on it exists on disk, so the caller is told to remove it even when
  // the second opening fails.
  PlatformFileClose(h);
  *created = true;
  auto file = std::make_unique<BufFile>(-int32_t(bufferSize));
  if (!file->Open(name, FileAccess::ReadWrite)) {
    *error = errno;
    return nullptr;
  }
  return file;
}

// Reports and sets CancelFlag in one go, so a caller has only to jump to end afterwards.
void CreateError(const char* text, const char* output, int error) {
  StatusMessage(true, WriteErrorText(text, output, error).c_str());
  CancelFlag = true;
}

// The frame period as a fraction (num / den 10-microsecond units) as exact
// as the input or /F tells it: a rate code holds whole units only, so 15 or
// 30000/1001 frames a second would lose a little sound with every frame.
struct ExactPeriod {
  // At 15 frames a second the period is 100000 / 15 = 6666.67 units, while RateCodeFor gives 6666;
  // over 1500 frames that is 1000 units, or 10 ms.
  uint64_t num, den;
};

ExactPeriod ExactPeriodOf(int32_t frameRate, const GraphicsInput* in, int32_t rateCode) {
  // A positive /F is frames a second and wins over the input. A negative one already states a
  // period in whole units, so it falls through to the rate code, as does an AVI whose rate or
  // scale is 0, which would leave a zero in the fraction.
  if (frameRate > 0) return {100000, uint64_t(frameRate)};
  if (frameRate == 0 && in->Kind == kGraphicsAvi && in->AviRate && in->AviScale)
    return {uint64_t(100000) * in->AviScale, in->AviRate};
  return {PeriodOf(rateCode), 1};
}

// Milliseconds from the input's start to the start of frame, rounded down
// or up.
uint64_t FrameTimeMs(uint64_t frame, ExactPeriod p, bool up) {
  // One millisecond is 100 units, hence the factor in den. Frame 10 at 15 frames a second is
  // 1000000 / 1500 = 666.67, so 666 rounded down and 667 rounded up. With an AVI's scale in num
  // the product can pass 64 bits, which is why it is formed in 128.
  const unsigned __int128 units = (unsigned __int128)frame * p.num, den = (unsigned __int128)p.den * 100;
  const unsigned __int128 ms = (units + (up ? den - 1 : 0)) / den;
  // SoundPackOpen takes its times as signed 32-bit values, so longer times stop at the largest of
  // these.
  return ms > INT32_MAX ? INT32_MAX : uint64_t(ms);
}

// Both kinds of percentage count here, of the whole file and of each frame's size, though
// ConvertPercentRate changes only the first.
bool IsPercentRate(int32_t v) { return (v >= -200 && v <= -1) || (v >= -600 && v <= -401); }

}  // namespace

// One number carries four meanings by its range, as the /N help lists them. The gaps between, -400
// to -201 and 101 to 999, belong to none and are refused.
bool RateValueAccepted(int32_t v) { return (v >= -600 && v <= -401) || (v >= -200 && v <= 100) || v >= 1000; }

// Reading a switch takes it off the line, and whatever is left at the end is reported as a
// problem. A new switch must therefore be read before that last check. Of several mistakes only
// the first is kept in problem.
void GetCompressorSwitches(char* line, CompressorSwitches* s) {
  const int32_t j = GetSwitchNumber(0, 'J', line);
  // Without /J, or with /J0, key frames are not placed by interval at all.
  s->keyInterval = j == 0 ? kNeverKeyFrame : uint32_t(j);
  s->mixOriginal = GetSwitchFlag('M', line);
  const int32_t z = GetSwitchNumber(0, 'Z', line);
  s->yMode = uint32_t(z);
  const int32_t a = GetSwitchNumber(95, 'A', line);
  s->autoKey = uint32_t(a);
  // The defaults are of different kinds: 240000 is a data rate in bytes per second, 20 a
  // percentage of error.
  s->rateN = GetSwitchNumber(240000, 'N', line);
  s->rateK = GetSwitchNumber(20, 'K', line);
  const std::pair<char, int32_t> values[] = {{'J', j}, {'Z', z}, {'A', a}, {'N', s->rateN}, {'K', s->rateK}};
  // The entries must keep the order of values, since the loop pairs them by index. The signed
  // locals are tested, because a negative /J, /Z or /A has already become a huge unsigned number
  // in s. For example /N500 stops with "Switch /N500 is out of range."
  const bool accepted[] = {j >= 0, z >= 0 && z <= 2, a >= 0 && a <= 100, RateValueAccepted(s->rateN),
                           RateValueAccepted(s->rateK)};
  for (size_t i = 0; i < std::size(values); ++i) {
    if (accepted[i] || s->syntaxError) continue;
    s->syntaxError = true;
    s->problem = std::string("Switch /") + values[i].first + std::to_string(values[i].second) + " is out of range.";
  }
  s->everyOther = GetSwitchFlag('V', line);
  s->frameRate = GetSwitchNumber(0, 'F', line);
  uint32_t period = 0;
  // The input is not open yet, so 0 stands in for its rate and only what /F itself asks for is
  // judged; the input's own rate is checked in CompressorMain.
  if (!FramePeriodOfCode(RateCodeFor(s->frameRate, 0), &period) && !s->syntaxError) {
    s->syntaxError = true;
    s->problem = "Switch /F" + std::to_string(s->frameRate) + " is out of range.";
  }
  s->ring = GetSwitchFlag('G', line);
  char hint[kHintNameChars + 1];
  if (GetSwitchString("", hint, sizeof hint, '@', line)) {
    const char* name = hint;
    // A star before the name asks for the hint file to be deleted at the end of the run; it is not
    // part of the name.
    if (*name == '*') {
      s->deleteHint = true;
      ++name;
    }
    const size_t n = std::strlen(name);
    // The copy includes the closing zero, so a name must be shorter than the field. A longer one
    // is reported and hintFile is left as it was.
    if (n < sizeof s->hintFile) std::memcpy(s->hintFile, name, n + 1);
    else ProgressReport(ProgressError, "The hint file name is too long.");
  }
  s->overwrite = GetSwitchFlag('O', line);
  GetGraphicsSwitches(s->paletteFile, &s->halftone, &s->systemColours, &s->colours, &s->start, &s->every,
                      &s->paletteMode, &s->last, &s->first, &s->height, &s->width, &s->y, &s->x, line);
  // Shared by the four calls below.
  bool given = false;
  s->lossy = SwitchNumber(0, 'L', line, &given);
  s->channels = SwitchNumber(0, 'C', line, &given);
  s->bits = SwitchNumber(0, 'B', line, &given);
  s->rate = SwitchNumber(0, 'R', line, &given);
  s->soundSwitchGiven = given;
  // 0 keeps the input sound's format; values that mean nothing are refused.
  // /L is a level 0..9, or -1 for no sound.
  const std::pair<char, int32_t> sound[] = {{'L', s->lossy}, {'C', s->channels}, {'B', s->bits}, {'R', s->rate}};
  // The rate is tried with one channel and 8 bits, so this test does not depend on what /C and /B
  // say.
  const bool soundAccepted[] = {s->lossy >= -1 && s->lossy <= 9, s->channels >= 0 && s->channels <= 2,
                                s->bits == 0 || s->bits == 8 || s->bits == 16,
                                SoundFormatUsable(1, 8, uint32_t(s->rate)) || s->rate == 0};
  for (size_t i = 0; i < std::size(sound); ++i) {
    if (soundAccepted[i] || s->syntaxError) continue;
    s->syntaxError = true;
    s->problem = std::string("Switch /") + sound[i].first + std::to_string(sound[i].second) + " is out of range.";
  }
  if (SwitchLeftOnLine(line) && !s->syntaxError) {
    s->syntaxError = true;
    s->problem = SwitchProblem(line);
  }
}

// Negative codes are a period in 10-microsecond units. Frames a second are divided out, 25 giving
// -4000; -1 to -1500 are taken as milliseconds, so -40 also gives -4000; anything below -1500 is
// already a code and passes unchanged.
int32_t RateCodeFor(int32_t frameRate, int32_t inputRate) {
  if (frameRate == 0) return inputRate;
  if (frameRate < -1500) return frameRate;
  if (frameRate < 0) return frameRate * 100;
  return -100000 / frameRate;
}

int32_t ConvertPercentRate(int32_t value, uint32_t period, uint64_t fileSize, uint32_t frameCount) {
  // Qualities, data rates and the per-frame percentages pass through unchanged, and so does a
  // percentage when the period or the frame count is 0 and there is nothing to divide by.
  if (value > -1 || value < -200 || period == 0 || frameCount == 0) return value;
  // Frames a second and bytes a frame are both held times 100 to keep two decimals, and with the
  // percent that makes the divisor 1000000. For -50 on 9000000 bytes in 100 frames of period 4000:
  // q is 2500, b is 9000000, and the result 1125000 bytes a second, half of 90000 * 25.
  const int64_t q = 10000000 / int64_t(period);
  const uint64_t b = fileSize * 100 / frameCount;
  uint64_t bytes = b * uint64_t(-int64_t(value) * q) / 1000000;
  // The result is a data rate: keep it out of the quality range and in 31 bits.
  if (bytes < 101) bytes = 101;
  if (bytes > INT32_MAX) bytes = INT32_MAX;
  return int32_t(bytes);
}

// Sizes and fills the per-frame tables even when there is no hint file, so it has to run before
// encoding in any case. False means only that the file did not open; the tables then hold the
// defaults and the run can go on.
bool ReadHintFile(CompressorRun& run, const char* name) {
  // -1 means that the frame has no rate of its own.
  run.frameRates.assign(run.s.frames, -1);
  run.keyFrameMarks.assign(run.s.frames, 0);
  if (!run.keyFrameMarks.empty()) run.keyFrameMarks[0] = 1;
  run.lastKeyFrame = 0;
  if (!name || !name[0]) return true;
  BufFile f(512);
  if (!f.Open(name)) return false;
  // Hint files use the input's frame numbers, counted from 1, while the tables start at 0 with the
  // first frame compressed. The sum is formed in 64 bits so that it cannot wrap.
  const uint64_t lowest = run.s.firstFrameNumber, limit = lowest + run.s.frames;
  char line[128], token[128];
  while (!f.AtEnd()) {
    f.ReadTextLine(line, 127);
    // Each call takes one token off the front of the line. A line with nothing after its first
    // number gives no range and is skipped.
    if (!NextListToken(line, token, sizeof token) || !token[0] || !line[0]) continue;
    uint32_t start = uint32_t(std::strtoul(token, nullptr, 10));
    NextListToken(line, token, sizeof token);
    uint32_t end = uint32_t(std::strtoul(token, nullptr, 10));
    if (start > end) std::swap(start, end);
    uint64_t count = 0;
    // The end is cut to the last frame. With frames 10 to 19, the line "15 40" gives min(40, 19) -
    // 15 + 1 = 5 frames, table entries 5 to 9.
    if (start < limit && start >= lowest) count = std::min<uint64_t>(end, limit - 1) - start + 1;
    // Text that is not a number reads as 0, which is no frame number, so headings and remarks drop
    // out here.
    if (start == 0 || count == 0) continue;
    const uint64_t index = start - lowest;
    bool rateGiven = false, keyGiven = false;
    int32_t rate = -1, key = 0;
    // A star, a missing token or -1 leaves the setting as it stands: "5 10 * 1" makes key frames
    // without touching the rates.
    if (NextListToken(line, token, sizeof token) && token[0] && std::strcmp(token, "*") != 0) {
      rate = int32_t(std::strtol(token, nullptr, 10));
      rateGiven = rate != -1;
    }
    if (NextListToken(line, token, sizeof token) && token[0] && std::strcmp(token, "*") != 0) {
      key = int32_t(std::strtol(token, nullptr, 10));
      keyGiven = key != -1;
    }
    // Where ranges overlap, the later line wins.
    for (uint64_t k = index; k < index + count; ++k) {
      if (rateGiven) run.frameRates[k] = rate;
      if (keyGiven) run.keyFrameMarks[k] = uint8_t(key);
    }
  }
  f.Close();
  // Playback always starts with a whole picture.
  if (!run.keyFrameMarks.empty()) run.keyFrameMarks[0] = 1;
  return true;
}

int CompressorMain(int argc, char** argv) {
  static char line[kMaxLine];
  static char input[kMaxPath], output[kMaxPath], temporary[kMaxPath], outputDir[kMaxPath];
  static char blockName[kMaxPath], text[3 * kMaxPath];
  // What the cleanup at end touches is declared up here, because a goto may not jump past an
  // initialised variable into its scope. The same rule is why the steps below sit in blocks of
  // their own.
  bool syntax = false, outputCreated = false;
  GraphicsInput* in = nullptr;
  GraphicsOutput* out = nullptr;
  SoundPack* sound = nullptr;
  std::unique_ptr<GraphicsSource> source;
  std::unique_ptr<CompressorRun> run;
  std::unique_ptr<BufFile> blockStream, file;
  bool blockStreamCreated = false;
  CompressorSwitches sw;
  uint32_t startTime = 0;

  if (!ToolStartUp(argc, argv, line, sizeof line)) return ToolExitCode(false);
  StatusOpen(kBanner, kCaption);
  GetCompressorSwitches(line, &sw);
  // The line holds the switch arguments alone: text left there was glued to
  // a switch ("/F2.5" leaves ".5").
  if (sw.problem.empty()) sw.problem = SwitchProblem(line);
  {
    // Five characters are held back from the longest name: four for a ".fvo" added later and one
    // for the closing zero.
    char* const names[] = {input, output};
    const char* const roles[] = {"input file name", "output file name"};
    const std::string nameProblem = TakeToolNames(names, roles, 2, kMaxPath - 5);
    if (sw.problem.empty()) sw.problem = nameProblem;
  }
  if (ToolHelpAsked()) {
    const char* const texts[] = {kSyntaxText, kSwitchText1, kSwitchText2};
    const bool errors[] = {true, true, false};
    return ShowToolHelp("", texts, errors, 3);
  }
  if (CancelFlag) goto end;
  if (!sw.problem.empty()) {
    const std::string first = sw.problem + "\r\n\r\n" + kSyntaxText;
    StatusMessage(true, first.c_str());
    StatusMessage(true, kSwitchText1);
    StatusMessage(false, kSwitchText2);
    // Makes the exit code the one for a wrong command line instead of the one for a failed run.
    syntax = true;
    CancelFlag = true;
    goto end;
  }
  in = GraphicsOpen(ProgressReport, "Analyzing", sw.paletteFile, sw.halftone, sw.systemColours, uint32_t(sw.colours),
                    uint32_t(sw.start), uint32_t(sw.every), sw.paletteMode, sw.last, sw.first, uint32_t(sw.height),
                    uint32_t(sw.width), uint32_t(sw.y), uint32_t(sw.x), input);
  if (!in) {
    CancelFlag = true;
    goto end;
  }
  {
    EncoderSettings es;
    es.width = in->Pitch;
    // Frames are coded in rows of blocks 4 pixels high, so 150 lines become 152. With /Z half of
    // them are coded, cut down to a multiple of 4: 152 gives 76, but 148 gives 74 and then 72. The
    // doubled rowStep passes over every other line.
    const uint32_t height = (in->CopyHeight + 3) & ~3u;
    es.codedHeight = sw.yMode ? (height / 2) & ~3u : height;
    es.rowStep = sw.yMode ? 2 * es.width : es.width;
    es.yMode = sw.yMode;
    es.rateCode = RateCodeFor(sw.frameRate, in->FrameRate);
    uint32_t period = 0;
    // A period given with /F has passed this test already, so here only the input's own rate can
    // fail.
    if (!FramePeriodOfCode(es.rateCode, &period)) {
      StatusMessage(true, "The input's frame period is longer than a minute: give a frame rate with /F.");
      CancelFlag = true;
      goto end;
    }
    // With a period of 0 ConvertPercentRate would hand the percentage back unconverted.
    if (period == 0 && (IsPercentRate(sw.rateN) || IsPercentRate(sw.rateK))) {
      StatusMessage(true, "A percentage data rate needs a frame rate: the input has none, give one with /F.");
      CancelFlag = true;
      goto end;
    }
    es.rateN = ConvertPercentRate(sw.rateN, period, in->FileSize, in->FrameCount);
    es.rateK = ConvertPercentRate(sw.rateK, period, in->FileSize, in->FrameCount);
    es.keyInterval = sw.keyInterval;
    es.autoKeyPercent = sw.autoKey;
    es.firstFrameNumber = in->FirstFrame + 1;
    // The ring frame is added before the halving for /V: 10 frames and a ring frame make 11 / 2 =
    // 5. A single frame without /G comes to 0 and is refused below.
    es.frames = in->FrameCount + (sw.ring ? 1 : 0);
    if (sw.everyOther) es.frames /= 2;
    es.ring = sw.ring && es.frames >= 2;  // a ring frame needs a frame to follow
    es.everyOther = sw.everyOther;
    es.mixOriginal = sw.mixOriginal;
    es.windowStart = uint32_t(sw.start);
    es.windowCount = uint32_t(sw.colours);
    // A coded height of 0 does occur: 4 lines with /Z give 2, which is cut down to 0.
    if (es.width == 0 || es.codedHeight == 0 || es.frames == 0) {
      StatusMessage(true, es.frames == 0 ? "No frames to compress." : "The frame is too small to compress.");
      CancelFlag = true;
      goto end;
    }
    if (!MovieHeaderAccepted(es, 0, 0)) {
      const std::string text = "The frame (" + std::to_string(es.width) + " x " + std::to_string(es.codedHeight) +
                               " coded) is larger than a Flivoer movie can hold: at most " +
                               std::to_string(kMaxFrameSide) + " pixels a side and " +
                               std::to_string(kMaxFramePixels) + " in all. Give a part with /W and /H.";
      StatusMessage(true, text.c_str());
      CancelFlag = true;
      goto end;
    }
    if (!OutputNotAFolder(output)) goto end;  // a folder's name gets no extension
    // A device (/dev/null) takes a Flivoer file under its own name.
    const bool device = PlatformIsDevice(output);
    // The extension has to be in place before the checks that follow, which need the final name:
    // with the input "a.fvo" and the output "a", only the completed name shows that the two are
    // the same file.
    if (!FindExtension(output) && !device) std::strncat(output, ".fvo", sizeof output - std::strlen(output) - 1);
    if (OutputIsAnInput(in, output, sw.paletteFile)) {
      StatusMessage(true, "Output filename must be different than the input filename.");
      CancelFlag = true;
      goto end;
    }
    if (!OutputReplaceable(output)) goto end;
    PlatformTempFolderFor(output, outputDir, sizeof outputDir);
    std::snprintf(es.outputDir, sizeof es.outputDir, "%s", outputDir);
    std::snprintf(es.outputName, sizeof es.outputName, "%s", output);
    // With /M every frame is written twice: as delivered and as coded.
    if (!device)
      out = OutputOpen(kOutputProbe | (sw.overwrite ? kOutputOverwrite : 0), ProgressReport, es.rateCode, in->Pitch,
                       es.codedHeight, es.width, es.frames, output, es.frames * (es.mixOriginal ? 2 : 1));
    // A null out by itself means that a movie is to be written, so a failed opening can be told
    // from it only by the flag.
    if (CancelFlag) goto end;
    // The source borrows in, and the run borrows the source and out; the cleanup takes them apart
    // in the opposite order.
    source = std::make_unique<GraphicsSource>(in);
    run = std::make_unique<CompressorRun>(source.get(), es, ProgressReport);
    run->output = out;
    // Without /O a movie is put in place over a file only after a yes to the
    // question; where there was none, nothing another run put there meanwhile
    // is replaced.
    const bool replace = sw.overwrite || PlatformPathExists(output);
    if (!out) {
      if (!sw.overwrite && !AskOverwrite(output)) {
        CancelFlag = true;
        goto end;
      }
      int error = 0;
      blockStream = OpenTemporary("fvo", outputDir, blockName, kBlockStreamBuffer, &blockStreamCreated, &error);
      if (!blockStream) {
        CreateError("Error creating temporary file.", output, error);
        goto end;
      }
      run->blockStream = blockStream.get();
    }
    if (!ReadHintFile(*run, sw.hintFile)) {
      // The run goes on with the default settings, but not without a word.
      const std::string warning = std::string("Warning: cannot read the hint file ") + sw.hintFile + ": " +
                                  OpenFailureCause(sw.hintFile, "not a text file") +
                                  ". Compressing with the default settings.";
      StatusWarning(warning.c_str());
    }
    if (!out) {
      // Written under a new name beside the output, put in place at the end.
      int error = 0;
      file = OpenTemporary("flv", outputDir, temporary, kOutputBuffer, &outputCreated, &error);
      if (!file) {
        CreateError("Error creating Flivoer file.", output, error);
        goto end;
      }
      run->file = file.get();
      for (int t = 0; t < 4; ++t) {
        // Each tree is tied to the movie file, which must therefore be open by now.
        run->trees[t] = std::make_unique<HuffTree>(file.get(), false);
        if (!run->trees[t]->Valid()) {
          CancelFlag = true;
          goto end;
        }
      }
      // The input's own sound becomes track 0: the frames' time range, the
      // /C, /B and /R format, repeated with the ring frame's loop. The range
      // starts at or before the first frame and ends at or after the last
      // one's end, so no sample of it is lost to rounding; the track is as
      // long as the range read.
      if (sw.lossy >= 0 && sw.lossy <= 9) {
        // Ten frames into a 15 frames a second input, with 20 frames to compress, the range runs
        // from 666 to 2000 ms and is 1334 ms long.
        const uint64_t period = PeriodOf(run->s.rateCode);
        const ExactPeriod exact = ExactPeriodOf(sw.frameRate, in, run->s.rateCode);
        const uint64_t startMs = FrameTimeMs(in->FirstFrame, exact, false);
        const uint64_t endMs = FrameTimeMs(uint64_t(in->FirstFrame) + in->FrameCount, exact, true);
        const uint64_t lengthMs = endMs - startMs;
        sound = SoundPackOpen(nullptr, 0, 0, 0, int32_t(endMs), int32_t(startMs), uint32_t(std::max(sw.channels, 0)),
                              uint32_t(std::max(sw.bits, 0)), uint32_t(std::max(sw.rate, 0)), uint32_t(lengthMs), 0,
                              sw.ring, false, uint32_t(sw.lossy), file.get(), input);
        if (sound) {
          const SoundSource& src = *sound->Source;
          // The first frame carries a second of sound and its own period's
          // (or the whole sound when it is shorter).
          const uint64_t perSecond = uint64_t(src.Rate) * src.BlockSize;
          // 22050 Hz, 16-bit stereo is 88200 bytes a second; at a period of 6667 a frame has 5880
          // of them, so the first chunk holds 94080. Checking here stops the run before any frame
          // is encoded.
          if (std::min<uint64_t>(period * perSecond / 100000 + perSecond, sound->LengthLeft) + 3 > kMaxTrackChunk) {
            StatusMessage(true, "The sound of one frame would be more than a Flivoer track can hold (16 MB): "
                                "give a lower sound rate with /R or a higher frame rate with /F.");
            CancelFlag = true;
            goto end;
          }
          // Dividing by 133333 instead of 100000 takes three quarters of a frame's sound, 4410 of
          // 5880 bytes, as the estimate.
          run->s.audioEstimate = uint32_t(uint64_t(src.Rate) * src.BlockSize * period / 133333);
          run->sound = sound;
        }
      }
    }
    startTime = PlatformTimeMs();
    EncodeFrames(*run);
    if (CancelFlag) goto end;
    char elapsed[48];
    if (!out) {
      WriteVideoFile(*run);
      if (CancelFlag) goto end;
      int error = 0;
      // Buffered data may reach the disk only now, so a full disk can show up here. The commit is
      // tried only after a clean close, and a failure leaves the old file under the output name.
      const bool closed = file->Close();
      if (!closed) error = file->Error();
      if (!closed || !PlatformTempCommit(temporary, output, &error, replace)) {
        CreateError("Error writing Flivoer file.", output, error);
        goto end;
      }
      // The temporary name is no longer ours to remove.
      outputCreated = false;
      StatusOutputInPlace();
      const uint64_t outBytes = run->outputBytes ? run->outputBytes : 1;
      // The ratio is held in tenths: 9000000 bytes down to 2500000 gives 36, printed as 3.6:1.
      const uint64_t ratio = in->FileSize * 10 / outBytes;
      ElapsedText(PlatformTimeMs() - startTime, elapsed);
      std::snprintf(text, sizeof text, "Flivoed in %s.  From %" PRIu64 " To: %" PRIu64 " (%" PRIu64 ".%" PRIu64 ":1).",
                    elapsed, in->FileSize, run->outputBytes, ratio / 10, ratio % 10);
      StatusText(text);
    } else {
      // The name is copied out first, since out is not used again once it is closed.
      char display[sizeof out->displayName];
      std::snprintf(display, sizeof display, "%s", out->displayName);
      const uint64_t written = OutputClose(out);
      // Cleared so that the cleanup does not close it a second time and the run keeps no pointer
      // to it.
      out = nullptr;
      run->output = nullptr;
      if (written == 0) {
        // If the flag is already set, the cause has been dealt with before and no second message
        // is shown.
        if (!CancelFlag) StatusMessage(true, WriteErrorText("Error writing the output.", output, 0).c_str());
        CancelFlag = true;
        goto end;
      }
      StatusOutputInPlace();
      ElapsedText(PlatformTimeMs() - startTime, elapsed);
      std::snprintf(text, sizeof text, "Created %s in %s.", display, elapsed);
      StatusText(text);
    }
  }

end:
  // The run outlives the sound pack by a few lines, so its pointer is dropped before the pack is
  // closed.
  if (run) run->sound = nullptr;
  SoundPackClose(sound);
  sound = nullptr;
  if (out) {
    // A failed or cancelled run leaves whatever the name held before.
    if (CancelFlag) out->failed = out->flic.failed = true;
    OutputClose(out);
  }
  if (run) {
    run->output = nullptr;
    DropPaletteFlic(*run);
  }
  if (file) file->Close();
  // After a successful commit the flag is false and the movie stays; in other cases the unfinished
  // file goes. The block stream is scratch data and is removed either way, each file being closed
  // first.
  if (outputCreated) PlatformTempRemove(temporary);
  if (blockStream) blockStream->Close();
  if (blockStreamCreated) PlatformTempRemove(blockName);
  if (sw.deleteHint && sw.hintFile[0]) PlatformFileRemove(sw.hintFile);
  // The run still points to the source and to both files, and the source to the input, so they are
  // released in this order and in is closed last.
  run.reset();
  source.reset();
  GraphicsClose(in);
  StatusClose(!CancelFlag);
  GraphicsAviExit();
  OutputShutdown();
  SoundAviExit();
  if (syntax) return kExitSyntax;
  return ToolExitCode(!CancelFlag);
}
