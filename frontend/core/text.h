// Small text helpers of the workbench core.
#pragma once
#include <string>
#include <vector>

// ASCII letters lower-cased, every other byte kept.
std::string LowerAscii(const std::string& text);
// The first n characters of a UTF-8 text.
std::string CutCharacters(const std::string& text, size_t n);
// The text with every byte that does not belong to a valid UTF-8 sequence
// replaced by U+FFFD.
std::string ValidUtf8(const std::string& text);
// Lines split at CR, LF or CR LF; a line break at the very end adds no line.
std::vector<std::string> SplitLines(const std::string& text);
