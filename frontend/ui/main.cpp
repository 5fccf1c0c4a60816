// flivoer: the workbench. Parameters: an INI file name (settings read from
// it when it holds them, written to it at exit) and a batch file (.fbt) run
// once after the window is shown.
#include <QApplication>
#include <QDir>

#include "topwin.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(kMainCaption);
  StartInfo info;
  for (int i = 1; i < argc; ++i) info.args.push_back(argv[i]);
  info.programDir = ProgramDirectory();
  info.startDir = QDir::currentPath().toStdString();
  Ttopwin top(info);
  top.show();
  return app.exec();
}
