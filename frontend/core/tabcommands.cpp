/*
 * Turns what the controls of the compressor, graphics and sound tabs show into command lines and
 * has the Workbench run them. Small helpers make the text of one option or a few, a switch builder
 * per tool strings these together, and RunTool puts the tool and input names in front. Stored list
 * indexes pass through ListIndex, so an odd number from the INI file falls back to the first
 * entry; the rate index goes to RateText instead, because -1 has a meaning there. The output box
 * has its own path: ProposeTabOutput fills it on a selection change, and RunTool reports the name
 * a run used. The functions keep no state between calls; the caller owns the records, the proposal
 * base and the output text.
 */
#include "tabcommands.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "fileops.h"
#include "fsys/fsys.h"
#include "paths.h"
#include "text.h"
#include "workbench.h"

#define FLIVO_GRAPHICS_MASK "*.avi;*.flc;*.fli;*.fvo;*.tga;*.bmp;*.jpg;*.pcx;*.tif;*.gif;*.lst"
// Ends with a bar, so the next caption can follow directly. A filter text is a chain of
// caption|mask pairs, and a missing or doubled bar would shift every later pair.
#define FLIVO_GRAPHICS_TYPES                                                                                  \
  "AVI files (*.avi)|*.avi|Flic files (*.flc;*.fli)|*.flc;*.fli|Flivo files (*.fvo)|*.fvo|"                \
  "TGA files (*.tga)|*.tga|BMP files (*.bmp)|*.bmp|JPG files (*.jpg)|*.jpg|PCX files (*.pcx)|*.pcx|"         \
  "TIF files (*.tif)|*.tif|GIF files (*.gif)|*.gif|"

// The mask macro stands twice, first inside the caption's brackets for the user to read, then as
// the mask itself.
const char* const kFlivoFilter = "Graphics files (" FLIVO_GRAPHICS_MASK ")|" FLIVO_GRAPHICS_MASK "|" FLIVO_GRAPHICS_TYPES
                                 "List files (*.lst)|*.lst|WAV files (*.wav)|*.wav|All files *.*|*.*";
const char* const kGraphicsFilter = "Graphics files (" FLIVO_GRAPHICS_MASK ")|" FLIVO_GRAPHICS_MASK
                                    "|" FLIVO_GRAPHICS_TYPES "Lists of graphics files (*.lst)|*.lst|All files *.*|*.*";
const char* const kListInsertFilter = "Graphics files (" FLIVO_GRAPHICS_MASK ")|" FLIVO_GRAPHICS_MASK "|"
                                      FLIVO_GRAPHICS_TYPES "List files (*.lst)|*.lst|All files *.*|*.*";
const char* const kSoundFilter =
    "Sound files (*.avi;*.wav;*.fvo;*.lst)|*.avi;*.wav;*.fvo;*.lst|AVI files (*.avi)|*.avi|WAV files (*.wav)|*.wav|"
    "Flivo files (*.fvo)|*.fvo|List files (*.lst)|*.lst|RAW sound files (*.raw)|*.raw|All files (*.*)|*.*";

