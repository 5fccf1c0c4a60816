// The Command tab: a one-line entry with recall of the recent commands, and
// the command history every command, its output and every tool report go
// into. Lines run through the workbench's command runner.
#pragma once
#include <string>
#include <vector>

#include "tabform.h"

class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class Workbench;
class WorkbenchHost;

class Tcommandform : public TabForm {
  Q_OBJECT
 public:
  Tcommandform(QWidget* page, Workbench& wb, WorkbenchHost& host);
  QWidget* FocusControl() override;

  QLineEdit* commandtorun;
  QPlainTextEdit* commandhistory;
  QMenu* histmenu;
  QMenu* commandmenu;
  QPushButton* runbtn;
  QPushButton* backbtn;

  void Run();
  void SaveHistoryAs();
  void ClearHistory();
  void RecentCommands();
  void RecentDirectories();

 public slots:
  // The history changed: the memo shows it once the window handles its events.
  void HistoryChanged();

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void ShowHistory();
  std::string ChooseRecent(const char* prompt, const char* caption, const std::vector<std::string>& items,
                           int helpContext);
  void Recall(bool older);
  Workbench& wb_;
  WorkbenchHost& host_;
  bool firstEntry_ = true;
  bool historyDirty_ = false;
};

// The recall position in the recent commands, kept between tab visits.
uint16_t& RecallIndex();
