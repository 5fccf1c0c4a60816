// The print file: PRINTBEGIN, PRINTEND, PRINTPAGEADV. The print file is a
// file of the file table, or a job for the default printer when the name is
// a printer port ("lpt1"-"lpt9", "prn").
#include <cstdio>

#include "commands.h"
#include "files.h"
#include "input.h"
#include "interp.h"
#include "params.h"
#include "print/print.h"

namespace script {

namespace {

// "lpt1"-"lpt9" or "prn" in any case, with or without a ':'.
bool IsPrinterName(std::string name) {
  name = LowerAscii(name);
  if (!name.empty() && name.back() == ':') name.pop_back();
  return name == "prn" || (name.size() == 4 && name.compare(0, 3, "lpt") == 0 && name[3] >= '1' && name[3] <= '9');
}

void OpenPrintFile(ScriptState& s, const std::string& name) {
  if (s.noFileEffects) return;
  if (!IsPrinterName(name)) {
    s.printSlot = OpenScriptFile(s, ScriptPath(name), OpenMode::Create);
    return;
  }
  if (PlatformPrintJob* job = PlatformPrintBegin()) {
    s.printJob = {job, PlatformPrintDiscard};
    s.printSlot = kPrinterSlot;
  }
}

}  // namespace

bool Printing(const ScriptState& s) { return s.printSlot != kNoSlot; }

void PrintFileWrite(ScriptState& s, const std::string& text) {
  if (s.printSlot == kPrinterSlot) {
    PlatformPrintWrite(s.printJob.get(), text.data(), text.size());
  } else if (s.printSlot < kFileSlots && s.files[s.printSlot]) {
    WriteScriptFile(s, s.printSlot, text);
  }
}

void ClosePrintFile(ScriptState& s) {
  if (s.printSlot == kPrinterSlot) {
    PlatformPrintJob* job = s.printJob.release();
    s.printSlot = kNoSlot;
    std::string error;
    const std::string title = s.currentScriptName.empty() ? std::string("FlivoScript") : s.currentScriptName;
    if (!PlatformPrintSubmit(job, title.c_str(), &error))
      std::fprintf(stderr, "Printing %s failed: %s\n", title.c_str(), error.c_str());
    return;
  }
  CloseScriptFile(s, s.printSlot);
  s.printSlot = kNoSlot;
}

void CmdPrintBegin(ScriptState& s) {
  SkipLeadingBlanks(s);
  if (Printing(s)) return;
  std::string name;
  NextParam(s, name, false);
  OpenPrintFile(s, name.empty() ? "lpt1" : name);
}

void CmdPrintEnd(ScriptState& s) {
  SkipLeadingBlanks(s);
  if (s.printSlot < kFileSlots) {
    const uint8_t slot = s.printSlot;
    s.printSlot = kNoSlot;
    CloseScriptFileChecked(s, slot);
  }
  ClosePrintFile(s);
}

void CmdPrintPageAdv(ScriptState& s) {
  SkipLeadingBlanks(s);
  if (Printing(s)) PrintFileWrite(s, "\f");
}

}  // namespace script
