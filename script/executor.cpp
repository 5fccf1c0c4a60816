// The executor: runs a loaded script's records, re-dispatches commands
// after IF, INTERPRET and ';', and provides the fatal error, the debug
// trace, labels, waits and the parameter readers.
#include <algorithm>
#include <cstdio>
#include <new>

#include "clock/clock.h"
#include "commands.h"
#include "files.h"
#include "flivo.h"
#include "spawn/spawn.h"
#include "interp.h"
#include "keywords.h"
#include "params.h"
#include "screen.h"
#include "videowin.h"

namespace script {

namespace {

constexpr uint32_t kWaitStepMs = 5;

void ResetScreenState(ScriptState& s) {
  if (!s.noFileEffects) CloseScreen(s);
}

// Runs a command's operation. Memory that a command cannot have (sizes a
// script asked for) stops the script with an error naming the command
// instead of ending the program; commands with a result give 0 there
// themselves.
void RunOperation(ScriptState& s, const Keyword& keyword) {
  try {
    keyword.handler(s);
  } catch (const std::bad_alloc&) {
    CommandError(s, msg::kNoMemory);
  }
}

// Runs CommandText as a command line of its own. False when it is empty or
// a comment (nothing ran).
bool Redispatch(ScriptState& s) {
  if (s.commandText.empty() || s.commandText[0] == '#') return false;
  SpendBudget(s);
  std::string keyword;
  // The parameters start at the first non-blank, so that a command without
  // parameters is accepted here as on a line of its own.
  SplitKeyword(s.commandText, &keyword, &s.paramText);
  const uint8_t index = LookUpKeyword(keyword);
  if (index == kNotAKeyword) CommandError(s, msg::kBadCommand);
  if (DebugOpen(s)) TraceLine(s, " -> ");
  RunOperation(s, KeywordAt(index));
  return true;
}

// What follows every command: the trace's line end, the pump, the run state
// and the rest of the line.
void FinishCommand(ScriptState& s, ScriptRun& run) {
  for (;;) {
    if (DebugOpen(s)) DebugNewline(s);
    PumpAndService(s);
    while (s.autoPause && VideoState().window && !VideoWindowFocused()) WaitTurn(s);
    if (s.runState == kRedispatch) {
      s.runState = kGoOn;
      if (!Redispatch(s)) return;
      continue;
    }
    if (s.runState == kLeaveScript) {
      s.runState = kGoOn;
      run.exec = run.records.size();
      return;
    }
    if (s.runState == kLeaveAll) return;
    if (!s.paramText.empty() && s.paramText[0] == ';') {
      s.commandText = TrimText(s.paramText.substr(1));
      if (!Redispatch(s)) return;
      continue;
    }
    if (s.paramText.empty() || s.paramText[0] == '#') return;
    CommandError(s, msg::kBadCommand);
  }
}

}  // namespace

void SplitKeyword(const std::string& text, std::string* keyword, std::string* rest) {
  size_t end = 0;
  while (end < text.size() && static_cast<unsigned char>(text[end]) > 32) ++end;
  *keyword = UpperAscii(text.substr(0, end));
  size_t start = end;
  while (start < text.size() && static_cast<unsigned char>(text[start]) <= 32) ++start;
  *rest = text.substr(start);
}

void Execute(ScriptState& s, std::string startLabel) {
  ScriptRun& run = *s.run;
  while (run.exec < run.records.size() && s.runState != kLeaveAll) {
    if (!startLabel.empty()) {
      JumpToLabel(s, startLabel);
      startLabel.clear();
      continue;
    }
    const CompiledLine& record = run.records[run.exec++];
    if (record.keyword >= kKeywordCount) continue;  // text block lines
    SpendBudget(s);
    const Keyword& keyword = KeywordAt(record.keyword);
    s.lineNumber = record.line;
    s.paramText = record.params;
    s.commandText = std::string(keyword.name) + " " + record.params;
    if (DebugOpen(s)) TraceLine(s, "");
    // The trace of the record (its line, the commands re-dispatched from it,
    // lists) reaches the file with one write once it ran.
    const bool held = s.traceHeld;
    s.traceHeld = true;
    RunOperation(s, keyword);
    FinishCommand(s, run);
    s.traceHeld = held;
    TraceFlush(s);
  }
}

// ---- errors

void ScriptError(ScriptState& s, const char* message, const char* parameter, const char* tail) {
  ResetScreenState(s);
  std::string location = tail ? tail : "";
  if (!s.currentScriptName.empty())
    location += "  In script file: " + s.currentScriptName + "  At line number: " + std::to_string(s.lineNumber) +
                ".\r\n";
  if (DebugOpen(s)) {
    // The error is shown in any case: a trace that cannot take it is left as it is.
    const std::string text =
        s.traceLine + "\r\n" + std::string(message) + (parameter ? parameter : "") + (tail ? tail : "") + "\r\n";
    BufFile& trace = *s.files[s.debugSlot];
    trace.Write(text.data(), static_cast<uint32_t>(text.size()));
    trace.Flush();
    s.traceLine.clear();
  }
  VideoMessageBox(true, location.c_str(), parameter, message, "Error");
  throw ScriptAbort{};
}

void CommandError(ScriptState& s, const char* message) {
  const std::string command = s.commandText;
  ScriptError(s, message, command.c_str(), "\r\n");
}

void RequireWindow(ScriptState& s) {
  if (VideoState().window == 0) ScriptError(s, msg::kNoWindow, nullptr, nullptr);
}

// ---- labels

int FindLabel(ScriptState& s, std::string name) {
  name = UpperAscii(name);
  if (name.size() > kLabelChars) name.resize(kLabelChars);
  for (size_t i = s.labels.size(); i > s.labelBase; --i)
    if (s.labels[i - 1].name == name) return static_cast<int>(i - 1);
  return -1;
}

void JumpToLabel(ScriptState& s, const std::string& name) {
  const int index = FindLabel(s, name);
  if (index < 0) ScriptError(s, msg::kLabelNotFound, name.c_str(), "\r\n");
  s.run->exec = s.labels[index].target;
  if (DebugOpen(s)) DebugNewline(s);
}

// ---- debug trace

bool DebugOpen(const ScriptState& s) { return s.debugSlot != kNoSlot && s.files[s.debugSlot]; }

void DebugWrite(ScriptState& s, const std::string& text) {
  if (DebugOpen(s)) s.traceLine += text;
}

void TraceFlush(ScriptState& s) {
  if (!DebugOpen(s) || s.traceLine.empty()) return;
  std::string line;
  line.swap(s.traceLine);
  WriteScriptFile(s, s.debugSlot, line);
}

void DebugNewline(ScriptState& s) {
  DebugWrite(s, "\r\n");
  if (!s.traceHeld) TraceFlush(s);
}

void DebugLine(ScriptState& s, const std::string& text) {
  DebugWrite(s, text);
  DebugNewline(s);
}

void TraceLine(ScriptState& s, const char* prefix) {
  char number[16];
  std::snprintf(number, sizeof number, "%i:      ", static_cast<int>(s.lineNumber));
  number[7] = '\0';
  DebugWrite(s, s.traceIndent + prefix + number + s.commandText);
}

void TraceCondition(ScriptState& s, bool result) { DebugWrite(s, result ? "  ***True " : "  ***False"); }

// ---- waiting

void SpendBudget(ScriptState& s) {
  if (s.budget < 0) return;
  if (s.budget == 0) throw BudgetExhausted{};
  --s.budget;
}

void PumpAndService(ScriptState& s) {
  VideoWindowPump();
  FlivoSoundCheck();
  ServiceMciDevices(s);
  ReapDetachedChildren();  // programs started by EXECUTE
}

void WaitTurn(ScriptState& s) {
  SpendBudget(s);
  PumpAndService(s);
  PlatformSleepMs(kWaitStepMs);
}

void WaitUntil(ScriptState& s, uint32_t time) {
  for (;;) {
    PumpAndService(s);
    const int32_t left = static_cast<int32_t>(time - PlatformTimeMs());
    if (left <= 0) return;
    SpendBudget(s);
    PlatformSleepMs(std::min<uint32_t>(static_cast<uint32_t>(left), kWaitStepMs));
  }
}

// ---- parameter readers

std::string ReadVar(ScriptState& s) {
  std::string v;
  if (NextParam(s, v, false) != kKindWord) CommandError(s, msg::kNeedVariable);
  return v;
}

std::string ReadText(ScriptState& s) {
  std::string v;
  if (NextParam(s, v, true) == kKindNone) CommandError(s, msg::kNeedParameter);
  return v;
}

std::string ReadNonEmpty(ScriptState& s) {
  std::string v;
  if (NextParam(s, v, true) == kKindNone || v.empty()) CommandError(s, msg::kNeedNonEmpty);
  return v;
}

int32_t ReadNumber(ScriptState& s) {
  std::string v;
  if (NextParam(s, v, true) == kKindNone || !IsNumeric(v)) CommandError(s, msg::kNeedNumber);
  return TextToInt(v);
}

void SkipLeadingBlanks(ScriptState& s) {
  size_t i = 0;
  while (i < s.paramText.size() && static_cast<unsigned char>(s.paramText[i]) <= 32) ++i;
  s.paramText.erase(0, i);
}

bool ParamListEnded(const ScriptState& s) {
  const size_t i = SkipSeparators(s.paramText);
  return i >= s.paramText.size() || s.paramText[i] == '#' || s.paramText[i] == ';';
}

bool NextListName(ScriptState& s, std::string* name) {
  if (ParamListEnded(s)) return false;
  *name = ReadVar(s);
  return !name->empty();
}

}  // namespace script
