#pragma once
// Archive packer: packs a file or a directory tree into a ".tar",
// ".tar.gz" or ".gz" file and unpacks such a file into a directory. Files
// are named by a file device ("DEVICES/<device>/DeviceParam", item
// "DEVICE": the device's directory) and a path below its directory; full
// paths stay below 256 characters. Offered to loaded modules by name.
//
// Unpacking refuses entries whose names are absolute or climb out with
// "..", and writes a ".gz" file under the last component of the name its
// header stores, so nothing lands outside the target directory.
// Partial output is left in place on failure.
#include <stdint.h>

enum {
  KOZIP_OK = 0,
  KOZIP_E_NO_NAME = 38060,      // no device name or no path
  KOZIP_E_NO_DEVICE = 38061,    // the device or its "DEVICE" item is not configured
  KOZIP_E_KIND = 38062,         // unknown archive kind
  KOZIP_E_FAILED = 38063,       // a path does not fit, or writing the archive or a file failed
  KOZIP_E_SHORT_WRITE = 38064,  // a gzip write took fewer bytes, or an output file write failed
  KOZIP_E_NOT_FOUND = 38065,    // the source or archive does not exist
  KOZIP_E_OPEN = 38066,         // an output or archive file cannot be opened
};

#ifdef __cplusplus
extern "C" {
#endif

// `options`: a parameter text; "/COMPRESSION_LEVEL=<0-9>" gives the gzip
// mode "wb<level>", any other text is itself the gzip mode; null means
// "/COMPRESSION_LEVEL=6".
uint16_t koZipArchive(const char* archiveDevice, const char* archivePath, const char* sourceDevice,
                      const char* sourcePath, const char* options);
uint16_t koZipExtract(const char* archiveDevice, const char* archivePath, const char* targetDevice,
                      const char* targetDirectory);

#ifdef __cplusplus
}
#endif
