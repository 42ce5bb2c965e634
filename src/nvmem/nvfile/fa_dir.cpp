/*
 * Reads one directory of a device into memory and hands out its files and subdirectories as two
 * sorted lists. faDirOpen collects the entries and closes the device again, so the walk functions
 * work on the lists alone and do not see later changes on the device. Entries belong to their
 * listing: pointers and names obtained from it end with faDirClose, or earlier when
 * faDirDeleteEntry removes the entry. Deleting opens the device anew and updates both the device
 * and the list.
 */
#include <cstdio>
#include <cstring>

#include "kernel/base/kmalloc.h"
#include "nvmem/ddntfilowio/ddntfilowio.h"
#include "nvmem/nvfile/fa_int.h"

namespace {

FaDirEntry* firstOf(kolistHead* list) {
  // The cast relies on node being the first member of FaDirEntry; the list then yields the first
  // entry, or null when it is empty.
  return reinterpret_cast<FaDirEntry*>(kolistNext(kolistHeadAsNode(list)));
}

FaDirEntry* nextOf(FaDirEntry* entry) {
  return entry != nullptr ? reinterpret_cast<FaDirEntry*>(kolistNext(&entry->node)) : nullptr;
}

void freeList(kolistHead* list) {
  while (kolistNode* node = kolistDeleteFirst(list)) faDirFreeEntry(reinterpret_cast<FaDirEntry*>(node));
}

// Frees the entries before the listing, since the list heads are part of it.
void freeListing(FaDirListing* listing) {
  freeList(&listing->files);
  freeList(&listing->subdirs);
  kostrpartFree(faNames(), listing->name);
  kofree(listing);
}

}  // namespace

// Sorted by unsigned byte order; an equal name goes behind the last equal
// one, so the walk starts at the end.
FaDirEntry* faDirAddEntry(kolistHead* list, FaDirListing* listing, const char* name) {
  auto* entry = static_cast<FaDirEntry*>(kmalloc(sizeof(FaDirEntry)));
  const char* shared = kostrpartAlloc(faNames(), name);
  if (entry == nullptr || shared == nullptr) {
    kostrpartFree(faNames(), shared);
    kofree(entry);
    return nullptr;
  }
  kolistNodeInit(&entry->node);
  entry->name = shared;
  entry->listing = listing;
  // Walks back past the greater names. Adding b to a, b, c passes c and stops at the existing b.
  // When every name is greater, at ends up null and the entry goes right behind the head, as the
  // new first one. Names that arrive already sorted need one comparison each.
  kolistNode* at = kolistPrev(kolistEnd(list));
  while (at != nullptr && std::strcmp(reinterpret_cast<FaDirEntry*>(at)->name, name) > 0) at = kolistPrev(at);
  kolistInsertNext(at != nullptr ? at : kolistHeadAsNode(list), &entry->node);
  return entry;
}

void faDirFreeEntry(FaDirEntry* entry) {
  kostrpartFree(faNames(), entry->name);
  kofree(entry);
}

