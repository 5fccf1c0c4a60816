// Fuzz target of the list-file and numbered-series grammar: the bytes become a
// list file whose member names are read twice round (the end rewinds), and
// their first line is also taken as a series given directly.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "graphicsinput.h"

namespace {

void Drain(GraphicsInput& in) {
  char name[kGraphicsNameChars];
  int32_t first, last;
  int ends = 0;
  for (int i = 0; i < 1000 && ends < 2 && !in.Failed; ++i) {
    NextSeriesName(&in, name, &first, &last);
    if (std::strlen(name) >= kGraphicsNameChars) __builtin_trap();
    if (!name[0]) ++ends;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string name = "/tmp/fuzz_list_" + std::to_string(getpid()) + ".lst";
  FILE* f = std::fopen(name.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  {
    GraphicsInput in;
    std::strcpy(in.Name, "fuzz.lst");
    in.ListFile = new BufFile(512);
    if (in.ListFile->Open(name.c_str())) Drain(in);
    delete in.ListFile;
  }
  {
    GraphicsInput in;
    size_t n = 0;
    while (n < size && n < kGraphicsNameChars - 1 && data[n] != '\n' && data[n] != 0) ++n;
    std::memcpy(in.Name, data, n);
    in.Name[n] = 0;
    Drain(in);
  }
  unlink(name.c_str());
  return 0;
}
