#pragma once
// Registry persistence: the registry XML format and the saver task
// "SysconfNvHandler", which writes the registry's NV-flagged values into
// the NV block "koreg.nvs" (through the installed KORegNvStore) a short
// while after they change.
//
// Registry XML, UTF-8:
//   <?xml version="1.0" encoding="utf-8"?>
//   <tree xmlns:dt="urn:schemas-microsoft-com:datatypes">
//   	<n ID="DEVICES">                       one element per key
//   		<n ID="IF1">
//   			<d ID="Port" dt:dt="ui4" NV="1">5</d>
//   ...
// Values of the root key stand directly in `tree`. `d` carries ID (the
// stored name, "_noID" for an unnamed value), dt:dt and NV="1" for NV
// values; content by type: "char" (none, empty element), "ui4" (unsigned
// decimal), "string", "boolean" ("0"/"1"), "bin.hex" (two lower-case hex
// digits per byte). The root keys "System", "Cosy" and "Application" are
// never exported: the configuration store saves them itself.
//
// Saving batches a burst of changes: one save 250 ms after its last change
// and at the latest 5 s after its first. The block only grows; the XML is
// followed by zero bytes up to its size.
#include <stdint.h>

#include "configuration/koreg.h"

// sysconfExportRegistryXml modes.
#define SYSCONF_EXPORT_NV_ONLY 0x1u

#ifdef __cplusplus
extern "C" {
#endif

// Creates "SysconfNVSem", "SysconfNVCs" and the task "SysconfNvHandler"
// and installs the change hook. 0, the semaphore's kernel status, or 1.
uint16_t SysconfNvInit(void);
// Ends the task after a final save and waits for it.
void SysconfNvExit(void);
// Asks the task to drop the saved registry: its values are made non-NV in
// the registry and the block is freed.
void SysconfNvDelete(void);
// Pause and resume saving around imports; they nest.
void SysconfNvSuspend(void);
void SysconfNvResume(void);
void SysconfNvChangeHook(KORegHandle key, uint32_t user);

// The registry as XML in a new heap block that the caller frees with
// RtkFreeMemory. 0 or 27014; no value written gives 0 with no text and 0.
KORegStatus sysconfExportRegistryXml(uint32_t mode, char** text, uint32_t* length);
// Reads registry XML into the registry; `dropNv` 1 stores every value
// with flags 0. 0 or 27015 (what was stored before a failure stays).
KORegStatus sysconfImportRegistryXml(const char* text, uint32_t length, uint32_t dropNv);

// The start-up's load of "koreg.nvs" into the registry, before the saver
// starts. 0 when it was imported or there is none; otherwise the status
// and, in *failureText, the logbook text for it. A block that cannot be
// imported is kept as it is, so that nothing saved is lost before someone
// has looked at it.
KORegStatus sysconfNvLoadRegistry(const char** failureText);

#ifdef __cplusplus
}
#endif
