// Directory listings, file kinds and permissions, directories, renames and
// the volume a path lies on.
//
// Stands in for FindFirstFile/FindNextFile, GetFileAttributes and
// SetFileAttributes, CreateDirectory, RemoveDirectory, MoveFile,
// GetDriveType and GetDiskFreeSpace. There are no drives: the "drive" of a
// path is the file system it lies on (or, for a path that does not exist,
// the file system of its nearest existing parent). Names are passed through
// unchanged.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// What a name refers to (links followed).
struct PlatformFileKind {
  bool exists = false;
  bool directory = false;
  bool regular = false;     // a plain file (not a FIFO, device or socket)
  bool ownerWrite = false;  // the owner's write permission bit
};
PlatformFileKind PlatformFileKindOf(const char* name);

// The entries of a directory, "." and ".." included, in byte order of their
// names, each with its kind. False when the directory cannot be read.
struct PlatformDirEntry {
  std::string name;
  PlatformFileKind kind;
};
bool PlatformListDirectory(const char* dir, std::vector<PlatformDirEntry>* entries);

// Write-protects a file (every write bit off) or gives the owner write
// permission back; false on failure.
bool PlatformSetWriteProtected(const char* name, bool writeProtected);

bool PlatformMakeDirectory(const char* name);    // mode 0777 less the umask
bool PlatformRemoveDirectory(const char* name);  // an empty directory only
// Renames or moves a file or directory; never replaces an existing target
// (false then, as for any failure).
bool PlatformRenameNoReplace(const char* from, const char* to);

// Kind of the volume the path (or its nearest existing parent) lies on.
enum class PlatformVolumeKind { Fixed, Cdrom, Removable, Remote, Unknown };
PlatformVolumeKind PlatformVolumeKindOf(const char* path);
// Free bytes for an unprivileged user and the total size of that volume;
// false when nothing of the path exists.
bool PlatformVolumeSpace(const char* path, uint64_t* available, uint64_t* total);
