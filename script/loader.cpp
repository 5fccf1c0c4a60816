// The loader: reads a script into records and labels, runs it, and leaves
// the interpreter as it found it for the script that called it.
#include <functional>

#include "files.h"
#include "interp.h"
#include "keywords.h"
#include "params.h"

namespace script {

void Execute(ScriptState& s, std::string startLabel);

namespace {

// Gives the next line (at most 767 characters, line ends removed; the rest
// of a longer line comes as the next line); false at the end.
using LineSource = std::function<bool(std::string&)>;

std::string FirstWord(const std::string& text) {
  size_t b = 0;
  while (b < text.size() && static_cast<unsigned char>(text[b]) <= 32) ++b;
  size_t e = b;
  while (e < text.size() && static_cast<unsigned char>(text[e]) > 32) ++e;
  return text.substr(b, e - b);
}

// Editors may save a script with the UTF-8 byte-order mark in front of its
// first line; it is no part of the first command.
void SkipByteOrderMark(std::string& line) {
  static const std::string mark = "\xEF\xBB\xBF";
  if (line.compare(0, mark.size(), mark) == 0) line.erase(0, mark.size());
}

void AddLabel(ScriptState& s, const std::string& line, size_t target) {
  // The name is the text after the colon, blanks between included.
  std::string name = UpperAscii(TrimText(line.substr(0, line.find('#')))).substr(1);
  if (s.labels.size() >= kMaxLabels) ScriptError(s, msg::kTooManyLabels, nullptr, nullptr);
  if (name.size() > kLabelChars) name.resize(kLabelChars);
  s.labels.push_back({name, target});
}

// Loads every line into records and labels.
void Compile(ScriptState& s, const LineSource& next, ScriptRun& run) {
  static const uint8_t textBegin = LookUpKeyword("TEXTBEGIN");
  bool inTextBlock = false;
  bool firstLine = true;  // line numbers wrap, so they cannot tell
  std::string raw;
  for (s.lineNumber = 1;; ++s.lineNumber) {
    PumpAndService(s);
    if (!next(raw)) break;
    if (firstLine) SkipByteOrderMark(raw);
    firstLine = false;
    if (inTextBlock) {
      const bool end = UpperAscii(FirstWord(raw)) == "TEXTEND";
      run.records.push_back({s.lineNumber, end ? kRawTextEnd : kRawTextLine, raw});
      inTextBlock = !end;
      continue;
    }
    std::string text = raw;
    size_t lead = 0;
    while (lead < text.size() && static_cast<unsigned char>(text[lead]) <= 32) ++lead;
    text.erase(0, lead);
    if (text.empty() || text[0] == '#') continue;
    if (text[0] == ':') {
      AddLabel(s, text, run.records.size());
      continue;
    }
    std::string keyword, params;
    SplitKeyword(text, &keyword, &params);
    const uint8_t index = LookUpKeyword(keyword);
    if (index == kNotAKeyword) {
      s.commandText = keyword + " " + params;
      CommandError(s, msg::kBadCommand);
    }
    run.records.push_back({s.lineNumber, index, params});
    // Only a line whose command is TEXTBEGIN opens a block (not a word
    // TEXTBEGIN elsewhere on the line, such as a value or a label's name).
    inTextBlock = index == textBegin;
  }
}

// Loads and runs one script under its (final) name; slot is the file it is
// read from (closed once loaded), kNoSlot for text in memory.
void LoadAndRun(ScriptState& s, const std::string& name, const LineSource& next, uint8_t slot,
                const std::string& startLabel) {
  // Every running script keeps its end marker on the return stack; nested
  // CALLs share it with GOSUB and stop at its size as GOSUB does (the error
  // names the calling line).
  if (s.returnDepth >= kReturnStackSize) ScriptError(s, msg::kTooManyGosubs, nullptr, nullptr);
  const std::string indent = s.traceIndent;
  s.traceIndent += "  ";
  s.currentScriptName = name;
  const uint16_t callerLine = s.lineNumber;
  const size_t labelBase = s.labelBase;
  const size_t returnDepth = s.returnDepth;
  ScriptRun* const caller = s.run;
  s.labelBase = s.labels.size();

  ScriptRun run;
  run.level = caller ? caller->level + 1 : 1;
  Compile(s, next, run);
  CloseScriptFile(s, slot);
  s.returnStack[s.returnDepth++] = {run.records.size(), run.level};
  s.run = &run;

  Execute(s, startLabel);

  s.labels.resize(s.labelBase);
  s.labelBase = labelBase;
  s.returnDepth = returnDepth;
  s.run = caller;
  s.lineNumber = callerLine;  // commands chained behind a CALL report the caller's line
  if (DebugOpen(s)) DebugNewline(s);
  s.traceIndent = indent;
}

}  // namespace

std::string ScriptPath(std::string name) {
  ReplaceChar(name, '\\', '/');
  return name;
}

std::string ScriptFileName(std::string name) {
  name = ScriptPath(name);
  const size_t slash = name.rfind('/');
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) name += ".fs";
  return name;
}

bool RunScript(ScriptState& s, std::string name, const std::string& startLabel) {
  name = ScriptFileName(name);
  const uint8_t slot = OpenScriptFile(s, name, OpenMode::Read);
  if (slot == kNoSlot) return false;
  BufFile& file = *s.files[slot];
  const LineSource next = [&file](std::string& line) {
    if (file.AtEnd()) return false;
    char buffer[kTextLimit + 1];
    line = file.ReadTextLine(buffer, sizeof buffer);
    return true;
  };
  LoadAndRun(s, name, next, slot, startLabel);
  return true;
}

void RunScriptText(ScriptState& s, const std::string& name, const std::string& text) {
  size_t pos = 0;
  const LineSource next = [&text, &pos](std::string& line) {
    if (pos >= text.size()) return false;
    size_t end = pos;
    while (end < text.size() && end - pos < kTextLimit) {
      if (text[end++] == '\n') break;
    }
    line = text.substr(pos, end - pos);
    pos = end;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    const size_t zero = line.find('\0');
    if (zero != std::string::npos) line.resize(zero);
    return true;
  };
  LoadAndRun(s, name, next, kNoSlot, "");
}

}  // namespace script
