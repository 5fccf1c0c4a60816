// Fuzz target for the sound mixer: arbitrary bytes as the input Flivoer
// file, mixed with a short fixed sound into track 1 by the whole program
// (MixerMain), headless. The mixer must refuse a damaged file with an error,
// never read or write outside its buffers or loop without end.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "framework.h"
#include "mixer.h"

namespace {

std::string g_dir;  // a scratch folder of this run, removed when the run ends

void RemoveScratch() {
  std::error_code ignored;
  std::filesystem::remove_all(g_dir, ignored);
}

void WriteFile(const std::string& name, const uint8_t* data, size_t size) {
  FILE* f = std::fopen(name.c_str(), "wb");
  if (!f) return;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("FLIVO_HEADLESS", "1", 1);
  std::string pattern = (std::filesystem::temp_directory_path() / "fuzz_flivomiw_XXXXXX").string();
  if (!mkdtemp(pattern.data())) return 0;
  g_dir = pattern;
  std::atexit(RemoveScratch);
  // 0.25 s of 8-bit mono sound at 8000 Hz.
  std::vector<uint8_t> wav{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0, 1, 0,
                           0x40, 0x1F, 0, 0, 0x40, 0x1F, 0, 0, 1, 0, 8, 0, 'd', 'a', 't', 'a', 0xD0, 0x07, 0, 0};
  for (int i = 0; i < 2000; ++i) wav.push_back(uint8_t(128 + (i % 40) - 20));
  const uint32_t riff = uint32_t(wav.size() - 8);
  for (int i = 0; i < 4; ++i) wav[4 + i] = uint8_t(riff >> (8 * i));
  WriteFile(g_dir + "/s.wav", wav.data(), wav.size());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string in = g_dir + "/in.fvo", out = g_dir + "/out.fvo";
  WriteFile(in, data, size);
  std::string args[] = {"flivomiw", in, g_dir + "/s.wav", out, "/O", "/F-6667"};
  char* argv[6];
  for (int i = 0; i < 6; ++i) argv[i] = args[i].data();
  MixerMain(6, argv);
  CancelFlag = false;  // each run stands for a new process
  std::remove(out.c_str());
  return 0;
}
