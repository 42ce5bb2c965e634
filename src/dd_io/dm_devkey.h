#pragma once
// Reading and writing a device's key under "DEVICES". A registry failure
// reads as the empty text or as "no value": a device whose key or values
// cannot be read is simply not started.
#include <stdint.h>

#include "configuration/koreg.h"
#include "dd_io/dm.h"

// Values of a device key: driver name and dependence up to 127
// characters, parameter text up to 383.
inline constexpr uint32_t kDmNameSize = 128;
inline constexpr uint32_t kDmParamSize = 384;

// The device's key (the caller closes it); false when it is missing.
bool dmOpenDeviceKey(const char* deviceName, KORegHandle* key);
// The text value cut to size - 1 characters; empty when missing or not a
// text.
void dmReadText(KORegHandle key, const char* valueName, char* buffer, uint32_t size);
// The 32-bit number value; false when missing or not a number.
bool dmReadLong(KORegHandle key, const char* valueName, uint32_t* value);
// StartMode (missing: 0) after the rewrite of an Ethernet device's StartMode
// to 4.
uint32_t dmReadStartMode(KORegHandle key);
// Initialises the device from its key's values, logs a failure and records
// the result in "Status"; `recorded` (may be null) tells whether "Status"
// could be written.
DmStatus dmDeviceStartFromKey(KORegHandle key, const char* deviceName, DmHandle* instance, bool* recorded);
