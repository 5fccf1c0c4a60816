#include "fileid/fileid.h"

#include <sys/stat.h>

#include <cstdio>

bool PlatformSameFile(const char* a, const char* b) {
  struct stat sa, sb;
  if (!a || !b || stat(a, &sa) != 0 || stat(b, &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool PlatformReplaceFile(const char* from, const char* to) {
  // The finished file gets the mode of the file it replaces, or that of a
  // newly created file (temporary files are made private).
  struct stat st;
  mode_t mode;
  if (stat(to, &st) == 0) {
    mode = st.st_mode & 07777;
  } else {
    const mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }
  chmod(from, mode);
  return std::rename(from, to) == 0;
}
