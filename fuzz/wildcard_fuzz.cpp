// Fuzz target for the script player's DOS wildcards: the input is a source
// name and a target pattern separated by a zero byte. The built target name
// must keep the pattern's folder and never grow past the two inputs, and
// matching must end for any pattern.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "wildcard.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const size_t split = input.find('\0');
  const std::string source = input.substr(0, split);
  const std::string pattern = split == std::string::npos ? std::string() : input.substr(split + 1);
  const std::string target = script::BuildTargetName(source, pattern);
  const std::string folder = script::FolderOf(pattern);
  if (target.compare(0, folder.size(), folder) != 0) std::abort();
  if (target.size() > source.size() + pattern.size()) std::abort();
  script::WildcardMatch(pattern, source);
  script::WildcardMatch(source, pattern);
  script::ApplyWildcardPart(source, pattern);
  return 0;
}
