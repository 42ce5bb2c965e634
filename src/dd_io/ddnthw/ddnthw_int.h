#pragma once
// Inside the simulator hardware driver: the system services and the
// operating mode shared by its files.
#include "dd_io/ddnthw/ddnthw.h"

const DdNtHwSystemOps& ddnthwOps();
// Sends a type byte and a text (cut to DDNTHW_TEXT_MAX characters).
int ddnthwSendText(uint8_t type, const char* text);
// Sends a message of the type byte alone.
int ddnthwSendType(uint8_t type);
// Makes `mode` current and sends its message unless it is current already.
void ddnthwModeSet(uint8_t mode);
uint8_t ddnthwModeGet();
// Applies one display sub-code; DDNTHW_E_BAD for an unknown one.
DmStatus ddnthwDisplay(uint32_t subCode);
