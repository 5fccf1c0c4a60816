// Test helpers: a scratch directory, shell commands (ImageMagick and the
// giflib and libtiff tools) and decoding files through our library.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "imaging/imaging.h"

namespace imagetest {

using Bytes = std::vector<uint8_t>;

inline std::string Capture(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  char buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

inline int Run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()); }

inline Bytes ReadFile(const std::string& name) {
  std::ifstream f(name, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

inline void WriteFile(const std::string& name, const Bytes& data) {
  std::ofstream f(name, std::ios::binary);
  f.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
}

// ImageMagick's own decode of a file as packed 8-bit red, green, blue, top
// row first (-auto-orient applies the file's origin, which a plain rgb:
// output leaves in stored order for bottom-up TGA files).
inline Bytes MagickRgb(const std::string& file) {
  std::string s = Capture("convert '" + file + "' -auto-orient -depth 8 rgb:- 2>/dev/null");
  return Bytes(s.begin(), s.end());
}

// A fresh scratch directory removed at the end of the test program.
class ScratchDir {
 public:
  ScratchDir() {
    char pattern[] = "/tmp/flivo-imaging-XXXXXX";
    path_ = mkdtemp(pattern);
  }
  ~ScratchDir() { std::filesystem::remove_all(path_); }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Our decode of a whole picture as packed red, green, blue, loaded into a
// descriptor of 8 bits (palette pictures) or 24 bits.
using InfoCall = int (*)(const char*, ImageInfo*);
using LoadCall = int (*)(const char*, ImageDesc*);

inline Bytes RenderRgb(const ImageDesc& image) {
  std::vector<uint32_t> argb(size_t(image.width) * image.height);
  if (renderimage(&image, argb.data(), image.width) != 0) return {};
  Bytes rgb;
  for (uint32_t v : argb) {
    rgb.push_back(uint8_t(v >> 16));
    rgb.push_back(uint8_t(v >> 8));
    rgb.push_back(uint8_t(v));
  }
  return rgb;
}

inline Bytes OurRgb(InfoCall info, LoadCall load, const std::string& file, ImageInfo* got = nullptr) {
  ImageInfo i;
  if (info(file.c_str(), &i) != 0) return {};
  if (got) *got = i;
  ImageDesc image;
  if (allocimage(&image, i.width, i.height, i.bits <= 8 ? 8 : 24) != 0) return {};
  Bytes rgb;
  if (load(file.c_str(), &image) == 0) rgb = RenderRgb(image);
  freeimage(&image);
  return rgb;
}

}  // namespace imagetest
