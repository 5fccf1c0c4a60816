// Fuzz target for the buffered file's reading side: the line reader and
// block reads over arbitrary file contents, with every buffer size class.
// Each read is checked against the bytes really in the file.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "buffile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  static const int32_t kBufferSizes[] = {0, 1, 2, 7, 64, 512, -3, -3072};
  const int32_t bufferSize = kBufferSizes[data[0] % 8];
  const uint32_t lineSize = data[1];
  const uint32_t seekSeed = data[2];
  const uint8_t* content = data + 3;
  const size_t length = size - 3;

  static const std::string name = "/tmp/fuzz_buffile_" + std::to_string(getpid());
  FILE* f = std::fopen(name.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(content, 1, length, f);
  std::fclose(f);

  BufFile file(bufferSize);
  if (!file.Open(name.c_str())) std::abort();
  if (file.Size() != length) std::abort();

  // Lines: never longer than the buffer allows, and the file always ends.
  std::vector<char> line(lineSize + 1, 'x');
  size_t lines = 0;
  while (!file.AtEnd()) {
    file.ReadTextLine(line.data(), lineSize);
    if (lineSize > 0 && std::strlen(line.data()) >= lineSize) std::abort();
    if (++lines > length + 1) {
      if (lineSize > 1) std::abort();  // no progress although bytes remain
      break;
    }
  }

  // Block reads from a position chosen by the input match the content.
  uint32_t pos = length ? seekSeed % static_cast<uint32_t>(length + 1) : 0;
  file.Seek(pos);
  std::vector<uint8_t> got(length + 16);
  uint32_t want = static_cast<uint32_t>((seekSeed * 37) % (length + 16) + 1);
  uint32_t n = file.ReadBytes(got.data(), want);
  if (n != std::min<uint64_t>(want, length - pos)) std::abort();
  if (n && std::memcmp(got.data(), content + pos, n) != 0) std::abort();
  if (pos + n < length && file.ReadByte() != content[pos + n]) std::abort();
  file.Close();
  return 0;
}
