#pragma once
// Event texts: the text of an event id (or a legacy error number) is looked
// up in the text system under its namespace and formatted with the event's
// arguments by the message formatter. Both are components outside the
// runtime (opcua/winplatform); without them the answer is their default.
//
// Keys and namespaces:
//   event id      key "%d" of the id; "User/EventLog" when bit 29 is set,
//                 else "VL/EventLog"; the blob's values are the arguments
//   error number  key "%lu" of (facility << 16) | code for facility 0 or 1,
//                 else "0"; "VL/EventLog"; no arguments
//
// Safe from any task: a provider does not change after it was made.
#include <stdint.h>

#include "diagnostics/eventlog/evid.h"
#include "opcua/winplatform/msgf.h"

#define EVDESC_NS_SYSTEM "VL/EventLog"
#define EVDESC_NS_USER "User/EventLog"
#define EVDESC_NS_UNITS "VL/Localization/Units"
// The event whose text stands in for a unit symbol that was not found.
#define EVDESC_E_NO_UNIT_SYMBOL ((int32_t)0xC0302CEC)
#define EVDESC_UNIT_SYMBOL_MAX 127u

typedef struct EvdescProvider {
  TextSysFetchFn fetch;
} EvdescProvider;

#ifdef __cplusplus
extern "C" {
#endif

// Keeps the text system's fetch function and registers the quantity
// formatter for arguments of type 0x8402. Null when no memory.
EvdescProvider* evdescInitializeProvider(TextSysFetchFn fetch);
// Frees the provider; null is ignored.
void evdescDeInitializeProvider(EvdescProvider* provider);
// The formatter's result, or -1 without a buffer, a provider or its fetch
// function. With a fetch that finds no text the fetch's own answer.
int32_t evdescGetFromEventId(EvdescProvider* provider, char* buffer, uint32_t size, EventId eventId,
                             const char* language, const void* blob, uint32_t blobLength, uint32_t blobFormat);
int32_t evdescGetFromErrorNum(EvdescProvider* provider, char* buffer, uint32_t size, uint32_t errorNumber,
                              const char* language);

// The formatter of quantities (argument type 0x8402, at least 23 bytes):
// the value through the format "{1|<flags><width><precision>}{2}" with the
// unit's symbol; -1 for any other argument.
int32_t evdescFormatQuantity(MsgfContext* context, const MsgfArgument* argument, uintptr_t user);

#ifdef __cplusplus
}
#endif
