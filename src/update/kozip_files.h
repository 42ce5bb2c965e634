#pragma once
// The archive packer's file access, one table, so that a file device
// driver can stand in for the host's files without touching the packer.
#include <cstdint>

enum class KoZipKind { missing, file, directory, other };

struct KoZipFileOps {
  // A symbolic link counts as other: the packer never follows one.
  KoZipKind (*status)(const char* path, uint64_t* size);
  void* (*openRead)(const char* path);
  // Creates or truncates.
  void* (*openWrite)(const char* path);
  // The count, 0 at the end, -1 on an error.
  int32_t (*read)(void* file, void* bytes, uint32_t length);
  // The count written, -1 on an error.
  int32_t (*write)(void* file, const void* bytes, uint32_t length);
  bool (*close)(void* file);
  // Every directory of the path before its last "/", and with
  // `includingLast` the path itself.
  bool (*makeDirs)(const char* path, bool includingLast);
  // visit(user, name) for each entry but "." and "..", until it answers
  // false; false when the listing failed or was stopped.
  bool (*list)(const char* directory, bool (*visit)(void* user, const char* name), void* user);
};

// The host's files.
const KoZipFileOps& koZipFiles();
