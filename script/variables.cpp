// Variable commands: VARSET, VARFREE, VARLIST, VARPUSH, VARPOP.
#include "commands.h"
#include "interp.h"
#include "params.h"
#include "text.h"

namespace script {

namespace {
// Variable commands read names and values from the script line and store them through SetVar, or
// list the pool. A push copies the named values into one frame on the save stack, and a pop puts
// back the newest frame, so pushes nest. Both keep saveStackUsed equal to the sum of the frames'
// sizes.
constexpr size_t kFrameMarkerBytes = 3;
constexpr size_t kListLineChars = 127;
}  // namespace

void CmdVarSet(ScriptState& s) {
  const std::string name = ReadVar(s);
  std::string value;
  const uint8_t kind = NextParam(s, value, true);
  if (kind == kKindNone) CommandError(s, msg::kNeedParameter);
  // An unquoted-style "=" arrives as a comparison and is skipped, so the value is the parameter
  // after it.
  if (kind == kKindComparison && value == "=") value = ReadText(s);
  SetVar(s, name, value);
}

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
    ListLine(s, line);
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
    // Pushing A with value 12 costs 1 + 1 + 1 + 2 = 5 bytes, 8 with the marker.
    frame.bytes += 1 + name.size() + 1 + value.size();
    frame.saved.push_back({name, std::move(value)});
  }
  // Tested before the stack or its total changes.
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
