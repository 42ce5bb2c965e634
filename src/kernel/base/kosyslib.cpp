/*
 * Answers a constant and touches nothing, so calling it again changes nothing.
 */
#include "kernel/base/kosyslib.h"

int syslibInit(void) { return 1; }
