// The check every tool test makes on the movies a tool writes: each one is
// a movie the video library opens and reads whole (every frame, the ring
// frame included, splits and decodes without a read error), so that no tool
// test can pass on an output the library refuses. Header-only: it needs
// GoogleTest, which the fuzz targets sharing this folder do not link.
#pragma once
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "flivo.h"
#include "readerror.h"

namespace fvotest {

// "" when the library reads the movie whole, else what went wrong.
inline std::string LibraryReadProblem(const std::string& path) {
  FlivoMovie* m = FlivoOpen(path.c_str(), 0, 0);
  if (!m) return "the library does not open it";
  std::vector<uint8_t> picture(size_t(m->FrameWidth) * m->FrameHeight);
  FlivoToBuffer(m, 0, 0, int32_t(m->FrameWidth), m->FrameHeight, picture.data(), 0);
  const uint32_t bad = flivo::ReadAllFrames(m);
  FlivoClose(m);
  return bad ? "frame " + std::to_string(bad) + " does not read" : "";
}

// The Flivoer movies (files beginning "FVO2", whatever their names) under
// some files and folders, noted when made; Check then looks at the ones
// written or replaced since.
class WrittenMovies {
 public:
  explicit WrittenMovies(std::vector<std::string> places) : places_(std::move(places)) { before_ = Scan(); }

  // Adds a failure for each movie new or changed since the note that the
  // library does not read whole.
  void Check(const std::string& what) const {
    for (const auto& [path, stamp] : Scan()) {
      auto old = before_.find(path);
      if (old != before_.end() && old->second == stamp) continue;
      const std::string problem = LibraryReadProblem(path);
      EXPECT_EQ(problem, "") << what << " wrote " << path << ", which the video library refuses";
    }
  }

 private:
  using Stamp = std::tuple<uint64_t, uint64_t, int64_t, int64_t>;  // inode, size, mtime s, ns

  static bool IsMovie(const std::string& path) {
    char magic[4] = {};
    std::ifstream f(path, std::ios::binary);
    return f.read(magic, 4) && std::memcmp(magic, "FVO2", 4) == 0;
  }

  void Note(const std::string& path, std::map<std::string, Stamp>& out) const {
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || !IsMovie(path)) return;
    out[path] = Stamp(st.st_ino, uint64_t(st.st_size), st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
  }

  std::map<std::string, Stamp> Scan() const {
    namespace fs = std::filesystem;
    std::map<std::string, Stamp> found;
    for (const std::string& place : places_) {
      std::error_code ec;
      if (fs::is_directory(place, ec)) {
        for (auto it = fs::recursive_directory_iterator(place, fs::directory_options::skip_permission_denied, ec);
             !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
          if (it->is_regular_file(ec)) Note(it->path().string(), found);
      } else {
        Note(place, found);
      }
    }
    return found;
  }

  std::vector<std::string> places_;
  std::map<std::string, Stamp> before_;
};

}  // namespace fvotest
