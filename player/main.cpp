// flivoplw: plays Flivoer files (see player.h).
#include "outfile/outfile.h"
#include "player.h"

int main(int argc, char** argv) {
  PlatformSignalsSetUp(false);  // writes no files; SIGINT and SIGTERM stay as they are
  return PlayerMain(argc, argv);
}
