// The workbench's side of the text editor, the list editor and file
// viewing: names, loading, the save questions and the viewer dispatch.

#include "fileops.h"
#include "framework.h"
#include "listfile.h"
#include "paths.h"
#include "text.h"
#include "textfile.h"
#include "workbench.h"

namespace {

// Pairs of a shown text and its pattern, separated by "|".
constexpr const char* kListFilter = "List Files (*.lst)|*.lst|All files (*.*)|*.*";
constexpr int kListEditorHelp = 1110;

// A name typed on a line: unquoted and made full against dir ("" stays "").
std::string TypedName(std::string name, const std::string& dir) {
  // The check for an empty name comes after unquoting, so a pair of quotes with nothing inside
  // also counts as no name.
  Unquote(name);
  return name.empty() ? name : FullName(dir, name);
}

}  // namespace

void Workbench::EditFile(std::string name) {
  Unquote(name);
  // The full name is kept for saving, while name stays as typed, without its quotes, for the error
  // message.
  editorFileName = TypedName(name, commandDir);
  // "test" is opened as test.fbt. With no name at all nothing is read, and the editor starts
  // empty.
  if (!editorFileName.empty() && ExtensionPart(editorFileName).empty()) editorFileName += ".fbt";
  std::vector<std::string> lines;
  std::string why;
  if (!editorFileName.empty() && !ReadTextLines(editorFileName, lines, &why)) {
    host_.ShowError("Error, cannot open file: " + name + " (" + why + ")");
    return;
  }
  host_.ShowTextEditor(lines);
}

// True means that the caller may go on: nothing had changed, the user chose not to save, or the
// text was written. False means a cancel or a failed write, and the text must be kept.
bool Workbench::SaveEditorText(std::string& fileName, const std::vector<std::string>& lines, bool& modified,
                               bool saveAs, const std::string& extension, const std::string& filter,
                               std::string startDir, int helpContext) {
  // The parameter hides the member of the same name, so the fallback here is the command
  // directory.
  if (startDir.empty()) startDir = commandDir;
  bool askName = saveAs || fileName.empty();
  if (!saveAs) {
    if (!modified) return true;
    const int answer = host_.AskYesNoCancel(
        fileName.empty() ? "Save your changes ?" : "Save changes to " + FilePart(fileName) + " ?", 1);
    // Answer 2 gives up the changes and lets the caller go on, with modified left set; any answer
    // other than 1 or 2 is a cancel.
    if (answer == 2) return true;
    if (answer != 1) return false;
  }
  if (askName) {
    OutputNameRequest ask;
    ask.caption = "Save As Filename:";
    ask.prompt = " Save your file as: ";
    ask.okCaption = "&Save";
    ask.filter = filter;
    ask.initialName = fileName.empty() ? AppendBackslash(startDir) + "untitled" + extension : fileName;
    ask.helpContext = helpContext;
    const std::string chosen = host_.AskOutputName(ask);
    if (chosen.empty()) return false;
    fileName = chosen;
  }
  // Cleared before the write and set again if it fails, so that unsaved text is asked about again.
  modified = false;
  int error = 0;
  if (!WriteLinesFile(fileName, lines, "\n", &error)) {
    // The file and the system's reason on a line of their own.
    host_.ShowError(WriteErrorText("Error, could not save file.", fileName.c_str(), error));
    modified = true;
    return false;
  }
  return true;
}

std::string Workbench::EditListFile(std::string name) {
  ListEditState state;
  state.fileName = TypedName(name, commandDir);
  if (state.fileName.empty()) {
    state.fileName = AppendBackslash(commandDir) + "untitled.lst";
  } else if (std::string why; !ReadTextLines(state.fileName, state.lines, &why)) {
    Unquote(name);
    host_.ShowError("Error loading " + name + " (" + why + ")");
    return {};
  }
  host_.ShowListEditor(state);
  // Read after the editor has run, because saving under another name changes state.fileName. An
  // empty result means that the list could not be loaded.
  return state.fileName;
}

std::string Workbench::MakeListFile(const std::string& dir, const std::vector<std::string>& names) {
  ListEditState state;
  state.fileName = AppendBackslash(dir) + "untitled.lst";
  state.lines = names;
  // The names exist only in memory so far. Marking them as modified makes ConfirmSaveList ask
  // about them even if the user edits nothing.
  state.modified = true;
  host_.ShowListEditor(state);
  return state.fileName;
}

bool Workbench::ConfirmSaveList(ListEditState& state) {
  if (!state.modified) return true;
  const int answer = host_.AskYesNoCancel("Save file " + state.fileName + " ?", 1);
  if (answer == 2) return true;
  if (answer != 1) return false;
  // The proposed name is not written without asking; it goes through the dialog, whatever its case
  // or directory.
  if (LowerAscii(FilePart(state.fileName)) == "untitled.lst") return SaveListFileAs(state);
  if (!WriteLinesFile(state.fileName, state.lines, "\n")) {
    host_.ShowError("Error saving " + state.fileName);
    return false;
  }
  state.modified = false;
  return true;
}

bool Workbench::SaveListFileAs(ListEditState& state) {
  OutputNameRequest ask;
  ask.caption = "Save As List:";
  ask.prompt = " Save your file as: ";
  ask.okCaption = "&Save";
  ask.filter = kListFilter;
  ask.initialName = state.fileName;
  ask.helpContext = kListEditorHelp;
  const std::string chosen = host_.AskOutputName(ask);
  if (chosen.empty()) return false;
  if (!WriteLinesFile(chosen, state.lines, "\n")) {
    host_.ShowError("Error saving to " + chosen);
    return false;
  }
  // The state changes only after a successful write, so a cancel or an error leaves the old name
  // and the modified mark as they were.
  state.fileName = chosen;
  state.modified = false;
  return true;
}

void Workbench::ViewFile(const std::string& name) {
  const std::string dir = DirectoryPart(name);
  const std::string ext = LowerAscii(ExtensionPart(name));
  // The name is shortened against dir, which is also the directory the command is run in.
  const std::string quoted = QuoteFileName(name, dir);
  if (ext == ".lst") {
    // A name that does not fit on a command line ends the method here, so it is not added to the
    // recent files either.
    if (!NamesFitOnLine({name})) return;
    RunCommand(dir, "ListEdit " + quoted);
  } else if (ext == ".fvo") {
    if (!NamesFitOnLine({name})) return;
    RunCommand(dir, "FlivoPlW " + quoted);
  } else {
    // The host's own viewer is tried first. If it takes the file, no command is run and the recent
    // list is not touched here.
    if (host_.ViewGraphicsFile(name) || !NamesFitOnLine({name})) return;
    // The viewer of last resort: the desktop's own, with the file as its one argument.
    RunCommand(dir, "xdg-open " + quoted);
  }
  AddRecentFile(name);
}
