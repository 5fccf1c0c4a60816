// The parameter tokenizer, the variable pool, comparisons, the generator
// and the number validators.
#include "params.h"

#include <algorithm>
#include <cstdio>

#include "interp.h"

namespace script {

namespace {

// Reads a script's parameters and keeps its variables. NextParam takes one parameter off the front
// of s.paramText, expanding %NAME% references in quoted text and looking up bare words through
// GetVarValue. SetVar changes s.pool and keeps s.poolUsed in step with it, so the two must be
// changed together. CompareParams orders two parameter texts, and the number validators share
// SlotOf to turn a script's number into a table slot or report an error.
constexpr size_t kMaxReplacements = 1000;
constexpr size_t kPoolClosing = 2;  // the 0xFF 0x00 pair after the last entry

bool IsSeparator(unsigned char c) { return (c >= 1 && c <= 32) || c == ','; }
bool IsBlank(unsigned char c) { return c >= 1 && c <= 32; }
bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }
bool IsWordChar(unsigned char c) {
  return IsDigit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool IsLetter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Bytes one variable counts for in the pool: COUNT set to 10 takes 1 + 5 + 1 + 2 = 9.
size_t EntryBytes(size_t nameLength, size_t valueLength) { return 1 + nameLength + 1 + valueLength; }

// Names are compared exactly, so callers pass them through VariableName first. The pointer leads
// into the pool itself and goes stale with the next insertion or erase.
Variable* FindVariable(ScriptState& s, const std::string& name) {
  for (auto& v : s.pool)
    if (v.name == name) return &v;
  return nullptr;
}

// The decimal digits of text after the optional blank and '-', as a
// magnitude that stops growing once it is past every 32-bit value.
uint64_t Magnitude(const std::string& text, bool* negative) {
  size_t i = 0;
  if (i < text.size() && IsBlank(text[i])) ++i;
  *negative = i < text.size() && text[i] == '-';
  if (*negative) ++i;
  uint64_t m = 0;
  // Capping after each digit keeps m * 10 far below the 64-bit limit however many digits follow.
  for (; i < text.size() && IsDigit(text[i]); ++i) m = std::min<uint64_t>(m * 10 + (text[i] - '0'), 1ull << 33);
  return m;
}

}  // namespace

std::string UpperAscii(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = char(c - 32);
  return text;
}

std::string LowerAscii(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = char(c + 32);
  return text;
}

// Commas stay, unlike in SkipSeparators. A text of blanks only gives an empty string, since e
// stops at b.
std::string TrimText(const std::string& text) {
  size_t b = 0, e = text.size();
  while (b < e && IsBlank(text[b])) ++b;
  while (e > b && IsBlank(text[e - 1])) --e;
  return text.substr(b, e - b);
}

size_t SkipSeparators(const std::string& text, size_t from) {
  while (from < text.size() && IsSeparator(text[from])) ++from;
  return from;
}

bool IsNumeric(const std::string& text) {
  size_t i = 0;
  if (i < text.size() && IsBlank(text[i])) ++i;
  if (i == text.size()) return false;
  if (text[i] == '-') ++i;
  for (; i < text.size(); ++i)
    if (!IsDigit(text[i])) return false;
  return true;
}

int32_t TextToInt(const std::string& text) {
  bool negative = false;
  const uint64_t m = Magnitude(text, &negative);
  // The bound is tested before the cast because 2147483648 does not fit an int32_t, so it could
  // not be negated as one.
  if (negative) return m >= 2147483648ull ? INT32_MIN : -static_cast<int32_t>(m);
  return m > 2147483647ull ? INT32_MAX : static_cast<int32_t>(m);
}

uint32_t TextToUnsigned(const std::string& text) { return static_cast<uint32_t>(TextToInt(text)); }

uint8_t NextParam(ScriptState& s, std::string& dest, bool evaluate) {
  // t is the live parameter text, not a copy: dest must be a different string, and nothing may be
  // erased before the last read of t.
  const std::string& t = s.paramText;
  size_t i = SkipSeparators(t);
  dest.clear();
  if (i >= t.size()) {
    s.paramText.clear();
    return kKindNone;
  }
  uint8_t kind;
  const unsigned char c = t[i];
  const auto isCompare = [](unsigned char x) { return x == '=' || x == '<' || x == '>'; };
  if (c == '"' || c == '\'') {
    const size_t close = t.find(char(c), i + 1);
    // Without a closing quote the text runs to the end of the line. Only the same quote character
    // closes it, so the other kind can stand inside.
    const size_t end = close == std::string::npos ? t.size() : close;
    dest = ExpandVars(s, t.substr(i + 1, end - i - 1));
    i = close == std::string::npos ? t.size() : close + 1;
    kind = kKindText;
  } else if (isCompare(c) || (c == '@' && i + 1 < t.size() && isCompare(t[i + 1]))) {
    // Each character is taken at most once and in this order, so ">=" is one comparison but "=>"
    // gives "=" and leaves ">" for the next call.
    for (char part : {'@', '<', '>', '='})
      if (i < t.size() && t[i] == part) dest += t[i++];
    kind = kKindComparison;
  } else if (c == '*' || c == '/' || c == '+' || c == '|' || c == '^' || c == '%' || c == '&' ||
             (c == '-' && !(i + 1 < t.size() && IsDigit(t[i + 1])))) {
    // A '-' directly before a digit belongs to the number: "5 - 3" gives 5, an operator and 3,
    // while "5-3" gives 5 and then -3.
    dest = char(c);
    ++i;
    kind = kKindOperator;
  } else {
    const size_t start = i;
    if (t[i] == '-') ++i;
    while (i < t.size() && IsWordChar(t[i])) ++i;
    dest = t.substr(start, i - start);
    if (!evaluate) {
      kind = kKindWord;
    } else {
      // Only words starting with a letter are variables; 3D stays as written. The kind follows the
      // value, so a variable holding 42 counts as a number and an unset one as empty text.
      if (!dest.empty() && IsLetter(dest[0])) dest = GetVarValue(s, dest);
      kind = IsNumeric(dest) ? kKindNumber : kKindText;
    }
  }
  // The separators behind the parameter go too, so the remaining text is either empty or starts
  // with the next parameter.
  s.paramText.erase(0, SkipSeparators(t, i));
  return kind;
}

std::string ExpandVars(ScriptState& s, const std::string& text) {
  std::string result = text.size() > kTextLimit ? text.substr(0, kTextLimit) : text;
  for (size_t replacements = 0; replacements < kMaxReplacements; ++replacements) {
    bool replaced = false;
    size_t pos = 0;
    // Each replacement restarts the scan at the front, so references inside an inserted value are
    // expanded as well. The replacement limit ends the loop for a variable whose value names
    // itself.
    while (!replaced && pos < result.size()) {
      while (pos < result.size() && IsBlank(result[pos])) ++pos;
      size_t end = pos;
      while (end < result.size() && !IsBlank(result[end])) ++end;
      // References are looked for within one blank-delimited word, so "%MY NAME%" is left alone.
      const std::string word = result.substr(pos, end - pos);
      pos = end;
      const size_t first = word.find('%');
      if (word.size() <= 2 || first == std::string::npos) continue;
      const size_t nameStart = word.find_first_not_of('%', first);
      if (nameStart == std::string::npos) continue;
      const size_t nameEnd = word.find('%', nameStart);
      if (nameEnd == std::string::npos) continue;
      const std::string name = word.substr(nameStart, nameEnd - nameStart);
      const std::string reference = "%" + name + "%";
      const size_t at = result.find(reference);
      if (at == std::string::npos) continue;
      // An unset variable gives an empty value, which removes the reference from the text.
      result.replace(at, reference.size(), GetVarValue(s, name));
      if (result.size() > kTextLimit) result.resize(kTextLimit);
      replaced = true;
    }
    if (!replaced) break;
  }
  return result;
}

std::string VariableName(const std::string& name) { return UpperAscii(TrimText(name)); }

std::string GetVarValue(ScriptState& s, const std::string& name) {
  const Variable* v = FindVariable(s, VariableName(name));
  return v ? v->value : std::string();
}

void SetVar(ScriptState& s, const std::string& rawName, const std::string& value) {
  const std::string name = VariableName(rawName);
  // Traced before the size checks, so a value the pool refuses still shows up in the debug file.
  if (DebugOpen(s)) DebugWrite(s, "  ***" + name + "=\"" + value + "\"");
  Variable* v = FindVariable(s, name);
  if (v) {
    if (value.empty()) {
      // The size must be taken off before the erase, while v still points to the old value.
      s.poolUsed -= EntryBytes(name.size(), v->value.size());
      s.pool.erase(s.pool.begin() + (v - s.pool.data()));
      return;
    }
    const size_t after = s.poolUsed - v->value.size() + value.size();
    if (after + kPoolClosing > kPoolBytes) return;  // the old value stays
    v->value = value;
    s.poolUsed = after;
    return;
  }
  // Empty values are not stored, so deleting an unknown variable changes nothing.
  if (value.empty()) return;
  const size_t bytes = EntryBytes(name.size(), value.size());
  if (s.poolUsed + bytes + kPoolClosing > kPoolBytes) return;
  s.pool.push_back({name, value});
  s.poolUsed += bytes;
}

void SetVarNumber(ScriptState& s, const std::string& name, int32_t value) { SetVar(s, name, std::to_string(value)); }

bool CompareParams(const std::string& left, const std::string& op, const std::string& right) {
  int difference;
  // Two numbers compare by value, so 10 is above 9 and 007 equals 7; an '@' makes no difference
  // here. If either side is not numeric, both compare as text, where "10" sorts before "9a".
  if (IsNumeric(left) && IsNumeric(right)) {
    const int32_t a = TextToInt(left), b = TextToInt(right);
    difference = a < b ? -1 : a > b ? 1 : 0;
  } else {
    const bool exact = !op.empty() && op[0] == '@';
    const std::string l = exact ? left : UpperAscii(left);
    const std::string r = exact ? right : UpperAscii(right);
    const int c = l.compare(r);
    difference = c < 0 ? -1 : c > 0 ? 1 : 0;
  }
  const std::string o = !op.empty() && op[0] == '@' ? op.substr(1) : op;
  if (o == "=") return difference == 0;
  if (o == ">") return difference > 0;
  if (o == "<") return difference < 0;
  if (o == "<=") return difference <= 0;
  if (o == ">=") return difference >= 0;
  if (o == "<>") return difference != 0;
  return false;
}

uint32_t RandomUpTo(ScriptState& s, uint32_t n) {
  s.seed = s.seed * 1103515245u + 12345u;
  const uint32_t value = (s.seed >> 16) & 0x7FFF;
  // Dividing by 32767 lets the top value reach n + 1: with n = 9, 32767 * 10 / 32767 is 10. The
  // min below brings that back to n.
  const uint32_t r = value * (n + 1) / 32767u;
  return std::min(r, n);
}

uint32_t SquareRoot(uint32_t n) {
  // For 0 the loop would bring x down to 0 and divide by it.
  if (n <= 1) return n;
  uint32_t x = 65535, next = 0, dropped = 0;
  for (;;) {
    const uint32_t sum = n / x + x;  // at most 65537 + 65535 for x >= 65535 ... never overflows
    next = sum / 2;
    dropped = sum & 1;
    if (next >= x) break;
    x = next;
  }
  // The half lost in the last average is rounded up: for 12, x = 3 gives 4 + 3 = 7, so 3 + 1 = 4,
  // while 11 gives 3.
  return next + dropped;
}

void ReplaceChar(std::string& text, char from, char to) { std::replace(text.begin(), text.end(), from, to); }

namespace {
// Slot of number in [first, first + count) when inUse says so, else -1.
template <size_t N>
int SlotOf(const std::string& text, int32_t first, const std::array<bool, N>& inUse) {
  const uint32_t n = TextToUnsigned(text);
  const uint32_t base = static_cast<uint32_t>(first);
  // Testing n < base first keeps the subtraction from wrapping, and the range test guards the
  // array access. Negative numbers arrive as huge unsigned ones and fail here too.
  if (n < base || n - base >= N || !inUse[n - base]) return -1;
  return static_cast<int>(n - base);
}
}  // namespace

int BitmapNumber(ScriptState& s, const std::string& text, bool zeroAllowed) {
  // The screen returns -1 without a report, while a refused number returns -1 after CommandError.
  // Text without leading digits also reads as 0.
  if (zeroAllowed && TextToUnsigned(text) == 0) return -1;
  const int slot = SlotOf(text, kFirstBitmapNumber, s.bitmapInUse);
  if (slot < 0) CommandError(s, msg::kBadFrame);
  return slot;
}

int AnimationNumber(ScriptState& s, const std::string& text) {
  const int slot = SlotOf(text, kFirstAnimationNumber, s.animationOpen);
  if (slot < 0) CommandError(s, msg::kBadAnimation);
  return slot;
}

int FileNumber(ScriptState& s, const std::string& text) {
  // The file table holds pointers rather than flags, so the flags SlotOf expects are built for
  // each call.
  std::array<bool, kFileSlots> open{};
  for (size_t i = 0; i < kFileSlots; ++i) open[i] = s.files[i] != nullptr;
  const int slot = SlotOf(text, kFirstFileNumber, open);
  if (slot < 0) CommandError(s, msg::kBadFile);
  return slot;
}

}  // namespace script
