// Switch and argument readers of the command line.
#include <cstring>
#include <string>
#include <vector>

#include "framework.h"
#include "fsys/fsys.h"

namespace {

// The cast matters where char is signed: bytes of 0x80 and above, as in UTF-8 names, would be
// negative and count as blanks. NUL is excluded so that loops over blanks stop at the end of the
// line.
bool IsBlank(char c) { return static_cast<unsigned char>(c) <= 0x20 && c != 0; }

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Marks the characters switch readers may look at: outside double quotes and
// outside path tokens.
std::vector<bool> LiveMask(const char* line) {
  size_t n = std::strlen(line);
  std::vector<bool> live(n, true);
  bool quoted = false;
  for (size_t i = 0; i < n;) {
    // The quotes themselves are not live either. After an opening quote without a partner, the
    // rest of the line is dead to the switch readers.
    if (line[i] == '"') {
      live[i] = false;
      quoted = !quoted;
      ++i;
      continue;
    }
    if (quoted) {
      live[i++] = false;
      continue;
    }
    // Only the start of a token is tested as a path. If /home exists, "/home/L3" is skipped whole
    // and its "/L3" is not taken for a switch.
    bool tokenStart = i == 0 || IsBlank(line[i - 1]);
    if (tokenStart) {
      size_t end = i;
      while (end < n && !IsBlank(line[end]) && line[end] != '"') ++end;
      if (IsPathToken(line + i, end - i)) {
        for (size_t k = i; k < end; ++k) live[k] = false;
        i = end;
        continue;
      }
    }
    ++i;
  }
  return live;
}

// Closes the gap by moving the tail with its NUL. The ranges overlap, hence memmove. Positions and
// live masks taken before the call no longer match the line.
void Remove(char* line, size_t from, size_t to) { std::memmove(line + from, line + to, std::strlen(line + to) + 1); }

void RefuseTooLong(const char* what, size_t limit) {
  std::string text = std::string("Error: ") + what + " is longer than " + std::to_string(limit) + " characters.";
  // Reporting an error also sets CancelFlag, so a text that is too long stops the tool.
  ProgressReport(ProgressError, text.c_str());
}

bool CopyBounded(const char* src, size_t n, char* out, size_t outSize, const char* what) {
  if (outSize == 0) return false;
  // One byte is for the NUL: a buffer of 8 takes 7 characters. A longer text is refused and leaves
  // the output empty, never cut, since a cut name could mean another file.
  if (n + 1 > outSize) {
    out[0] = 0;
    RefuseTooLong(what, outSize - 1);
    return false;
  }
  std::memcpy(out, src, n);
  out[n] = 0;
  return true;
}

// Finds the first live "/<letter>" whose form fits; returns its position.
template <typename Fits>
bool FindSwitch(const char* line, char letter, Fits fits, size_t* at) {
  std::vector<bool> live = LiveMask(line);
  char want = Upper(letter);
  for (size_t i = 0; line[i]; ++i) {
    if (line[i] != '/' || !live[i] || Upper(line[i + 1]) != want || line[i + 1] == 0) continue;
    // A form that does not fit lets the search go on, so "/L" as a flag and "/L3" as a number can
    // stand on one line.
    if (fits(line + i + 2)) {
      *at = i;
      return true;
    }
  }
  return false;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

bool IsPathToken(const char* token, size_t n) {
  std::string text(token, n);
  // Searching from 1 skips a leading slash. "/L3/P" has the first component "/L3" and is a path
  // only if that, or the whole text, exists.
  size_t slash = text.find('/', 1);
  if (text.size() < 2 || (text[0] != '/' && slash == std::string::npos)) return false;
  // The first component: "/home" for an absolute token, "sub" for "sub/x.flc".
  std::string first = text.substr(0, slash);
  // A first component of one character, such as the "/" of "//x", proves nothing; then the whole
  // text must exist.
  if (first.size() > 1 && PlatformPathExists(first.c_str())) return true;
  return PlatformPathExists(text.c_str());
}

int32_t GetSwitchNumber(int32_t def, char letter, char* line) {
  size_t at;
  // At least one digit is needed, so "/L" and "/L-" do not match and stay on the line.
  auto fits = [](const char* p) { return IsDigit(p[0]) || (p[0] == '-' && IsDigit(p[1])); };
  if (!line || !FindSwitch(line, letter, fits, &at)) return def;
  size_t j = at + 2;
  bool negative = line[j] == '-';
  if (negative) ++j;
  // Unsigned, so that too many digits wrap instead of overflowing a signed value: 4294967297 gives
  // 1. The sign is applied at the end, also unsigned.
  uint32_t value = 0;
  while (IsDigit(line[j])) value = value * 10u + static_cast<uint32_t>(line[j++] - '0');
  // Taken off the line once read: "/L3/P" becomes "/P". What remains after all readers have run
  // can be reported as unknown.
  Remove(line, at, j);
  return static_cast<int32_t>(negative ? 0u - value : value);
}

int32_t GetSwitchInRange(int32_t def, int32_t low, int32_t high, char letter, char* line) {
  const int32_t value = GetSwitchNumber(def, letter, line);
  // The default passes this test too, so it must itself lie in the range.
  if (value >= low && value <= high) return value;
  const std::string text = std::string("Error: /") + letter + " must lie between " + std::to_string(low) + " and " +
                           std::to_string(high) + ".";
  ProgressReport(ProgressError, text.c_str());
  return def;
}

int32_t GetSwitchChecked(int32_t def, int32_t low, int32_t high, char letter, char* line, std::string* problem) {
  const int32_t value = GetSwitchNumber(def, letter, line);
  if (value >= low && value <= high) return value;
  // Only the first problem is kept. Unlike GetSwitchInRange, this reports nothing itself and
  // leaves CancelFlag alone.
  if (problem && problem->empty())
    *problem = std::string("Switch /") + letter + std::to_string(value) + " is out of range (" + std::to_string(low) +
               " to " + std::to_string(high) + ").";
  return def;
}

bool GetSwitchFlag(char letter, char* line) {
  size_t at;
  // The next character must be the end, a blank or one up to '/': "/P/L3" and "/P" match, "/P3"
  // and "/PAL" do not.
  auto fits = [](const char* p) { return static_cast<unsigned char>(p[0]) <= '/'; };
  if (!line || !FindSwitch(line, letter, fits, &at)) return false;
  Remove(line, at, at + 2);
  return true;
}

bool GetSwitchString(const char* def, char* out, size_t outSize, char letter, char* line) {
  size_t at;
  auto fits = [](const char* p) { return static_cast<unsigned char>(p[0]) > 0x20; };
  if (!line || !FindSwitch(line, letter, fits, &at)) {
    // The default is copied when the switch is absent, and the result is still false: true means
    // that the switch was found and its text fitted.
    if (outSize > 0) CopyBounded(def ? def : "", def ? std::strlen(def) : 0, out, outSize, "the default text");
    return false;
  }
  size_t start = at + 2, end, removeTo;
  // Quoted text may hold blanks and slashes. Unquoted text ends at either: "/Cabc/L3" gives "abc"
  // and leaves "/L3".
  if (line[start] == '"') {
    ++start;
    end = start;
    while (line[end] && line[end] != '"') ++end;
    removeTo = line[end] == '"' ? end + 1 : end;
  } else {
    end = start;
    while (static_cast<unsigned char>(line[end]) > 0x20 && line[end] != '/') ++end;
    removeTo = end;
  }
  std::string what = std::string("the text of switch /") + letter;
  // Copied before Remove, which moves the line's bytes over this text. The switch comes off even
  // when the text is too long.
  bool ok = CopyBounded(line + start, end - start, out, outSize, what.c_str());
  Remove(line, at, removeTo);
  return ok;
}

bool NextArgument(char* line, char* out, size_t outSize) {
  if (!line || !out || outSize == 0) return false;
  TrimLeftBlanks(line);
  size_t start = 0, end, removeTo;
  if (line[0] == '"') {
    // Without a closing quote, the whole rest of the line is taken as one argument, opening quote
    // included.
    const char* close = std::strchr(line + 1, '"');
    if (close) {
      start = 1;
      end = static_cast<size_t>(close - line);
      removeTo = end + 1;
    } else {
      end = removeTo = std::strlen(line);
    }
  } else {
    end = 0;
    while (static_cast<unsigned char>(line[end]) > 0x20) ++end;
    while (IsBlank(line[end])) ++end;
    // One comma after the word is taken along, with the blanks before it, so the next call starts
    // at the following argument.
    if (line[end] == ',') ++end;
    removeTo = end;
  }
  bool ok = CopyBounded(line + start, end - start, out, outSize, "a file name or argument");
  Remove(line, 0, removeTo);
  TrimBlanks(out);
  TrimBlanks(line);
  return ok;
}

// Splits as NextArgument does for unquoted text, but gives quotes no meaning: a quoted entry with
// blanks is divided.
bool NextListToken(char* line, char* out, size_t outSize) {
  if (!line || !out || outSize == 0) return false;
  TrimLeftBlanks(line);
  size_t end = 0;
  while (static_cast<unsigned char>(line[end]) > 0x20) ++end;
  while (IsBlank(line[end])) ++end;
  if (line[end] == ',') ++end;
  bool ok = CopyBounded(line, end, out, outSize, "a list entry");
  Remove(line, 0, end);
  TrimBlanks(out);
  TrimLeftBlanks(line);
  return ok;
}

void StripQuotes(char* text) {
  if (!text) return;
  TrimBlanks(text);
  size_t n = std::strlen(text);
  // Needs two characters, so a lone quote is not taken for a pair. One pair is removed, and inner
  // quotes stay.
  if (n >= 2 && text[0] == '"' && text[n - 1] == '"') {
    std::memmove(text, text + 1, n - 2);
    text[n - 2] = 0;
  }
}

bool SwitchLeftOnLine(const char* line) {
  if (!line) return false;
  std::vector<bool> live = LiveMask(line);
  for (size_t i = 0; line[i]; ++i)
    if (line[i] == '/' && live[i]) return true;
  return false;
}

std::string SwitchLeftText(const char* line) {
  if (!line) return "";
  std::vector<bool> live = LiveMask(line);
  for (size_t i = 0; line[i]; ++i) {
    if (line[i] != '/' || !live[i]) continue;
    // Ends at a blank or the next live slash, so "/X9/Q" is reported as "/X9".
    size_t end = i + 1;
    while (line[end] && !IsBlank(line[end]) && !(line[end] == '/' && live[end])) ++end;
    return std::string(line + i, end - i);
  }
  return "";
}

std::string SwitchProblem(const char* line) {
  std::string left = SwitchLeftText(line);
  if (!left.empty()) return "Unknown or malformed switch: " + left;
  // The line holds switch arguments only: text left there ("-" of "/O-")
  // belongs to no switch.
  std::string rest = line ? line : "";
  TrimBlanks(rest.data());
  // The trim works on the characters in place and leaves the string's size unchanged; without the
  // resize, a string of blanks would not count as empty.
  rest.resize(std::strlen(rest.c_str()));
  return rest.empty() ? "" : "Unexpected text among the switches: " + rest;
}

bool IsTextSwitchLetter(char letter) { return letter == '&' || letter == '@'; }

ArgumentKind ClassifyArgument(const char* argument) {
  std::string a = argument ? argument : "";
  // Tested first, since "/?" would otherwise go on to the path test.
  if (a == "-h" || a == "--help" || a == "/?") return ArgumentKind::Help;
  if (a.empty() || a[0] != '/') return ArgumentKind::Name;
  // The disk decides: "/home/a.flc" is a name if it or "/home" exists, and otherwise switches.
  return IsPathToken(a.c_str(), a.size()) ? ArgumentKind::Name : ArgumentKind::Switches;
}

namespace {

// Puts one argument of switches onto the line. Double-quoted runs are kept
// as the user wrote them; the unquoted value of a text switch runs to the
// end of the argument and is put in double quotes. False when such a value
// holds a double quote (it could not be read back whole).
bool AppendSwitches(const std::string& arg, std::string& line) {
  for (size_t i = 0; i < arg.size(); ++i) {
    if (arg[i] == '"') {
      size_t close = arg.find('"', i + 1);
      size_t end = close == std::string::npos ? arg.size() : close + 1;
      line.append(arg, i, end - i);
      // One short of the end, because the loop's own step adds one.
      i = end - 1;
      continue;
    }
    // A value that is missing, already quoted or starts with a blank is not wrapped but copied as
    // it stands.
    if (arg[i] == '/' && i + 2 < arg.size() && IsTextSwitchLetter(arg[i + 1]) && arg[i + 2] != '"' &&
        static_cast<unsigned char>(arg[i + 2]) > 0x20) {
      // Takes the rest of the argument, slashes included: "/&a b/c" becomes "/&" followed by "a
      // b/c" in quotes, which GetSwitchString reads back whole.
      std::string value = arg.substr(i + 2);
      if (value.find('"') != std::string::npos) return false;
      line += arg.substr(i, 2) + "\"" + value + "\"";
      return true;
    }
    line += arg[i];
  }
  return true;
}

}  // namespace

bool SplitArguments(int argc, char** argv, char* out, size_t size, std::vector<std::string>* names, bool* help) {
  if (!out || size == 0) return false;
  out[0] = 0;
  std::string line;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i] ? argv[i] : "";
    switch (ClassifyArgument(arg)) {
      case ArgumentKind::Help:
        if (help) *help = true;
        break;
      case ArgumentKind::Name:
        if (names) names->push_back(arg);
        break;
      case ArgumentKind::Switches:
        // The blank makes each argument start a token of its own, where LiveMask tests for paths.
        if (!line.empty()) line += ' ';
        if (!AppendSwitches(arg, line)) {
          std::string text = std::string("Error: the text of a switch holds a double quote: ") + arg;
          ProgressReport(ProgressError, text.c_str());
          return false;
        }
        break;
    }
  }
  // Checked before copying: a line that is too long is refused whole, and the output stays empty.
  // Names already collected stay in the list.
  if (line.size() + 1 > size) {
    RefuseTooLong("the command line", size - 1);
    return false;
  }
  std::memcpy(out, line.c_str(), line.size() + 1);
  return true;
}

std::string TakeToolNames(char* const* names, const char* const* roles, size_t count, size_t size) {
  const std::vector<std::string>& given = ToolNames();
  std::string problem;
  for (size_t i = 0; i < count; ++i) {
    names[i][0] = 0;
    if (i < given.size()) CopyBounded(given[i].c_str(), given[i].size(), names[i], size, "a file name or argument");
    // A name that is too long leaves its buffer empty as well, but its error has set CancelFlag,
    // so it is not called missing too. Only the first missing role is named.
    if (problem.empty() && !names[i][0] && !CancelFlag) problem = std::string("Missing the ") + roles[i] + ".";
  }
  // Too many arguments replace an earlier problem. With a count of 2 and three names, the third is
  // reported.
  if (given.size() > count) problem = "Unexpected argument: " + given[count];
  return problem;
}
