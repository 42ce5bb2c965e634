#pragma once
// What the registry saver needs of non-volatile storage: one named block
// ("koreg.nvs") that it can find, create, grow, write through and free.
// The registry sits below the NV block layer, so that layer fills this
// table (src/nvmem/koreg_nvstore.cpp) and installs it before the saver
// starts; tests install one over plain memory.
//
// Data is the block's RAM copy: the saver writes it directly and then
// asks for `flush`. Every operation answers 0 or the storage's own status;
// `find` answers KOREG_NVSTORE_MISSING when there is no block.
//
// The table is read by the saver task and the start-up load; it is
// installed once, before either runs, and must not change afterwards.
#include <stdint.h>

// The NV block layer's "no such block".
#define KOREG_NVSTORE_MISSING 27052u

typedef struct KORegNvStore {
  void* context;
  // Looks the block up and takes one use reference.
  uint16_t (*find)(void* context, uint8_t** data, uint32_t* size);
  // Creates the block with `size` zero bytes, holding one use reference.
  uint16_t (*create)(void* context, uint32_t size, uint8_t** data);
  // Grows the held block in place, its content kept, and answers its
  // (maybe moved) data and size also when it fails: a failed resize
  // leaves the block as it was.
  uint16_t (*resize)(void* context, uint32_t newSize, uint8_t** data, uint32_t* size);
  // Drops the use reference taken by find or create.
  uint16_t (*release)(void* context, uint8_t* data);
  // Deletes the block from the storage (the held reference goes with it).
  uint16_t (*remove)(void* context, uint8_t* data);
  // Writes the whole RAM copy to the storage now.
  uint16_t (*flush)(void* context, uint8_t* data);
  // Total and free bytes of the block's memory type; both 0 when it has
  // no memory at all.
  void (*memoryInfo)(void* context, uint64_t* total, uint64_t* freeBytes);
  // One debug line of the saver; the debug log sits above the registry.
  void (*trace)(void* context, const char* line);
} KORegNvStore;

#ifdef __cplusplus
extern "C" {
#endif

// The table is copied; null uninstalls it (the saver then saves nothing).
void KORegSetNvStore(const KORegNvStore* store);

#ifdef __cplusplus
}
#endif
