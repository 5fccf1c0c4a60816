// What every modal window of the workbench does while it is up: its help
// context is the current one (F1 and Help open it) and the normal pointer
// is shown; both are put back when it closes.
#pragma once
#include <QApplication>

#include "workbench.h"

class ModalScope {
 public:
  ModalScope(Workbench& wb, int helpContext) : wb_(wb), saved_(wb.helpContext) {
    wb_.helpContext = helpContext;
    QApplication::setOverrideCursor(Qt::ArrowCursor);
  }
  ~ModalScope() {
    QApplication::restoreOverrideCursor();
    wb_.helpContext = saved_;
  }
  ModalScope(const ModalScope&) = delete;
  ModalScope& operator=(const ModalScope&) = delete;

 private:
  Workbench& wb_;
  int saved_;
};
