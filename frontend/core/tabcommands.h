// The command lines of the compressor, graphics processor and sound
// processor tabs, built from plain state records (what the controls show),
// with the frame hint file of the compressor, the output-name proposals and
// the Defaults of the three tabs. The Qt forms only copy between their
// controls, these records and the settings.
#pragma once
#include <string>
#include <vector>

#include "host.h"
#include "settings.h"
#include "tooltab.h"

class Workbench;

constexpr const char* kInputPaletteName = "The input file.";

// The tabs' filter boxes ("caption|mask|..."), the first entry the tab's mask.
extern const char* const kFlivoFilter;
extern const char* const kGraphicsFilter;
extern const char* const kSoundFilter;
// The list editor's Insert dialog: the compressor tab's entries without WAV.
extern const char* const kListInsertFilter;
// The rate list's index when no entry is selected (a rate was typed).
constexpr int kTypedRate = -1;
// The rate list's last entry, "Let me enter a specific rate.".
constexpr int kEnterRate = 4;

// The entry a stored list index selects: itself when it lies in a list of
// count entries, else the first.
int ListIndex(int stored, int count);
// Rate switch text of a rate list: the fixed rates of entries 1-3, the
// trimmed typed text when no entry is selected, else "".
std::string RateText(int index, const std::string& typed);
// True when a typed rate may stay in the rate box: a non-zero integer.
bool TypedRateKept(const std::string& typed);

// ---- compressor tab

struct FlivoTabState {
  FlivoSettings options;    // the options as the controls show them (Rate kTypedRate: typed)
  std::string typedRate;    // the rate box's text while no entry is selected
  std::string paletteName = kInputPaletteName;
  std::vector<std::string> frameTable;  // the Expert page's lines
};

// The stored value a compression edit shows for a type (0 rate, 1-3
// percentages); "" for lossless and unknown types.
std::string CompressionEditText(const FlivoSettings& s, bool key, int type);
// Typing into a compression edit: type 0 keeps the first nine characters of
// the text, types 1-3 the first four of its leading digits.
void StoreCompressionEdit(FlivoSettings& s, bool key, int type, const std::string& text);
// The switches after the names: /N ... /O, with the hint file's switch when
// hintName is not empty. listDir is the file list's directory (names in it
// are written relative).
std::string FlivoSwitches(const FlivoTabState& st, const std::string& hintName, const std::string& listDir);
// The Defaults button's values of the options (the memo, the palette name
// and the output edit are the form's).
void FlivoDefaults(FlivoSettings& s);

// ---- graphics processor tab

struct GraphicsTabState {
  GraphicsProcessorSettings options;
  std::string paletteName = kInputPaletteName;
  bool frameRate = false;  // kept while the program runs, not in the settings file
  std::string frameRateNum;
};
std::string PixToolSwitches(const GraphicsTabState& st, const std::string& listDir);
void GraphicsDefaults(GraphicsTabState& st);

// ---- sound processor tab

struct SoundTabState {
  SoundProcessorSettings options;  // Rate kTypedRate: typed
  std::string typedRate;
};
std::string WavToolSwitches(const SoundTabState& st);
void SoundDefaults(SoundTabState& st);

// ---- output names

// Mix and Play propose no output by type (their forms do their own).
enum class ToolTab { Flivo, Graphics, Sound, Mix, Play };
// Extension (without dot) of the output type; the graphics tab's type 0
// follows the input when it is one of the types it writes, else "flc".
std::string OutputExtension(ToolTab tab, int type, const std::string& input);
// The proposal on a selection change: with an input (full name) the output
// edit is filled from it (prefix "New_") and true returned (the Go button
// enabled); without one the edit is emptied and false returned. The same
// input as the last proposal keeps a non-empty edit as it is.
bool ProposeTabOutput(ToolTab tab, int type, const std::string& listDir, const std::string& input,
                      std::string& basedOn, std::string& outputText);
// Drops the extension of the remembered proposal base, so that the next
// proposal takes the extension of the output type.
void DropProposalExtension(std::string& basedOn);

// ---- running

// Builds and runs a tab's command through the runner in the file list's
// directory (steps 3-6 of the Go buttons): the compressor's hint file is
// written first and removed again whenever no tool is started; the input
// and the output go to the recent files. True when the tool was started.
// *output (when given) receives the output name of a command that ran, so
// that the tab shows the name a numbered series is written to.
bool RunFlivoTab(Workbench& wb, WorkbenchHost& host, const FlivoTabState& st, const FileListState& list,
                 const std::string& outputText, ListFileSteps* steps, std::string* output = nullptr);
bool RunGraphicsTab(Workbench& wb, WorkbenchHost& host, const GraphicsTabState& st, const FileListState& list,
                    const std::string& outputText, ListFileSteps* steps, std::string* output = nullptr);
bool RunSoundTab(Workbench& wb, WorkbenchHost& host, const SoundTabState& st, const FileListState& list,
                 const std::string& outputText, ListFileSteps* steps, std::string* output = nullptr);
