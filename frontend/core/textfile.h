// Text files of the workbench's editors: read as lines, written whole
// through a temporary file in the same directory that replaces the file
// only when it was written completely.
#pragma once
#include <string>
#include <vector>

// The file's lines (CR LF, LF or CR ends; a break at the very end adds no
// line). False when the file cannot be read.
bool ReadTextLines(const std::string& path, std::vector<std::string>& lines);
// Writes the lines, each ended by LF. False, the old file untouched and no
// temporary file left, when that fails.
bool WriteTextLines(const std::string& path, const std::vector<std::string>& lines);
