// Connecting, activating and deactivating data points, and the
// cross-class target ring of an output block point.
#include <cstdio>
#include <cstring>

#include "cyclicsystem/cpydev/cpydev_int.h"
#include "kernel/base/kmalloc.h"
#include "kernel/rtk_lock.h"

namespace {

constexpr uint32_t kTypeBool = 1;

// A bit point pairs a one-byte BOOL PV with a single bit on the I/O side, so it needs both types
// to match; a BOOL against any other I/O type is copied as a byte.
bool isBitPoint(const CpydevPoint* point, uint32_t ioType) {
  return point->iecType == kTypeBool && ioType == CPYDEV_IO_BIT;
}

// Closing the handle removes the consumer on the other class. The ring itself stays allocated for
// a later connect; only cpydevDropTarget frees it.
void closeTargetHandle(CpydevPoint* point) {
  if (point->targetHandle != 0) DmDeviceClose(point->targetHandle);
  point->targetHandle = 0;
  point->targetName[0] = '\0';
  point->targetAddress = 0;
}

DmStatus checkRecord(const CpydevPoint* point, const CpydevConnectRecord* record, bool hasTarget) {
  if (record->count != point->count) return CPYDEV_E_MISMATCH;
  // A bit point is accepted even where the type comparison alone would refuse the pair.
  if (!cpydevTypesCompatible(point->iecType, record->ioType) && !isBitPoint(point, record->ioType))
    return CPYDEV_E_MISMATCH;
  if ((record->flags & CPYDEV_FLAG_INVERT) != 0 && !isBitPoint(point, record->ioType)) return CPYDEV_E_MISMATCH;
  if ((record->flags & CPYDEV_FLAG_BUFFERED) != 0) {
    if (hasTarget) return CPYDEV_E_BUFFERED;
    // A buffered input may pick its data from inside a ring entry, but an output has to fill the
    // entry from its start.
    if (point->access != 'w' && record->offset != 0) return CPYDEV_E_BUFFERED;
  }
  return 0;
}

// The ring the consumer on the target class reads; it starts full, so the
// consumer has a value before the first output phase.
DmStatus makeRing(CpydevPoint* point) {
  // A reconnect reuses the ring: its entry size depends only on totalLength, which is fixed when
  // the point is opened.
  if (point->targetRing != nullptr) return 0;
  point->targetRing = koringCreatePool(point->totalLength, CPYDEV_RING_ENTRIES);
  if (point->targetRing == nullptr) return CPYDEV_E_SELECTOR;
  point->targetRing->reserved = cpydevClassCycleTime(point->instance->name);
  return 0;
}

DmStatus openTarget(CpydevPoint* point, const char* name, uint32_t address) {
  // Same name and address keep the open consumer; a change of either closes it so that the open
  // below builds a new one.
  if (point->targetHandle != 0 && (std::strcmp(point->targetName, name) != 0 || point->targetAddress != address))
    closeTargetHandle(point);
  std::snprintf(point->targetName, sizeof(point->targetName), "%s", name);
  point->targetAddress = address;
  if (point->targetHandle == 0) {
    char device[CPYDEV_TARGET_NAME_MAX + sizeof(CPYDEV_SUFFIX)];
    std::snprintf(device, sizeof(device), "%.8s" CPYDEV_SUFFIX, name);
    // The consumer copies as many bytes as a ring entry holds.
    char text[160];
    // "/AT=cc" makes openPoint on the other device create a ring consumer, with PA as the PV it
    // fills and PD as the ring it reads. VL is the size of one element: 40 bytes in 10 elements
    // give VL=4 and VN=10, which multiply back to 40 there.
    std::snprintf(text, sizeof(text), "/VT=%s /VL=%lu /VN=%lu /AT=cc /PA=0x%08lx /PD=0x%08lx",
                  cpydevTypeName(point->iecType), static_cast<unsigned long>(point->totalLength / point->count),
                  static_cast<unsigned long>(point->count), static_cast<unsigned long>(address),
                  static_cast<unsigned long>(reinterpret_cast<uintptr_t>(point->targetRing)));
    DmStatus status = DmDeviceOpen(device, text, &point->targetHandle);
    if (status != 0) {
      point->targetHandle = 0;
      return status;
    }
  }
  // From here on the output copy writes into the ring instead of to a destination address.
  point->source = reinterpret_cast<uintptr_t>(point->targetRing);
  point->offset = 0;
  return 0;
}

// The list is looked up from the point's own state, so the removal must come before "active"
// changes and the append after it. The lock spans both steps, so a copy pass never meets the point
// half moved.
void moveTo(CpydevPoint* point, bool active) {
  CpydevInstance* instance = point->instance;
  RtkEnterCriticalSection(instance->lock);
  cpydevListRemove(cpydevPointList(point), &point->header.link);
  point->active = active;
  cpydevListAppend(cpydevPointList(point), &point->header.link);
  RtkLeaveCriticalSection(instance->lock);
}

}  // namespace

