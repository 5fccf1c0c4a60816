/*
 * Compares files by device and inode, so links to one file count as the same, and renames without
 * replacing an existing target.
 */
#include "fileid/fileid.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

bool PlatformSameFile(const char* a, const char* b) {
  struct stat sa, sb;
  if (!a || !b || stat(a, &sa) != 0 || stat(b, &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

namespace {

bool Fail(int* error, int e) {
  if (error) *error = e;
  return false;
}

}  // namespace

bool PlatformRenameNoReplace(const char* from, const char* to, int* error) {
  if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return Fail(error, errno);
  // The file system lacks the flag.
  struct stat source, existing;
  if (lstat(from, &source) != 0) return Fail(error, errno);
  if (lstat(to, &existing) == 0) return Fail(error, EEXIST);
  // link fails when the target exists, so it claims the name without overwriting. Directories
  // cannot be hard-linked and go to rename.
  if (!S_ISDIR(source.st_mode) && link(from, to) == 0) {
    if (unlink(from) == 0) return true;
    // Saved because the unlink that takes back the new name may change errno.
    const int e = errno;
    unlink(to);
    return Fail(error, e);
  }
  if (errno == EEXIST) return Fail(error, EEXIST);
  if (rename(from, to) == 0) return true;
  return Fail(error, errno);
}
