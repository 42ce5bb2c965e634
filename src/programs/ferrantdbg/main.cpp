/*
 * Passes the command line to the debugger and returns its result.
 */
#include "tools/dbg/dbg_main.h"

int main(int argc, char** argv) { return dbgMain(argc, argv); }
