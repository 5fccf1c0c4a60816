/*
 * Keeps an INI file in memory as sections of raw lines and writes it back with untouched lines in
 * place. Parse only splits the text into sections; keys are picked out of the lines anew at each
 * read or write, which is how comments and unknown text survive. Text joins the sections again,
 * and Save puts that result into a temporary file that then replaces the target. ProfileMayWrite
 * stands apart and judges a path by the file found there.
 */
#include "profile/profile.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sys/stat.h>

#include "file/file.h"
#include "outfile/outfile.h"
#include "fileid/fileid.h"
#include "fsys/fsys.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string Trim(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && IsBlank(s[a])) ++a;
  while (b > a && IsBlank(s[b - 1])) --b;
  return s.substr(a, b - a);
}

// Folds only A to Z, whatever the locale; other bytes, such as those of UTF-8 letters, must match
// exactly.
bool SameName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    unsigned char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x += 32;
    if (y >= 'A' && y <= 'Z') y += 32;
    if (x != y) return false;
  }
  return true;
}

// "[name]" (blanks allowed around it): true with the name.
bool ParseHeader(const std::string& line, std::string* name) {
  const std::string t = Trim(line);
  if (t.size() < 2 || t[0] != '[') return false;
  // Text after the first closing bracket is ignored: " [ Main ] x" gives "Main". The section keeps
  // the whole line as its header, so that text is still written back.
  const size_t close = t.find(']');
  if (close == std::string::npos) return false;
  *name = Trim(t.substr(1, close - 1));
  return true;
}

// "key=value" (not a comment): true with the trimmed key and value.
bool ParseKey(const std::string& line, std::string* key, std::string* value) {
  const std::string t = Trim(line);
  if (t.empty() || t[0] == ';') return false;
  // The first "=" splits the line, so "a=b=c" gives the key "a" and the value "b=c".
  const size_t eq = t.find('=');
  if (eq == std::string::npos) return false;
  *key = Trim(t.substr(0, eq));
  // A line such as "=x" names no key and is treated like any other unknown line.
  if (key->empty()) return false;
  if (value) *value = Trim(t.substr(eq + 1));
  return true;
}

}  // namespace

bool Profile::Load(const std::string& path) {
  error_.clear();
  if (!PlatformPathExists(path.c_str())) {
    Parse("");
    return true;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error_ = "cannot read " + path + ": " + std::strerror(errno);
    return false;
  }
  std::string text((std::istreambuf_iterator<char>(in)), {});
  if (in.bad()) {
    error_ = "cannot read " + path;
    return false;
  }
  Parse(text);
  return true;
}

void Profile::Parse(const std::string& text) {
  sections_.clear();
  // Entry 0 holds the lines before the first header, so sections_.back() is valid from the first
  // line on.
  sections_.emplace_back();
  eol_ = "\n";
  size_t pos = 0;
  bool first = true;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    const bool last = end == std::string::npos;
    if (last) end = text.size();
    std::string line = text.substr(pos, end - pos);
    if (!line.empty() && line.back() == '\r') {
      while (!line.empty() && line.back() == '\r') line.pop_back();
      // The first line alone decides the ending for the whole file; one with mixed endings is
      // written back uniformly.
      if (first) eol_ = "\r\n";
    }
    first = false;
    std::string name;
    if (ParseHeader(line, &name)) {
      sections_.push_back(Section{name, line, {}, false});
    } else {
      sections_.back().lines.push_back(line);
    }
    // After a final newline pos equals the size and the loop ends, so "a\nb\n" gives two lines and
    // no empty third.
    pos = last ? end : end + 1;
  }
}

Profile::Section* Profile::FindSection(const std::string& name) {
  // Starts at 1 because entry 0 has an empty name and would otherwise be found for a section named
  // "".
  for (size_t i = 1; i < sections_.size(); ++i)
    if (SameName(sections_[i].name, name)) return &sections_[i];
  return nullptr;
}

const Profile::Section* Profile::FindSection(const std::string& name) const {
  return const_cast<Profile*>(this)->FindSection(name);
}

std::string Profile::ReadString(const std::string& section, const std::string& key,
                                const std::string& def) const {
  const Section* s = FindSection(section);
  if (!s) return def;
  std::string k, v;
  for (const auto& line : s->lines)
    if (ParseKey(line, &k, &v) && SameName(k, key)) return v;
  return def;
}

