/*
 * Calls stopMain with default-constructed options and exits with its result.
 */
#include "tools/stop/stop_main.h"

int main() { return stopMain(StopOptions{}); }
