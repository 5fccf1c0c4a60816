// What the workbench core needs from the windows around it. The Qt forms
// implement it; the core's tests script it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "dialogs.h"

class BatchPlayer;
struct ListEditState;

class WorkbenchHost {
 public:
  virtual ~WorkbenchHost() = default;

  // The message form: errors and information with one OK button, questions
  // with Yes/No (true for Yes) or Yes/No/Cancel (1, 2, 3; 0 when closed
  // without a button). defaultButton gets the focus.
  virtual void ShowError(const std::string& text) = 0;
  virtual void ShowInfo(const std::string& text) = 0;
  virtual bool AskYesNo(const std::string& text, int defaultButton) = 0;
  virtual int AskYesNoCancel(const std::string& text, int defaultButton) = 0;

  // True while the Shift key is held down.
  virtual bool ShiftDown() = 0;
  // Hour-glass on (true) or back to normal.
  virtual void SetBusyCursor(bool busy) = 0;
  // The history's lines changed (the Command tab shows them).
  virtual void HistoryChanged() = 0;
  // A started child's process descriptor, to be watched by the event loop;
  // when it becomes readable the host calls Workbench::ChildEnded.
  virtual void WatchChild(int pidfd) = 0;

  // Deferred actions of the main window's timer.
  virtual void SelectTab(int index) = 0;
  virtual void CloseMainWindow() = 0;
  virtual void RefreshFileLists() = 0;
  // A tool's status window was restored: bring the workbench back when its
  // main window is not visible.
  virtual void RestoreFromMinimised() = 0;

  // Opens the help browser on a page (file name, with "#anchor" or not).
  virtual void OpenHelp(const std::string& page) = 0;

  // ---- the file dialogs and progress windows (console and file operations)
  // Each modal dialog saves and restores the help context and the cursor.
  // The defaults answer as a cancelled dialog, so hosts that show none
  // (tests of other parts) need not implement them.
  // Output name (Toutwin): the chosen full name, "" when cancelled.
  virtual std::string AskOutputName(const OutputNameRequest&) { return ""; }
  // Open (Topenform): the chosen files (one unless request.multiSelect), none when cancelled.
  virtual std::vector<std::string> AskOpenNames(const OpenRequest&) { return {}; }
  // One-line prompt (Tstrwin): text in and out; true for the OK button.
  virtual bool AskString(const StringRequest&, std::string& /*text*/) { return false; }
  // List chooser (Tlistwin): the chosen line, "" when cancelled.
  virtual std::string ChooseFromList(const ListRequest&) { return ""; }
  // Attributes (Tattrform): true when changed, the bits in attributes.
  virtual bool AskAttributes(int& /*attributes*/) { return false; }
  // The find window (Tfindform): shown while a search runs. FindStep is
  // called before every entry with the counts so far (pending events are
  // processed there); false once the user has cancelled.
  virtual void FindWindow(bool /*open*/) {}
  virtual bool FindStep(const FindStatus&) { return true; }
  // The copy progress window (Tcopyform): opened with its caption, then
  // CopyStep after every block (the bar shows done of blocks); false once
  // the user has cancelled.
  virtual void CopyWindow(bool /*open*/, const std::string& /*caption*/) {}
  virtual bool CopyStep(uint64_t /*done*/, uint64_t /*blocks*/) { return true; }
  // Long listings let the window handle its events every few lines.
  virtual void ProcessEvents() {}

  // ---- batch player, editors and viewer
  // Shows the batch player's window modally; it runs the player's lines
  // and closes itself.
  virtual void RunBatchWindow(BatchPlayer& player) { (void)player; }
  // Shows the text editor modally on these lines (the name is the
  // workbench's editor file name).
  virtual void ShowTextEditor(const std::vector<std::string>& lines) { (void)lines; }
  // Shows the list editor modally; the state holds what it ends with.
  virtual void ShowListEditor(ListEditState& state) { (void)state; }
  // Shows a still image in the viewer; false when no format reads it.
  virtual bool ViewGraphicsFile(const std::string& name) {
    (void)name;
    return false;
  }
};
