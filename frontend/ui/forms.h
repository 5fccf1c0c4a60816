// The workbench's small modal windows: output name (Toutwin), open
// (Topenform), one-line prompt (Tstrwin), list chooser (Tlistwin),
// attributes (Tattrform), and the find (Tfindform) and copy (Tcopyform)
// progress windows. Each saves the help context, the cursor and the file
// menus' targets while it is shown and restores them when it closes; F1 and
// the Help buttons open the dialog's help page.
#pragma once
#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <functional>
#include <string>
#include <vector>

#include "dialogs.h"
#include "filebrowser.h"

class QCheckBox;
class QGroupBox;
class QLineEdit;
class QProgressBar;
class QPushButton;
class Workbench;

// Double-click on a dialog's file views the file; set by the module that
// provides the viewer (unset: nothing happens).
std::function<void(const std::string& name)>& ViewFileHook();

// Gives a window that is not shown yet the size its layout will ask for, so
// that it can be placed by its real size.
void TakeShownSize(QWidget* window);
// The window's size with the window manager's frame (estimated from the
// owner's frame while the window is not shown).
QSize OuterSize(const QWidget* window);
// Moves a window to topLeft, or as near to it as keeps the whole window on
// the screen (the available part of the screen that holds that point).
void MoveOnScreen(QWidget* window, QPoint topLeft);
// The workbench's main window: the top of the owner chain of widget.
QWidget* MainWindowOf(QWidget* widget);
// Moves a window to topLeft, pulled in as far as needed for the whole window
// (with its frame) to lie inside area, then kept on the screen.
void MoveInside(QWidget* window, const QRect& area, QPoint topLeft);

// A one-line label that never widens its window: a text longer than the
// label is shown shortened in its middle (both ends of a path stay), and
// whole in the tooltip. text() stays the whole text.
class ElidedLabel : public QLabel {
  Q_OBJECT
 public:
  explicit ElidedLabel(const QString& text = QString(), QWidget* parent = nullptr);
  // The text as drawn at the label's present width.
  QString ShownText() const;

 protected:
  bool event(QEvent* e) override;
  void paintEvent(QPaintEvent* e) override;
};

class ModalForm : public QDialog {
  Q_OBJECT
 public:
  ModalForm(QWidget* owner, Workbench& wb, int helpContext);
  // Shows the window modally with its help context, a normal cursor and its
  // own file-menu targets; everything is restored afterwards.
  int Run();

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  QPushButton* AddButton(const char* name, const QString& caption);
  QPushButton* AddHelpButton();
  // At the right and lower edge of the main window.
  void PlaceAtOwnerCorner();
  virtual void Shown() {}

  Workbench& wb_;
  int helpContext_;
  QWidget* owner_;
};

class Toutwin : public ModalForm {
  Q_OBJECT
 public:
  Toutwin(QWidget* owner, Workbench& wb, const OutputNameRequest& request);
  // The chosen full name, "" when cancelled.
  const std::string& result() const { return result_; }
  FileBrowser& browser() { return browser_; }
  QLineEdit* outtext;
  QPushButton* outok;

 protected:
  void Shown() override;

 private:
  void Ok();
  OutputNameRequest request_;
  FileBrowser browser_;
  std::string initialPart_, result_;
};

class Topenform : public ModalForm {
  Q_OBJECT
 public:
  Topenform(QWidget* owner, Workbench& wb, const OpenRequest& request);
  // The chosen files (one unless multi-select), none when cancelled.
  const std::vector<std::string>& result() const { return result_; }
  FileBrowser& browser() { return browser_; }
  QPushButton* openbtn;

 protected:
  void Shown() override;

 private:
  OpenRequest request_;
  FileBrowser browser_;
  std::vector<std::string> result_;
};

class Tstrwin : public ModalForm {
  Q_OBJECT
 public:
  Tstrwin(QWidget* owner, Workbench& wb, const StringRequest& request, const std::string& text);
  const std::string& text() const { return text_; }
  bool ok() const { return ok_; }
  QLineEdit* strtext;

 protected:
  void Shown() override;

 private:
  void Close(bool ok);
  std::string text_;
  bool ok_ = false;
};

class Tlistwin : public ModalForm {
  Q_OBJECT
 public:
  Tlistwin(QWidget* owner, Workbench& wb, const ListRequest& request);
  // The chosen line, "" when cancelled.
  const std::string& choice() const { return choice_; }
  QListWidget* list;

 protected:
  void Shown() override;

 private:
  void Choose();
  std::string choice_;
  QPushButton* select_;
};

class Tattrform : public ModalForm {
  Q_OBJECT
 public:
  Tattrform(QWidget* owner, Workbench& wb, int attributes);
  int attributes() const { return attributes_; }

 private:
  int attributes_;
  QCheckBox* boxes_[4];
};

// Shown while a search runs; Step is called before every entry.
class Tfindform : public ModalForm {
  Q_OBJECT
 public:
  Tfindform(QWidget* owner, Workbench& wb);
  // Shows the counts, lets the window handle its events; false once cancelled.
  bool Step(const FindStatus& status);

 protected:
  // Esc and closing ask as the Cancel button does.
  void reject() override;

 private:
  void AskCancel();
  ElidedLabel* dirLabel_;
  QLabel* countLabel_;
  QLabel* filesLabel_;
  bool cancelled_ = false;
};

// Shown while a file is copied; Step is called after every block.
class Tcopyform : public ModalForm {
  Q_OBJECT
 public:
  Tcopyform(QWidget* owner, Workbench& wb, const QString& caption);
  bool Step(uint64_t done, uint64_t blocks);
  QProgressBar* bar;

 protected:
  void reject() override;

 private:
  void AskCancel();
  bool cancelled_ = false;
};
