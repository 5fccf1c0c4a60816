/*
 * Takes the frame switches out of a list line and writes them back in a fixed form, with
 * GetListSwitch editing the line it is given and -1 standing for an absent or empty value.
 */
#include "listfile.h"

#include <climits>
#include <vector>

#include "framework.h"
#include "paths.h"
#include "settings.h"

int GetListSwitch(std::string& line, char letter) {
  std::vector<char> buffer(line.begin(), line.end());
  buffer.push_back(0);
  // INT32_MIN as the default marks "no number found", which a typed frame number is not expected
  // to equal.
  int32_t value = GetSwitchNumber(INT32_MIN, letter, buffer.data());
  if (value == INT32_MIN) {
    // "/s" without digits: present, but empty.
    if (!GetSwitchFlag(letter, buffer.data())) return -1;
    value = -1;
  }
  line = buffer.data();
  return value < 0 ? -1 : value;
}

void ListLineFields(const std::string& line, std::string* start, std::string* end) {
  std::string copy = line;
  const int s = GetListSwitch(copy, 'S');
  const int e = GetListSwitch(copy, 'E');
  *start = s < 0 ? "" : std::to_string(s);
  *end = e < 0 ? "" : std::to_string(e);
}

std::string RebuildListLine(const std::string& line, bool startField, const std::string& fieldText,
                            bool* modified) {
  std::string name = line;
  const int oldStart = GetListSwitch(name, 'S');
  const int oldEnd = GetListSwitch(name, 'E');
  const int old = startField ? oldStart : oldEnd;
  // A text that is not a number counts as empty.
  const std::string text = TrimText(fieldText);
  int value = -1;
  // Nine digits at most, so stoi stays within a 32-bit int.
  if (!text.empty() && text.size() <= 9 && text.find_first_not_of("0123456789") == std::string::npos)
    value = std::stoi(text);
  // Set but not cleared here, so earlier changes stay recorded.
  if (value != old) *modified = true;
  const std::string own = value < 0 ? "" : std::to_string(value);
  std::string result = TrimText(name);
  if (startField) {
    if (!own.empty()) result += " /s" + own;
    if (oldEnd >= 0) result += " /e" + std::to_string(oldEnd);
  } else {
    // With end changed to 12, "a.wav /s5 /e9" becomes "a.wav /e12 /s5".
    if (!own.empty()) result += " /e" + own;
    if (oldStart >= 0) result += " /s" + std::to_string(oldStart);
  }
  return result;
}

std::string ListEditState::Caption() const { return "List File Editor - " + FilePart(fileName); }