// Null means an unusable name, a lack of memory or an open string that is too long. A directory
// that cannot be opened on the device still gives a listing, so callers cannot tell it from an
// empty one.
FaDirListing* faDirOpen(FaContext* context, const char* directory) {
  if (context == nullptr || !faNameUsable(directory, true)) return nullptr;
  auto* listing = static_cast<FaDirListing*>(kmalloc(sizeof(FaDirListing)));
  if (listing == nullptr) return nullptr;
  std::memset(listing, 0, sizeof *listing);
  kolistHeadInit(&listing->subdirs);
  kolistHeadInit(&listing->files);
  listing->context = context;
  listing->name = kostrpartAlloc(faNames(), directory);
  if (listing->name == nullptr) {
    kofree(listing);
    return nullptr;
  }
  char text[384];
  if (directory[0] == '\0') {
    std::snprintf(text, sizeof text, "/DIR= /MODE=R");
  } else if (std::snprintf(text, sizeof text, "/DIR=\"%s\" /MODE=CR", directory) >= int(sizeof text)) {
    freeListing(listing);
    return nullptr;
  }
  if (DmDeviceOpen(context->deviceName, text, &listing->device) != 0) {
    listing->device = 0;
    return listing;  // an unreadable directory lists as empty
  }
  // One entry that could not be stored spoils the whole listing. Handing out a partial one would
  // make partitionCompare take the lost names for missing files.
  bool complete = true;
  FiDirEntry record;
  while (DmDeviceIoControl(listing->device, FI_IOCTL_NEXT_ENTRY, nullptr, 0, &record, sizeof record, nullptr) == 0) {
    // Makes sure the name is terminated before strcmp reads it, whatever the device filled in.
    record.name[sizeof record.name - 1] = '\0';
    // These two name the directory itself and its parent; as subdirectories they would send a
    // recursive walk in circles.
    if (std::strcmp(record.name, ".") == 0 || std::strcmp(record.name, "..") == 0) continue;
    // Entries of other kinds get no list and are skipped without spoiling the listing.
    kolistHead* list = record.kind == FI_ENTRY_FILE ? &listing->files
                       : record.kind == FI_ENTRY_DIR ? &listing->subdirs
                                                     : nullptr;
    if (list != nullptr && faDirAddEntry(list, listing, record.name) == nullptr) complete = false;
  }
  DmDeviceClose(listing->device);
  listing->device = 0;
  if (!complete) {
    freeListing(listing);
    return nullptr;
  }
  return listing;
}

// Null is accepted here and in the functions below and answered with null, so a loop can chain
// them without checks of its own.
FaDirEntry* faDirFirstSubdir(FaDirListing* listing) { return listing != nullptr ? firstOf(&listing->subdirs) : nullptr; }
FaDirEntry* faDirNextSubdir(FaDirEntry* entry) { return nextOf(entry); }
const char* faDirSubdirName(FaDirEntry* entry) { return entry != nullptr ? entry->name : nullptr; }
FaDirEntry* faDirFirstFile(FaDirListing* listing) { return listing != nullptr ? firstOf(&listing->files) : nullptr; }
FaDirEntry* faDirNextFile(FaDirEntry* entry) { return nextOf(entry); }
const char* faDirFileName(FaDirEntry* entry) { return entry != nullptr ? entry->name : nullptr; }

bool faDirClose(FaDirListing* listing) {
  if (listing == nullptr) return false;
  freeListing(listing);
  return true;
}

// On success the entry is freed, so a caller walking the list has to fetch the next entry
// beforehand. On failure the entry stays in the listing.
bool faDirDeleteEntry(FaDirEntry* entry) {
  if (entry == nullptr) return false;
  FaDirListing* listing = entry->listing;
  const char* device = listing->context->deviceName;
  char path[384];
  DmHandle handle = 0;
  bool ok = faRelativePath(listing, entry->name, path, sizeof path) && DmDeviceOpen(device, nullptr, &handle) == 0;
  if (ok) {
    // The length includes the terminator: "a/b" is passed as 4 bytes.
    ok = DmDeviceIoControl(handle, FI_IOCTL_DELETE, path, uint32_t(std::strlen(path) + 1), nullptr, 0, nullptr) == 0;
    DmDeviceClose(handle);
  }
  if (!ok) {
    FA_LOG(0, "faDirDeleteEntry() %s/%s/%s -> ERROR", device, listing->name, entry->name);
    return false;
  }
  // Logged before the entry is freed, because the message still uses its name.
  FA_LOG(1, "faDirDeleteEntry() %s/%s/%s -> ok", device, listing->name, entry->name);
  kolistDelete(&entry->node);
  faDirFreeEntry(entry);
  return true;
}

bool faDirDeleteEntryByName(FaDirListing* listing, const char* name) {
  if (listing == nullptr || name == nullptr) return false;
  for (FaDirEntry* entry = firstOf(&listing->files); entry != nullptr; entry = nextOf(entry)) {
    // Returns at once, as the entry no longer exists after a successful deletion. The search
    // covers files alone and is case-sensitive, so the name of a subdirectory is not found and
    // gives false.
    if (std::strcmp(entry->name, name) == 0) return faDirDeleteEntry(entry);
  }
  return false;
}
