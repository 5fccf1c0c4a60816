// The list-file editor Tlistedit: the members of a list file, one a line,
// with Insert, Remove, Move Up and Move Down, the selected member's first
// and last frame, Close (asking to save changes) and Save As.
#pragma once
#include "forms.h"
#include "listfile.h"

class QLineEdit;
class QListWidget;
class WorkbenchHost;

class Tlistedit : public ModalForm {
  Q_OBJECT
 public:
  Tlistedit(QWidget* owner, Workbench& wb, WorkbenchHost& host, ListEditState& state);
  QListWidget* lst() const { return lst_; }
  QLineEdit* fstart() const { return fstart_; }
  QLineEdit* fend() const { return fend_; }

  void addClick();
  void delClick();
  void Move(int step);
  void saveClick();
  void saveasClick();

 protected:
  void reject() override;
  void closeEvent(QCloseEvent* e) override;

 private:
  void LineSelected();
  void FieldEdited(bool startField);
  void Fill(int select);

  WorkbenchHost& host_;
  ListEditState& state_;
  QListWidget* lst_ = nullptr;
  QLineEdit* fstart_ = nullptr;
  QLineEdit* fend_ = nullptr;
  bool closing_ = false;
};
