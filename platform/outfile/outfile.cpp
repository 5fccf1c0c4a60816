#include "outfile/outfile.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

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
  volatile sig_atomic_t folder;  // a folder, removed after the files
  volatile sig_atomic_t withFiles;  // a folder whose files go with it
};
constexpr int kSlots = 16;
Slot g_slots[kSlots];

constexpr int kAttempts = 1000;
constexpr int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Removes the plain files of a folder (one level), with the calls a signal
// handler may make: the directory read through the raw system call.
void RemoveFilesIn(const char* folder) {
  const int fd = ::open(folder, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  alignas(8) char buffer[4096];
  for (int pass = 0; pass < 1000; ++pass) {  // removing while reading may hide names: read again
    bool removed = false;
    lseek(fd, 0, SEEK_SET);
    for (;;) {
      const long n = syscall(SYS_getdents64, fd, buffer, sizeof buffer);
      if (n <= 0) break;
      for (long at = 0; at < n;) {
        const auto* entry = reinterpret_cast<const struct dirent64*>(buffer + at);
        at += entry->d_reclen;
        const char* name = entry->d_name;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
        if (unlinkat(fd, name, 0) == 0) removed = true;
      }
    }
    if (!removed) break;
  }
  ::close(fd);
}

void RemoveAllTemporaries() {
  for (Slot& s : g_slots)
    if (s.used && !s.folder) unlink(s.name);
  for (Slot& s : g_slots) {
    if (!s.used || !s.folder) continue;
    if (s.withFiles) RemoveFilesIn(s.name);
    rmdir(s.name);
  }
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
    s.withFiles = 0;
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

namespace {

// Tries the temporary names of prefix in dir in turn until make(name)
// creates and remembers one: 1 done; 0 the name is taken (EEXIST in errno),
// try the next; -1 failed (errno set). False, out cleared and *error set,
// when no name could be made.
template <typename Make>
bool MakeUnique(const char* dir, const char* prefix, const char* suffix, char* out, size_t size, int* error, Make make) {
  SetError(error, 0);
  const size_t plen = prefix ? std::strlen(prefix) : 0;
  // The letters left after the prefix come from bits 4 x plen upward: step there.
  const uint32_t step = plen < 8 ? 1u << (4 * plen) : 0;
  uint32_t value = PlatformTimeMs();
  for (int attempt = 0; attempt < kAttempts; ++attempt, value += step) {
    if (!PlatformTempName(value, prefix, dir, suffix, out, size)) {
      SetError(error, ENAMETOOLONG);
      break;
    }
    const int made = make(out);
    if (made > 0) return true;
    SetError(error, errno);
    if (made < 0 || step == 0) break;
  }
  if (size) out[0] = 0;
  return false;
}

}  // namespace

int PlatformTempCreate(const char* dir, const char* prefix, const char* suffix, char* out, size_t size, int* error) {
  int fd = kNoFile;
  MakeUnique(dir, prefix, suffix, out, size, error, [&fd](const char* name) {
    fd = ::open(name, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return errno == EEXIST ? 0 : -1;
    if (Remember(name, fd)) return 1;
    ::close(fd);
    unlink(name);
    fd = kNoFile;
    errno = EMFILE;
    return -1;
  });
  return fd;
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

bool PlatformIsDevice(const char* path) {
  struct stat st;
  return path && *path && stat(path, &st) == 0 && S_ISCHR(st.st_mode);
}

void PlatformTempFolderFor(const char* target, char* out, size_t size) {
  if (!PlatformIsDevice(target)) return PlatformFolderOf(target, out, size);
  const char* tmp = std::getenv("TMPDIR");
  if (!tmp || !*tmp) tmp = "/tmp";
  const int n = std::snprintf(out, size, "%s%s", tmp, tmp[std::strlen(tmp) - 1] == '/' ? "" : "/");
  if (n < 0 || size_t(n) >= size) std::snprintf(out, size, "/tmp/");
}

int PlatformOutputProblem(const char* target) {
  struct stat st;
  // Only a folder's name ends in '/': one that is missing is named as such.
  if (target && *target && target[std::strlen(target) - 1] == '/') return lstat(target, &st) != 0 ? errno : EISDIR;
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

namespace {

// Renames temp to target; without replace it fails with EEXIST when
// anything is under target, checked and renamed in one step.
bool PutInPlace(const char* temp, const char* target, bool replace) {
  if (replace) return std::rename(temp, target) == 0;
  if (renameat2(AT_FDCWD, temp, AT_FDCWD, target, RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  // A file system without the no-replace rename: a hard link is made only
  // where nothing is, just as atomically.
  if (link(temp, target) == 0) {
    unlink(temp);
    return true;
  }
  if (errno != EPERM && errno != ENOTSUP && errno != EOPNOTSUPP && errno != ENOSYS) return false;
  // Nor hard links (FUSE file systems, say): look, then rename. Only what
  // appears in the moment between the two is replaced.
  struct stat st;
  if (lstat(target, &st) == 0) {
    errno = EEXIST;
    return false;
  }
  return errno == ENOENT && std::rename(temp, target) == 0;
}

// Gives the finished temporary the permission bits it is to have under
// target, through a descriptor of the very file we created (checked against
// the one remembered), so that nothing put under its name meanwhile has its
// mode changed. 0, or why not.
int SetFinalMode(const char* temp, const char* target) {
  const int fd = ::open(temp, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return errno;
  struct stat st;
  const Slot* s = FindSlot(temp);
  int problem = 0;
  if (fstat(fd, &st) != 0 || fchmod(fd, TargetMode(target)) != 0) problem = errno;
  else if (s && (st.st_dev != s->device || st.st_ino != s->inode)) problem = EEXIST;
  ::close(fd);
  return problem;
}

// Blocks SIGINT, SIGTERM and SIGHUP while it lives; one that comes
// meanwhile is delivered when it ends.
class EndingSignalsHeld {
 public:
  EndingSignalsHeld() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : kCleanupSignals) sigaddset(&set, sig);
    pthread_sigmask(SIG_BLOCK, &set, &old_);
  }
  ~EndingSignalsHeld() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }
  EndingSignalsHeld(const EndingSignalsHeld&) = delete;
  EndingSignalsHeld& operator=(const EndingSignalsHeld&) = delete;

 private:
  sigset_t old_;
};

// Why what was swapped out from under a target may not be replaced after
// all (it became a folder or a special file once checked); 0 when it may.
int ReplacedProblem(const char* path) {
  struct stat st;
  if (lstat(path, &st) != 0 || S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)) return 0;
  return S_ISDIR(st.st_mode) ? EISDIR : kErrorNotRegularFile;
}

// How a file of a group was moved into place, so that it can be undone.
enum class Moved {
  kNot,      // not moved
  kNew,      // where nothing was
  kSwapped,  // exchanged with the old file, now under the temporary name
  kOver,     // over the old file, which is gone (no exchange on this file system)
};

Moved MoveOne(const PlatformCommitItem& item, int* error) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (item.replace) {
      if (renameat2(AT_FDCWD, item.temp, AT_FDCWD, item.target, RENAME_EXCHANGE) == 0) {
        if (const int problem = ReplacedProblem(item.temp)) {
          renameat2(AT_FDCWD, item.temp, AT_FDCWD, item.target, RENAME_EXCHANGE);
          *error = problem;
          return Moved::kNot;
        }
        return Moved::kSwapped;
      }
      if (errno == EINVAL || errno == ENOSYS) {
        if (std::rename(item.temp, item.target) == 0) return Moved::kOver;
        *error = errno;
        return Moved::kNot;
      }
      if (errno != ENOENT) {  // ENOENT: nothing to exchange with
        *error = errno;
        return Moved::kNot;
      }
    }
    if (PutInPlace(item.temp, item.target, false)) return Moved::kNew;
    *error = errno;
    if (!item.replace || errno != EEXIST) return Moved::kNot;  // else it appeared meanwhile: exchange
  }
  return Moved::kNot;
}

// Puts the old file back under item's target (a new file goes back under
// its temporary name). A file moved over the old one cannot be undone.
void Undo(const PlatformCommitItem& item, Moved moved) {
  if (moved == Moved::kSwapped) renameat2(AT_FDCWD, item.temp, AT_FDCWD, item.target, RENAME_EXCHANGE);
  else if (moved == Moved::kNew) std::rename(item.target, item.temp);
}

// Writes the finished temporary's bytes into the device target. 0, or why not.
int CopyIntoDevice(const char* temp, const char* target) {
  const int in = ::open(temp, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (in < 0) return errno;
  const int out = ::open(target, O_WRONLY | O_NOCTTY | O_CLOEXEC);
  int problem = out < 0 ? errno : 0;
  static char buffer[65536];
  while (!problem) {
    const ssize_t n = ::read(in, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n < 0) problem = errno;
      break;
    }
    for (ssize_t done = 0; done < n && !problem;) {
      const ssize_t w = ::write(out, buffer + done, size_t(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) problem = w < 0 ? errno : EIO;
      else done += w;
    }
  }
  if (out >= 0 && ::close(out) != 0 && !problem) problem = errno;
  ::close(in);
  return problem;
}

}  // namespace

bool PlatformTempCommit(const char* temp, const char* target, int* error, bool replace) {
  SetError(error, 0);
  if (!temp || !*temp || !target || !*target) {
    SetError(error, EINVAL);
    return false;
  }
  if (PlatformIsDevice(target)) {
    const int problem = CopyIntoDevice(temp, target);
    SetError(error, problem);
    PlatformTempRemove(temp);
    return !problem;
  }
  int problem = PlatformOutputProblem(target);
  if (!problem) problem = SetFinalMode(temp, target);
  if (!problem && !PutInPlace(temp, target, replace)) problem = errno;
  SetError(error, problem);
  if (problem) unlink(temp);
  Forget(temp);
  return !problem;
}

bool PlatformTempCommitAll(const PlatformCommitItem* items, size_t count, size_t* failed, int* error) {
  SetError(error, 0);
  *failed = 0;
  for (size_t i = 0; i < count; ++i) {
    int problem = PlatformOutputProblem(items[i].target);
    if (!problem) problem = SetFinalMode(items[i].temp, items[i].target);
    if (problem) {
      *failed = i;
      SetError(error, problem);
      return false;
    }
  }
  std::vector<Moved> moved(count, Moved::kNot);
  const EndingSignalsHeld held;
  for (size_t i = 0; i < count; ++i) {
    int problem = 0;
    moved[i] = MoveOne(items[i], &problem);
    if (moved[i] == Moved::kNot) {
      *failed = i;
      SetError(error, problem);
      while (i-- > 0) Undo(items[i], moved[i]);
      return false;
    }
  }
  return true;
}

bool PlatformRemoveAtEnd(const char* path) {
  struct stat st;
  if (!path || !*path || std::strlen(path) >= PATH_MAX || lstat(path, &st) != 0) return false;
  return FindSlot(path) || RememberStat(path, st);
}

void PlatformForgetAtEnd(const char* path) {
  if (path && *path) Forget(path);
}

bool PlatformTempFolderCreate(const char* dir, const char* prefix, char* out, size_t size, int* error) {
  return MakeUnique(dir, prefix, "", out, size, error, [](const char* name) {
    if (mkdir(name, 0700) != 0) return errno == EEXIST ? 0 : -1;
    struct stat st;
    if (lstat(name, &st) == 0 && RememberStat(name, st)) {
      FindSlot(name)->withFiles = 1;
      return 1;
    }
    rmdir(name);
    errno = EMFILE;
    return -1;
  });
}

void PlatformTempFolderRemove(const char* folder) {
  if (!folder || !*folder) return;
  RemoveFilesIn(folder);
  rmdir(folder);
  Forget(folder);
}

void PlatformTempRemove(const char* temp) {
  if (!temp || !*temp) return;
  unlink(temp);
  Forget(temp);
}

const char* PlatformErrorText(int error) {
  return error == kErrorNotRegularFile ? "Not a regular file" : std::strerror(error);
}
