// Reading a Flivoer movie through the video library alike in every tool.
#include "movieread.h"

#include <cstring>
#include <memory>
#include <new>

#include "file/file.h"
#include "readerror.h"

// Checks movie files by running them through the video library and turns its verdict into text.
// The whole-movie check opens, decodes and closes the movie itself, and takes its wording from
// here. Error frame 0 means no error.
std::string MovieErrorText(const char* name, FlivoMovie* movie) {
  if (!movie) return std::string("Error: the Flivoer file ") + name + " is damaged.";
  const uint32_t frame = flivo::ReadErrorFrame(movie);
  if (frame == 0) return "";
  return "Error: frame " + std::to_string(frame) + " of the Flivoer file " + name + " is damaged.";
}

std::string MovieReadProblem(const char* name) {
  FlivoMovie* m = FlivoOpen(name, 0, 0);
  if (!m) return MovieErrorText(name, nullptr);
  const uint64_t pixels = uint64_t(m->FrameWidth) * m->FrameHeight;
  // Declared before the movie is closed and freed only on return, so the decode target outlives
  // the library's use of it.
  std::unique_ptr<uint8_t[]> picture(new (std::nothrow) uint8_t[pixels]);
  std::string problem;
  if (!picture || !FlivoToBuffer(m, 0, 0, int32_t(m->FrameWidth), m->FrameHeight, picture.get(), 0)) {
    problem = "Error: ran out of memory!";  // as the tools' allocator says it
  } else {
    flivo::ReadAllFrames(m);
    // The text is built before FlivoClose because it queries the open movie.
    problem = MovieErrorText(name, m);
  }
  FlivoClose(m);
  return problem;
}

bool LooksLikeFlivoer(const char* name) {
  int file = PlatformFileOpen(name, FileAccess::Read);
  if (file < 0) return false;
  char magic[4] = {};
  // A file shorter than four bytes fails the count test.
  const bool is = PlatformFileRead(file, magic, 4) == 4 && std::memcmp(magic, "FVO2", 4) == 0;
  PlatformFileClose(file);
  return is;
}

uint64_t MovieTrackBytes(const char* name, int t) {
  FlivoMovie* m = FlivoOpen(name, 0, 0);
  if (!m) return 0;
  std::unique_ptr<uint8_t[]> chunk(new (std::nothrow) uint8_t[uint64_t(m->TrackChunkMax[t]) + 3]);
  uint64_t total = 0;
  for (uint32_t i = 0; chunk && i < m->FrameCount && !flivo::ReadErrorFrame(m); ++i) {
    total += FlivoGetTrackData(m, chunk.get(), uint32_t(FlivoOpenTrack0) << t);
    // Three frames need three reads but two advances, so the last frame is not stepped past.
    if (i + 1 < m->FrameCount) FlivoNextFrame(m);
  }
  FlivoClose(m);
  return total;
}
