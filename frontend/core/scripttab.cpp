// The Scriptor tab's actions over the editor's text and the kept script name.
#include "scripttab.h"

#include "paths.h"
#include "text.h"
#include "textfile.h"
#include "workbench.h"

bool SaveScript(Workbench& wb, const std::vector<std::string>& lines, bool& modified, bool saveAs,
                const std::string& listDir) {
  return wb.SaveEditorText(wb.keptScript.name, lines, modified, saveAs, ".fs", kScriptFilter, listDir,
                           kScriptSaveHelp);
}

bool RunListedScript(Workbench& wb, const std::string& listDir, const std::string& selected) {
  // The quote check must come before the command line is built, since QuoteFileName does not
  // escape a quote mark inside a name.
  if (selected.empty() || !wb.NamesFitOnLine({selected})) return false;
  wb.RunCommand(listDir, "FlivoScr " + QuoteFileName(selected, listDir));
  wb.AddRecentFile(selected);
  return wb.lastCommandStarted;
}

bool RunEditedScript(Workbench& wb, WorkbenchHost& host, ScriptText& text, const std::string& listDir) {
  if (!SaveScript(wb, text.lines, text.modified, false, listDir)) return false;
  // Read after the save step, because that step may have asked for a name.
  const std::string name = wb.keptScript.name;
  // An unmodified script without a name passes the save step unasked and is caught here.
  if (name.empty()) {
    host.ShowError("Error: this script hasn't been saved yet.");
    return false;
  }
  if (!wb.NamesFitOnLine({name})) return false;
  // A full name always holds "/", so QuoteFileName puts it in quotes.
  wb.RunCommand(DirectoryPart(name), "FlivoScr " + QuoteFileName(name, ""));
  wb.AddRecentFile(name);
  return wb.lastCommandStarted;
}

bool EditListedScript(Workbench& wb, WorkbenchHost& host, ScriptText& text, const std::string& listDir,
                      const std::string& selected) {
  // Without a selection this returns before the save step, so no question appears.
  if (selected.empty() || !SaveScript(wb, text.lines, text.modified, false, listDir)) return false;
  // Reading into a local list leaves the editor's lines alone when the file can't be read.
  std::vector<std::string> lines;
  if (std::string why; !ReadTextLines(selected, lines, &why)) {
    host.ShowError("Error, cannot open file: " + selected + " (" + why + ")");
    return false;
  }
  text.lines = std::move(lines);
  text.modified = false;
  // Changed only now: the save step above still needed the old script's name, and later saves must
  // go to this file.
  wb.keptScript.name = selected;
  wb.AddRecentFile(selected);
  return true;
}

bool NewScript(Workbench& wb, ScriptText& text, const std::string& listDir) {
  if (!SaveScript(wb, text.lines, text.modified, false, listDir)) return false;
  text = ScriptText{};
  // Clearing the text alone would let the next save write the new script over the old file.
  wb.keptScript.name.clear();
  return true;
}

bool SaveScriptClick(Workbench& wb, ScriptText& text, bool saveAs, const std::string& listDir) {
  const bool saved = SaveScript(wb, text.lines, text.modified, saveAs, listDir);
  if (!wb.keptScript.name.empty()) wb.AddRecentFile(wb.keptScript.name);
  return saved;
}

std::string EditPageCaption(const std::string& name) {
  return name.empty() ? "Edit - Untitled" : "Edit: " + FilePart(name);
}

std::string ScriptHelpWord(const std::string& text) {
  // SplitFirstWord changes its second argument, so it works on a copy. ":start" gives "", "goto 5"
  // gives "goto".
  std::string word, rest = text;
  SplitFirstWord(word, rest);
  if (word.empty() || word[0] == ':') return "";
  return word;
}

bool ShowScriptHelp(Workbench& wb, const std::string& text) {
  const std::string word = ScriptHelpWord(text);
  if (word.empty()) return false;
  wb.ShowHelpTopic("FlivoScript: " + word);
  return true;
}
