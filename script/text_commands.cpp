// The TEXT commands: output at the text cursor (or into the print file),
// the colours, the cursor and the font.
#include "commands.h"
#include "input.h"
#include "interp.h"
#include "params.h"
#include "text.h"

namespace script {

namespace {

constexpr uint32_t kMaxCell = 255;

// One line of TEXT or TEXTNOCR: to the print file when one is open, else to the screen.
void OutputText(ScriptState& s, const std::string& text, bool lineEnd) {
  if (Printing(s)) {
    PrintFileWrite(s, lineEnd ? text + "\r\n" : text);
    return;
  }
  PrintText(s, text);
  if (lineEnd) PrintText(s, "\n");
}

}  // namespace

void CmdText(ScriptState& s) {
  RequireWindow(s);
  OutputText(s, ReadText(s), true);
}

void CmdTextNoCr(ScriptState& s) {
  RequireWindow(s);
  OutputText(s, ReadText(s), false);
}

void CmdTextBegin(ScriptState& s) {
  RequireWindow(s);
  SkipLeadingBlanks(s);
  // The block's lines were kept as they are by the loader after a line
  // whose command is TEXTBEGIN; TEXTEND ends it, the end of the script ends
  // it (and the script) too. Run from elsewhere (after IF or ';') the
  // command finds no block and writes nothing.
  ScriptRun& run = *s.run;
  while (run.exec < run.records.size()) {
    const CompiledLine& record = run.records[run.exec];
    if (record.keyword != kRawTextLine && record.keyword != kRawTextEnd) return;
    ++run.exec;
    if (record.keyword == kRawTextEnd) return;
    s.lineNumber = record.line;
    OutputText(s, ExpandVars(s, record.params), true);
  }
}

void CmdTextColor(ScriptState& s) { s.text.foreColour = uint8_t(ReadNumber(s)); }
void CmdTextBackColor(ScriptState& s) { s.text.backColour = uint8_t(ReadNumber(s)); }
void CmdTextTransColor(ScriptState& s) { s.text.transColour = uint8_t(ReadNumber(s)); }

void CmdTextSetXY(ScriptState& s) {
  const int32_t x = ReadNumber(s);
  const int32_t y = ReadNumber(s);
  s.text.cursorX = int64_t(x) + s.screen.originX;
  s.text.cursorY = int64_t(y) + s.screen.originY;
}

void CmdTextX(ScriptState& s) {
  const std::string var = ReadVar(s);
  SetVarNumber(s, var, int32_t(s.text.cursorX - s.screen.originX));
}

void CmdTextY(ScriptState& s) {
  const std::string var = ReadVar(s);
  SetVarNumber(s, var, int32_t(s.text.cursorY - s.screen.originY));
}

void CmdTextFontFromBitmap(ScriptState& s) {
  const int32_t number = ReadNumber(s);
  if (number == 0) {
    for (int i = 0; i < 4; ++i) ReadText(s);
    SetScriptFont(s, nullptr, 0, 0, 0, 0);
    return;
  }
  int32_t v[4];
  for (int32_t& n : v) n = ReadNumber(s);
  const int slot = BitmapNumber(s, std::to_string(number), false);
  // Cells of 0 or more than 255 pixels, and a first character above the
  // last or beyond 255, make no font.
  const auto inRange = [](int32_t n, uint32_t low) { return n >= int32_t(low) && n <= int32_t(kMaxCell); };
  if (!inRange(v[0], 1) || !inRange(v[1], 1) || !inRange(v[2], 0) || !inRange(v[3], 0) || v[2] > v[3])
    CommandError(s, msg::kBadFrame);
  SetScriptFont(s, &BitmapAt(s, slot), uint32_t(v[0]), uint32_t(v[1]), uint32_t(v[2]), uint32_t(v[3]));
}

}  // namespace script
