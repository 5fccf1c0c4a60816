// File-system queries for the tools' path helpers.
//
// Stands in for the Win32 calls the path helpers lean on (GetFileAttributes,
// SetCurrentDirectory, GetFullPathName's current directory, DeleteFile). Names are passed through unchanged: no case
// folding, no separator translation.
#pragma once
#include <cstddef>
#include <cstdint>

// True when something exists under the name, whatever it is and whether or
// not we may read it (a dangling symbolic link counts too).
bool PlatformPathExists(const char* name);
// True when the name (following links) is a directory.
bool PlatformPathIsDirectory(const char* name);
// Size in bytes of the file the name refers to (following links), or -1
// when it does not exist. Needs no read permission on the file.
int64_t PlatformPathSize(const char* name);
// The same with one look-up, except that a directory gives 0.
int64_t PlatformPathFileSize(const char* name);

// Copies the current directory into out (size bytes with the NUL); false
// when it does not fit or cannot be read.
bool PlatformGetCurrentDirectory(char* out, size_t size);
// Changes the current directory; false on failure.
bool PlatformSetCurrentDirectory(const char* name);

// Removes a file; false when it could not be removed.
bool PlatformFileRemove(const char* name);
