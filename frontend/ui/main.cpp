// flivoer: the workbench. Parameters: an INI file name (settings read from
// it when it holds them, written to it at exit) and a batch file (.fbt) run
// once after the window is shown.
#include <QApplication>
#include <QDir>
#include <cstdio>
#include <cstring>

#include "outfile/outfile.h"
#include "topwin.h"

namespace {

const char kUsage[] =
    "Usage: flivoer [settings[.INI]] [batch.fbt]\n"
    "The Flivoer workbench: one tab per tool, file browsers, a command console and batch files.\n"
    "  settings   the INI file the settings are written to at exit (read from it when it holds\n"
    "             them); a bare name lives in $XDG_CONFIG_HOME/flivoer/. Default: Flivoer.INI\n"
    "  batch.fbt  a batch file run once after the window is shown (relative to the current folder)\n"
    "  --help     this text\n";

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::fputs(kUsage, stdout);
      return 0;
    }
  // SIGINT, SIGTERM and SIGHUP remove the settings file's temporary and the
  // report sockets before the program ends.
  PlatformSignalsSetUp(true);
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
