/*
 * Reads directories, matches wildcard names, writes files through temporaries, and builds the
 * names and texts that reports show. ReadDirectory is the centre of the reading side: it filters
 * and sorts entries that come either from a live iterator, with size and time, or from
 * ListEntries, with names and kinds alone. ListEntries shares its listings through one
 * process-wide store, which is filled while a SharedListings object exists and emptied when the
 * last one goes. CopyFileBlocks and WriteLinesFile both fill a file made by CreateBeside and
 * commit it as their last step, so a failure before that leaves the target as it was.
 */
#include "fileops.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <map>

#include "file/file.h"
#include "fileid/fileid.h"
#include "outfile/outfile.h"
#include "paths.h"
#include "settings.h"
#include "text.h"

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kCopyBlock = 8192;

// file_clock counts from an epoch of its own, so the time goes through to_sys before it is cut to
// whole seconds.
int64_t SecondsOf(fs::file_time_type t) {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::file_clock::to_sys(t).time_since_epoch())
      .count();
}

bool IsHiddenName(const std::string& name) { return !name.empty() && name[0] == '.'; }

int AttributesOf(const std::string& name, const fs::file_status& st) {
  int a = 0;
  if (fs::is_directory(st)) a |= kAttrDirectory;
  // The owner's bit alone decides: mode 0464 counts as read-only although the group may write.
  if ((st.permissions() & fs::perms::owner_write) == fs::perms::none) a |= kAttrReadOnly;
  if (IsHiddenName(name)) a |= kAttrHidden;
  return a;
}

// Walks pattern and name together and recurses at a "*", trying the rest of the pattern at each
// remaining position of the name. For "a*c" and "abcc" the rest "c" fails at "bcc", fails at "cc"
// because a character is left over, and matches at the last "c".
bool MatchFrom(const char* p, const char* n, bool caseBlind) {
  while (*p) {
    if (*p == '*') {
      while (*p == '*') ++p;
      if (!*p) return true;
      for (; *n; ++n)
        if (MatchFrom(p, n, caseBlind)) return true;
      // The empty end of the name need not be tried: what follows the stars is neither empty nor
      // another "*", so it needs at least one more character.
      return false;
    }
    if (!*n) return false;
    if (*p != '?') {
      // Folds ASCII letters alone; the bytes of accented UTF-8 letters compare exactly.
      const char a = caseBlind && *p >= 'A' && *p <= 'Z' ? *p + 32 : *p;
      const char b = caseBlind && *n >= 'A' && *n <= 'Z' ? *n + 32 : *n;
      if (a != b) return false;
    }
    ++p;
    ++n;
  }
  return !*n;
}

// The temporary file beside target; kNoFile when none can be made.
int CreateBeside(const std::string& target, char* temp, size_t size, int* error = nullptr) {
  // The temporary file goes in the target's own folder so that the later commit stays within one
  // file system, where a rename can replace the target in one step.
  char folder[4096];
  PlatformFolderOf(target.c_str(), folder, sizeof folder);
  return PlatformTempCreate(folder, "cpy", "", temp, size, error);
}

// A directory's entry as a names-only read needs it: the kind from the
// directory itself (its cached entry type), only links looked at.
struct ListedEntry {
  std::string name;
  bool link = false;
  bool directory = false;
};

// The key is the directory text as passed in, so "/a" and "/a/" are kept as two listings. users
// counts the live SharedListings objects.
struct ListingStore {
  int users = 0;
  std::map<std::string, std::vector<ListedEntry>> listings;
};

ListingStore& Listings() {
  static ListingStore store;
  return store;
}

