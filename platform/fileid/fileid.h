// File identity: the same-file test by device and inode.
#pragma once

// True when both names exist and refer to the same file (same device and
// inode, links followed).
bool PlatformSameFile(const char* a, const char* b);
