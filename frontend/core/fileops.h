// File operations of the workbench's console and dialogs: the directory
// reader with the console's attribute masks and wildcards, attributes,
// renaming that never replaces, copying through a temporary file, and the
// text helpers of their reports.
//
// Attributes on Linux: read-only is "no write permission for the owner",
// hidden is "name starting with '.'"; system and archive are never set.
// Wildcards in command names are case-sensitive ("*.*" is every name, "?"
// one character); the file lists' filter masks match without case.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

constexpr int kAttrReadOnly = 1, kAttrHidden = 2, kAttrSystem = 4, kAttrVolume = 8, kAttrDirectory = 16,
              kAttrArchive = 32;
// The entry masks of the console: listings (read-only, hidden, directories),
// files to delete, copy or rename (normal files: no dot files), files to find
// (hidden ones too) and files whose attributes change.
constexpr int kMaskListing = 19, kMaskFiles = 32, kMaskFind = 35, kMaskAttrib = 7;

struct DirEntry {
  std::string name;
  uint64_t size = 0;
  int64_t mtime = 0;  // seconds since 1970, local conversion by the caller
  int attributes = 0;
  bool link = false;  // a symbolic link (the other fields describe its target)
  bool IsDirectory() const { return attributes & kAttrDirectory; }
};

// True when the name holds "*" or "?".
bool HasWildcards(const std::string& name);
// Wildcard match of a name: "*.*" and "*" match everything, "*" any run, "?"
// one character. Exact case unless caseBlind.
bool MatchWildcard(const std::string& pattern, const std::string& name, bool caseBlind = false);
// A filter box mask: one or more patterns separated by ";", without case.
bool MatchMask(const std::string& mask, const std::string& name);

// The entries of directory whose names match pattern (a "*.*" pattern also
// gives "." and ".."), filtered by an attribute mask: hidden entries need
// kAttrHidden, directories kAttrDirectory. Sorted by name (NameOrder).
// False when the directory cannot be read. With caseBlind the pattern is a
// filter mask.
// The order of names in listings and file lists: letters without regard to
// case (so "box" comes before "Mix_box"), names equal but for case in byte
// order.
bool NameOrder(const std::string& a, const std::string& b);
struct ReadOptions {
  bool caseBlind = false;
  bool details = true;           // size, time and read-only (else names and kinds only)
  std::function<void()> every;  // called every few hundred entries (a long read stays responsive)
};
bool ReadDirectory(const std::string& directory, const std::string& pattern, int mask,
                   std::vector<DirEntry>* entries, const ReadOptions& options);
bool ReadDirectory(const std::string& directory, const std::string& pattern, int mask,
                   std::vector<DirEntry>* entries, bool caseBlind = false);
// While one of these exists, names-only reads (details off) of a directory
// share one listing of it, taken by the first: a form that shows a folder in
// several lists reads it once. The listings are dropped with the last one.
struct SharedListings {
  SharedListings();
  ~SharedListings();
  SharedListings(const SharedListings&) = delete;
  SharedListings& operator=(const SharedListings&) = delete;
};
// The entries a console name stands for: the one name when it holds no
// wildcards (even when an existing name holds "*" or "?"), else the matches
// of its file part in its directory (relative to base).
std::vector<std::string> ExpandName(const std::string& base, const std::string& name, int mask);

// Attributes of a name (following links); -1 when it does not exist.
int GetAttributes(const std::string& name);
// Sets the changeable attribute (read-only): set clears every write bit,
// clear gives the owner's back. False on failure.
bool SetAttributes(const std::string& name, int attributes);
// "A", "R", "H", "S" or a blank each, in that order.
std::string AttributeLetters(int attributes);

// Renames without ever replacing an existing name; false (error number in
// *error) when it fails, EEXIST when the target exists, EXDEV across file
// systems.
bool RenameNoReplace(const std::string& from, const std::string& to, int* error = nullptr);

// Copy of one regular file in 8192-byte blocks through a temporary file in
// the target's directory, renamed over the target only when complete; the
// target keeps the source's modification time. step(done, blocks) runs after
// every block and returns false to cancel.
enum CopyResult { kCopyFailed = 0, kCopyDone = 1, kCopyCancelled = 2 };
CopyResult CopyFileBlocks(const std::string& source, const std::string& target,
                          const std::function<bool(uint64_t, uint64_t)>& step);

// Writes lines (each ended by lineEnd) through a temporary file in the
// same directory that replaces the file only when complete; false on
// failure, with the system's error number in *error (when given).
bool WriteLinesFile(const std::string& name, const std::vector<std::string>& lines, const char* lineEnd = "\r\n",
                    int* error = nullptr);

// Free bytes for unprivileged users on the file system holding path; -1 on error.
int64_t FreeBytes(const std::string& path);

// Decimal text with sep every three digits.
std::string FormatThousands(uint64_t value, const std::string& sep = ",");
// Pads with blanks to width (at most 20 added) on the left or right; no cut.
std::string PadText(const std::string& text, size_t width, bool left);

// The pattern part with "*" and "?" filled from the source part.
void FillWildcards(std::string& pattern, const std::string& source);
// The pattern's directory + its name and extension filled from the source's.
std::string MakeTargetName(const std::string& pattern, const std::string& source);

// True when the name is a directory one can enter.
bool IsDirName(const std::string& path);
// The directory part of a path without its trailing "/".
std::string ParentDirectory(const std::string& path);
// Drops the name's directory part when it is directory, and directory's
// part of a name below it ("sub/x.txt").
void MakeRelativeName(std::string& name, const std::string& directory);
// The full name of a name relative to base ("\" read as "/", "." and ".."
// resolved lexically, links kept).
std::string FullName(const std::string& base, const std::string& name);
