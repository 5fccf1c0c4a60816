// Plain file handles standing in for CreateFile/ReadFile/WriteFile/SetFilePointer.
//
// A handle is a non-negative integer; kNoFile (-1) means "no file". Reads and
// writes retry on interruption and short transfers, so a result shorter than
// asked means end of file (read) or an error such as a full disk (write).
#pragma once
#include <cstddef>
#include <cstdint>

constexpr int kNoFile = -1;
// Error number of a name that is not a regular file (a FIFO, a device, a
// socket): the tools need files they can measure and seek in.
constexpr int kErrorNotRegularFile = 0x10000;

enum class FileAccess { Read, ReadWrite };
enum class SeekFrom { Begin, Current, End };

// Opens an existing regular file; kNoFile on failure, and for anything
// else (a FIFO, a device, a folder), which is never waited for. Without
// followLink a symbolic link as the name's last part is refused too.
int PlatformFileOpen(const char* name, FileAccess access, bool followLink = true);
// Creates or truncates a file for reading and writing (mode 0666 less umask); kNoFile on failure.
// A FIFO or a socket under the name is refused (writes to it would wait for
// a reader for ever or vanish); a character device (/dev/null) opens.
// Without followLink a symbolic link as the name's last part is refused.
int PlatformFileCreate(const char* name, bool followLink = true);
// Creates a new file for reading and writing, mode 0600, only when nothing
// (not even a dangling link) is there yet; kNoFile on failure, with the
// system's error number in *error (when given).
int PlatformFileCreateNew(const char* name, int* error = nullptr);
// True for the error number of PlatformFileCreateNew when the name was taken.
bool PlatformFileExistsError(int error);
// Bytes read (0 at end of file or on error).
uint32_t PlatformFileRead(int handle, void* dest, uint32_t count);
// Bytes written; fewer than count on error.
uint32_t PlatformFileWrite(int handle, const void* src, uint32_t count);
// New position, or -1 on error.
int64_t PlatformFileSeek(int handle, int64_t offset, SeekFrom from);
// Size in bytes, or -1 on error.
int64_t PlatformFileSize(int handle);
// Makes the file size bytes long (cutting or extending it); false on error.
bool PlatformFileSetSize(int handle, int64_t size);
// Returns false when the close reported an error (data may be lost).
bool PlatformFileClose(int handle);
// Last-write time of an open file in nanoseconds since 1970-01-01 UTC
// (negative before); false on error.
bool PlatformFileGetWriteTime(int handle, int64_t* nanoseconds);
// Last-write time of the directory entry path itself, a symbolic link not
// followed (a dangling or looping link has its own time); false on error.
bool PlatformPathGetWriteTime(const char* path, int64_t* nanoseconds);
// Sets the last-access and last-write times of an open file to nanoseconds
// since 1970-01-01 UTC (the file system keeps no settable creation time);
// false on error.
bool PlatformFileSetTimes(int handle, int64_t nanoseconds);

// Why the file cannot be opened for reading: the system's reason ("No such
// file or directory", "Permission denied", "Is a directory", or "Not a
// regular file" for a FIFO or a device) copied into
// reason (size bytes) and true; false (reason empty) when it opens.
bool PlatformFileOpenProblem(const char* name, char* reason, size_t size);
