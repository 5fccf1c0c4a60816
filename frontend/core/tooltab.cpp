/*
 * Builds the pieces of a tool's command line and the temporary files that go with it. The switch
 * builders give an empty text for a switch that is off, so their results can be joined without
 * further tests. SelectInputFiles supplies the file names: it deals with a multiple selection
 * first, then lets ProbeSeries look for numbered neighbours, asks the user through the host and
 * renames the output of a confirmed series. Nothing is kept between calls; MakeTempFileName alone
 * also depends on the environment, through TMPDIR.
 */
#include "tooltab.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>

#include "file/file.h"
#include "fsys/fsys.h"
#include "outfile/outfile.h"
#include "paths.h"
#include "settings.h"
#include "text.h"

std::string AddSwitchNumber(char letter, bool enabled, int32_t value) {
  return enabled ? std::string("/") + letter + std::to_string(value) : "";
}

std::string AddSwitchText(char letter, bool enabled, const std::string& text) {
  const std::string value = TrimText(text);
  return enabled && !value.empty() ? std::string("/") + letter + value : "";
}

std::string AddSwitchOptional(char letter, bool enabled, const std::string& text) {
  return enabled ? std::string("/") + letter + TrimText(text) : "";
}

std::string AddSwitchFlag(char letter, bool flag) { return flag ? std::string("/") + letter : ""; }

std::string AddSwitchFileName(char letter, bool enabled, const std::string& mark, const std::string& name,
                              const std::string& directory) {
  if (!enabled || TrimText(name).empty()) return "";
  std::string value = QuoteFileName(name, directory);
  if (value.size() > 1 && value.front() == '"') value = "\"" + mark + value.substr(1);
  else value = mark + value;
  return std::string("/") + letter + value + " ";
}

bool HasVisibleText(const std::string& text) {
  // Where char is signed, bytes from 0x80 up are negative; without the cast a text of non-ASCII
  // letters would count as blank.
  return std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) > 32; });
}

std::string LeadingDigits(const std::string& text) {
  const std::string t = TrimText(text);
  size_t n = 0;
  while (n < t.size() && t[n] >= '0' && t[n] <= '9') ++n;
  return t.substr(0, n);
}

std::string CompressionSwitchValue(int typeIndex, const std::string& editText) {
  const std::string t = TrimText(LeadingDigits(editText));
  switch (typeIndex) {
    case 0:
    case 3:
      return t;
    case 1:
      return t.empty() ? "" : "-" + t;
    // The sum goes through a number, so leading zeros vanish: "080" gives "-480", whereas type 1
    // would keep them as "-080".
    case 2:
      // At most four digits reach here from the edit; longer texts are cut
      // so that the sum stays a number.
      return t.empty() ? "" : "-" + std::to_string(std::stoll(t.substr(0, 9)) + 400);
    case 4:
      // Lossless needs no value from the hidden edit.
      return "0";
    default:
      return "";
  }
}

// ---- input selection

namespace {

// Nine digits also keep the std::stoll in ProbeSeries well within range.
constexpr size_t kMaxSeriesDigits = 9;
constexpr size_t kMaxPadZeros = 7;

// Pads but does not cut: 6 at width 3 gives "006", and 10 at width 1 stays "10", which lets an
// unpadded series grow a digit.
std::string NumberText(int64_t n, size_t width) {
  std::string digits = std::to_string(n);
  if (digits.size() < width) digits.insert(0, std::min(width - digits.size(), kMaxPadZeros), '0');
  return digits;
}

bool IsItem(const std::vector<std::string>& items, const std::string& name) {
  return std::find(items.begin(), items.end(), name) != items.end();
}

std::string WithoutExtension(const std::string& name) {
  return name.substr(0, name.size() - ExtensionPart(name).size());
}

// The output name of a confirmed series: the proposal made from the
// selected name follows the series (exam007.fvo becomes exam.fvo); a name
// the user typed stays.
std::string SeriesOutputName(const std::string& selected, const std::string& outputText, const SeriesProbe& s) {
  // The stems are compared in lower case, so Exam007.fvo still counts as the proposal for
  // exam007.bmp. Directory and extension are taken from the output text as typed.
  const std::string b = LowerAscii(WithoutExtension(selected));
  const std::string o = LowerAscii(WithoutExtension(FilePart(outputText)));
  // Prefix and suffix joined leave out the digit run: "exam" and ".bmp" give the stem "exam".
  const std::string stem = WithoutExtension(s.prefix + s.suffix);
  const std::string dir = AppendBackslash(DirectoryPart(outputText)), ext = ExtensionPart(outputText);
  if (o == b) return dir + stem + ext;
  if (o == "new_" + b) return dir + "New_" + stem + ext;
  return outputText;
}

}  // namespace

