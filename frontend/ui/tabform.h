// Base of the forms shown inside the main window's tab pages. One exists at
// a time: it copies the settings into its controls when created and back in
// FormClose, before it is freed.
#pragma once
#include <QWidget>

class TabForm : public QWidget {
  Q_OBJECT
 public:
  using QWidget::QWidget;
  // Writes the controls back into the settings.
  virtual void FormClose() {}
  // A tool has reported: bring the file lists up to date.
  virtual void RefreshFileLists() {}
  // The control that gets the focus when the tab is shown.
  virtual QWidget* FocusControl() { return nullptr; }
  // Closing the main window: false when the form's own question refuses it.
  virtual bool CloseQuery() { return true; }
};

// Puts a tab form into its page, filling it (the form is the page's child).
void EmbedTabForm(QWidget* page, TabForm* form);
