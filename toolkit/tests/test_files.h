// Helpers of the toolkit tests: a temporary directory, whole-file reads and
// a plain list-of-bits model of an LSB-first bit stream.
#pragma once
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

class TempDir {
 public:
  TempDir() {
    std::random_device rd;
    path_ = std::filesystem::temp_directory_path() /
            ("toolkit_test_" + std::to_string(rd()) + std::to_string(rd()));
    std::filesystem::create_directories(path_);
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  std::string File(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

inline std::vector<uint8_t> ReadAll(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

inline void WriteAll(const std::string& name, const std::string& text) {
  std::ofstream(name, std::ios::binary) << text;
}

// The stream as a list of bits: bit k is bit k mod 8 of byte k / 8.
struct BitModel {
  std::vector<bool> bits;
  void Add(uint64_t value, unsigned n) {
    for (unsigned i = 0; i < n; ++i) bits.push_back((value >> i) & 1);
  }
  void Pad() {
    while (bits.size() % 8) bits.push_back(false);
  }
  std::vector<uint8_t> Bytes() const {
    std::vector<uint8_t> out((bits.size() + 7) / 8, 0);
    for (size_t i = 0; i < bits.size(); ++i)
      if (bits[i]) out[i / 8] |= static_cast<uint8_t>(1u << (i % 8));
    return out;
  }
};
