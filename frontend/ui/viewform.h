// The graphics viewer TViewform: one still image with a 5-pixel margin in a
// small modal window; any key closes it, a click opens its menu (Close,
// Print).
#pragma once
#include <QDialog>
#include <QImage>
#include <QPoint>
#include <string>

#include "imaging/imaging.h"

class QMenu;
class Workbench;

class TViewform : public QDialog {
  Q_OBJECT
 public:
  // Shows image (kept by the caller) for the file name.
  TViewform(QWidget* owner, const std::string& name, ImageDesc& image);
  QMenu* popup() const { return popup_; }
  // Prints the window on printer settings the caller has chosen.
  void PrintOn(class QPrinter& printer);

 protected:
  void paintEvent(QPaintEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  void Render();
  void PrintClick();

  ImageDesc& image_;
  QImage shown_;
  QMenu* popup_ = nullptr;
  QPoint pressed_;
};

// Loads and shows a still image; false (nothing shown) when no format reads it.
bool ViewGraphicsFile(QWidget* owner, const std::string& name);
