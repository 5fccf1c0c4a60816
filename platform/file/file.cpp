#include "file/file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Opens name without waiting (a FIFO without a writer would block the open
// itself); the descriptor, or -1 with *error set (EISDIR for a folder,
// kErrorNotRegularFile for a FIFO, a device or a socket).
int OpenRegular(const char* name, int flags, int* error) {
  // What is neither a file nor a folder is refused before it is opened:
  // opening a FIFO wakes a process waiting at its other end, which then
  // meets the end of the file (or a broken pipe) when it is closed again.
  struct stat st;
  if (((flags & O_NOFOLLOW) ? lstat(name, &st) : stat(name, &st)) == 0 && !S_ISREG(st.st_mode) &&
      !S_ISDIR(st.st_mode) && !S_ISLNK(st.st_mode)) {
    *error = kErrorNotRegularFile;
    return -1;
  }
  int fd = ::open(name, flags | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    *error = errno;
    return -1;
  }
  *error = 0;
  if (fstat(fd, &st) != 0) *error = errno;
  else if (S_ISDIR(st.st_mode)) *error = EISDIR;
  else if (!S_ISREG(st.st_mode)) *error = kErrorNotRegularFile;
  else if (fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) *error = errno;
  if (*error == 0) return fd;
  ::close(fd);
  return -1;
}

}  // namespace

int PlatformFileOpen(const char* name, FileAccess access, bool followLink) {
  if (!name) return kNoFile;
  int error = 0;
  const int flags = (access == FileAccess::Read ? O_RDONLY : O_RDWR) | (followLink ? 0 : O_NOFOLLOW);
  int fd = OpenRegular(name, flags, &error);
  return fd < 0 ? kNoFile : fd;
}

int PlatformFileCreate(const char* name, bool followLink) {
  if (!name) return kNoFile;
  // A FIFO or a socket is refused before it is opened (opening one would
  // wake a reader waiting at its other end), and again after the open, for
  // one put there in between. The open does not wait (O_NONBLOCK, taken off
  // again for what is kept: files and character devices).
  struct stat st;
  if (stat(name, &st) == 0 && (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode))) return kNoFile;
  int fd = ::open(name, O_RDWR | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW), 0666);
  if (fd < 0) return kNoFile;
  if (fstat(fd, &st) != 0 || S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode) ||
      fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
    ::close(fd);
    return kNoFile;
  }
  return fd;
}

int PlatformFileCreateNew(const char* name, int* error) {
  if (error) *error = 0;
  if (!name) return kNoFile;
  const int fd = ::open(name, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0 && error) *error = errno;
  return fd < 0 ? kNoFile : fd;
}

bool PlatformFileExistsError(int error) { return error == EEXIST; }

uint32_t PlatformFileRead(int handle, void* dest, uint32_t count) {
  if (handle < 0) return 0;
  auto* p = static_cast<char*>(dest);
  uint32_t done = 0;
  while (done < count) {
    ssize_t n = ::read(handle, p + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<uint32_t>(n);
  }
  return done;
}

uint32_t PlatformFileWrite(int handle, const void* src, uint32_t count) {
  if (handle < 0) return 0;
  auto* p = static_cast<const char*>(src);
  uint32_t done = 0;
  while (done < count) {
    ssize_t n = ::write(handle, p + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<uint32_t>(n);
  }
  return done;
}

int64_t PlatformFileSeek(int handle, int64_t offset, SeekFrom from) {
  if (handle < 0) return -1;
  int whence = from == SeekFrom::Begin ? SEEK_SET : from == SeekFrom::Current ? SEEK_CUR : SEEK_END;
  off_t r = ::lseek(handle, static_cast<off_t>(offset), whence);
  return r < 0 ? -1 : static_cast<int64_t>(r);
}

int64_t PlatformFileSize(int handle) {
  struct stat st;
  if (handle < 0 || fstat(handle, &st) != 0) return -1;
  return static_cast<int64_t>(st.st_size);
}

bool PlatformFileSetSize(int handle, int64_t size) {
  if (handle < 0 || size < 0) return false;
  int r;
  do r = ::ftruncate(handle, static_cast<off_t>(size));
  while (r != 0 && errno == EINTR);
  return r == 0;
}

bool PlatformFileClose(int handle) {
  if (handle < 0) return true;
  return ::close(handle) == 0;
}

bool PlatformFileGetWriteTime(int handle, int64_t* nanoseconds) {
  struct stat st;
  if (handle < 0 || !nanoseconds || fstat(handle, &st) != 0) return false;
  *nanoseconds = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return true;
}

bool PlatformPathGetWriteTime(const char* path, int64_t* nanoseconds) {
  struct stat st;
  if (!path || !nanoseconds || lstat(path, &st) != 0) return false;
  *nanoseconds = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return true;
}

bool PlatformFileSetTimes(int handle, int64_t nanoseconds) {
  if (handle < 0) return false;
  int64_t sec = nanoseconds / 1000000000;
  int64_t nsec = nanoseconds % 1000000000;
  if (nsec < 0) {  // keep tv_nsec in 0..999999999 for times before 1970
    nsec += 1000000000;
    --sec;
  }
  struct timespec times[2];
  times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(sec);
  times[0].tv_nsec = times[1].tv_nsec = static_cast<long>(nsec);
  return futimens(handle, times) == 0;
}

bool PlatformFileOpenProblem(const char* name, char* reason, size_t size) {
  if (size) reason[0] = 0;
  int error = 0;
  int fd = OpenRegular(name ? name : "", O_RDONLY, &error);
  if (fd >= 0) ::close(fd);
  if (error == 0) return false;
  if (size)
    std::snprintf(reason, size, "%s", error == kErrorNotRegularFile ? "Not a regular file" : std::strerror(error));
  return true;
}
