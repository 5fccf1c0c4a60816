// Output files of every program: written under a temporary name (or, for a
// series of files, in a private folder) in the output's own folder and
// renamed over the output only when complete, so a
// failed or cancelled run never leaves half a file under the output's name
// nor loses the file it was to replace. Temporary files are remembered while
// they exist and removed by every way a program ends: its own clean-up, exit,
// or a SIGINT, SIGTERM or SIGHUP that nobody else handles.
//
// Also the process set-up for writing: SIGPIPE and SIGXFSZ are ignored, so a
// closed pipe on stderr or a file-size limit makes the write fail (EPIPE,
// EFBIG) instead of killing the program with its temporary files in place.
#pragma once
#include <cstddef>
#include <cstdint>

// Process set-up, first thing in main. Every program ignores SIGPIPE and
// SIGXFSZ; with removeOnSignal (the programs that write files) SIGINT,
// SIGTERM and SIGHUP, while no other handler is installed, remove the
// temporary files and then end the process by the same signal. A signal the
// program was started with ignored stays ignored.
void PlatformSignalsSetUp(bool removeOnSignal);
// The run's outcome is decided (its output is in place): a SIGINT, SIGTERM
// or SIGHUP from now on ends the process with exitStatus, so that the
// status still tells what happened.
void PlatformSignalsDecided(int exitStatus);

// dir + a twelve-letter name (eight letters 'A'..'P' from value's nibbles,
// low nibble first, the first ones replaced by prefix, then ".AAA") +
// suffix, e.g. "out/fvoAAAHB.AAA". False when it does not fit size.
bool PlatformTempName(uint32_t value, const char* prefix, const char* dir, const char* suffix, char* out,
                      size_t size);
// Creates a new file in dir (text ending in '/', or "" for the current
// folder) named as PlatformTempName gives, exclusively (never reusing or
// following anything already there), mode 0600 while written, and
// remembers it for removal. Returns a platform/file handle open for reading
// and writing, its name in out; kNoFile when none could be made, with the
// system's error number in *error (when given).
int PlatformTempCreate(const char* dir, const char* prefix, const char* suffix, char* out, size_t size,
                       int* error = nullptr);
// The folder part of path with its trailing '/' ("" for a bare name).
void PlatformFolderOf(const char* path, char* out, size_t size);
// True when path names a character device (/dev/null, a terminal), links
// followed. An output there goes into the device itself: no default
// extension, no question, nothing created; it is written to a temporary
// file first, like any output, and PlatformTempCommit copies it in.
bool PlatformIsDevice(const char* path);
// The folder (with its trailing '/', "" for the current one) where the
// temporary file of an output to target is made: the output's own folder,
// or for a device the system's temporary folder ($TMPDIR, else /tmp/).
void PlatformTempFolderFor(const char* target, char* out, size_t size);
// Why target cannot be replaced by an output (0 when it can: missing, a
// regular file the user may write, or a symbolic link, which the output
// replaces by a file): EISDIR for a folder or a name ending in '/' (the
// system's reason, ENOENT say, when that folder is missing),
// kErrorNotRegularFile for a FIFO, a device or a socket, EACCES for a
// write-protected file (no write bit for the user; for the superuser no
// write bit at all). The converting tools take a character device as an
// output of its own kind (PlatformIsDevice).
int PlatformOutputProblem(const char* target);
// Puts the finished temporary file in place under target (refused, as
// PlatformOutputProblem tells, when target is no file to replace): a file it
// replaces keeps its permission bits, a new file gets 0666 less the umask;
// a device (PlatformIsDevice) gets the file's bytes written into it and the
// temporary is removed.
// Without replace nothing already under target is replaced, not even what
// appeared there while the file was written (EEXIST). False (the temporary
// removed, *error set) when that fails.
bool PlatformTempCommit(const char* temp, const char* target, int* error = nullptr, bool replace = true);
// One file of a group put in place together: its temporary name, its
// target, and whether it may replace a file there.
struct PlatformCommitItem {
  const char* temp;
  const char* target;
  bool replace;
};
// Puts count finished files (written aside, say in a private folder) in
// place all together or not at all. Every target is checked first as
// PlatformTempCommit checks it. A file that may be replaced is exchanged
// with its new one, so that the old file is then under the temporary name
// (to be removed with the rest of what is aside); where this file system
// has no exchange it is replaced outright. When a move fails, the ones
// before it are undone (the old files put back, the new ones back under
// their temporary names) and false is returned with the failing item's
// index in *failed and the system's error number in *error. SIGINT,
// SIGTERM and SIGHUP wait while the files move. The temporaries are left
// for the caller to remove.
bool PlatformTempCommitAll(const PlatformCommitItem* items, size_t count, size_t* failed, int* error = nullptr);
// Creates a new private folder (mode 0700) in dir, named as PlatformTempName
// gives, for files written aside until all of them can be put in place; it
// is removed with the files in it however the program ends, unless removed
// first. Its name (no trailing '/') goes to out; false, with the system's
// error number in *error, when none could be made.
bool PlatformTempFolderCreate(const char* dir, const char* prefix, char* out, size_t size, int* error = nullptr);
// Removes such a folder with the files in it and forgets it.
void PlatformTempFolderRemove(const char* folder);
// Remembers a path that must not outlive the program either (a listening
// socket, the empty private folder that holds it): removed, like the
// temporary files, at exit and by the ending signals; folders after files.
// False when it does not exist or no slot is free.
bool PlatformRemoveAtEnd(const char* path);
// Forgets such a path without removing it (its owner removes it itself).
void PlatformForgetAtEnd(const char* path);
// Removes a temporary file and forgets it (null or "" does nothing).
void PlatformTempRemove(const char* temp);
// The system's text for an error number ("No such file or directory").
const char* PlatformErrorText(int error);
