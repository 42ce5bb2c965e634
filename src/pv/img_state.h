/*
 * Declares the one process-wide image table and the consumer records linked into it, each holding
 * its own bit and its snapshot.
 */
#pragma once
// The image table shared by the image files.
#include <cstdint>

#include "kernel/base/kolist.h"
#include "kernel/rtk_object.h"

struct ImgConsumerRecord {
  kolistNode node;
  char name[32];
  uint32_t refCount;
  uint32_t bit;
  uintptr_t snapshot[1];  // entryCount words
};

struct ImgTable {
  bool made;
  uint32_t entryCount;
  uint32_t capacity;
  // One past the highest entry allocated so far; it bounds the snapshot loop and does not shrink.
  uint32_t usedCount;
  uint32_t freeBits;
  uintptr_t* current;
  uint32_t* mask;
  RtkIdent imageLock;
  RtkIdent consumerLock;
  kolistHead consumers;
  void (*notify)(void);
};

extern ImgTable g_img;
