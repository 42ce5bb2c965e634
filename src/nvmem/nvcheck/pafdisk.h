#pragma once
// Partition objects of the formatting decision made before the partitions
// are used: whether a partition's file system needs formatting, and the
// format itself. A partition reports its kind through fdiskQueryPartition;
// kind 0, or kind 1 with its flag set, needs formatting. The simulator's
// partitions report kind 2 and never do.
#include <stdint.h>

struct PaFdisk;

typedef bool (*PaFdiskNeedsFormatFn)(PaFdisk* partition, bool* needsFormat);
typedef bool (*PaFdiskFormatFn)(PaFdisk* partition);

struct PaFdisk {
  const char* root;  // shared string of "PA_FDISK"
  PaFdiskNeedsFormatFn paFdiskNeedsFormat;
  PaFdiskFormatFn paFdiskFormat;
};

PaFdisk* paFdiskCreate(const char* root);
bool paFdiskDestroy(PaFdisk* partition);

// Asks both partitions; *toFormat gets the one to format or null. Fails
// when a query fails or when both need formatting (nothing is left to
// restore the other from).
bool checkPartitions(PaFdisk* primary, PaFdisk* secondary, PaFdisk** toFormat);

// The whole decision of the start: query both partition roots and format at
// most one of them.
bool nvCheckFormatPartitions(const char* primaryRoot, const char* secondaryRoot);
