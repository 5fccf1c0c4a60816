/*
 * Shows a batch run and lends the player its window: the constructor copies the player's lines
 * into the memo and starts a timer, whose first tick calls Run with the form as the BatchWindow.
 * Run works on the stack of Timer1Timer, so painting, clicks and the report notifier get their
 * turn while WaitStep or ProcessMessages handles events. Until Run has returned, finished_ is
 * false and a request to close becomes the cancel question.
 */
#include "batchform.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSocketNotifier>
#include <QTextBlock>
#include <QTimer>
#include <QVBoxLayout>

#include "forms.h"
#include "messform.h"

namespace {
constexpr int kBatchHelp = 1102;
}

Tbatchform::Tbatchform(QWidget* owner, Workbench& wb, BatchPlayer& player)
    : ModalForm(owner, wb, kBatchHelp), player_(player) {
  setObjectName("batchform");
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  setWindowTitle(QString::fromStdString(player.Caption()));
  setFixedSize(555, 117);

  auto* group = new QGroupBox(" Batch File contents: ", this);
  batchfile_ = new QPlainTextEdit(group);
  batchfile_->setObjectName("batchfile");
  batchfile_->setReadOnly(true);
  batchfile_->setLineWrapMode(QPlainTextEdit::NoWrap);
  QStringList lines;
  for (const auto& line : player.lines()) lines << QString::fromStdString(line);
  batchfile_->setPlainText(lines.join('\n'));
  auto* groupLayout = new QVBoxLayout(group);
  groupLayout->setContentsMargins(4, 4, 4, 4);
  groupLayout->addWidget(batchfile_);

  QPushButton* cancel = AddButton("cancel", "&Cancel");
  QPushButton* help = AddHelpButton();
  connect(cancel, &QPushButton::clicked, this, [this] { CancelClick(); });
  auto* buttons = new QVBoxLayout;
  buttons->addWidget(cancel);
  buttons->addWidget(help);
  buttons->addStretch();
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(6, 4, 6, 6);
  layout->addWidget(group, 1);
  layout->addLayout(buttons);

  // Centred on the main window, three quarters of the way down it, as far
  // as the window stays inside it.
  if (QWidget* mainWindow = MainWindowOf(owner)) {
    const QRect main = mainWindow->frameGeometry();
    MoveInside(this, main, QPoint(main.left() + (main.width() - OuterSize(this).width()) / 2,
                                  main.top() + main.height() * 3 / 4));
  }
  // A negative descriptor leaves reports_ null, which the destructor allows for.
  if (player.ReportDescriptor() >= 0) {
    reports_ = new QSocketNotifier(player.ReportDescriptor(), QSocketNotifier::Read, this);
    connect(reports_, &QSocketNotifier::activated, this, [this] { player_.ServeReports(); });
  }
  timer1_ = new QTimer(this);
  timer1_->setObjectName("Timer1");
  timer1_->setInterval(1);
  connect(timer1_, &QTimer::timeout, this, [this] { Timer1Timer(); });
  timer1_->start();
}

Tbatchform::~Tbatchform() {
  // The notifier is a child, deleted only after this body by the QObject base; disabling it here
  // stops it from calling into a half-destroyed form.
  if (reports_) reports_->setEnabled(false);
}

void Tbatchform::Timer1Timer() {
  // The timer repeats, so it must stop before Run: a tick delivered by the nested loop in WaitStep
  // would start Run a second time inside the first.
  timer1_->stop();
  repaint();
  player_.Run(*this);
  finished_ = true;
  accept();
}

void Tbatchform::SetLine(size_t index, const std::string& text) {
  QTextBlock block = batchfile_->document()->findBlockByNumber(int(index));
  if (!block.isValid()) return;
  QTextCursor cursor(block);
  // The selection ends before the line break, so the line is replaced in place and the numbers of
  // the lines after it hold, as long as text has no line break itself.
  cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
  cursor.insertText(QString::fromStdString(text));
  batchfile_->setTextCursor(QTextCursor(block));
  batchfile_->ensureCursorVisible();
}

void Tbatchform::WaitStep(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

void Tbatchform::ProcessMessages() { QCoreApplication::processEvents(); }

void Tbatchform::CancelClick() {
  if (::AskYesNo(this, "Cancel the batch file ?", 2)) player_.Cancel();
}

void Tbatchform::reject() {
  if (finished_) QDialog::reject();
  else CancelClick();
}
