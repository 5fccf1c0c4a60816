#include "textfile.h"

#include <fstream>
#include <iterator>

#include "text.h"

bool ReadTextLines(const std::string& path, std::vector<std::string>& lines) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::string text((std::istreambuf_iterator<char>(in)), {});
  if (in.bad()) return false;
  lines = SplitLines(text);
  return true;
}