// The entries of directory, from the shared listing when one is kept (own is
// where a listing that is not kept goes); null when it cannot be read.
const std::vector<ListedEntry>* ListEntries(const std::string& directory, const std::function<void()>& every,
                                            std::vector<ListedEntry>& own) {
  ListingStore& store = Listings();
  if (store.users > 0) {
    const auto kept = store.listings.find(directory);
    // Map elements do not move when other directories are added, so the pointer stays good until
    // the last SharedListings clears the store.
    if (kept != store.listings.end()) return &kept->second;
  }
  std::error_code ec;
  fs::directory_iterator it(directory.empty() ? "." : directory, ec);
  if (ec) return nullptr;
  own.clear();
  size_t seen = 0;
  // An error left in ec by is_symlink or is_directory does not end the loop, because increment
  // sets or clears ec again before the next test.
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    if (every && ++seen % 256 == 0) every();
    // is_directory follows links, so a link to a directory is listed as a directory; a dangling
    // link gives false and is listed as a file.
    own.push_back({it->path().filename().string(), it->is_symlink(ec), it->is_directory(ec)});
  }
  if (store.users == 0) return &own;
  return &(store.listings[directory] = std::move(own));
}

}  // namespace

SharedListings::SharedListings() { ++Listings().users; }
SharedListings::~SharedListings() {
  // Objects may nest, so the listings go when the count reaches zero, not when an inner object
  // ends. Until then, files made or removed do not show in names-only reads of a directory already
  // kept.
  if (--Listings().users == 0) Listings().listings.clear();
}

bool HasWildcards(const std::string& name) { return name.find_first_of("*?") != std::string::npos; }

bool MatchWildcard(const std::string& pattern, const std::string& name, bool caseBlind) {
  // Without this case the pattern would demand a dot, and "README" would not match.
  if (pattern == "*.*") return true;
  return MatchFrom(pattern.c_str(), name.c_str(), caseBlind);
}

bool MatchMask(const std::string& mask, const std::string& name) {
  size_t start = 0;
  // The test is <= so that the piece after the last ";" is handled too; end + 1 then passes the
  // size and ends the loop. Empty pieces are skipped, so an empty mask matches nothing.
  while (start <= mask.size()) {
    size_t end = mask.find(';', start);
    if (end == std::string::npos) end = mask.size();
    const std::string one = TrimText(mask.substr(start, end - start));
    if (!one.empty() && MatchWildcard(one, name, true)) return true;
    start = end + 1;
  }
  return false;
}

// Compares both ways without case and falls back to byte order when neither name is smaller. "Box"
// and "box" tie in both passes, so "Box" comes first; without the fallback the sort could leave
// such pairs in either order.
bool NameOrder(const std::string& a, const std::string& b) {
  const auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
  const bool less = std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                                 [&](char x, char y) { return lower(x) < lower(y); });
  const bool more = std::lexicographical_compare(b.begin(), b.end(), a.begin(), a.end(),
                                                 [&](char x, char y) { return lower(x) < lower(y); });
  return less || (!more && a < b);
}

bool ReadDirectory(const std::string& directory, const std::string& pattern, int mask,
                   std::vector<DirEntry>* entries, bool caseBlind) {
  // details keeps its default of true, so this form also reads size and time.
  ReadOptions options;
  options.caseBlind = caseBlind;
  return ReadDirectory(directory, pattern, mask, entries, options);
}

