// List files in the list editor: the frame switches of a line and the
// editor's state.
//
// A line is a file name, then optionally " /s" + first frame and " /e" +
// last frame. The switches are found as the tools find them: "/" and the
// letter in either case, anywhere outside double quotes and path names.
#pragma once
#include <string>
#include <vector>

// Takes "/" + letter and the digits after it out of line and returns their
// value; -1 when the line has no such switch. A switch without digits is
// taken out too and counts as empty (-1).
int GetListSwitch(std::string& line, char letter);

// The two frame fields of a line ("" for an absent switch).
void ListLineFields(const std::string& line, std::string* start, std::string* end);

// The line after the start field (startField) or the end field changed to
// fieldText: name + " /s" + start + " /e" + end (the changed switch first,
// an empty one left out). *modified is set when the value really changed.
std::string RebuildListLine(const std::string& line, bool startField, const std::string& fieldText,
                            bool* modified);

// The list editor's document.
struct ListEditState {
  std::string fileName;  // full name
  std::vector<std::string> lines;
  bool modified = false;

  // "List File Editor - " + the file name without directory.
  std::string Caption() const;
};