namespace {

// Entry 0 is a placeholder that lets the rate list's index be used directly: 2 gives "22050".
constexpr const char* kRateEntries[] = {"", "11025", "22050", "44100"};
// Indexed by the stored OutputType, so the order is part of the settings format. OutputExtension
// repeats the length 8 in its ListIndex calls and its loop; a new entry needs those changed too.
constexpr const char* kTypeExtensions[] = {"fvo", "flc", "bmp", "jpg", "tga", "tif", "pcx", "gif"};
constexpr int kLists3 = 3;  // the three-entry lists (height, palette, quality, channels)

// A list's index as a number switch: given when the entry is not the first.
std::string ListSwitch(char letter, int stored, int count, int factor = 1) {
  // With count 3 and factor 8, stored 2 gives the number 16, while stored 0 or 7 both end as index
  // 0 and count as not given.
  const int i = ListIndex(stored, count);
  return AddSwitchNumber(letter, i > 0, i * factor);
}

// The palette switch: a name that is not the input file's.
std::string PaletteSwitch(const std::string& name, const std::string& listDir) {
  const std::string trimmed = TrimText(name);
  // kInputPaletteName, "The input file.", is a caption and not a file. Comparing in lower case and
  // by part recognises it whatever its capitals or full stop.
  const bool given = !trimmed.empty() && LowerAscii(trimmed).find("input file") == std::string::npos;
  return AddSwitchFileName('&', given, "", trimmed, listDir);
}

// The rate is passed on unchecked because kTypedRate (-1) must survive; ListIndex would turn it
// into 0 and lose the typed rate. Quality counts in steps of 8, so entries 1 and 2 give 8 and 16.
std::string SoundSwitches(int rate, const std::string& typed, int quality, int channels) {
  return AddSwitchText('R', true, RateText(rate, typed)) + ListSwitch('B', quality, kLists3, 8) +
         ListSwitch('C', channels, kLists3);
}

// What SelectInputFiles yields, run as "tool " + names + " " + switches in
// the list's directory; the input and output go to the recent files.
// switches is called only when there is something to run.
// The output name the command uses goes to *output (when given).
template <class Switches>
bool RunTool(Workbench& wb, WorkbenchHost& host, const char* tool, const FileListState& list,
             const std::string& outputText, ListFileSteps* steps, std::string* output, Switches switches) {
  // Checked for a single selected file only. Leaving here or at the empty names below changes
  // neither *output nor the recent files.
  if (list.selected.size() == 1 && !wb.NamesFitOnLine({list.selected.front(), outputText})) return false;
  std::string used;
  // Fills used with the output name that goes into the command, which for a series can differ from
  // outputText.
  const std::string names = SelectInputFiles(host, list, outputText, steps, &used);
  if (names.empty()) return false;
  // The switches are built only now, after the names are settled. Switch texts end in a blank,
  // hence the trimming that follows.
  std::string line = std::string(tool) + " " + names + " " + switches();
  while (!line.empty() && line.back() == ' ') line.pop_back();
  wb.RunCommand(list.directory, line);
  // A refused run (its folder is gone) leaves the output box to the list,
  // which has left the folder.
  if (output) *output = IsDirName(list.directory) ? used : "";
  // front() needs a selected file, so this relies on SelectInputFiles giving no names for an empty
  // selection. Both names are added even when the run was refused; only the return value tells
  // whether the tool started.
  wb.AddRecentFile(AppendBackslash(list.directory) + list.selected.front());
  wb.AddRecentFile(used);
  return wb.lastCommandStarted;
}

}  // namespace

// For a list of 3 entries, 2 stays 2, while 3 and -1 become 0.
int ListIndex(int stored, int count) { return stored >= 0 && stored < count ? stored : 0; }

std::string RateText(int index, const std::string& typed) {
  if (index == kTypedRate) return TrimText(typed);
  // Entry 0 and kEnterRate (4) give no text. The range test also keeps the index inside the
  // four-entry table.
  return index >= 1 && index <= 3 ? kRateEntries[index] : "";
}

bool TypedRateKept(const std::string& typed) {
  const std::string t = TrimText(typed);
  if (t.empty()) return false;
  char* end = nullptr;
  errno = 0;
  const long long v = std::strtoll(t.c_str(), &end, 10);
  // The whole text must be the number: "22050" passes, "22050x" stops at the x and "0" is refused.
  // errno catches values too long for long long, the range test those that do not fit 32 bits.
  return *end == 0 && errno == 0 && v != 0 && v >= INT32_MIN && v <= INT32_MAX;
}

// ---- compressor tab

namespace {

// The one place that maps a type to its field, shared by reading and writing so the two cannot
// drift apart. The pointer leads into s and lives only as long as s does. Type 4 has no value to
// edit and gives null, which both callers test.
std::string* CompressionStore(FlivoSettings& s, bool key, int type) {
  switch (type) {
    case 0:
      return key ? &s.KeyRate : &s.NormalRate;
    case 1:
      return key ? &s.KeyFilePerc : &s.NormalFilePerc;
    case 2:
      return key ? &s.KeyFramePerc : &s.NormalFramePerc;
    case 3:
      return key ? &s.KeyErrorPerc : &s.NormalErrorPerc;
    default:
      return nullptr;
  }
}

}  // namespace

