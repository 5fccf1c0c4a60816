/*
 * Reads a whole file in binary, so that SplitLines sees the original line ends, and leaves lines
 * untouched on failure.
 */
#include "textfile.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

#include "text.h"

bool ReadTextLines(const std::string& path, std::vector<std::string>& lines, std::string* why) {
  // Cleared so that an earlier error is not reported as the reason.
  errno = 0;
  std::ifstream in(path, std::ios::binary);
  std::string text;
  if (in) text.assign(std::istreambuf_iterator<char>(in), {});
  if (!in.is_open() || in.bad()) {
    if (why) *why = errno ? std::strerror(errno) : "it cannot be read";
    return false;
  }
  lines = SplitLines(text);
  return true;
}
