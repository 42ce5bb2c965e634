#pragma once
// I/O images: one producer per image publishes whole buffers, any number
// of consumers (up to the table's capacity) take consistent snapshots of
// the current buffer of every image and read those buffers in place. No
// data is copied. The producer learns at each exchange which consumers
// still use the buffer it replaced, and reuses a buffer only when no
// consumer holds it.
//
// A producer with C consumers needs C + 2 slots: one per consumer's
// snapshot, the published buffer and the one being written.
//
// Image descriptor (7 words, filled by the data point lookup):
//   word meaning
//   0    image entry, or the ring of a ring image; 0: written directly
//   1    offset in the image buffer (entry 0: the data point's address)
//   2    element type (IEC type number; 17 a single bit)
//   3    bit number within the element (bit data points)
//   4    element count
//   5    flags: bits 0-1 direction (1 input, 2 output), bit 2 ring image
//   6    image name (address of a text, may be 0)
//
// Locks: the image lock serialises exchanges and snapshots, the consumer
// lock allocation and release of consumers and entries. Slot mask arrays
// and buffer sets belong to their producer and are not locked.
#include <stdint.h>

#define IMG_ENTRY_FREE 0x80000000u
#define IMG_SLOT_OWNED 0x80000000u
#define IMG_TYPE_BIT 17u

typedef struct ImgDescriptor {
  uint32_t entry;
  uint32_t offset;
  uint32_t elementType;
  uint32_t bit;
  uint32_t count;
  uint32_t flags;
  uint32_t name;
} ImgDescriptor;

typedef struct ImgBufSet ImgBufSet;

#ifdef __cplusplus
static_assert(sizeof(ImgDescriptor) == 28, "seven words");
extern "C" {
#endif

// -1 when the table exists, the entry count is 0 or the capacity is not
// 1..31; else 0 or the kernel status of a failed creation (nothing kept).
int32_t imgInit(uint32_t entryCount, uint32_t consumerCapacity);
int32_t imgExit(void);
// The lowest free entry from 1 up, or -1.
int32_t imgAllocImage(void);
void imgFreeImage(int32_t entry);
// Publishes `current` for the entry; answers the consumers that took the
// previous one since the last exchange (0 for a bad entry).
uint32_t imgSlotExchange(int32_t entry, uintptr_t current);

// The handle is the consumer's snapshot: handle[i] is the buffer of image
// i as of its last imgConsumerAct. Null when no table or no free bit.
uintptr_t* imgConsumerAlloc(const char* name);
int32_t imgConsumerAct(uintptr_t* consumer);
void imgConsumerFree(uintptr_t* consumer);
uint32_t imgGetConsumerCapacity(void);
// Called when a producer finds no free slot.
void imgSetNotifyCallback(void (*callback)(void));

// Slot mask arrays: count, count again, then the masks.
uint32_t* imgSlotMaskCreate(int32_t slotCount);
void imgSlotMaskDestroy(uint32_t* array);
// The free slot with the highest index, now owned; -1 (after the notify
// callback) when none is free.
int32_t imgSlotMaskAlloc(uint32_t* array);
void imgSlotMaskSet(uint32_t* array, int32_t slot, uint32_t mask);

ImgBufSet* imgBufSetCreate(const char* name, uint32_t length, uint32_t count);
void imgBufSetDestroy(ImgBufSet* set);
void** imgBufSetGetSlots(ImgBufSet* set);

void imgSetBit(int32_t entry, uintptr_t base, uint32_t bitIndex, uint32_t value);
// A bit data point's bit number above 7 moves into the byte offset.
void imgDescNormalise(ImgDescriptor* descriptor);
int32_t iodevBuildImageName(const char* first, const char* second, char* out, int32_t size);
uint32_t imgCycleToTicks(uint32_t cycleUsec, const char* name);

// Makes the I/O scheduler create this table at its siosInit.
void imgAttachScheduler(void);

#ifdef __cplusplus
}
#endif
