/*
 * Passes the command line to the loader and returns its result.
 */
#include "tools/loader/loader_main.h"

int main(int argc, char** argv) { return loaderMain(argc, argv); }
