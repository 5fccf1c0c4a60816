// Text files of the workbench's editors, read as lines (written through
// WriteLinesFile of fileops.h with LF line ends).
#pragma once
#include <string>
#include <vector>

// The file's lines (CR LF, LF or CR ends; a break at the very end adds no
// line). False when the file cannot be read, the system's reason in *why
// (when given).
bool ReadTextLines(const std::string& path, std::vector<std::string>& lines, std::string* why = nullptr);
