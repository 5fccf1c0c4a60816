// DOS wildcards, the directory search and the wildcard file operations.
#include "wildcard.h"

#include <algorithm>
#include <vector>

#include "file/file.h"
#include "fileid/fileid.h"
#include "fsinfo/fsinfo.h"
#include "fsys/fsys.h"
#include "framework.h"
#include "outfile/outfile.h"

namespace script {

namespace {

// Delete, rename and copy run here over the files a DOS pattern names. WildcardFileOperation turns
// both names into full paths, walks the matches with FindFirst and FindNext, builds a target name
// for each and hands the pair to FileOperation. The search collects its names up front in s.find,
// so files created or removed on the way do not alter the walk. That state holds a single search,
// and starting another one replaces it.
constexpr uint32_t kCopyBlock = 1 << 20;

char Upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 32) : c; }

// Name and extension (with its '.') of a last path part, split at its last '.'.
void SplitName(const std::string& part, std::string* name, std::string* extension) {
  // "a.tar.gz" splits into "a.tar" and ".gz"; a name like ".profile" is all extension with an
  // empty name.
  const size_t dot = part.rfind('.');
  *name = dot == std::string::npos ? part : part.substr(0, dot);
  *extension = dot == std::string::npos ? std::string() : part.substr(dot);
}

std::string LastPart(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// '*' any run, '?' one character, a-z matching A-Z.
bool GlobMatch(const char* p, const char* n) {
  // `star` is the latest '*' and `resume` the place in the name where its run ends for now. On a
  // mismatch the run grows by one character and matching restarts behind the star: "*ab" on "aab"
  // fails at the second 'a', resumes there and matches. Earlier stars need no retry.
  const char* star = nullptr;
  const char* resume = nullptr;
  while (*n) {
    if (*p == '*') {
      star = p++;
      resume = n;
    } else if (*p == '?' || (*p && Upper(*p) == Upper(*n))) {
      ++p;
      ++n;
    } else if (star) {
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (*p == '*') ++p;
  // The name is used up, so the pattern may have nothing left but the stars just skipped.
  return *p == 0;
}

bool IsDirectoryName(const std::string& name) {
  if (name.empty() || NamesMissingDrive(name)) return false;
  std::vector<char> probe(name.begin(), name.end());
  probe.resize(kMaxPath, 0);
  return IsDirectory(false, probe.data(), probe.size());
}

// A folder name with '/' and "*.*" appended.
std::string AllFilesIn(const std::string& folder) {
  // back() needs a non-empty folder; the callers come here only after IsDirectoryName, which
  // refuses an empty name.
  return folder + (folder.back() == '/' ? "" : "/") + "*.*";
}

// Reads the source to its end into the open temporary file: past the size
// it reported too (files of /proc report 0 and still give text), but never
// less than that size (a failed read); false then or on a short write.
bool CopyContents(int from, int to, uint64_t size) {
  std::vector<uint8_t> block(kCopyBlock);
  uint64_t total = 0;
  for (;;) {
    const uint32_t got = PlatformFileRead(from, block.data(), kCopyBlock);
    if (PlatformFileWrite(to, block.data(), got) != got) return false;
    total += got;
    // A short block ends the loop, so a source of exactly 1 MiB takes a second read that returns 0
    // bytes.
    if (got < kCopyBlock) return total >= size;
  }
}

}  // namespace

std::string ApplyWildcardPart(const std::string& source, const std::string& pattern) {
  std::string out;
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '?') {
      if (i >= source.size()) break;
      out += source[i];
    } else if (pattern[i] == '*') {
      if (i < source.size()) out += source.substr(i);
      break;
    } else {
      out += pattern[i];
    }
  }
  return out;
}

std::string BuildTargetName(const std::string& source, const std::string& pattern) {
  std::string sourceName, sourceExt, patternName, patternExt;
  SplitName(LastPart(source), &sourceName, &sourceExt);
  SplitName(LastPart(pattern), &patternName, &patternExt);
  // The '.' belongs to the extension parts, so a pattern without one drops the source's extension:
  // A.TXT onto "*" gives A.
  std::string part = ApplyWildcardPart(sourceName, patternName) + ApplyWildcardPart(sourceExt, patternExt);
  // Trailing dots are no part of a name on the original system (a source
  // without an extension copied to "*.*" stays without one).
  while (part.size() > 1 && part.back() == '.') part.pop_back();
  return FolderOf(pattern) + part;
}

bool HasWildcards(const std::string& pattern) { return pattern.find_first_of("*?") != std::string::npos; }

bool WildcardMatch(const std::string& pattern, const std::string& name) {
  if (!HasWildcards(pattern)) return pattern == name;
  if (pattern.find('.') == std::string::npos) return GlobMatch(pattern.c_str(), name.c_str());
  std::string patternName, patternExt, nameName, nameExt;
  SplitName(pattern, &patternName, &patternExt);
  SplitName(name, &nameName, &nameExt);
  if (!GlobMatch(patternName.c_str(), nameName.c_str())) return false;
  // Extensions without their '.': "*" (and "?" runs) match a missing one too.
  const std::string p = patternExt.substr(1);
  // "README" and "README." both give an empty extension here, so "*." matches either.
  const std::string e = nameExt.empty() ? std::string() : nameExt.substr(1);
  return GlobMatch(p.c_str(), e.c_str());
}