bool Profile::HasKey(const std::string& section, const std::string& key) const {
  const Section* s = FindSection(section);
  if (!s) return false;
  std::string k;
  for (const auto& line : s->lines)
    if (ParseKey(line, &k, nullptr) && SameName(k, key)) return true;
  return false;
}

void Profile::WriteString(const std::string& section, const std::string& key, const std::string& value) {
  // A profile that was never parsed has no entry 0 yet; without it the new section would land
  // there, where FindSection does not look and Text writes no header.
  if (sections_.empty()) sections_.emplace_back();
  Section* s = FindSection(section);
  if (!s) {
    sections_.push_back(Section{section, "[" + section + "]", {}, false});
    s = &sections_.back();
  }
  std::string k;
  for (auto& line : s->lines) {
    if (ParseKey(line, &k, nullptr) && SameName(k, key)) {
      // Keeps the key's spelling from the file but not its spacing: "  Y = 20  " set to 5 becomes
      // "Y=5".
      line = k + "=" + value;
      return;
    }
  }
  // Steps back over trailing blank lines, so the new key joins the others and the gap before the
  // next section stays: with lines "x=1" and "", it goes in at index 1.
  size_t at = s->lines.size();
  while (at > 0 && Trim(s->lines[at - 1]).empty()) --at;
  s->lines.insert(s->lines.begin() + static_cast<std::ptrdiff_t>(at), key + "=" + value);
}

void Profile::EraseSection(const std::string& section) {
  if (Section* s = FindSection(section)) {
    s->lines.clear();
    // Tells an emptied section from one read with no lines; Text drops the first and keeps the
    // second's header.
    s->erased = true;
  }
}

std::string Profile::Text() const {
  std::string out;
  for (size_t i = 0; i < sections_.size(); ++i) {
    const Section& s = sections_[i];
    if (i > 0) {
      if (s.erased && s.lines.empty()) continue;
      out += s.header + eol_;
    }
    for (const auto& line : s.lines) out += line + eol_;
  }
  return out;
}

bool Profile::Save(const std::string& name) {
  error_.clear();
  const std::string text = Text();
  // A profile reached through a symbolic link is written where the link
  // points, so that the link stays.
  std::string path = name;
  struct stat st;
  if (lstat(name.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    if (char* real = realpath(name.c_str(), nullptr)) {
      path = real;
      std::free(real);
    }
  }
  // The temporary file lives beside the target so that the rename stays on
  // one file system; a replaced profile keeps its mode.
  char folder[4096];
  char temp[4096 + 32];
  PlatformFolderOf(path.c_str(), folder, sizeof folder);
  int err = 0;
  const int handle = PlatformTempCreate(folder, "ini", "", temp, sizeof temp, &err);
  if (handle == kNoFile) {
    error_ = "cannot create a temporary file in " + std::string(*folder ? folder : "./") + ": " +
             PlatformErrorText(err);
    return false;
  }
  // Both the write and the close must succeed before the rename, since an error may surface only
  // at the close and the old file must then stay.
  const bool written =
      PlatformFileWrite(handle, text.data(), static_cast<uint32_t>(text.size())) == text.size();
  const bool closed = PlatformFileClose(handle);
  if (!written || !closed) {
    error_ = "cannot write " + path + ": " + std::strerror(errno);
    PlatformTempRemove(temp);
    return false;
  }
  if (!PlatformTempCommit(temp, path.c_str(), &err)) {
    error_ = "cannot write " + path + ": " + PlatformErrorText(err);
    return false;
  }
  return true;
}

bool ProfileMayWrite(const std::string& path, std::string* why) {
  struct stat st;
  // lstat sees a link itself, so a link that leads nowhere is not taken for a free name; the stat
  // below then fails and refuses it.
  if (lstat(path.c_str(), &st) != 0) return true;
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    if (why) *why = path + " is not a regular file";
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    if (why) *why = path + " cannot be read";
    return false;
  }
  char buf[65536];
  // The last short block makes read fail but still leaves a count: 70000 bytes come as 65536 and
  // then 4464, and the next attempt yields 0 and ends the loop.
  while (in.read(buf, sizeof buf) || in.gcount() > 0) {
    if (std::memchr(buf, 0, static_cast<size_t>(in.gcount()))) {
      if (why) *why = path + " holds binary data, not settings";
      return false;
    }
  }
  return true;
}
