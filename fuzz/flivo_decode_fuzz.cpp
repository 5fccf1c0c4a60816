// Fuzz target: arbitrary bytes as the video data of frame 1 of a valid movie
// (the template of DecodeFuzzTemplate: 64x32, Huffman trees with escape
// leaves, a ring frame), decoded in every target mode with rectangles, so
// the fuzzer spends its time inside the frame decoder rather than in the
// header checks.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <vector>

#include "support/movie_util.h"

using namespace fvotest;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static MoviePlan plan = [] {
    // The tree block and the other frames are coded once, not per input.
    MoviePlan s = DecodeFuzzTemplate().plan;
    s.rawTreeBlock = TreeStream(s.trees);
    for (FramePlan& f : s.frames) f.rawVideo = EncodeVideo(s.trees, f.video, nullptr);
    return s;
  }();
  static const int fd = memfd_create("flivo_decode_fuzz", MFD_CLOEXEC);
  if (fd < 0) return 0;
  plan.frames[1].rawVideo = Bytes(data, data + size);
  const Bytes file = WriteMovie(plan).bytes;
  if (ftruncate(fd, 0) != 0 || pwrite(fd, file.data(), file.size(), 0) != ssize_t(file.size())) return 0;
  // One target mode per input (building the trees at each open is what
  // costs most here): plain, interlaced bottom-up, doubled and translated.
  static const uint32_t modes[] = {0, FlivoOpenInterlace | FlivoOpenPreload, FlivoOpenDouble};
  const uint32_t mode = uint32_t(size % 3);
  lseek(fd, 0, SEEK_SET);
  FlivoMovie* m = FlivoOpen(FLIVO_HANDLE(fd), modes[mode] | FlivoOpenFileHandle, 0);
  if (!m) return 0;
  static std::vector<uint8_t> target;
  const uint32_t pitch = m->FrameWidth + 8, height = m->FrameHeight + 4;
  target.assign(size_t(pitch) * height, 0);
  FlivoToBuffer(m, 4, 2, int32_t(pitch), height, target.data(), mode == 1);
  if (mode == 2) {
    uint8_t table[256];
    for (int c = 0; c < 256; ++c) table[c] = uint8_t(c * 3);
    FlivoColorTrans(m, table);
  }
  for (int k = 0; k < 5; ++k) {
    FlivoDoFrame(m);
    for (int g = 0; g < 1024 && FlivoToBufferRect(m, uint32_t(k % 2)); ++g) {
    }
    FlivoNextFrame(m);
  }
  FlivoClose(m);
  return 0;
}