bool NamesMissingDrive(const std::string& name) {
  return name.size() >= 2 && name[1] == ':' && ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'));
}

std::string FullPathOf(const std::string& name) {
  // A writable, zero-filled copy, as MakeFullPath changes the path in place; it has room for at
  // least the name and its terminator.
  std::vector<char> path(name.begin(), name.end());
  path.resize(std::max(kMaxPath, name.size() + 1), 0);
  if (!MakeFullPath(path.data(), path.size())) return name;
  return path.data();
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

bool FindFirst(ScriptState& s, const std::string& pattern, bool plainFiles, std::string* found) {
  FindState& f = s.find;
  // Clearing first means a directory that cannot be listed ends as an empty search, not as a rest
  // of the previous one.
  f = {};
  f.folder = FolderOf(pattern);
  const std::string part = LastPart(pattern);
  std::vector<PlatformDirEntry> entries;
  // A bare pattern lists ".", but f.folder stays empty, so the names found carry no "./" in front.
  if (!NamesMissingDrive(pattern) && PlatformListDirectory(f.folder.empty() ? "." : f.folder.c_str(), &entries)) {
    for (const auto& e : entries) {
      if (!e.kind.directory && !e.kind.regular) continue;  // "system" entries are never found
      if (plainFiles && (e.kind.directory || e.name[0] == '.')) continue;
      if (WildcardMatch(part, e.name)) f.names.push_back(e.name);
    }
  }
  return FindNext(s, found);
}

bool FindNext(ScriptState& s, std::string* found) {
  FindState& f = s.find;
  // The state is cleared at the end, so further calls keep returning false until a new FindFirst.
  if (f.next >= f.names.size()) {
    f = {};
    return false;
  }
  *found = f.folder + f.names[f.next++];
  return true;
}

bool ReadOnlyFile(const std::string& name) {
  const PlatformFileKind kind = PlatformFileKindOf(name.c_str());
  return kind.exists && !kind.directory && !kind.ownerWrite;
}

bool FileOperation(const std::string& source, const std::string& target, FileOp op) {
  if (NamesMissingDrive(source) || NamesMissingDrive(target)) return false;
  switch (op) {
    case FileOp::Delete:
      return !ReadOnlyFile(source) && PlatformFileRemove(source.c_str());
    case FileOp::Rename:
      return PlatformRenameNoReplace(source.c_str(), target.c_str());
    case FileOp::Copy:
      return CopyFileKeepTime(source, target);
  }
  return false;
}

bool CopyFileKeepTime(const std::string& source, const std::string& target) {
  if (source.empty() || target.empty() || PlatformSameFile(source.c_str(), target.c_str())) return false;
  if (PlatformOutputProblem(target.c_str()) != 0 || ReadOnlyFile(target)) return false;
  const int from = PlatformFileOpen(source.c_str(), FileAccess::Read);  // plain files only
  if (from == kNoFile) return false;
  // Taken before copying: this is the least number of bytes CopyContents must deliver. A negative
  // size or an unreadable time leaves `to` at kNoFile, and no temporary file is made.
  const int64_t size = PlatformFileSize(from);
  int64_t time = 0;
  char folder[kMaxPath], temp[kMaxPath];
  PlatformFolderOf(target.c_str(), folder, sizeof folder);
  const int to = size < 0 || !PlatformFileGetWriteTime(from, &time)
                     ? kNoFile
                     : PlatformTempCreate(folder, "cpy", "", temp, sizeof temp);
  if (to == kNoFile) {
    PlatformFileClose(from);
    return false;
  }
  // The time is set after the contents, since writing would change it again.
  bool ok = CopyContents(from, to, static_cast<uint64_t>(size)) && PlatformFileSetTimes(to, time);
  PlatformFileClose(from);
  // The close stands first so that it runs even after a failed copy; its own failure also rejects
  // the file.
  ok = PlatformFileClose(to) && ok;
  if (!ok) {
    PlatformTempRemove(temp);
    return false;
  }
  return PlatformTempCommit(temp, target.c_str());
}

bool WildcardFileOperation(ScriptState& s, std::string source, std::string target, FileOp op) {
  if (NamesMissingDrive(source) || NamesMissingDrive(target)) return false;
  // Folders get their "*.*" before the paths are made full. An empty target becomes "*.*" as well,
  // which keeps the source's name but not its folder.
  if (IsDirectoryName(source)) source = AllFilesIn(source);
  if (target.empty()) target = "*.*";
  else if (IsDirectoryName(target)) target = AllFilesIn(target);
  source = FullPathOf(source);
  target = FullPathOf(target);
  // A plain source skips the search, so s.find stays as it was and the hidden-file filter does not
  // apply. The target may still be a pattern, as in renaming A.TXT to *.BAK.
  if (!HasWildcards(source)) return FileOperation(source, BuildTargetName(source, target), op);
  std::string name;
  for (bool more = FindFirst(s, source, true, &name); more; more = FindNext(s, &name)) {
    if (!FileOperation(name, BuildTargetName(name, target), op)) {
      // The first failure stops the walk; files already handled stay changed. Clearing the rest
      // keeps a later FindNext from continuing this list.
      s.find = {};
      return false;
    }
  }
  return true;
}

}  // namespace script