bool ReadDirectory(const std::string& directory, const std::string& pattern, int mask,
                   std::vector<DirEntry>* entries, const ReadOptions& options) {
  entries->clear();
  std::error_code ec;
  std::vector<ListedEntry> own;
  // Chooses the source: either listed is set and the iterator stays at its end value, or listed
  // stays null and the iterator is opened. Just one of the two loops below does any work.
  const std::vector<ListedEntry>* listed = nullptr;
  fs::directory_iterator it;
  if (!options.details) {
    listed = ListEntries(directory, options.every, own);
    if (!listed) return false;
  } else {
    it = fs::directory_iterator(directory.empty() ? "." : directory, ec);
    if (ec) return false;
  }
  auto matches = [&](const std::string& name) {
    // The semicolon separates patterns in the caseBlind form alone; in the exact form it is an
    // ordinary character.
    return options.caseBlind ? MatchMask(pattern, name) : MatchWildcard(pattern, name);
  };
  auto wanted = [&](const std::string& name) { return (!IsHiddenName(name) || (mask & kAttrHidden)) && matches(name); };
  // directory_iterator leaves out "." and "..", so they are added by hand. The mask needs both the
  // directory and the hidden bit: 19 has them, 35 lacks the directory bit.
  for (const char* dot : {".", ".."}) {
    if ((mask & kAttrDirectory) && (mask & kAttrHidden) && matches(dot)) {
      DirEntry e;
      e.name = dot;
      const fs::path p = fs::path(directory) / dot;
      const fs::file_status st = fs::status(p, ec);
      e.attributes = AttributesOf(dot, st) | kAttrDirectory;
      e.mtime = SecondsOf(fs::last_write_time(p, ec));
      entries->push_back(e);
    }
  }
  // Sorting starts after the dot entries to keep them on top; a name such as "#x" would otherwise
  // sort before them.
  const size_t dots = entries->size();
  if (listed) {
    for (const ListedEntry& l : *listed) {
      if (!wanted(l.name) || (l.directory && !(mask & kAttrDirectory))) continue;
      DirEntry e;
      e.name = l.name;
      e.link = l.link;
      e.attributes = (l.directory ? kAttrDirectory : 0) | (IsHiddenName(l.name) ? kAttrHidden : 0);
      entries->push_back(std::move(e));
    }
  }
  size_t seen = 0;
  for (; !listed && it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    // Counted before the filter, so a long directory with few matches still gets its calls, at
    // entries 256, 512 and so on.
    if (options.every && ++seen % 256 == 0) options.every();
    DirEntry e;
    e.name = it->path().filename().string();
    // The name is tested first so that refused entries cost no status query.
    if (!wanted(e.name)) continue;
    e.link = it->is_symlink(ec);
    fs::file_status st = it->status(ec);
    if (ec) st = it->symlink_status(ec);  // a dangling link shows as itself
    e.attributes = AttributesOf(e.name, st);
    if (e.IsDirectory() && !(mask & kAttrDirectory)) continue;
    if (fs::is_regular_file(st)) e.size = it->file_size(ec);
    e.mtime = SecondsOf(it->last_write_time(ec));
    int64_t own = 0;  // a dangling or looping link: the link's own time
    // ec here is that of last_write_time, which follows the link. The replacement time comes in
    // nanoseconds and is cut to seconds, or 0 when it cannot be had either.
    if (ec) e.mtime = PlatformPathGetWriteTime(it->path().c_str(), &own) ? own / 1000000000 : 0;
    entries->push_back(std::move(e));
  }
  std::sort(entries->begin() + static_cast<std::ptrdiff_t>(dots), entries->end(),
            [](const DirEntry& a, const DirEntry& b) { return NameOrder(a.name, b.name); });
  return true;
}

std::vector<std::string> ExpandName(const std::string& base, const std::string& name, int mask) {
  const std::string full = FullName(base, name);
  std::error_code ec;
  // symlink_status does not follow links, so even a dangling link whose name holds a wildcard
  // stands for itself. Wildcards in the directory part are not expanded.
  if (!HasWildcards(FilePart(full)) || fs::exists(fs::symlink_status(full, ec))) return {full};
  std::vector<DirEntry> entries;
  // The result can be ignored: a directory that cannot be read leaves entries empty, the same
  // answer as no match. Directories are dropped below whatever the mask says.
  ReadDirectory(ParentDirectory(full), FilePart(full), mask, &entries);
  std::vector<std::string> names;
  for (const auto& e : entries)
    if (!e.IsDirectory()) names.push_back(AppendBackslash(ParentDirectory(full)) + e.name);
  return names;
}

int GetAttributes(const std::string& name) {
  std::error_code ec;
  const fs::file_status st = fs::status(name, ec);
  if (ec || !fs::exists(st)) return -1;
  return AttributesOf(FilePart(RemoveBackslash(name)), st);
}

bool SetAttributes(const std::string& name, int attributes) {
  const int now = GetAttributes(name);
  if (now < 0) return false;
  // Only the read-only bit is compared; when it is already as wanted, nothing is touched and the
  // call succeeds.
  if ((now & kAttrReadOnly) == (attributes & kAttrReadOnly)) return true;
  std::error_code ec;
  if (attributes & kAttrReadOnly)
    fs::permissions(name, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove, ec);
  else
    fs::permissions(name, fs::perms::owner_write, fs::perm_options::add, ec);
  return !ec;
}