// Uses the first run of digits in the name, then walks down and up from its number until a
// neighbour is missing from items. The early returns leave found false.
SeriesProbe ProbeSeries(const std::string& name, const std::vector<std::string>& items) {
  SeriesProbe s;
  const size_t start = name.find_first_of("0123456789");
  if (start == std::string::npos) return s;
  size_t end = start;
  while (end < name.size() && name[end] >= '0' && name[end] <= '9') ++end;
  const size_t width = end - start;
  // A longer run does not fit the tools' series numbers.
  if (width > kMaxSeriesDigits) return s;
  s.prefix = name.substr(0, start);
  s.suffix = name.substr(end);
  s.seriesName = s.prefix + std::string(width, '?') + s.suffix;
  const int64_t n = std::stoll(name.substr(start, width));
  // Neighbours are padded to the selected name's own width. From frame9.tga the next name tried is
  // frame10.tga, but from frame10.tga the one before is frame09.tga.
  auto present = [&](int64_t k) { return IsItem(items, s.prefix + NumberText(k, width) + s.suffix); };
  // The test for zero comes first, so no negative number is looked up.
  s.first = n;
  while (s.first > 0 && present(s.first - 1)) --s.first;
  s.last = n;
  while (present(s.last + 1)) ++s.last;
  // A series needs at least one neighbour; the selected name alone leaves both ends equal.
  s.found = s.first != s.last;
  return s;
}

std::string SelectInputFiles(WorkbenchHost& host, const FileListState& list, const std::string& outputText,
                             ListFileSteps* steps, std::string* output) {
  // Set before any return, so a cancelled or refused run also reports the unchanged output name.
  if (output) *output = outputText;
  if (list.multiSelect && list.selected.size() > 1) {
    const int answer = host.AskYesNoCancel(
        "You have highlighted more than one file to process.\r\nDo you want to create a list file?", 1);
    if (answer == 1) {
      const std::string name = steps ? steps->MakeListFile() : "";
      // A null steps ends here too, since it gives an empty name, so the call below has a valid
      // pointer.
      if (name.empty()) return "";
      steps->ShowListFile(name);
      host.ShowInfo("The list file, " + name + ", has been created and is highlighted.\r\n" +
                    "You may now use it to process your multiple selections.");
    } else if (answer == 2) {
      host.ShowError("You must create a list file to process multiple selections.\r\n"
                     "To process a single file, then just highlight that one file by itself.");
    }
    return "";
  }
  if (list.selected.empty()) return "";
  const std::string selected = list.selected.front();
  const std::string full = AppendBackslash(list.directory) + selected;
  const SeriesProbe s = ProbeSeries(selected, list.items);
  if (s.found) {
    const int answer = host.AskYesNoCancel("This file appears to be part of a sequence of files (" +
                                               std::to_string(s.first) + " to " + std::to_string(s.last) +
                                               ").\r\nDo you want to treat the sequence as a single animation?",
                                           0);
    if (answer == 1) {
      const std::string input = AppendBackslash(list.directory) + s.seriesName + "*" + std::to_string(s.first) +
                                "-" + std::to_string(s.last);
      const std::string seriesOutput = SeriesOutputName(selected, outputText, s);
      if (output) *output = seriesOutput;
      return QuoteFileName(input, list.directory) + " " + QuoteFileName(seriesOutput, list.directory);
    }
    // Only the answer no goes on to the single file; anything else but yes cancels the run.
    if (answer != 2) return "";
  }
  return QuoteFileName(full, list.directory) + " " + QuoteFileName(outputText, list.directory);
}

bool AskResetDefaults(WorkbenchHost& host) {
  return host.AskYesNo("Reset all options to their default values?", 2);
}

// ---- temporary files

std::string MakeTempFileName(std::string* error) {
  const char* env = std::getenv("TMPDIR");
  // An empty TMPDIR is treated like an unset one.
  const std::string dir = AppendBackslash(env && env[0] ? env : "/tmp");
  std::random_device seed;
  unsigned value = seed() & 0xFFFF;
  int problem = 0;
  // Starts at a random 16-bit value and wraps from FFFF to 0000, so each of the 65536 names is
  // tried at most once.
  for (int attempt = 0; attempt < 0x10000; ++attempt, value = (value + 1) & 0xFFFF) {
    char file[16];
    std::snprintf(file, sizeof file, "%04X.TMP", value);
    const std::string name = dir + file;
    // Creating the file is itself the test for a free name; checking first would let another
    // process take the name in between.
    const int handle = PlatformFileCreateNew(name.c_str(), &problem);
    if (handle != kNoFile) {
      if (PlatformFileClose(handle)) return name;
      // The file exists by now, so it is removed before giving up rather than left behind without
      // an owner.
      PlatformFileRemove(name.c_str());
      break;
    }
    // Only a taken name is worth another number; an error such as a missing directory would recur
    // for every name.
    if (!PlatformFileExistsError(problem)) break;
  }
  if (error) *error = dir + ": " + PlatformErrorText(problem);
  return "";
}

bool WriteHintFile(const std::string& name, const std::vector<std::string>& lines) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  for (const auto& line : lines) out << line << "\r\n";
  // Closing flushes the buffer, so a late write error such as a full disk shows up in the check
  // that follows.
  out.close();
  return !out.fail();
}
