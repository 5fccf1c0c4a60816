#include "messform.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>

#include "forms.h"

namespace {

// The message text, wrapped at blanks and after "/", and, when a word is
// longer than a line (a long folder name), inside that word too, so that no
// message makes the form wider than a wrapped line of text.
class PromptLabel : public QLabel {
 public:
  PromptLabel(const QString& text, QWidget* parent) : QLabel(text, parent) { setWordWrap(true); }
  QSize sizeHint() const override {
    const int width = std::min(QLabel::sizeHint().width(), fontMetrics().averageCharWidth() * 80);
    return QSize(width, heightForWidth(width));
  }
  int heightForWidth(int width) const override { return Bounds(width, Flags(width)).height(); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setPen(palette().color(foregroundRole()));
    p.drawText(contentsRect(), Flags(contentsRect().width()) | int(alignment()), text());
  }

 private:
  QRect Bounds(int width, int flags) const {
    return fontMetrics().boundingRect(QRect(0, 0, width, 1 << 20), flags, text());
  }
  // Breaks inside words only where a word does not fit the width.
  int Flags(int width) const {
    if (Bounds(width, Qt::TextWordWrap).width() <= width) return Qt::TextWordWrap;
    return Qt::TextWordWrap | Qt::TextWrapAnywhere;
  }
};

}  // namespace

Tmessform::Tmessform(QWidget* owner, const QString& text, Icon icon, int buttons, int defaultButton)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
  setObjectName("messform");
  setWindowTitle(owner ? owner->window()->windowTitle() : QApplication::applicationName());
  setMinimumSize(418, 79);

  auto* iconLabel = new QLabel(this);
  const char* names[] = {"info", "stop", "quest"};
  const QStyle::StandardPixmap pixmaps[] = {QStyle::SP_MessageBoxInformation, QStyle::SP_MessageBoxCritical,
                                            QStyle::SP_MessageBoxQuestion};
  iconLabel->setObjectName(names[icon]);
  iconLabel->setPixmap(style()->standardIcon(pixmaps[icon]).pixmap(32, 32));
  auto* prompt = new PromptLabel(text, this);
  prompt->setObjectName("prompt");
  prompt->setMinimumSize(325, 58);

  auto* yes = new QPushButton("&Yes", this);
  auto* no = new QPushButton("&No", this);
  auto* cancel = new QPushButton(buttons == 4 ? "&OK" : "&Cancel", this);
  yes->setObjectName("yes");
  no->setObjectName("no");
  cancel->setObjectName("cancel");
  cancel_ = cancel;
  QPushButton* all[] = {yes, no, cancel};
  auto* row = new QVBoxLayout;
  for (int i = 0; i < 3; ++i) {
    all[i]->setVisible(buttons & (1 << i));
    all[i]->setAutoDefault(true);
    connect(all[i], &QPushButton::clicked, this, [this, i] { Answer(i + 1); });
    row->addWidget(all[i]);
  }
  row->addStretch();
  auto* top = new QHBoxLayout(this);
  top->addWidget(iconLabel, 0, Qt::AlignTop);
  top->addWidget(prompt, 1);
  top->addLayout(row);
  QPushButton* focus = all[(defaultButton >= 1 && defaultButton <= 3 ? defaultButton : 3) - 1];
  focus->setDefault(true);
  focus->setFocus();
  // The size the layout asks for may be narrowed to fit the screen: the
  // height then follows the wrapped text at that width.
  adjustSize();
  resize(width(), std::max(height(), top->totalHeightForWidth(width())));
  // Centred on the main window (not on the dialog that asks), inside it.
  if (QWidget* mainWindow = MainWindowOf(owner)) {
    const QRect main = mainWindow->frameGeometry();
    const QSize outer = OuterSize(this);
    MoveInside(this, main, main.center() - QPoint(outer.width() / 2, outer.height() / 2));
  }
}

void Tmessform::reject() {
  if (!cancel_->isHidden()) Answer(3);
  else QDialog::reject();
}

void Tmessform::Answer(int tag) {
  answer_ = tag;
  accept();
}

namespace {

int Run(QWidget* owner, const QString& text, Tmessform::Icon icon, int buttons, int defaultButton) {
  Tmessform form(owner, text, icon, buttons, defaultButton);
  QApplication::setOverrideCursor(Qt::ArrowCursor);
  form.exec();
  QApplication::restoreOverrideCursor();
  return form.answer();
}

}  // namespace

void ShowError(QWidget* owner, const QString& text) { Run(owner, text, Tmessform::Stop, 4, 3); }

void ShowInfo(QWidget* owner, const QString& text) { Run(owner, text, Tmessform::Info, 4, 3); }

bool AskYesNo(QWidget* owner, const QString& text, int defaultButton) {
  return Run(owner, text, Tmessform::Quest, 3, defaultButton == 1 ? 1 : 2) == 1;
}

int AskYesNoCancel(QWidget* owner, const QString& text, int defaultButton) {
  return Run(owner, text, Tmessform::Quest, 7, defaultButton);
}
