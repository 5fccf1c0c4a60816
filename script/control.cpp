// Control flow, timing and debug-file commands.
#include "clock/clock.h"
#include "commands.h"
#include "files.h"
#include "interp.h"
#include "params.h"

namespace script {

namespace {

void Call(ScriptState& s, const std::string& script, const std::string& label) {
  const std::string caller = s.currentScriptName;
  if (!RunScript(s, script, label)) CommandError(s, msg::kErrorOpeningScript);
  s.currentScriptName = caller;
}

// A label parameter: evaluated as any nonempty parameter, except that a
// bare word naming no variable is the label itself ("GOTO Start").
std::string ReadLabel(ScriptState& s) {
  const size_t at = SkipSeparators(s.paramText);
  const char c = at < s.paramText.size() ? s.paramText[at] : '\0';
  if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) return ReadNonEmpty(s);
  std::string word;
  NextParam(s, word, false);
  const std::string value = GetVarValue(s, word);
  return value.empty() ? word : value;
}

void DropTraceIndent(ScriptState& s) {
  if (s.traceIndent.size() >= 2) s.traceIndent.resize(s.traceIndent.size() - 2);
}

}  // namespace

void CmdGoto(ScriptState& s) { JumpToLabel(s, ReadLabel(s)); }

void CmdGosub(ScriptState& s) {
  if (s.returnDepth >= kReturnStackSize) ScriptError(s, msg::kTooManyGosubs, nullptr, nullptr);
  s.traceIndent += "  ";
  s.returnStack[s.returnDepth++] = {s.run->exec, s.run->level};
  JumpToLabel(s, ReadLabel(s));
}

void CmdReturn(ScriptState& s) {
  SkipLeadingBlanks(s);
  if (s.returnDepth == 0) {
    s.runState = kLeaveScript;
  } else {
    const ReturnEntry entry = s.returnStack[--s.returnDepth];
    // An entry of an enclosing script (this script's end marker was popped
    // already) ends this script as its own end marker does.
    s.run->exec = entry.run == s.run->level ? entry.position : s.run->records.size();
    DropTraceIndent(s);
  }
  if (DebugOpen(s)) DebugNewline(s);
}

void CmdCall(ScriptState& s) { Call(s, ReadNonEmpty(s), ""); }

void CmdCallAndGosub(ScriptState& s) {
  const std::string script = ReadNonEmpty(s);
  const std::string label = ReadLabel(s);
  Call(s, script, label);
}

void CmdIf(ScriptState& s) {
  const std::string left = ReadText(s);
  const std::string op = ReadNonEmpty(s);
  const std::string right = ReadText(s);
  const bool holds = CompareParams(left, op, right);
  TraceCondition(s, holds);
  if (holds) {
    s.commandText = s.paramText;
    s.runState = kRedispatch;
  } else {
    s.paramText.clear();
  }
}

void CmdInterpret(ScriptState& s) {
  s.commandText = ReadNonEmpty(s);
  s.paramText.clear();
  s.runState = kRedispatch;
}

void CmdExit(ScriptState& s) {
  SkipLeadingBlanks(s);
  s.runState = kLeaveScript;
}

void CmdEnd(ScriptState& s) {
  SkipLeadingBlanks(s);
  s.runState = kLeaveAll;
}

void CmdDelay(ScriptState& s) {
  const int32_t ms = ReadNumber(s);
  WaitUntil(s, PlatformTimeMs() + static_cast<uint32_t>(ms));
}

void CmdDelayUntil(ScriptState& s) { WaitUntil(s, static_cast<uint32_t>(ReadNumber(s))); }

void CmdDebugFile(ScriptState& s) {
  const std::string name = ReadText(s);
  TraceFlush(s);  // this command's own trace line goes to the file it leaves
  const uint8_t old = s.debugSlot;
  s.debugSlot = kNoSlot;
  CloseScriptFileChecked(s, old);
  if (!name.empty()) s.debugSlot = OpenScriptFile(s, ScriptPath(name), OpenMode::Create);
}

void CmdDebugText(ScriptState& s) {
  const std::string text = ReadText(s);
  if (!DebugOpen(s)) return;
  DebugNewline(s);
  DebugLine(s, text);
}

}  // namespace script
