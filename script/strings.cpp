// String commands (STR...). Results are at most 767 characters.
#include <algorithm>

#include "commands.h"
#include "interp.h"
#include "params.h"

namespace script {

namespace {

// Pads value with fill up to width characters (never past 767), on the left
// or the right; a value as long as width or longer stays as it is.
std::string Pad(const std::string& value, int32_t width, char fill, bool left) {
  const size_t target = static_cast<size_t>(std::clamp<int32_t>(width, 0, int32_t(kTextLimit)));
  if (value.size() >= target) return value;
  const std::string padding(target - value.size(), fill);
  return left ? padding + value : value + padding;
}

// The two parameters "result: var; value: text" most STR commands take.
struct ResultAndText {
  std::string result, value;
};
ResultAndText ReadResultAndText(ScriptState& s) {
  ResultAndText r;
  r.result = ReadVar(s);
  r.value = ReadText(s);
  return r;
}

}  // namespace

void CmdStrAddBackslash(ScriptState& s) {
  const auto [result, path] = ReadResultAndText(s);
  std::string v = TrimText(path);
  // A path already ending in a separator ('\', or '/' here) or a drive's
  // ':' gets none.
  if (!v.empty() && v.back() != ':' && v.back() != '\\' && v.back() != '/' && v.size() < kTextLimit) v += '\\';
  SetVar(s, result, v);
}

void CmdStrFind(ScriptState& s) {
  const std::string result = ReadVar(s);
  const bool ignoreCase = (ReadNumber(s) & 0xFF) != 0;
  std::string needle = ReadText(s);
  std::string haystack = ReadText(s);
  if (ignoreCase) {
    needle = UpperAscii(needle);
    haystack = UpperAscii(haystack);
  }
  const size_t at = haystack.find(needle);
  SetVarNumber(s, result, at == std::string::npos ? 0 : static_cast<int32_t>(at + 1));
}

void CmdStrFirst(ScriptState& s) {
  const std::string first = ReadVar(s);
  const std::string rest = ReadVar(s);
  const std::string delimiters = ReadText(s);
  const std::string value = GetVarValue(s, rest);
  const size_t at = value.find_first_of(delimiters);
  if (at == std::string::npos || delimiters.empty()) {
    SetVar(s, rest, "");
    SetVar(s, first, value);
    return;
  }
  SetVar(s, rest, value.substr(at + 1));
  SetVar(s, first, value.substr(0, at));
}

void CmdStrIsLabel(ScriptState& s) {
  const auto [result, name] = ReadResultAndText(s);
  SetVarNumber(s, result, FindLabel(s, name) >= 0 ? 1 : 0);
}

void CmdStrIsNumeric(ScriptState& s) {
  const auto [result, value] = ReadResultAndText(s);
  SetVarNumber(s, result, IsNumeric(value) ? 1 : 0);
}

void CmdStrLCase(ScriptState& s) {
  const auto [result, value] = ReadResultAndText(s);
  SetVar(s, result, LowerAscii(value));
}

void CmdStrUCase(ScriptState& s) {
  const auto [result, value] = ReadResultAndText(s);
  SetVar(s, result, UpperAscii(value));
}

void CmdStrLength(ScriptState& s) {
  const auto [result, value] = ReadResultAndText(s);
  SetVarNumber(s, result, static_cast<int32_t>(value.size()));
}

void CmdStrTrim(ScriptState& s) {
  const auto [result, value] = ReadResultAndText(s);
  SetVar(s, result, TrimText(value));
}

namespace {
void PadCommand(ScriptState& s, char fill, bool left) {
  const std::string result = ReadVar(s);
  const int32_t width = ReadNumber(s);
  SetVar(s, result, Pad(ReadText(s), width, fill, left));
}
}  // namespace

void CmdStrLPad(ScriptState& s) { PadCommand(s, ' ', true); }
void CmdStrLPadZero(ScriptState& s) { PadCommand(s, '0', true); }
void CmdStrRPad(ScriptState& s) { PadCommand(s, ' ', false); }

void CmdStrPiece(ScriptState& s) {
  const std::string result = ReadVar(s);
  const int32_t start = ReadNumber(s);
  const uint32_t length = static_cast<uint32_t>(ReadNumber(s));
  const std::string value = ReadText(s);
  const uint32_t from = static_cast<uint32_t>(start == 0 ? 1 : start) - 1u;
  if (from >= value.size()) {
    SetVar(s, result, "");
    return;
  }
  SetVar(s, result, value.substr(from, std::min<size_t>(length, value.size() - from)));
}

void CmdStrRepeat(ScriptState& s) {
  const std::string result = ReadVar(s);
  const std::string character = ReadNonEmpty(s);
  const char c = IsNumeric(character) ? static_cast<char>(TextToInt(character) & 0xFF) : character[0];
  // Counts below 0 give nothing, above 767 the longest value; a zero byte
  // ends a text, so character 0 gives an empty value too.
  int32_t count = std::clamp<int32_t>(ReadNumber(s), 0, int32_t(kTextLimit));
  if (c == '\0') count = 0;
  SetVar(s, result, std::string(static_cast<size_t>(count), c));
}

}  // namespace script
