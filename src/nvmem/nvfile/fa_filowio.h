#pragma once
// FA_FILOWIO: the small file system that the NV file storage sees over one
// host-file device (DdNtFiLowio). Listings are snapshots taken when a
// directory is opened and kept in step by this table's own create and
// delete calls; files are opened binary read-write. Everything goes
// through the device manager; no host path is touched here.
//
// Names are pasted into the device's parameter texts, so a directory or
// file name holding a double quote, white space or "/" is refused (null or
// false), as is an empty file name.
//
// Cost: listings allocate one entry per name from the C heap; names are
// shared strings of the partition "FA_FILOWIO". No locks: callers
// serialise the use of one listing or file.
#include <stdbool.h>
#include <stdint.h>

#include "kernel/base/kolist.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct FaContext {
  const char* deviceName;  // shared string
} FaContext;

typedef struct FaDirListing FaDirListing;
typedef struct FaDirEntry FaDirEntry;
typedef struct FaFile FaFile;

// The slot order is fixed: callers index the table.
typedef struct FA_FILOWIO {
  FaContext* context;
  bool (*faDeviceInfo)(FaContext* context, uint64_t* first, uint64_t* second);
  FaDirListing* (*faDirOpen)(FaContext* context, const char* directory);
  FaDirEntry* (*faDirFirstSubdir)(FaDirListing* listing);
  FaDirEntry* (*faDirNextSubdir)(FaDirEntry* entry);
  const char* (*faDirSubdirName)(FaDirEntry* entry);
  FaDirEntry* (*faDirFirstFile)(FaDirListing* listing);
  FaDirEntry* (*faDirNextFile)(FaDirEntry* entry);
  const char* (*faDirFileName)(FaDirEntry* entry);
  bool (*faDirDeleteEntry)(FaDirEntry* entry);
  bool (*faDirClose)(FaDirListing* listing);
  bool (*faDirDeleteEntryByName)(FaDirListing* listing, const char* name);
  FaFile* (*faFileCreate)(FaDirListing* listing, const char* name);
  FaFile* (*faFileOpen)(FaDirListing* listing, const char* name);
  bool (*faFileGetSize)(FaFile* file, uint32_t* size);
  bool (*faFileSetSize)(FaFile* file, uint32_t size);
  bool (*faFileSeek)(FaFile* file, uint32_t offset);
  bool (*faFileRead)(FaFile* file, void* buffer, uint32_t length, uint32_t* count);
  bool (*faFileWrite)(FaFile* file, const void* data, uint32_t length, uint32_t* count);
  bool (*faFileFlush)(FaFile* file);
  bool (*faFileClose)(FaFile* file);
} FA_FILOWIO;

// Null for a null device name or when memory is short.
FA_FILOWIO* faCreate(const char* deviceName);
bool faDestroy(FA_FILOWIO* fa);

#ifdef __cplusplus
}
#endif
