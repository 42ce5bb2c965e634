#pragma once
// The program pool and record validation shared by the cyp files.
#include "cyclicsystem/cyp.h"
#include "kernel/base/doa.h"

extern doaPool* g_cypPool;

// The record's handle when it is a pool element's data pointer (not just
// a pointer into one) and the element is allocated or active; else 0.
doaHandle cypValidHandle(const cypRecord* record);
bool cypValid(const cypRecord* record);
bool cypActive(const cypRecord* record);
// Releases the dynamic name and frees the element.
void cypRelease(cypRecord* record);
