/*
 * Loads a still image, shows it in a modal window of its own size and prints it. ViewGraphicsFile
 * owns the ImageDesc and lends it to the form by reference until exec returns. Render converts it
 * into shown_, which paintEvent draws, so Render has to run again whenever image_ is exchanged, as
 * PrintOn does.
 */
#include "viewform.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QScreen>

#include "forms.h"
#include "paths.h"
#include "viewload.h"

namespace {
constexpr int kMargin = 5;
}

TViewform::TViewform(QWidget* owner, const std::string& name, ImageDesc& image)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      image_(image) {
  setObjectName("Viewform");
  setWindowTitle("View graphics file: " + QString::fromStdString(FilePart(name)));
  // The margin counts on both sides: a 320 x 200 picture gets a 330 x 210 window.
  setFixedSize(int(image.width) + 2 * kMargin, int(image.height) + 2 * kMargin);
  if (owner) MoveOnScreen(this, QPoint(owner->window()->x() + 50, owner->window()->y() + 50));
  popup_ = new QMenu(this);
  popup_->setObjectName("popup");
  QAction* close = popup_->addAction("&Close", this, &QDialog::accept);
  close->setObjectName("Close");
  QAction* print = popup_->addAction("&Print", this, [this] { PrintClick(); });
  print->setObjectName("Print");
  print->setShortcut(QKeySequence("Ctrl+P"));
  Render();
}

void TViewform::Render() {
  shown_ = QImage(int(image_.width), int(image_.height), QImage::Format_RGB32);
  // renderimage gets the line length in pixels, not bytes; RGB32 has 4 bytes to a pixel, so a line
  // of 400 bytes gives 100.
  const uint32_t pitch = uint32_t(shown_.bytesPerLine() / 4);
  // A picture that cannot be converted is shown black, since a new QImage starts with undefined
  // contents.
  if (renderimage(&image_, reinterpret_cast<uint32_t*>(shown_.bits()), pitch) != kImageOk)
    shown_.fill(Qt::black);
}

void TViewform::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.drawImage(kMargin, kMargin, shown_);
}

void TViewform::keyPressEvent(QKeyEvent*) { accept(); }

void TViewform::mousePressEvent(QMouseEvent* e) { pressed_ = e->globalPosition().toPoint(); }

void TViewform::mouseReleaseEvent(QMouseEvent* e) {
  // Overwrites the press position, so the menu opens where the button was let go.
  pressed_ = e->globalPosition().toPoint();
  popup_->popup(pressed_);
}

void TViewform::PrintClick() {
  QPrinter printer;
  QPrintDialog dialog(&printer, this);
  dialog.setObjectName("PrintDialog");
  if (dialog.exec() != QDialog::Accepted) return;
  PrintOn(printer);
}

void TViewform::PrintOn(QPrinter& printer) {
  QCoreApplication::processEvents();
  // An 8-bit picture is printed from a true-colour copy.
  ImageDesc kept = image_, wide;
  if (image_.bits == 8) {
    if (allocimage(&wide, image_.width, image_.height, 24) != kImageOk) return;
    if (convertpaltorgb(&image_, &wide) != kImageOk) {
      freeimage(&wide);
      return;
    }
    // image_ refers to the caller's descriptor, so this changes it there too until it is put back
    // below.
    image_ = wide;
    Render();
  }
  QPainter painter(&printer);
  render(&painter);
  painter.end();
  // Different buffers mean the true-colour copy is in place. It is freed and the 8-bit picture put
  // back, because the caller will free whatever image_ holds.
  if (kept.ibuff != image_.ibuff) {
    freeimage(&image_);
    image_ = kept;
    Render();
  }
}

bool ViewGraphicsFile(QWidget* owner, const std::string& name) {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const QScreen* screen = QGuiApplication::primaryScreen();
  ImageDesc image;
  const bool loaded = ViewLoad(name, image, ViewDisplayBits(screen ? screen->depth() : 24));
  QApplication::restoreOverrideCursor();
  if (!loaded) return false;
  {
    // The inner block ends the form, which refers to image, before the image is freed.
    TViewform form(owner, name, image);
    form.exec();
  }
  freeimage(&image);
  return true;
}
