// flivoer: the workbench. Parameters: an INI file name (settings read from
// it when it holds them, written to it at exit) and a batch file (.fbt) run
// once after the window is shown.
#include <QApplication>
#include <QDir>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "outfile/outfile.h"
#include "topwin.h"

namespace {

const char kUsage[] =
    "Usage: flivoer [settings[.INI]] [batch.fbt]\n"
    "The Flivoer workbench: one tab per tool, file browsers, a command console and batch files.\n"
    "  settings   the INI file the settings are written to at exit (read from it when it holds\n"
    "             them); a bare name lives in $XDG_CONFIG_HOME/flivoer/. Default: Flivoer.INI\n"
    "  batch.fbt  a batch file run once after the window is shown (relative to the current folder)\n"
    "  --help     this text (also -h and /?)\n";

// Qt's own options, which QApplication takes off the command line; those of
// the first list take a value in the next argument.
const char* const kQtValueOptions[] = {"-platform", "-platformpluginpath", "-platformtheme", "-plugin", "-style",
                                       "-stylesheet", "-session", "-display", "-geometry", "-qwindowgeometry",
                                       "-qwindowicon", "-qwindowtitle", "-title", "-name"};
const char* const kQtFlagOptions[] = {"-reverse", "-widgetcount", "-sync", "-nograb", "-dograb"};

bool Listed(const char* arg, const char* const* list, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (std::strcmp(arg, list[i]) == 0 || (std::strncmp(arg, list[i], std::strlen(list[i])) == 0 &&
                                           arg[std::strlen(list[i])] == '='))
      return true;
  return false;
}

// Reads the options before anything needs a display or a settings file: 0
// to start the workbench, else the exit status (the help asked for: 0 after
// the usage on stdout; an option it does not know: 2 after the usage line on
// stderr).
int ReadOptions(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0 || std::strcmp(arg, "/?") == 0) {
      std::fputs(kUsage, stdout);
      return -1;
    }
  }
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (arg[0] != '-' || arg[1] == 0) continue;
    if (Listed(arg, kQtValueOptions, std::size(kQtValueOptions))) {
      if (!std::strchr(arg, '=')) ++i;
      continue;
    }
    if (Listed(arg, kQtFlagOptions, std::size(kQtFlagOptions))) continue;
    std::fprintf(stderr, "flivoer: unknown option %s\nUsage: flivoer [settings[.INI]] [batch.fbt]\n", arg);
    return 2;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (const int status = ReadOptions(argc, argv)) return status < 0 ? 0 : status;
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
