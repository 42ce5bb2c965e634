/*
 * Passes the arguments, stdout and stderr to logMain and exits with its result.
 */
#include <stdio.h>

#include "tools/log/log_main.h"

int main(int argc, char** argv) { return logMain(argc, argv, stdout, stderr); }
