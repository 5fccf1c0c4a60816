// flivoplw: plays Flivoer files (see player.h).
#include "player.h"

int main(int argc, char** argv) { return PlayerMain(argc, argv); }
