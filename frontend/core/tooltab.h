// Helpers the tool tabs share: the switch builders that give the exact
// switch texts of a command line, the compression-choice rule of the
// compressor's /N and /K, the input selection that turns a file-list
// selection into the input and output names of a command line (a list file
// for several files, a numbered series for a name with a digit run), the
// reset question and the temporary file names.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "host.h"

// "/" + letter + the decimal value when enabled, else "".
std::string AddSwitchNumber(char letter, bool enabled, int32_t value);
// "/" + letter + the trimmed text when enabled and that is not empty, else "".
std::string AddSwitchText(char letter, bool enabled, const std::string& text);
// When enabled: "/" + letter + the trimmed text ("/" + letter alone for an
// empty one); else "".
std::string AddSwitchOptional(char letter, bool enabled, const std::string& text);
// "/" + letter when flag is set, else "".
std::string AddSwitchFlag(char letter, bool flag);
// A text switch whose value is a file name (the palette "/&", the hint file
// "/@" with its "*" mark): the name made relative to directory and quoted as
// QuoteFileName does, the quote put right after the letter (/@"*/tmp/x y")
// where the tools look for it, and a blank after the value, since the tools
// read such a value to the end of its argument. "" when not enabled or the
// name is blank.
std::string AddSwitchFileName(char letter, bool enabled, const std::string& mark, const std::string& name,
                              const std::string& directory);

// True when a character above blank (code 32) occurs in the text.
bool HasVisibleText(const std::string& text);
// The trimmed text cut before its first character that is not a decimal
// digit ("95 %" gives "95", "abc" gives "").
std::string LeadingDigits(const std::string& text);
// Value of the compressor's /N or /K switch for the compression type index
// (0 data rate, 1 % of the average frame, 2 % of its size, 3 total error %,
// 4 lossless) and the edit's text; "" when the text holds no leading digits
// or the index names no type. Lossless is "0" whatever the hidden edit holds.
std::string CompressionSwitchValue(int typeIndex, const std::string& editText);

// A tab's file list as SelectInputFiles sees it.
struct FileListState {
  std::string directory;              // the list's directory
  std::vector<std::string> items;     // the names it shows, in order
  std::vector<std::string> selected;  // the selected names, in list order
  bool multiSelect = true;
};

// What SelectInputFiles asks of the tab when the user wants a list file.
class ListFileSteps {
 public:
  virtual ~ListFileSteps() = default;
  // Opens the list-file editor prefilled with the selected names; the name
  // it ends with ("" when the user gave none up).
  virtual std::string MakeListFile() = 0;
  // Shows the new list file: the file list goes to its directory, every item
  // is deselected and the list is refreshed selecting the file.
  virtual void ShowListFile(const std::string& name) = 0;
};

// The numbered series a selected name belongs to among the list's items.
struct SeriesProbe {
  bool found = false;   // First differs from Last
  std::string prefix, suffix, seriesName;
  int64_t first = 0, last = 0;
};
// Looks for the numbered neighbours of name (without directory) among
// items, comparing names exactly. No series for a name without digits or
// with a digit run longer than nine digits.
SeriesProbe ProbeSeries(const std::string& name, const std::vector<std::string>& items);

// The text after the tool word of a command line for the list's selection
// and the output edit's text: the quoted input and output names, or "" when
// nothing is to run (several files selected, a cancelled question, nothing
// selected). steps may be null when the list allows one selection only.
// *output (when given) receives the output name of the command: the
// series' own name when a series was taken, else outputText.
std::string SelectInputFiles(WorkbenchHost& host, const FileListState& list, const std::string& outputText,
                             ListFileSteps* steps, std::string* output = nullptr);

// "Reset all options to their default values?" with No as the default.
bool AskResetDefaults(WorkbenchHost& host);

// Creates a new, empty file "XXXX.TMP" (four hexadecimal digits) in $TMPDIR
// (else /tmp), exclusively with mode 0600, and gives its name; "" when none
// could be made, the reason in *error (when given).
std::string MakeTempFileName(std::string* error = nullptr);
// Writes the compressor's frame hint table to name, each line ending in
// CR LF, replacing what is there; false when it cannot be written completely.
bool WriteHintFile(const std::string& name, const std::vector<std::string>& lines);
