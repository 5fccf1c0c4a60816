// The text editor Teditform: batch files, scripts and text files in a memo
// with its pop-up menu (Undo, Cut, Copy, Paste, Find Text, Goto Line), the
// caret's line number, and New, Open, Save, Save As, Close and Help. Every
// action that would drop changes goes through the workbench's save step.
// Its memo with the menu and the line number (EditorMemo) is the Scriptor
// tab's editor too.
#pragma once
#include <QObject>
#include <QString>
#include <functional>
#include <string>
#include <vector>

#include "forms.h"

class QAction;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QTimer;
class Workbench;
class WorkbenchHost;

// The editors' memo: a plain-text editor without word wrap and with a
// vertical scroll bar, its pop-up menu (Undo, Cut, Copy, Paste, Find Text,
// Goto Line), Ctrl+Page Down acting as Ctrl+End, and the caret's line for a
// " Line: " label. Find and Goto edit the kept texts they are given.
class EditorMemo : public QObject {
  Q_OBJECT
 public:
  // The memo (object name memoName) is a child of parent; the menu is named
  // menuName; the Find and Goto shortcuts act within scope.
  EditorMemo(QWidget* parent, Workbench& wb, WorkbenchHost& host, const char* memoName, const char* menuName,
             std::string& findText, std::string& gotoText, QWidget* scope);
  QPlainTextEdit* text() const { return text_; }
  QMenu* popup() const { return popup_; }
  // A further menu item whose shortcut acts within the scope.
  QAction* AddItem(const char* name, const QString& caption, const char* keys, std::function<void()> slot);

  // The lines into the memo, its modified flag cleared.
  void Load(const std::vector<std::string>& lines);
  std::vector<std::string> Lines() const;
  // Find Text and Goto Line with their prompts.
  void Find();
  void Goto();
  // While the memo has the focus: " Line: " + the caret's line number into
  // label when it differs from the last one shown.
  void ShowLine(QLabel* label);
  void ForgetLine() { lastLine_ = -1; }

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  Workbench& wb_;
  WorkbenchHost& host_;
  QPlainTextEdit* text_;
  QMenu* popup_;
  QWidget* scope_;
  std::string& findText_;
  std::string& gotoText_;
  int lastLine_ = -1;
};

class Teditform : public ModalForm {
  Q_OBJECT
 public:
  Teditform(QWidget* owner, Workbench& wb, WorkbenchHost& host, const std::vector<std::string>& lines);
  QPlainTextEdit* text() const { return memo_->text(); }
  QMenu* popup() const { return memo_->popup(); }
  QLabel* line() const { return line_; }

  // The save step: true when the action may go on.
  bool SaveStep(bool saveAs);
  void NewClick();
  void OpenClick();
  void FindClick() { memo_->Find(); }
  void GotoClick() { memo_->Goto(); }

 protected:
  void closeEvent(QCloseEvent* e) override;
  void reject() override;

 private:
  void SetCaption();
  void Load(const std::vector<std::string>& lines);

  WorkbenchHost& host_;
  std::string findText_, gotoText_;
  EditorMemo* memo_ = nullptr;
  QLabel* line_ = nullptr;
  QTimer* timer_ = nullptr;
};

// The memo helpers of the editors: the next hit of find (without regard to
// case) after the selection start, from the top when there is none below;
// -1 when the text has none.
int FindInText(const QString& text, const QString& find, int selectionStart);
// Where GotoLine puts the caret for line n (counted from 1): just before the
// line break that ends it; -1 (nothing moves) for n < 1 and the last line.
int GotoLinePosition(const QPlainTextEdit& memo, long long n);
