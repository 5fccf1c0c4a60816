#include "sysinfo/sysinfo.h"

#include <malloc.h>
#include <sys/resource.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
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

namespace {

// The value of a "Key: N kB" line of a /proc file, in bytes; false when the
// file or the line is missing.
bool ReadKiB(const char* file, const char* key, uint64_t* bytes) {
  std::ifstream in(file);
  const std::string format = std::string(key) + " %llu kB";
  std::string line;
  while (std::getline(in, line)) {
    unsigned long long kib = 0;
    if (std::sscanf(line.c_str(), format.c_str(), &kib) == 1) {
      *bytes = uint64_t(kib) * 1024;
      return true;
    }
  }
  return false;
}

// What the process may still take under the resource's limit, given its use
// (a line of /proc/self/status); UINT64_MAX without a limit.
uint64_t Headroom(int resource, const char* useKey) {
  rlimit limit;
  if (getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return UINT64_MAX;
  uint64_t used = 0;
  ReadKiB("/proc/self/status", useKey, &used);
  return limit.rlim_cur > used ? uint64_t(limit.rlim_cur) - used : 0;
}

}  // namespace

uint64_t PlatformAvailableMemory() {
  const uint64_t room = std::min(Headroom(RLIMIT_AS, "VmSize:"), Headroom(RLIMIT_DATA, "VmData:"));
  uint64_t available = 0;
  if (!ReadKiB("/proc/meminfo", "MemAvailable:", &available)) return room == UINT64_MAX ? 0 : room;
  return std::min(available, room);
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
