// Variable commands: VARSET, VARFREE, VARLIST, VARPUSH, VARPOP.
#include "commands.h"
#include "interp.h"
#include "params.h"
#include "text.h"

namespace script {

namespace {
constexpr size_t kFrameMarkerBytes = 3;
constexpr size_t kListLineChars = 127;
}  // namespace

void CmdVarSet(ScriptState& s) {
  const std::string name = ReadVar(s);
  std::string value;
  const uint8_t kind = NextParam(s, value, true);
  if (kind == kKindNone) CommandError(s, msg::kNeedParameter);
  if (kind == kKindComparison && value == "=") value = ReadText(s);
  SetVar(s, name, value);
}

namespace {
// The next name of a VARFREE or VARPUSH list; false at the list's end, and
// at a character no word can start with (nothing is taken there, so the
// rest meets the leftover check instead of being read forever).
bool NextListName(ScriptState& s, std::string* name) {
  if (ParamListEnded(s)) return false;
  *name = ReadVar(s);
  return !name->empty();
}
}  // namespace

void CmdVarFree(ScriptState& s) {
  std::string name;
  while (NextListName(s, &name)) SetVar(s, name, "");
}

void CmdVarList(ScriptState& s) {
  RequireWindow(s);
  if (DebugOpen(s)) DebugNewline(s);
  for (const Variable& v : s.pool) {
    std::string line = v.name + "=" + v.value;
    if (line.size() > kListLineChars) line.resize(kListLineChars);
    // Without a debug file the lines go to the screen, with the text output.
    if (DebugOpen(s))
      DebugLine(s, line);
    else
      PrintLine(s, line);
  }
  SkipLeadingBlanks(s);
}

void CmdVarPush(ScriptState& s) {
  SaveFrame frame;
  frame.bytes = kFrameMarkerBytes;
  std::string word;
  while (NextListName(s, &word)) {
    const std::string name = VariableName(word);
    std::string value = GetVarValue(s, name);
    frame.bytes += 1 + name.size() + 1 + value.size();
    frame.saved.push_back({name, std::move(value)});
  }
  if (s.saveStackUsed + frame.bytes > kSaveStackBytes) ScriptError(s, msg::kTooManyPushes, nullptr, nullptr);
  s.saveStackUsed += frame.bytes;
  s.saveStack.push_back(std::move(frame));
}

void CmdVarPop(ScriptState& s) {
  if (!s.saveStack.empty()) {
    const SaveFrame frame = std::move(s.saveStack.back());
    s.saveStack.pop_back();
    s.saveStackUsed -= frame.bytes;
    for (auto v = frame.saved.rbegin(); v != frame.saved.rend(); ++v) SetVar(s, v->name, v->value);
  }
  SkipLeadingBlanks(s);
}

}  // namespace script
