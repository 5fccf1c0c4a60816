// Test helpers of the player: movies in a temporary directory and a capture
// of the message boxes.
#pragma once
#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "support/movie_util.h"
#include "video/video.h"

// A temporary directory of writer-made movies, removed at the end.
struct MovieDir {
  std::string path;
  MovieDir() {
    char tmpl[] = "/tmp/flivoplw-test-XXXXXX";
    if (mkdtemp(tmpl)) path = tmpl;
  }
  ~MovieDir() {
    if (DIR* d = opendir(path.c_str())) {
      while (dirent* e = readdir(d)) {
        std::string n = e->d_name;
        if (n == "." || n == "..") continue;
        std::string full = path + "/" + n;
        if (unlink(full.c_str()) != 0) rmdir(full.c_str());  // the notify directory (empty by then)
      }
      closedir(d);
    }
    rmdir(path.c_str());
  }
  // A movie of frames mixed pictures; its full name.
  std::string Write(const std::string& name, uint32_t frames, uint64_t seed, uint32_t w = 32, uint32_t h = 24,
                    int32_t frameRateCode = 50) {
    auto sample = fvotest::MakeSample(w, h, frames, false, seed);
    sample.plan.frameRateCode = frameRateCode;
    return WriteBytes(name, fvotest::WriteMovie(sample.plan).bytes);
  }
  std::string WriteBytes(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::string full = path + "/" + name;
    std::ofstream(full, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return full;
  }
};

// A movie whose track 0 holds 8-bit mono sound at 11025 Hz, one chunk per
// frame of 50 ms; no byte of it is the silence value 0x80.
inline std::vector<uint8_t> SoundMovie(uint32_t frames, std::vector<uint8_t>* track) {
  auto sample = fvotest::MakeSample(32, 24, frames, false, 21);
  fvotest::SimpleMovie sm = sample.simple;
  sm.frameRateCode = 50;
  track->clear();
  for (uint32_t f = 0; f < frames; ++f) {
    std::vector<uint8_t> chunk(552);
    for (size_t i = 0; i < chunk.size(); ++i) {
      uint8_t v = uint8_t(1 + (f * 552 + i) * 37 % 254);
      chunk[i] = v == 0x80 ? 0x81 : v;
    }
    track->insert(track->end(), chunk.begin(), chunk.end());
    sm.sound.push_back(chunk);
  }
  return fvotest::WriteMovie(fvotest::BuildPlan(sm)).bytes;
}

// Collects the message boxes shown while it lives.
struct MessageCapture {
  struct Box {
    std::string caption, text;
    bool error;
  };
  std::vector<Box> boxes;
  static MessageCapture*& Current() {
    static MessageCapture* c = nullptr;
    return c;
  }
  static void Hook(const char* caption, const char* text, bool isError) {
    if (Current()) Current()->boxes.push_back({caption, text, isError});
  }
  MessageCapture() {
    Current() = this;
    PlatformVideoSetMessageHook(Hook);
  }
  ~MessageCapture() {
    PlatformVideoSetMessageHook(nullptr);
    Current() = nullptr;
  }
};
