// flivoplw: plays Flivoer files (see player.h).
#include "framework.h"
#include "outfile/outfile.h"
#include "player.h"

int main(int argc, char** argv) {
  PlatformSignalsSetUp(false);  // writes no files; SIGINT and SIGTERM stay as they are
  return ToolRunGuarded(PlayerMain, argc, argv);
}