std::string CompressionEditText(const FlivoSettings& s, bool key, int type) {
  // The cast only lets the shared lookup serve a const record; the field is read and not changed.
  const std::string* v = CompressionStore(const_cast<FlivoSettings&>(s), key, type);
  return v ? *v : "";
}

// Typing "85%" under a percentage type stores "85", and "123456" stores "1234". Types without a
// field ignore the text.
void StoreCompressionEdit(FlivoSettings& s, bool key, int type, const std::string& text) {
  std::string* v = CompressionStore(s, key, type);
  if (!v) return;
  *v = type == 0 ? CutCharacters(text, 9) : LeadingDigits(text).substr(0, 4);
}

// Switch letters belong to the tool, not to the program: K is the key frame value here but
// SkipBytes in WavToolSwitches, and T is Halftone here but the track there. Check the right
// builder before reusing a letter.
std::string FlivoSwitches(const FlivoTabState& st, const std::string& hintName, const std::string& listDir) {
  const FlivoSettings& o = st.options;
  const int reg = ListIndex(o.RegularCompressType, 5), key = ListIndex(o.KeyCompressType, 5);
  const bool sound = !o.NoSound;
  // /L is written in every command, with -1 when sound is off; the rate, quality and channel
  // switches are then left out altogether.
  const int lossy = sound ? std::clamp(o.LossySound, 0, 9) : -1;
  return AddSwitchText('N', true, CompressionSwitchValue(reg, CompressionEditText(o, false, reg))) +
         AddSwitchText('K', true, CompressionSwitchValue(key, CompressionEditText(o, true, key))) +
         AddSwitchText('A', true, LeadingDigits(o.AutoKeyFrame)) + AddSwitchText('J', o.KeyFrames, o.KeyFramesNum) +
         ListSwitch('Z', o.YScale, kLists3) + AddSwitchFlag('M', o.MixOriginal) + AddSwitchFlag('V', o.EveryOther) +
         AddSwitchFlag('G', o.Ring) + AddSwitchFileName('@', !hintName.empty(), "*", hintName, listDir) +
         AddSwitchText('S', o.Start, o.StartNum) + AddSwitchText('E', o.End, o.EndNum) +
         AddSwitchText('F', o.FrameRate, o.FrameRateNum) + AddSwitchText('X', o.X, o.XNum) +
         AddSwitchText('Y', o.Y, o.YNum) + AddSwitchText('W', o.W, o.WNum) + AddSwitchText('H', o.H, o.HNum) +
         "/L" + std::to_string(lossy) + " " +
         (sound ? SoundSwitches(o.Rate, st.typedRate, o.Quality, o.Channels) : "") +
         AddSwitchText('Q', o.PaletteColors, o.PaletteColorsNum) + AddSwitchText('I', o.PaletteStart, o.PaletteStartNum) +
         ListSwitch('T', o.Halftone, kLists3) + ListSwitch('P', o.PaletteControl, kLists3) +
         ListSwitch('D', o.WindowsColors, kLists3) + AddSwitchText('U', o.PaletteEvery, o.PaletteEveryNum) +
         PaletteSwitch(st.paletteName, listDir) + AddSwitchFlag('O', o.Overwrite);
}

// File names, directory, filter, output name and current tab stay as they are, so the button does
// not lose the user's selection.
void FlivoDefaults(FlivoSettings& s) {
  s.RegularCompressType = 0;
  s.KeyCompressType = 3;
  s.NormalRate = "240000";
  s.KeyRate = "300000";
  s.NormalFilePerc = "80";
  s.KeyFilePerc = "90";
  s.NormalFramePerc = "80";
  s.KeyFramePerc = "90";
  s.NormalErrorPerc = "65";
  s.KeyErrorPerc = "20";
  s.YScale = 0;
  s.KeyFrames = false;
  s.KeyFramesNum.clear();
  s.AutoKeyFrame = "95";
  s.MixOriginal = false;
  s.OutputType = 0;
  s.EveryOther = s.Start = s.End = s.FrameRate = s.Ring = s.Overwrite = false;
  s.X = s.Y = s.W = s.H = false;
  s.XNum.clear();
  s.YNum.clear();
  s.WNum.clear();
  s.HNum.clear();
  s.StartNum.clear();
  s.EndNum.clear();
  s.FrameRateNum.clear();
  s.PaletteColors = s.PaletteStart = s.PaletteEvery = false;
  s.PaletteColorsNum.clear();
  s.PaletteStartNum.clear();
  s.PaletteEveryNum.clear();
  s.Halftone = s.PaletteControl = s.WindowsColors = 0;
  s.NoSound = false;
  s.LossySound = s.Rate = s.Quality = s.Channels = 0;
}

