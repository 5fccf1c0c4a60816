/*
 * Thin wrappers over POSIX calls that refuse a null or empty name first and report failure by
 * return value, leaving errno as the only detail. They keep no state beyond the process's current
 * directory, against which relative names resolve.
 */
#include "fsys/fsys.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool PlatformPathExists(const char* name) {
  struct stat st;
  // lstat looks at the link itself; stat would fail on a link whose target is gone.
  return name && *name && lstat(name, &st) == 0;
}

bool PlatformPathIsDirectory(const char* name) {
  struct stat st;
  return name && *name && stat(name, &st) == 0 && S_ISDIR(st.st_mode);
}

int64_t PlatformPathSize(const char* name) {
  struct stat st;
  if (!name || !*name || stat(name, &st) != 0) return -1;
  return static_cast<int64_t>(st.st_size);
}

int64_t PlatformPathFileSize(const char* name) {
  struct stat st;
  if (!name || !*name || stat(name, &st) != 0) return -1;
  return S_ISDIR(st.st_mode) ? 0 : static_cast<int64_t>(st.st_size);
}

bool PlatformGetCurrentDirectory(char* out, size_t size) {
  if (!out || size == 0) return false;
  if (!getcwd(out, size)) {
    out[0] = 0;
    return false;
  }
  return true;
}

bool PlatformSetCurrentDirectory(const char* name) { return name && *name && chdir(name) == 0; }

bool PlatformFileRemove(const char* name) { return name && *name && unlink(name) == 0; }
