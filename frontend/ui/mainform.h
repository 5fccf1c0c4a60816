// The Main tab: one button per task, each switching to the tab that does it,
// plus exit, help, how-to and the system information tool.
#pragma once
#include "tabform.h"

class QPushButton;
class Workbench;

class Tmainform : public TabForm {
  Q_OBJECT
 public:
  Tmainform(QWidget* page, Workbench& wb);
  QWidget* FocusControl() override;
  // The Exit button (the form's cancel button, answering Esc).
  QPushButton* exitButton() const { return exit_; }

 private:
  QPushButton* AddButton(const char* name, const QString& caption);
  Workbench& wb_;
  QPushButton* flivo_ = nullptr;
  QPushButton* exit_ = nullptr;
};