std::string AttributeLetters(int attributes) {
  // Fixed columns keep lists aligned: attributes 3 give " RH ".
  std::string letters = "    ";
  if (attributes & kAttrArchive) letters[0] = 'A';
  if (attributes & kAttrReadOnly) letters[1] = 'R';
  if (attributes & kAttrHidden) letters[2] = 'H';
  if (attributes & kAttrSystem) letters[3] = 'S';
  return letters;
}

bool RenameNoReplace(const std::string& from, const std::string& to, int* error) {
  return PlatformRenameNoReplace(from.c_str(), to.c_str(), error);
}

CopyResult CopyFileBlocks(const std::string& source, const std::string& target,
                          const std::function<bool(uint64_t, uint64_t)>& step) {
  const int in = PlatformFileOpen(source.c_str(), FileAccess::Read);
  if (in == kNoFile) return kCopyFailed;
  int64_t mtime = 0;
  const int64_t size = PlatformFileSize(in);
  char temp[4096 + 32];
  // These checks come before the temporary file is made, so on kNoFile the source descriptor is
  // all there is to release.
  const int out = size < 0 || !PlatformFileGetWriteTime(in, &mtime) || PlatformOutputProblem(target.c_str()) != 0
                      ? kNoFile
                      : CreateBeside(target, temp, sizeof temp);
  if (out == kNoFile) {
    PlatformFileClose(in);
    return kCopyFailed;
  }
  // Equals the rounds of the loop, which ends on a short block: 20000 bytes take 3 rounds, 16384
  // also take 3 with an empty last one, and an empty file takes 1.
  const uint64_t blocks = static_cast<uint64_t>(size) / kCopyBlock + 1;
  std::vector<char> buffer(kCopyBlock);
  uint64_t done = 0, written = 0;
  CopyResult result = kCopyFailed;
  bool ok = true;
  while (true) {
    const uint32_t n = PlatformFileRead(in, buffer.data(), kCopyBlock);
    if (PlatformFileWrite(out, buffer.data(), n) != n) ok = false;
    written += n;
    // Asked before the write error is looked at, so a cancel in the same round gives
    // kCopyCancelled. step gets 0 after the first block, and returning false after the last one
    // still cancels.
    if (!step(done++, blocks)) {
      result = kCopyCancelled;
      break;
    }
    if (!ok) break;
    if (n < kCopyBlock) {
      // The bytes read must add up to the size taken at the start, so a source found shorter or
      // longer than that gives kCopyFailed.
      if (written == static_cast<uint64_t>(size)) result = kCopyDone;
      break;
    }
  }
  PlatformFileClose(in);
  // Set after the last write, which would change the time again, and before the close, as it needs
  // the descriptor.
  if (result == kCopyDone && !PlatformFileSetTimes(out, mtime)) result = kCopyFailed;
  // The close stands first in the condition so that it runs whatever the result; a write error can
  // still surface here.
  if (!PlatformFileClose(out) && result == kCopyDone) result = kCopyFailed;
  // The target is replaced only by a complete copy.
  if (result != kCopyDone) PlatformTempRemove(temp);
  else if (!PlatformTempCommit(temp, target.c_str())) result = kCopyFailed;
  return result;
}

bool WriteLinesFile(const std::string& name, const std::vector<std::string>& lines, const char* lineEnd,
                    int* error) {
  int why = 0;
  // Points error at a local when the caller gave none, so the code below can store through it
  // without a test.
  if (!error) error = &why;
  std::string text;
  for (const auto& line : lines) text += line + lineEnd;
  char temp[4096 + 32];
  *error = PlatformOutputProblem(name.c_str());
  const int out = *error != 0 ? kNoFile : CreateBeside(name, temp, sizeof temp, error);
  if (out == kNoFile) return false;
  bool ok = true;
  errno = 0;  // a short write without a system error is told as EIO, not a stale reason
  // The write call takes a 32-bit length, so the text goes out in pieces of at most 1 MiB. Empty
  // text skips the loop and gives an empty file.
  for (size_t at = 0; at < text.size() && ok; at += 1u << 20) {
    const uint32_t n = static_cast<uint32_t>(std::min<size_t>(text.size() - at, 1u << 20));
    ok = PlatformFileWrite(out, text.data() + at, n) == n;
  }
  if (!ok) *error = errno ? errno : EIO;
  errno = 0;
  // Closes after a failed write too, but the first error is the one kept.
  if (!PlatformFileClose(out) && ok) {
    ok = false;
    *error = errno ? errno : EIO;
  }
  if (!ok) {
    PlatformTempRemove(temp);
    return false;
  }
  return PlatformTempCommit(temp, name.c_str(), error);
}

