#include "textfile.h"

#include <fstream>
#include <iterator>

#include "file/file.h"
#include "outfile/outfile.h"
#include "text.h"

bool ReadTextLines(const std::string& path, std::vector<std::string>& lines) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::string text((std::istreambuf_iterator<char>(in)), {});
  if (in.bad()) return false;
  lines = SplitLines(text);
  return true;
}

bool WriteTextLines(const std::string& path, const std::vector<std::string>& lines) {
  if (PlatformOutputProblem(path.c_str()) != 0) return false;
  char folder[4096], temp[4200];
  PlatformFolderOf(path.c_str(), folder, sizeof folder);
  const int file = PlatformTempCreate(folder, "fvt", "", temp, sizeof temp);
  if (file == kNoFile) return false;
  std::string text;
  for (const auto& line : lines) text += line + "\n";
  bool ok = true;
  for (size_t at = 0; ok && at < text.size();) {
    const uint32_t chunk = uint32_t(std::min<size_t>(text.size() - at, 1u << 20));
    ok = PlatformFileWrite(file, text.data() + at, chunk) == chunk;
    at += chunk;
  }
  ok = PlatformFileClose(file) && ok;
  if (!ok) {
    PlatformTempRemove(temp);
    return false;
  }
  return PlatformTempCommit(temp, path.c_str());
}
