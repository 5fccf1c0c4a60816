#include "fsinfo/fsinfo.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>

namespace {

PlatformFileKind KindOf(const struct stat& st) {
  PlatformFileKind k;
  k.exists = true;
  k.directory = S_ISDIR(st.st_mode);
  k.regular = S_ISREG(st.st_mode);
  k.ownerWrite = (st.st_mode & S_IWUSR) != 0;
  return k;
}

// The path itself when it exists, else its nearest existing parent ("."
// for a relative name none of whose parents exists).
std::string NearestExisting(std::string path) {
  struct stat st;
  while (!path.empty()) {
    if (stat(path.c_str(), &st) == 0) return path;
    while (!path.empty() && path.back() == '/') path.pop_back();
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    path.resize(slash == 0 ? 1 : slash);
  }
  return ".";
}

// Magic numbers of statfs's f_type for the file systems of optical discs and
// of network shares.
constexpr long kIso9660 = 0x9660, kUdf = 0x15013346;
constexpr long kRemoteTypes[] = {
    0x6969,      // nfs
    0x517B,      // smb
    0xFF534D42,  // cifs
    0xFE534D42,  // smb2
    0x01021997,  // 9p
    0x00C36400,  // ceph
    0x5346414F,  // afs
    0x6B414653,  // kafs
    0x73757245,  // coda
    0x564C,      // ncp
    0x47504653,  // gpfs
    0x0BD00BD0,  // lustre
};

// True when the block device holding the path says it is removable (sysfs;
// a partition asks its disk).
bool OnRemovableDevice(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return false;
  const std::string base =
      "/sys/dev/block/" + std::to_string(major(st.st_dev)) + ":" + std::to_string(minor(st.st_dev));
  for (const char* name : {"/removable", "/../removable"}) {
    std::ifstream in(base + name);
    int flag = 0;
    if (in >> flag) return flag == 1;
  }
  return false;
}

}  // namespace

PlatformFileKind PlatformFileKindOf(const char* name) {
  struct stat st;
  if (!name || !*name || stat(name, &st) != 0) return {};
  return KindOf(st);
}

bool PlatformListDirectory(const char* dir, std::vector<PlatformDirEntry>* entries) {
  entries->clear();
  DIR* d = opendir(dir && *dir ? dir : ".");
  if (!d) return false;
  const int fd = dirfd(d);
  while (const dirent* e = readdir(d)) {
    PlatformDirEntry entry;
    entry.name = e->d_name;
    struct stat st;
    if (fstatat(fd, e->d_name, &st, 0) == 0) entry.kind = KindOf(st);
    entries->push_back(std::move(entry));
  }
  closedir(d);
  std::sort(entries->begin(), entries->end(),
            [](const PlatformDirEntry& a, const PlatformDirEntry& b) { return a.name < b.name; });
  return true;
}

bool PlatformSetWriteProtected(const char* name, bool writeProtected) {
  struct stat st;
  if (!name || !*name || stat(name, &st) != 0) return false;
  const mode_t mode = writeProtected ? (st.st_mode & ~mode_t(S_IWUSR | S_IWGRP | S_IWOTH)) : (st.st_mode | S_IWUSR);
  return chmod(name, mode & 07777) == 0;
}

bool PlatformMakeDirectory(const char* name) { return name && *name && mkdir(name, 0777) == 0; }

bool PlatformRemoveDirectory(const char* name) { return name && *name && rmdir(name) == 0; }

bool PlatformRenameNoReplace(const char* from, const char* to) {
  if (!from || !*from || !to || !*to) return false;
  if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  // A file system without the no-replace rename: a hard link cannot replace
  // anything either (directories fall back to a checked rename).
  struct stat st;
  if (lstat(to, &st) == 0) return false;
  if (link(from, to) == 0) return unlink(from) == 0;
  return rename(from, to) == 0;
}

PlatformVolumeKind PlatformVolumeKindOf(const char* path) {
  const std::string where = NearestExisting(path ? path : "");
  struct statfs fs;
  if (statfs(where.c_str(), &fs) != 0) return PlatformVolumeKind::Unknown;
  const long type = static_cast<long>(fs.f_type);
  if (type == kIso9660 || type == kUdf) return PlatformVolumeKind::Cdrom;
  if (std::find(std::begin(kRemoteTypes), std::end(kRemoteTypes), type) != std::end(kRemoteTypes))
    return PlatformVolumeKind::Remote;
  if (OnRemovableDevice(where)) return PlatformVolumeKind::Removable;
  return PlatformVolumeKind::Fixed;
}

bool PlatformVolumeSpace(const char* path, uint64_t* available, uint64_t* total) {
  const std::string where = NearestExisting(path ? path : "");
  struct statvfs v;
  if (statvfs(where.c_str(), &v) != 0) return false;
  *available = uint64_t(v.f_bavail) * v.f_frsize;
  *total = uint64_t(v.f_blocks) * v.f_frsize;
  return true;
}
