// What the workbench core needs from the windows around it. The Qt forms
// implement it; the core's tests script it.
#pragma once
#include <string>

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
};
