#include "sysinfo/sysinfo.h"

#include <malloc.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

void PlatformKernelVersion(int* major, int* minor) {
  *major = *minor = 0;
  utsname u;
  if (uname(&u) != 0) return;
  if (std::sscanf(u.release, "%d.%d", major, minor) < 2) *minor = 0;
}

uint64_t PlatformAvailableMemory() {
  std::ifstream in("/proc/meminfo");
  std::string line;
  while (std::getline(in, line)) {
    unsigned long long kib = 0;
    if (std::sscanf(line.c_str(), "MemAvailable: %llu kB", &kib) == 1) return uint64_t(kib) * 1024;
  }
  return 0;
}

std::string PlatformExecutablePath() {
  std::string buffer(4096, '\0');
  const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
  if (n <= 0 || size_t(n) >= buffer.size()) return {};
  buffer.resize(size_t(n));
  return buffer;
}

uint32_t PlatformProcessId() { return static_cast<uint32_t>(getpid()); }

bool PlatformSetEnvironment(const std::string& name, const std::string& value) {
  if (name.empty() || name.find('=') != std::string::npos) return false;
  if (value.empty()) return unsetenv(name.c_str()) == 0;
  return setenv(name.c_str(), value.c_str(), 1) == 0;
}

void PlatformKeepFreedMemory() {
  constexpr int kMapFrom = 16 << 20;  // blocks this large still get their own mapping
  mallopt(M_MMAP_THRESHOLD, kMapFrom);
  mallopt(M_TRIM_THRESHOLD, 2 * kMapFrom);
}
