// The text editor Teditform: batch files, scripts and text files in a memo
// with its pop-up menu (Undo, Cut, Copy, Paste, Find Text, Goto Line), the
// caret's line number, and New, Open, Save, Save As, Close and Help. Every
// action that would drop changes goes through the workbench's save step.
#pragma once
#include <string>
#include <vector>

#include "forms.h"

class QLabel;
class QMenu;
class QPlainTextEdit;
class QTimer;
class WorkbenchHost;

class Teditform : public ModalForm {
  Q_OBJECT
 public:
  Teditform(QWidget* owner, Workbench& wb, WorkbenchHost& host, const std::vector<std::string>& lines);
  QPlainTextEdit* text() const { return text_; }
  QMenu* popup() const { return popup_; }
  QLabel* line() const { return line_; }

  // The save step: true when the action may go on.
  bool SaveStep(bool saveAs);
  void NewClick();
  void OpenClick();
  void FindClick();
  void GotoClick();

 protected:
  void closeEvent(QCloseEvent* e) override;
  void reject() override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void SetCaption();
  void Load(const std::vector<std::string>& lines);
  std::vector<std::string> Lines() const;
  void TimerTimer();

  WorkbenchHost& host_;
  QPlainTextEdit* text_ = nullptr;
  QMenu* popup_ = nullptr;
  QLabel* line_ = nullptr;
  QTimer* timer_ = nullptr;
  int lastLine_ = 0;
  std::string findText_, gotoText_;
};

// The memo helpers of the editors: the next hit of find (without regard to
// case) after the selection start, from the top when there is none below;
// -1 when the text has none.
int FindInText(const QString& text, const QString& find, int selectionStart);
// Where GotoLine puts the caret for line n (counted from 1): just before the
// line break that ends it; -1 (nothing moves) for n < 1 and the last line.
int GotoLinePosition(const QPlainTextEdit& memo, long long n);
