#pragma once
// Records of the cyclic copy device, shared by its files only.
#include <stdint.h>

#include "cyclicsystem/cpydev/cpydev.h"
#include "cyclicsystem/sios_notify.h"
#include "kernel/base/kolist.h"
#include "kernel/base/koring.h"
#include "kernel/rtk_object.h"

#define CPYDEV_MAGIC_MASTER 0xFACE1234u
#define CPYDEV_MAGIC_POINT 0xCAFE1234u
#define CPYDEV_MAGIC_RING_CONSUMER 0xCAFE5678u
#define CPYDEV_MAGIC_CLOSED 0x11111234u

#define CPYDEV_KIND_COUNT 8u
enum {
  CPYDEV_KIND_BIT = 0,
  CPYDEV_KIND_BIT_INVERTED = 1,
  CPYDEV_KIND_BYTE = 2,
  CPYDEV_KIND_WORD = 3,
  CPYDEV_KIND_DWORD = 4,
  CPYDEV_KIND_CONSISTENT = 5,
  CPYDEV_KIND_BLOCK = 6,
  CPYDEV_KIND_BUFFERED = 7,
};

// A cross-class target ring holds this many entries (the ring starts full).
#define CPYDEV_RING_ENTRIES 4u
#define CPYDEV_TARGET_NAME_MAX 8u

typedef struct CpydevList {
  kolistHead head;
  uint32_t count;
} CpydevList;

typedef struct CpydevInstance {
  RtkIdent lock;
  SiosClient* client;
  uintptr_t* consumer;
  char name[8];
  uint32_t pointCount;
  CpydevList inactive;
  CpydevList inputs[CPYDEV_KIND_COUNT];
  CpydevList outputs[CPYDEV_KIND_COUNT];
  CpydevList afterInput;
  CpydevList afterOutput;
  CpydevList beforeInput;
  CpydevList ringConsumers;
} CpydevInstance;

// Every open context starts with its links and magic.
typedef struct CpydevOpenHeader {
  kolistNode link;
  uint32_t magic;
} CpydevOpenHeader;

typedef struct CpydevMaster {
  CpydevOpenHeader header;
  CpydevInstance* instance;
} CpydevMaster;

typedef struct CpydevPoint {
  CpydevOpenHeader header;
  uint8_t* pv;
  // Input: image channel index; buffered: the ring; output: 0.
  uintptr_t source;
  // Input: byte offset; output: destination address; ring: offset in the entry.
  uintptr_t offset;
  // Bytes, or the bit number of a bit point.
  uint32_t length;
  CpydevInstance* instance;
  char access;
  uint8_t active;
  uint8_t invert;
  uint8_t buffered;
  uint8_t consistent;
  uint8_t kind;
  uint32_t ioType;  // 0 until connected
  uint32_t iecType;
  uint32_t totalLength;
  uint32_t count;
  char targetName[CPYDEV_TARGET_NAME_MAX + 1];
  koring* targetRing;
  DmHandle targetHandle;
  uint32_t targetAddress;
} CpydevPoint;

typedef struct CpydevFunctionRecord {
  kolistNode link;
  uintptr_t function;
  uintptr_t argument;
} CpydevFunctionRecord;

void cpydevListInit(CpydevList* list);
void cpydevListAppend(CpydevList* list, kolistNode* node);
void cpydevListRemove(CpydevList* list, kolistNode* node);
bool cpydevListContains(CpydevList* list, const kolistNode* node);
// The list a point belongs in now: its kind list when active, else the
// inactive list (ring consumers: theirs).
CpydevList* cpydevPointList(CpydevPoint* point);

// Kind of a point from its own types and the connect record's.
uint8_t cpydevKindOf(const CpydevPoint* point, uint32_t ioType, uint32_t flags, bool hasTarget);

DmStatus cpydevConnect(CpydevPoint* point, const CpydevConnectRecord* record);
DmStatus cpydevActivate(CpydevPoint* point);
DmStatus cpydevDeactivate(CpydevPoint* point);
// Closes the handle on the target device and frees the ring.
void cpydevDropTarget(CpydevPoint* point);

int32_t cpydevSnapshot(void* instance);
int32_t cpydevInputCopy(void* instance);
int32_t cpydevOutputCopy(void* instance);
int32_t cpydevHasWork(void* instance);

// The consumer operations installed for the image layer (null entries
// when none are installed).
const CpydevConsumerOps* cpydevConsumerOps(void);
// "DdxxTccMutex", made at driver installation (0 before).
RtkIdent cpydevGlobalMutex(void);

// The basic IEC types the points are declared with.
uint32_t cpydevTypeFromName(const char* name);
const char* cpydevTypeName(uint32_t type);
uint32_t cpydevTypeSize(uint32_t type);
bool cpydevTypesCompatible(uint32_t a, uint32_t b);

// The task class side: start the named class if it is ready (0 also when
// there is no such class), and its cycle time (0 when there is none).
DmStatus cpydevStartClass(const char* className);
uint32_t cpydevClassCycleTime(const char* className);

DmStatus cpydevIoctl(DmContext openContext, uint32_t code, const void* in, uint32_t inLength, void* out,
                     uint32_t outLength, uint32_t* count);
