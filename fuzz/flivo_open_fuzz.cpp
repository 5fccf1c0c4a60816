// Fuzz target: arbitrary bytes as a Flivoer file, opened through FlivoOpen
// by handle (preloaded and through a small read-ahead ring) and by name,
// then every frame decoded into a buffer with its rectangles, a jump and a
// colour translation along the way.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <vector>

#include "flivo.h"

namespace {

int MemoryFile() {
  static int fd = memfd_create("flivo_open_fuzz", MFD_CLOEXEC);
  return fd;
}

// variant: a bottom-up target with a colour translation.
void Play(FlivoMovie* m, bool variant) {
  if (!m) return;
  const uint64_t w = m->FrameWidth, h = m->FrameHeight;
  if (w * h > (1u << 18)) return;  // large frames only slow the fuzzer down
  static std::vector<uint8_t> target;
  const uint32_t pitch = uint32_t(w) + 8;
  target.assign(size_t(pitch) * (h + 4), 0);
  if (!FlivoToBuffer(m, 4, 2, int32_t(pitch), uint32_t(h + 4), target.data(), variant ? 1 : 0)) return;
  if (variant) {
    uint8_t table[256];
    for (int i = 0; i < 256; ++i) table[i] = uint8_t(255 - i);
    FlivoColorTrans(m, table);
  }
  const uint32_t steps = m->FrameCount < 10 ? m->FrameCount + 2 : 12;
  for (uint32_t k = 0; k < steps; ++k) {
    FlivoDoFrame(m);
    for (int g = 0; g < 4096 && FlivoToBufferRect(m, k % 3); ++g) {
    }
    if (k == 3) FlivoGoto(m, 2);
    FlivoNextFrame(m);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const int fd = MemoryFile();
  if (fd < 0 || ftruncate(fd, 0) != 0) return 0;
  for (size_t done = 0; done < size;) {
    ssize_t n = pwrite(fd, data + done, size - done, off_t(done));
    if (n <= 0) return 0;
    done += size_t(n);
  }
  const struct {
    uint32_t flags;
    int32_t extra;
  } modes[] = {{FlivoOpenPreload, -1}, {0, 0}, {FlivoOpenFillBuffer | FlivoOpenInterlace, 4096}};
  for (size_t i = 0; i < 3; ++i) {
    lseek(fd, 0, SEEK_SET);
    FlivoMovie* m = FlivoOpen(FLIVO_HANDLE(fd), modes[i].flags | FlivoOpenFileHandle, modes[i].extra);
    Play(m, i == 1);
    FlivoClose(m);
  }
  char name[64];
  std::snprintf(name, sizeof name, "/proc/self/fd/%d", fd);
  FlivoMovie* m = FlivoOpen(name, FlivoOpenDouble, -1);
  Play(m, false);
  FlivoClose(m);
  return 0;
}
