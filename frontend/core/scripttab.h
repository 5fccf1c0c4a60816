// The Scriptor tab's actions: the save step of its script editor, the lines
// that run a script from the list page and from the editor page, loading a
// listed script into the editor, a new script, the editor page's caption and
// the command word whose help Ctrl+F1 shows. The script's name is the one
// the workbench keeps (Workbench::keptScript.name); the form copies its
// editor into a ScriptText before an action and back after it.
#pragma once
#include <string>
#include <vector>

#include "host.h"

class Workbench;

constexpr const char* kScriptFilter = "FlivoScript files (*.fs)|*.fs|All files (*.*)|*.*";
constexpr int kScriptSaveHelp = 1087;

// What the editor page holds.
struct ScriptText {
  std::vector<std::string> lines;
  bool modified = false;
};

// The editor's save step under the kept script name: asks only when
// modified (for a name when there is none, or always with saveAs) and
// writes the lines. listDir, the file list's directory, is where the name
// question starts (empty: the command directory). False when cancelled or
// the write failed.
bool SaveScript(Workbench& wb, const std::vector<std::string>& lines, bool& modified, bool saveAs,
                const std::string& listDir);

// Run on the list page: "FlivoScr " and the selected script (full name),
// relative to the list directory, run there; the script goes to the recent
// files. False when nothing is selected or no program was started.
bool RunListedScript(Workbench& wb, const std::string& listDir, const std::string& selected);
// Run on the editor page: the save step first (stop when cancelled); then
// "FlivoScr " and the script's full name, in double quotes, run in the
// script's directory, or "Error: this script hasn't been saved yet." for a
// script without a name. True when a program was started.
bool RunEditedScript(Workbench& wb, WorkbenchHost& host, ScriptText& text, const std::string& listDir);

// Edit on the list page: the save step for the editor's script, then the
// selected script (full name) read into text with the modified flag
// cleared, kept as the script's name and added to the recent files. False,
// with text and the kept name as they were, when the step was cancelled or
// the file cannot be read ("Error, cannot open file: " + name).
bool EditListedScript(Workbench& wb, WorkbenchHost& host, ScriptText& text, const std::string& listDir,
                      const std::string& selected);
// New: the save step, then an empty untitled script. False when cancelled.
bool NewScript(Workbench& wb, ScriptText& text, const std::string& listDir);
// Save and Save As on the editor page: the save step, and the name (when
// there is one) to the recent files.
bool SaveScriptClick(Workbench& wb, ScriptText& text, bool saveAs, const std::string& listDir);

// The editor page's caption: "Edit: " + the name without directory, or
// "Edit - Untitled" without a name.
std::string EditPageCaption(const std::string& name);

// The command Ctrl+F1 looks up for a text (the selection, else the caret's
// line): its first word, "" when there is none or it is a label (":...").
std::string ScriptHelpWord(const std::string& text);
// Help on that command: "FlivoScript: " + word through the help index;
// false (nothing shown) when there is no word.
bool ShowScriptHelp(Workbench& wb, const std::string& text);