// ---- graphics processor tab

std::string PixToolSwitches(const GraphicsTabState& st, const std::string& listDir) {
  const GraphicsProcessorSettings& o = st.options;
  return AddSwitchText('Q', o.PaletteColors, o.PaletteColorsNum) + AddSwitchText('I', o.PaletteStart, o.PaletteStartNum) +
         ListSwitch('T', o.Halftone, kLists3) + ListSwitch('P', o.PaletteControl, kLists3) +
         ListSwitch('D', o.WindowsColors, kLists3) + AddSwitchText('U', o.PaletteEvery, o.PaletteEveryNum) +
         PaletteSwitch(st.paletteName, listDir) + AddSwitchFlag('O', o.Overwrite) +
         AddSwitchText('F', st.frameRate, st.frameRateNum) + AddSwitchText('S', o.Start, o.StartNum) +
         AddSwitchText('E', o.End, o.EndNum) + AddSwitchText('X', o.XOffset, o.XOffsetNum) +
         AddSwitchText('Y', o.YOffset, o.YOffsetNum) + AddSwitchText('W', o.Width, o.WidthNum) +
         AddSwitchText('H', o.Height, o.HeightNum);
}

// Takes the whole tab state, since the frame rate and palette name live outside the settings
// record. File names, filter and current tab are kept.
void GraphicsDefaults(GraphicsTabState& st) {
  GraphicsProcessorSettings& o = st.options;
  o.OutputType = 0;
  o.WindowsColors = o.Halftone = o.PaletteControl = 0;
  o.End = o.PaletteEvery = o.PaletteColors = o.PaletteStart = o.Overwrite = o.Start = false;
  o.PaletteEveryNum.clear();
  o.PaletteColorsNum.clear();
  o.PaletteStartNum.clear();
  o.EndNum.clear();
  o.StartNum.clear();
  st.frameRate = false;
  st.frameRateNum.clear();
  st.paletteName = kInputPaletteName;
  o.XOffset = o.YOffset = o.Width = o.Height = false;
  o.XOffsetNum.clear();
  o.YOffsetNum.clear();
  o.WidthNum.clear();
  o.HeightNum.clear();
}

// ---- sound processor tab

std::string WavToolSwitches(const SoundTabState& st) {
  const SoundProcessorSettings& o = st.options;
  const int type = ListIndex(o.InputType, 5);
  // D and K depend on the input type and not on a check box of their own: with type 0 their texts
  // stay in the record but are not sent.
  return AddSwitchFlag('O', o.Overwrite) + SoundSwitches(o.Rate, st.typedRate, o.Quality, o.Channels) +
         AddSwitchText('T', o.Track, o.TrackNum) + AddSwitchText('S', o.Start, o.StartNum) +
         AddSwitchText('E', o.End, o.EndNum) + AddSwitchNumber('Y', type > 0, type) +
         AddSwitchText('D', type > 0, o.ForceRate) + AddSwitchText('K', type > 0, o.SkipBytes);
}

// Unlike the other two Defaults, this one resets the file filter as well. Rate becomes 0, which
// sends no rate, so the typed rate is cleared with it.
void SoundDefaults(SoundTabState& st) {
  SoundProcessorSettings& o = st.options;
  o.Filter = o.Rate = o.Quality = o.Channels = 0;
  o.Overwrite = o.Track = o.Start = o.End = false;
  o.TrackNum.clear();
  o.StartNum.clear();
  o.EndNum.clear();
  o.ForceRate.clear();
  o.SkipBytes.clear();
  o.InputType = 0;
  st.typedRate.clear();
}