int64_t FreeBytes(const std::string& path) {
  std::error_code ec;
  const fs::space_info info = fs::space(path, ec);
  return ec ? -1 : static_cast<int64_t>(info.available);
}

std::string FormatThousands(uint64_t value, const std::string& sep) {
  const std::string digits = std::to_string(value);
  std::string out;
  for (size_t i = 0; i < digits.size(); ++i) {
    // A separator goes before a digit when the digits left are a multiple of three: 1234567 gets
    // them with 6 and 3 left, giving "1,234,567". The test on i keeps 123 from starting with one.
    if (i > 0 && (digits.size() - i) % 3 == 0) out += sep;
    out += digits[i];
  }
  return out;
}

std::string PadText(const std::string& text, size_t width, bool left) {
  size_t length = 0;  // in characters
  // UTF-8 continuation bytes (10xxxxxx) are not counted, so a two-byte letter counts as one
  // character.
  for (unsigned char c : text) length += (c & 0xC0) != 0x80;
  if (length >= width) return text;
  const std::string blanks(std::min<size_t>(width - length, 20), ' ');
  return left ? blanks + text : text + blanks;
}

void FillWildcards(std::string& pattern, const std::string& source) {
  size_t i = 0;
  while (i < pattern.size()) {
    if (pattern[i] == '*') {
      pattern = pattern.substr(0, i) + (i < source.size() ? source.substr(i) : "");
      return;
    }
    if (pattern[i] == '?') {
      if (i < source.size()) {
        pattern[i] = source[i];
        ++i;
      } else {
        pattern.erase(i, 1);
      }
    } else {
      ++i;
    }
  }
}

// Name and extension are filled apart, so a "*" in one cannot draw from the other: "*.bak" on
// "take1.wav" gives "take1.bak".
std::string MakeTargetName(const std::string& pattern, const std::string& source) {
  const std::string file = FilePart(pattern), from = FilePart(source);
  const std::string ext = ExtensionPart(file), fromExt = ExtensionPart(from);
  std::string name = file.substr(0, file.size() - ext.size());
  std::string extension = ext;
  FillWildcards(name, from.substr(0, from.size() - fromExt.size()));
  FillWildcards(extension, fromExt);
  // "name." is another file than "name" here: a source without extension
  // gets none.
  if (extension == ".") extension.clear();
  const std::string dir = DirectoryPart(pattern);
  return AppendBackslash(dir) + name + extension;
}

bool IsDirName(const std::string& path) {
  std::error_code ec;
  return !path.empty() && fs::is_directory(path, ec);
}

std::string ParentDirectory(const std::string& path) { return DirectoryPart(path); }

// With "/work", "/work/sub/a.txt" becomes "sub/a.txt", while "/workshop/a.txt" stays whole because
// the compared prefix includes the "/".
void MakeRelativeName(std::string& name, const std::string& directory) {
  const std::string dir = RemoveBackslash(directory);
  if (DirectoryPart(name) == dir) name = FilePart(name);
  // A name further down is shown from the directory on, as typed names are.
  else if (dir != "/" && name.size() > dir.size() + 1 && name.compare(0, dir.size() + 1, dir + "/") == 0)
    name.erase(0, dir.size() + 1);
}

// An absolute name ignores base and an empty one gives base itself; "..\c.txt" on "/a/b" gives
// "/a/c.txt". As ".." is resolved in the text, going up from a link leads to the folder holding
// the link.
std::string FullName(const std::string& base, const std::string& name) {
  std::string n = name;
  std::replace(n.begin(), n.end(), '\\', '/');
  const fs::path p = n.empty() ? fs::path(base) : n[0] == '/' ? fs::path(n) : fs::path(base) / n;
  return RemoveBackslash(p.lexically_normal().string());
}