// The order of the tests decides: buffered wins over bit, and bit over size. The consistent flag
// counts only for what is left, so a single 4-byte value is always a DWORD copy, while a single
// 8-byte value becomes a block or a consistent block.
uint8_t cpydevKindOf(const CpydevPoint* point, uint32_t ioType, uint32_t flags, bool hasTarget) {
  if ((flags & CPYDEV_FLAG_BUFFERED) != 0 || hasTarget) return CPYDEV_KIND_BUFFERED;
  if (isBitPoint(point, ioType))
    return (flags & CPYDEV_FLAG_INVERT) != 0 ? CPYDEV_KIND_BIT_INVERTED : CPYDEV_KIND_BIT;
  if (point->count == 1) {
    switch (cpydevTypeSize(point->iecType)) {
      case 1: return CPYDEV_KIND_BYTE;
      case 2: return CPYDEV_KIND_WORD;
      case 4: return CPYDEV_KIND_DWORD;
      default: break;
    }
  }
  return (flags & CPYDEV_FLAG_CONSISTENT) != 0 ? CPYDEV_KIND_CONSISTENT : CPYDEV_KIND_BLOCK;
}

DmStatus cpydevConnect(CpydevPoint* point, const CpydevConnectRecord* record) {
  // The kind selects the list of an active point, so it may change only while the point is
  // inactive.
  if (point->active) return CPYDEV_E_ACTIVE;
  char name[CPYDEV_TARGET_NAME_MAX + 1] = "";
  if (record->targetName != 0)
    std::snprintf(name, sizeof(name), "%s", reinterpret_cast<const char*>(static_cast<uintptr_t>(record->targetName)));
  // Only output block points feed another class; the rest ignore the name.
  bool hasTarget = name[0] != '\0' && point->access != 'w' &&
                   cpydevKindOf(point, record->ioType, record->flags, false) >= CPYDEV_KIND_BLOCK;
  // Checked before anything is taken, so a refused record changes nothing.
  DmStatus status = checkRecord(point, record, hasTarget);
  if (status != 0) return status;
  if (hasTarget) {
    status = makeRing(point);
    if (status == 0) status = openTarget(point, name, record->offset);
    if (status != 0) return status;
  } else {
    // The consumer on a former target would go on reading this ring.
    closeTargetHandle(point);
    bool buffered = (record->flags & CPYDEV_FLAG_BUFFERED) != 0;
    // A direct output has no source; its offset is the full destination address.
    point->source = buffered || point->access == 'w' ? record->source : 0;
    point->offset = record->offset;
  }
  // For a bit point "length" carries the bit number, not a size; the copy functions read it that
  // way.
  point->length = isBitPoint(point, record->ioType) ? record->bit : point->totalLength;
  point->ioType = record->ioType;
  point->invert = (record->flags & CPYDEV_FLAG_INVERT) != 0;
  point->consistent = (record->flags & CPYDEV_FLAG_CONSISTENT) != 0;
  point->buffered = (record->flags & CPYDEV_FLAG_BUFFERED) != 0 || hasTarget;
  point->kind = cpydevKindOf(point, record->ioType, record->flags, hasTarget);
  return 0;
}

DmStatus cpydevActivate(CpydevPoint* point) {
  // Points start zeroed, so an I/O type of 0 means no connect has succeeded yet.
  if (point->ioType == 0) return CPYDEV_E_NOT_CONNECTED;
  if (point->active) return CPYDEV_E_ACTIVE;
  moveTo(point, true);
  return 0;
}

DmStatus cpydevDeactivate(CpydevPoint* point) {
  if (!point->active) return CPYDEV_E_ACTIVE;
  moveTo(point, false);
  return 0;
}

// Expects the point to be off the lists already, since an output pass could otherwise still write
// to the ring. The consumer is closed before the ring it reads is freed.
void cpydevDropTarget(CpydevPoint* point) {
  closeTargetHandle(point);
  if (point->targetRing == nullptr) return;
  point->targetRing->reserved = 0;
  kofree(point->targetRing);
  point->targetRing = nullptr;
}
