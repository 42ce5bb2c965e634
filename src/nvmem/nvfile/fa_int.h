#pragma once
// Records of the NV file abstraction, shared by its files.
#include "dd_io/dm.h"
#include "diagnostics/debuglog/debuglog.h"
#include "kernel/base/kostrpart.h"
#include "nvmem/nvfile/fa_filowio.h"

struct FaDirListing {
  const char* name;  // shared; "" for the base directory
  kolistHead subdirs;
  kolistHead files;
  FaContext* context;
  DmHandle device;   // only while the listing is read
};

struct FaDirEntry {
  kolistNode node;
  const char* name;  // shared
  FaDirListing* listing;
};

struct FaFile {
  DmHandle device;
  const char* name;  // shared
  FaDirListing* listing;
  uint8_t created;
};

inline constexpr const char* kFaLogComponent = "nvFileOperatingStateDefault";
#define FA_LOG(level, ...) debugLog(kFaLogComponent, level, __LINE__, __FILE__, __func__, __VA_ARGS__)

kostrpart* faNames();
// A name the parameter texts can carry: no double quote, white space or "/".
bool faNameUsable(const char* name, bool allowEmpty);
// "listing/name", or "name" in the base directory, into `out`; false when
// it does not fit.
bool faRelativePath(const FaDirListing* listing, const char* name, char* out, uint32_t size);
FaDirEntry* faDirAddEntry(kolistHead* list, FaDirListing* listing, const char* name);
void faDirFreeEntry(FaDirEntry* entry);

FaDirListing* faDirOpen(FaContext* context, const char* directory);
FaDirEntry* faDirFirstSubdir(FaDirListing* listing);
FaDirEntry* faDirNextSubdir(FaDirEntry* entry);
const char* faDirSubdirName(FaDirEntry* entry);
FaDirEntry* faDirFirstFile(FaDirListing* listing);
FaDirEntry* faDirNextFile(FaDirEntry* entry);
const char* faDirFileName(FaDirEntry* entry);
bool faDirDeleteEntry(FaDirEntry* entry);
bool faDirClose(FaDirListing* listing);
bool faDirDeleteEntryByName(FaDirListing* listing, const char* name);
FaFile* faFileCreate(FaDirListing* listing, const char* name);
FaFile* faFileOpen(FaDirListing* listing, const char* name);
bool faFileGetSize(FaFile* file, uint32_t* size);
bool faFileSetSize(FaFile* file, uint32_t size);
bool faFileSeek(FaFile* file, uint32_t offset);
bool faFileRead(FaFile* file, void* buffer, uint32_t length, uint32_t* count);
bool faFileWrite(FaFile* file, const void* data, uint32_t length, uint32_t* count);
bool faFileFlush(FaFile* file);
bool faFileClose(FaFile* file);
bool faDeviceInfo(FaContext* context, uint64_t* first, uint64_t* second);
