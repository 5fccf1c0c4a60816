// The workbench's message form: errors, information and questions in one
// small modal window with the Yes, No and Cancel buttons of the original.
#pragma once
#include <QDialog>
#include <QString>

class QLabel;
class QPushButton;

class Tmessform : public QDialog {
  Q_OBJECT
 public:
  enum Icon { Info, Stop, Quest };
  // buttons: the answers offered (1 Yes, 2 No, 3 Cancel/OK as bits 1, 2, 4).
  Tmessform(QWidget* owner, const QString& text, Icon icon, int buttons, int defaultButton);
  // 1 Yes, 2 No, 3 Cancel, 0 closed without a button.
  int answer() const { return answer_; }

 protected:
  // Esc answers as the Cancel (OK) button when it is shown.
  void reject() override;

 private:
  void Answer(int tag);
  int answer_ = 0;
  QPushButton* cancel_ = nullptr;
};

void ShowError(QWidget* owner, const QString& text);
void ShowInfo(QWidget* owner, const QString& text);
bool AskYesNo(QWidget* owner, const QString& text, int defaultButton);
int AskYesNoCancel(QWidget* owner, const QString& text, int defaultButton);
