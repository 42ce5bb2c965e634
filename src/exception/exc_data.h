#pragma once
// What is collected about a faulting thread, and the register record of a
// runtime task that the debug API and the debugger server use too.
//
// Collection and report run on one exception task at a time: ExcData is
// one static instance, cleared at each collection.
#include <stdbool.h>
#include <stdint.h>

#include "exception/exc_record.h"
#include "kernel/rtk_object.h"

// The integer registers of an x86 thread (52 bytes).
typedef struct ExcRegisters {
  uint32_t eax, ebx, ecx, edx, esi, edi, eip, esp, ebp, eflags;
  uint16_t cs, ds, es, fs, gs, ss;
} ExcRegisters;

#define EXC_NAME_SIZE 64u
#define EXC_FRAMES_MAX 40u
#define EXC_FRAME_PARAMS 4u
#define EXC_PC_DUMP_BYTES 32u
#define EXC_STACK_DUMP_BYTES 128u

typedef struct ExcFrame {
  uint32_t functionAddress;
  uint32_t returnAddress;
  char functionName[EXC_NAME_SIZE];
  uint32_t paramCount;
  char functionModule[EXC_NAME_SIZE];
  uint32_t functionModuleOffset;
  char pcModule[EXC_NAME_SIZE];
  uint32_t pcModuleOffset;
  char callModule[EXC_NAME_SIZE];
  uint32_t callModuleOffset;
  uint32_t params[EXC_FRAME_PARAMS];
} ExcFrame;

typedef struct ExcData {
  char orderNumber[64];
  char swVersion[64];
  uint32_t frameCount;
  // Of the task fields only the priority is known on this target.
  uint32_t taskId;
  uint32_t priority;
  char taskName[36];
  uint32_t stackBottom;
  uint32_t stackEnd;
  uint32_t stackSize;
  uint32_t faultAddress;
  uint8_t stackDump[EXC_STACK_DUMP_BYTES];  // from esp - 64
  ExcRegisters registers;
  uint32_t pc;
  uint8_t pcDump[EXC_PC_DUMP_BYTES];  // from pc - 16
  ExcFrame frames[EXC_FRAMES_MAX];
} ExcData;

#ifdef __cplusplus
static_assert(sizeof(ExcRegisters) == 52, "register record layout");
extern "C" {
#endif

// Not for the calling task or task 0. The registers of a task's thread
// while the debug companion holds it at an exception; false otherwise
// (a running thread's registers cannot be read in-process on this host).
bool excGetThreadRegisters(RtkIdent task, ExcRegisters* registers);
// Writes them back for the companion to set when it lets the thread go.
bool excSetThreadRegisters(RtkIdent task, const ExcRegisters* registers);
static inline uint32_t excRegistersPc(const ExcRegisters* r) { return r->eip; }
static inline uint32_t excRegistersSp(const ExcRegisters* r) { return r->esp; }
static inline uint32_t excRegistersFp(const ExcRegisters* r) { return r->ebp; }

ExcData* excCollectData(uint32_t threadId, int32_t priority);
ExcData* excGetData(void);

// Trace file, exception data record and, for an address fault, the
// stack-fault record.
void excReport(const ExcRecord* record, const ExcData* data);

// The system logbook's writer of binary records: legacy type, error
// number, writer options, binary data and its length, payload kind; a
// status, 0 when written. The event logger sits above this library and
// installs it (null removes it); without one the exception data record is
// replaced by a text entry with the exception's code.
typedef uint16_t (*ExcDataRecordWriter)(uint32_t legacyType, uint32_t errorNumber, uint32_t options,
                                        const void* binary, uint32_t length, uint32_t payloadKind);
void excSetDataRecordWriter(ExcDataRecordWriter writer);

#ifdef __cplusplus
}
#endif
