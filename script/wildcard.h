// DOS-style wildcards for the script player's file commands: matching names
// against "*" and "?" patterns, building target names from a pattern, the
// one directory search of FILEFIND/FILEFINDNEXT, and the delete, rename and
// copy operations over every match.
#pragma once
#include <string>

#include "state.h"

namespace script {

enum class FileOp { Delete = 0, Rename = 1, Copy = 2 };

// One part (name, or extension with its '.') of a target name: walks the
// pattern part; '?' takes the source part's character at the same position
// (past the source part's end the result ends there), '*' takes the rest of
// the source part and ends the pattern, anything else stays.
std::string ApplyWildcardPart(const std::string& source, const std::string& pattern);
// The pattern's folder, then the source's name and extension, each through
// ApplyWildcardPart with the pattern's: *.BAK turns A.TXT into A.BAK.
std::string BuildTargetName(const std::string& source, const std::string& pattern);
// True when the pattern holds '*' or '?'.
bool HasWildcards(const std::string& pattern);
// A DOS pattern against a found name: a pattern without wildcards is the
// exact name; otherwise name and extension (split at the last '.') are
// matched part by part, a-z matching A-Z ("*.*" matches every name, "*."
// the names without an extension, a pattern without '.' the whole name).
bool WildcardMatch(const std::string& pattern, const std::string& name);

// True when the name starts with a letter and ':', a drive that does not
// exist here: every file-system use of it fails.
bool NamesMissingDrive(const std::string& name);
// MakeFullPath of the name (the name itself when that fails).
std::string FullPathOf(const std::string& name);
// The folder part of a path with its trailing '/' ("" for a bare name).
std::string FolderOf(const std::string& path);

// Starts the search of the pattern (folder and a DOS pattern as its last
// part): the entries are taken in byte order; plainFiles skips hidden
// entries (a leading '.') and directories, and every search skips entries
// that are neither files nor directories. The first match's full name, or
// false (the search ended).
bool FindFirst(ScriptState& s, const std::string& pattern, bool plainFiles, std::string* found);
bool FindNext(ScriptState& s, std::string* found);

// An existing file without the owner's write bit (attribute 1): kept as it
// is by every command that would write or remove it, also when the
// superuser runs the script.
bool ReadOnlyFile(const std::string& name);
// Deletes (never a read-only file), renames (never over an existing file)
// or copies one file.
bool FileOperation(const std::string& source, const std::string& target, FileOp op);
// Copies a plain file through a temporary file in the target's folder that
// replaces the target only when complete, keeping the source's modification
// time exactly. False (any existing target untouched) when both name the
// same file or anything fails.
bool CopyFileKeepTime(const std::string& source, const std::string& target);
// The operation for the source (a name, a pattern or a folder, meaning all
// its plain files) onto the target (a name, a pattern, a folder or empty);
// true when every match succeeded, and when nothing matched.
bool WildcardFileOperation(ScriptState& s, std::string source, std::string target, FileOp op);

}  // namespace script
