// flivoscw: the script player (see script.h).
#include "script.h"

int main(int argc, char** argv) { return script::ScriptToolMain(argc, argv); }
