// The batch player's window Tbatchform: the batch file's lines in a
// read-only memo with the running one marked, Cancel and Help. It runs the
// lines from its first timer tick, waits for each tool's report in a nested
// event loop of 100 ms steps, and closes itself after the last line.
#pragma once
#include <QDialog>

#include "batch.h"
#include "modalscope.h"

class QPlainTextEdit;
class QPushButton;
class QSocketNotifier;
class QTimer;

class Tbatchform : public QDialog, public BatchWindow {
  Q_OBJECT
 public:
  Tbatchform(QWidget* owner, Workbench& wb, BatchPlayer& player);
  ~Tbatchform() override;

  // BatchWindow
  void SetLine(size_t index, const std::string& text) override;
  void WaitStep(int ms) override;
  void ProcessMessages() override;

 protected:
  // Esc and the close box act as the Cancel button.
  void reject() override;
  void keyPressEvent(QKeyEvent* e) override;

 private:
  void Timer1Timer();
  void CancelClick();

  Workbench& wb_;
  BatchPlayer& player_;
  ModalScope scope_;
  QPlainTextEdit* batchfile_ = nullptr;
  QTimer* timer1_ = nullptr;
  QSocketNotifier* reports_ = nullptr;
  bool finished_ = false;
};