// ---- output names

std::string OutputExtension(ToolTab tab, int type, const std::string& input) {
  if (tab == ToolTab::Sound) return "wav";
  const int t = ListIndex(type, 8);
  if (tab == ToolTab::Graphics && t == 0) {
    // The input's own format when the tool can write it.
    const std::string ext = LowerAscii(ExtensionPart(input));
    // Starts at 1 because "fvo" is not a format this tab writes: "A.TGA" gives "tga", while
    // "a.fvo" and "a.avi" fall through to "flc".
    for (int i = 1; i < 8; ++i)
      if (ext == std::string(".") + kTypeExtensions[i]) return kTypeExtensions[i];
    return "flc";
  }
  return kTypeExtensions[t];
}

bool ProposeTabOutput(ToolTab tab, int type, const std::string& listDir, const std::string& input,
                      std::string& basedOn, std::string& outputText) {
  if (input.empty()) {
    // basedOn is kept, but the emptied text makes the same-input test below fail, so choosing the
    // same file again brings a new proposal.
    outputText.clear();
    return false;
  }
  // The input of the last proposal again (the list refreshed after a
  // tool's report): the name shown stays, be it a series' name or typed.
  if (!outputText.empty() && input == basedOn) return true;
  // With type 0 the extension can change with every input, so the remembered one must not be
  // carried over. This has to follow the comparison above, which needs basedOn whole.
  if (tab == ToolTab::Graphics && ListIndex(type, 8) == 0) DropProposalExtension(basedOn);
  ProposeOutputName(listDir, input, basedOn, outputText, OutputExtension(tab, type, input), "New_");
  return true;
}

void DropProposalExtension(std::string& basedOn) {
  // Counts on ExtensionPart returning the end of the text, dot included: "pic.tga" becomes "pic",
  // and a name without an extension stays whole.
  basedOn.resize(basedOn.size() - ExtensionPart(basedOn).size());
}

// ---- running

namespace {

// Used only to name a folder in the error message when no temporary name could be made. An empty
// TMPDIR counts as unset.
std::string TempDirectory() {
  const char* env = std::getenv("TMPDIR");
  return env && env[0] ? env : "/tmp";
}

}  // namespace

bool RunFlivoTab(Workbench& wb, WorkbenchHost& host, const FlivoTabState& st, const FileListState& list,
                 const std::string& outputText, ListFileSteps* steps, std::string* output) {
  std::string hint;
  // A table of blank lines counts as no table; hint then stays empty and the @ switch is left out.
  if (std::any_of(st.frameTable.begin(), st.frameTable.end(), [](const std::string& l) { return HasVisibleText(l); })) {
    hint = MakeTempFileName();
    if (hint.empty() || !WriteHintFile(hint, st.frameTable)) {
      // Without its table the run would not be the one the user asked for.
      if (!hint.empty()) PlatformFileRemove(hint.c_str());
      host.ShowError("Error saving to " + (hint.empty() ? AppendBackslash(TempDirectory()) : hint));
      return false;
    }
  }
  const bool started = RunTool(wb, host, "FlivoC", list, outputText, steps, output,
                               [&] { return FlivoSwitches(st, hint, list.directory); });
  // The compressor deletes the file after reading it; nobody else would.
  if (!started && !hint.empty()) PlatformFileRemove(hint.c_str());
  return started;
}

bool RunGraphicsTab(Workbench& wb, WorkbenchHost& host, const GraphicsTabState& st, const FileListState& list,
                    const std::string& outputText, ListFileSteps* steps, std::string* output) {
  // The directory is needed for the palette's file name. This tab makes no temporary file, so a
  // run that does not start leaves nothing to remove.
  return RunTool(wb, host, "PixToolW", list, outputText, steps, output,
                 [&] { return PixToolSwitches(st, list.directory); });
}

bool RunSoundTab(Workbench& wb, WorkbenchHost& host, const SoundTabState& st, const FileListState& list,
                 const std::string& outputText, ListFileSteps* steps, std::string* output) {
  return RunTool(wb, host, "WavToolW", list, outputText, steps, output, [&] { return WavToolSwitches(st); });
}
