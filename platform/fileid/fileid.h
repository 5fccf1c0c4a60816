// File identity: the same-file test by device and inode.
#pragma once

// True when both names exist and refer to the same file (same device and
// inode, links followed).
bool PlatformSameFile(const char* a, const char* b);

// Renames from to to, never replacing anything already named to (also on
// file systems without an atomic no-replace rename: there a file is linked
// and unlinked, a directory checked and renamed). False with the error
// number in *error (EEXIST when to exists, EXDEV across file systems).
bool PlatformRenameNoReplace(const char* from, const char* to, int* error);
