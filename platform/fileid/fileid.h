// File identity and replacement: the same-file test by device and inode,
// and the rename that puts a finished output in place.
#pragma once

// True when both names exist and refer to the same file (same device and
// inode, links followed).
bool PlatformSameFile(const char* a, const char* b);
// Renames from over to (replacing it atomically), giving it the mode of the
// file it replaces or of a new file; false on failure.
bool PlatformReplaceFile(const char* from, const char* to);
