#pragma once
// Message formatting entry points for the runtime and loaded modules. The
// formatter itself is a component outside the runtime that attaches two
// function tables: "MsgFormatExt" (14 entries, what argument formatters
// call back) and "MsgFormatter" (1 entry, msgfFormatText). Without a table
// each stub answers its default (DELEGATE_E_NOT_AVAILABLE unless said).
//
// Formatter argument (8 bytes on i386), the list ends with type 0:
//   offset size meaning
//   0      2    type code (bit 15: value points to a copy of the value)
//   2      2    size of the value
//   4      4    value, or a pointer to it
#include <stddef.h>
#include <stdint.h>

#include "opcua/winplatform/textsys.h"

#define MSGF_EXT_ENTRIES 14u
#define MSGF_FORMATTER_ENTRIES 1u

// Entries of "MsgFormatExt" that have a stub here (the others are kept in
// the table for the formatter's own use).
enum {
  MSGF_EXT_REGISTER = 1,
  MSGF_EXT_FORMAT = 2,
  MSGF_EXT_GET_LANGUAGE = 7,
  MSGF_EXT_GET_CALLER_OPT = 8,
  MSGF_EXT_GET_FLAGS = 9,
  MSGF_EXT_GET_WIDTH = 10,
  MSGF_EXT_GET_PRECISION = 11,
  MSGF_EXT_GET_RESULT = 13,
};

// Format flags (msgfExtGetFlags).
#define MSGF_FLAG_LEFT 0x100u
#define MSGF_FLAG_SIGN 0x200u
#define MSGF_FLAG_ZERO 0x400u
#define MSGF_FLAG_BLANK 0x800u
#define MSGF_FLAG_ALTERNATE 0x1000u

typedef struct MsgfArgument {
  uint16_t type;
  uint16_t size;
  uintptr_t value;
} MsgfArgument;

// The formatter's state while it formats one text; opaque to the runtime.
typedef struct MsgfContext MsgfContext;

// Formats one argument of a registered type through msgfExtFormat; its
// result is the formatter's.
typedef int32_t (*MsgfExtFormatter)(MsgfContext* context, const MsgfArgument* argument, uintptr_t user);

typedef int32_t (*MsgfExtRegisterFn)(uint32_t type, MsgfExtFormatter formatter, uintptr_t user);
typedef int32_t (*MsgfExtFormatFn)(MsgfContext* context, const char* format, const MsgfArgument* arguments,
                                   uint32_t count);
typedef const char* (*MsgfExtGetLanguageFn)(MsgfContext* context);
typedef TextSysFetchFn (*MsgfExtGetCallerOptFn)(MsgfContext* context);
typedef uint32_t (*MsgfExtGetFlagsFn)(MsgfContext* context);
typedef int32_t (*MsgfExtGetIntFn)(MsgfContext* context);
typedef const char* (*MsgfExtGetResultFn)(MsgfContext* context, uint32_t* length);
typedef int32_t (*MsgfFormatTextFn)(char* buffer, uint32_t size, const char* text, const char* language,
                                    TextSysFetchFn fetch, const MsgfArgument* arguments, uint32_t count);

typedef struct MsgfExtTable {
  uint32_t count;
  DelegateEntry entries[MSGF_EXT_ENTRIES];
} MsgfExtTable;

typedef struct MsgfFormatterTable {
  uint32_t count;
  DelegateEntry entries[MSGF_FORMATTER_ENTRIES];
} MsgfFormatterTable;

#ifdef __cplusplus
static_assert(sizeof(void*) != 4 || sizeof(MsgfArgument) == 8, "i386 layout");
static_assert(sizeof(void*) != 4 || sizeof(MsgfExtTable) == 60, "i386 layout");
extern "C" {
#endif

// True when the table was taken; the previous one stays on false.
int msgfExtAttachDelegate(const MsgfExtTable* table);
int msgfExtDetachDelegate(void);
int msgfAttachDelegate(const MsgfFormatterTable* table);
int msgfDetachDelegate(void);

// Registers the formatter of arguments of `type`.
int32_t msgfExtRegisterFormatter(uint32_t type, MsgfExtFormatter formatter, uintptr_t user);
// The same stub under the name the event texts use.
int32_t msgfExtRegister(uint32_t type, MsgfExtFormatter formatter, uintptr_t user);
int32_t msgfExtFormat(MsgfContext* context, const char* format, const MsgfArgument* arguments, uint32_t count);
// Null by default.
const char* msgfExtGetLanguage(MsgfContext* context);
// The text fetch function the caller of msgfFormatText chose; null by default.
TextSysFetchFn msgfExtGetCallerOpt(MsgfContext* context);
// 0 by default.
uint32_t msgfExtGetFlags(MsgfContext* context);
// 0 (no width) by default.
int32_t msgfExtGetWidth(MsgfContext* context);
// Negative: no precision (the default DELEGATE_E_NOT_AVAILABLE is negative).
int32_t msgfExtGetPrecision(MsgfContext* context);
// The empty text by default; once admitted, *length is 0 before the entry runs.
const char* msgfExtGetResult(MsgfContext* context, uint32_t* length);

// Formats `text` with its arguments into `buffer`. When a formatter table
// is attached but has no entry, the buffer receives the error text of a
// missing text system (cut to `size`); before any attach it is not written.
int32_t msgfFormatText(char* buffer, uint32_t size, const char* text, const char* language, TextSysFetchFn fetch,
                       const MsgfArgument* arguments, uint32_t count);

#ifdef __cplusplus
}
#endif
