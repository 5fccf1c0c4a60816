// The batch player's window Tbatchform: the batch file's lines in a
// read-only memo with the running one marked, Cancel and Help. It runs the
// lines from its first timer tick, waits for each tool's report in a nested
// event loop of 100 ms steps, and closes itself after the last line.
#pragma once
#include "batch.h"
#include "forms.h"

class QPlainTextEdit;
class QPushButton;
class QSocketNotifier;
class QTimer;

class Tbatchform : public ModalForm, public BatchWindow {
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

 private:
  void Timer1Timer();
  void CancelClick();

  BatchPlayer& player_;
  QPlainTextEdit* batchfile_ = nullptr;
  QTimer* timer1_ = nullptr;
  QSocketNotifier* reports_ = nullptr;
  bool finished_ = false;
};
