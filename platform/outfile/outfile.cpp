#include "outfile/outfile.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "clock/clock.h"
#include "file/file.h"

namespace {

// The temporary files that exist now. A slot's name is complete before it
// is marked used, so the signal handler only ever sees whole names.
struct Slot {
  volatile sig_atomic_t used;
  char name[PATH_MAX];
  dev_t device;
  ino_t inode;
  volatile sig_atomic_t folder;  // an empty folder, removed after the files
};
constexpr int kSlots = 16;
Slot g_slots[kSlots];

constexpr int kAttempts = 1000;
constexpr int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP};

void RemoveAllTemporaries() {
  for (Slot& s : g_slots)
    if (s.used && !s.folder) unlink(s.name);
  for (Slot& s : g_slots)
    if (s.used && s.folder) rmdir(s.name);
}

volatile sig_atomic_t g_decidedExit = -1;  // the run's exit status once it is decided

void OnEndingSignal(int sig) {
  const int saved = errno;
  RemoveAllTemporaries();
  if (g_decidedExit >= 0) _exit(g_decidedExit);
  // The handler was reset to the default on entry: the signal, pending
  // until we return, ends the process as it would have without us.
  raise(sig);
  errno = saved;
}

Slot* FindSlot(const char* name) {
  for (Slot& s : g_slots)
    if (s.used && std::strcmp(s.name, name) == 0) return &s;
  return nullptr;
}

bool RememberStat(const char* name, const struct stat& st) {
  for (Slot& s : g_slots) {
    if (s.used) continue;
    std::snprintf(s.name, sizeof s.name, "%s", name);
    s.device = st.st_dev;
    s.inode = st.st_ino;
    s.folder = S_ISDIR(st.st_mode);
    s.used = 1;
    return true;
  }
  return false;
}

bool Remember(const char* name, int fd) {
  struct stat st;
  return fstat(fd, &st) == 0 && RememberStat(name, st);
}

void Forget(const char* name) {
  if (Slot* s = FindSlot(name)) s->used = 0;
}

mode_t CurrentUmask() {
  const mode_t mask = umask(0);
  umask(mask);
  return mask;
}

// The permission bits the finished file gets under target.
mode_t TargetMode(const char* target) {
  struct stat st;
  if (stat(target, &st) == 0 && S_ISREG(st.st_mode)) return st.st_mode & 07777;
  return 0666 & ~CurrentUmask();
}

void SetError(int* error, int value) {
  if (error) *error = value;
}

}  // namespace

void PlatformSignalsDecided(int exitStatus) { g_decidedExit = exitStatus; }

void PlatformSignalsSetUp(bool removeOnSignal) {
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
  if (!removeOnSignal) return;
  static bool exitHook = false;
  if (!exitHook) exitHook = std::atexit(RemoveAllTemporaries) == 0;
  for (int sig : kCleanupSignals) {
    struct sigaction old {};
    if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    struct sigaction sa {};
    sa.sa_handler = OnEndingSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESETHAND;
    sigaction(sig, &sa, nullptr);
  }
}

bool PlatformTempName(uint32_t value, const char* prefix, const char* dir, const char* suffix, char* out,
                      size_t size) {
  char name[13];
  for (int i = 0; i < 12; ++i) name[i] = static_cast<char>('A' + (i < 8 ? (value >> (4 * i)) & 15u : 0u));
  size_t plen = prefix ? std::strlen(prefix) : 0;
  if (plen > 8) plen = 8;
  if (plen) std::memcpy(name, prefix, plen);
  name[8] = '.';
  name[12] = 0;
  const int n = std::snprintf(out, size, "%s%s%s", dir ? dir : "", name, suffix ? suffix : "");
  if (n < 0 || size_t(n) >= size) {
    if (size) out[0] = 0;
    return false;
  }
  return true;
}

int PlatformTempCreate(const char* dir, const char* prefix, const char* suffix, char* out, size_t size, int* error) {
  SetError(error, 0);
  const size_t plen = prefix ? std::strlen(prefix) : 0;
  // The letters left after the prefix come from bits 4 x plen upward: step there.
  const uint32_t step = plen < 8 ? 1u << (4 * plen) : 0;
  uint32_t value = PlatformTimeMs();
  for (int attempt = 0; attempt < kAttempts; ++attempt, value += step) {
    if (!PlatformTempName(value, prefix, dir, suffix, out, size)) {
      SetError(error, ENAMETOOLONG);
      return kNoFile;
    }
    const int fd = ::open(out, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
      if (Remember(out, fd)) return fd;
      ::close(fd);
      unlink(out);
      SetError(error, EMFILE);
      break;
    }
    SetError(error, errno);
    if (errno != EEXIST || step == 0) break;
  }
  if (size) out[0] = 0;
  return kNoFile;
}

void PlatformFolderOf(const char* path, char* out, size_t size) {
  if (!size) return;
  const char* slash = path ? std::strrchr(path, '/') : nullptr;
  const size_t n = slash ? size_t(slash - path) + 1 : 0;
  if (n >= size) {
    out[0] = 0;
    return;
  }
  std::memcpy(out, path, n);
  out[n] = 0;
}

int PlatformOutputProblem(const char* target) {
  struct stat st;
  if (!target || lstat(target, &st) != 0 || S_ISLNK(st.st_mode)) return 0;
  if (S_ISDIR(st.st_mode)) return EISDIR;
  if (!S_ISREG(st.st_mode)) return kErrorNotRegularFile;
  const uid_t user = geteuid();
  mode_t writable = S_IWOTH;
  if (user == 0) writable = S_IWUSR | S_IWGRP | S_IWOTH;
  else if (user == st.st_uid) writable = S_IWUSR;
  else if (getegid() == st.st_gid) writable = S_IWGRP;
  return st.st_mode & writable ? 0 : EACCES;
}

bool PlatformTempCommit(const char* temp, const char* target, int* error) {
  SetError(error, 0);
  if (!temp || !*temp || !target || !*target) {
    SetError(error, EINVAL);
    return false;
  }
  if (const int problem = PlatformOutputProblem(target)) {
    SetError(error, problem);
    PlatformTempRemove(temp);
    return false;
  }
  // Set the mode through a descriptor of the very file we created, so that
  // nothing put under its name meanwhile has its mode changed.
  bool ok = false;
  const int fd = ::open(temp, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd >= 0) {
    struct stat st;
    const Slot* s = FindSlot(temp);
    if (fstat(fd, &st) != 0 || fchmod(fd, TargetMode(target)) != 0) SetError(error, errno);
    else if (s && (st.st_dev != s->device || st.st_ino != s->inode)) SetError(error, EEXIST);
    else ok = true;
    ::close(fd);
  } else {
    SetError(error, errno);
  }
  if (ok && std::rename(temp, target) != 0) {
    SetError(error, errno);
    ok = false;
  }
  if (!ok) unlink(temp);
  Forget(temp);
  return ok;
}

bool PlatformRemoveAtEnd(const char* path) {
  struct stat st;
  if (!path || !*path || std::strlen(path) >= PATH_MAX || lstat(path, &st) != 0) return false;
  return FindSlot(path) || RememberStat(path, st);
}

void PlatformForgetAtEnd(const char* path) {
  if (path && *path) Forget(path);
}

void PlatformTempRemove(const char* temp) {
  if (!temp || !*temp) return;
  unlink(temp);
  Forget(temp);
}

const char* PlatformErrorText(int error) {
  return error == kErrorNotRegularFile ? "Not a regular file" : std::strerror(error);
}
