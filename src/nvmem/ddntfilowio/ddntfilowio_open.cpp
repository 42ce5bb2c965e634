/*
 * Opens a file, a directory or the bare device from the text of the open argument. A FILE item
 * decides before a DIR item, and with neither the handle stands for the device and has no
 * descriptor. Paths, mode and permission are checked before the host is asked for anything. The
 * new handle then enters the registry, which copy requests consult, and the instance's list, which
 * shutdown empties; a failure on the way closes the descriptor and frees the handle.
 */
#include <cctype>
#include <cstring>

#include "dd_io/dm_param.h"
#include "kernel/base/kmalloc.h"
#include "kernel/rtk_lock.h"
#include "nvmem/ddntfilowio/ddntfilowio_int.h"

namespace {

struct Mode {
  bool append, create, exclusive, read, truncate, write;
};

// Letters may come in either case, in any order and repeatedly: "rw" sets read and write. An empty
// text is valid and leaves every flag clear, which openFile treats as reading.
DmStatus parseMode(const char* letters, Mode* mode) {
  *mode = {};
  for (const char* p = letters; *p != '\0'; ++p) {
    switch (std::toupper(static_cast<unsigned char>(*p))) {
      case 'A': mode->append = true; break;
      case 'B':
      case 'X': break;  // binary and text read alike on this host
      case 'C': mode->create = true; break;
      case 'E': mode->exclusive = true; break;
      case 'R': mode->read = true; break;
      case 'T': mode->truncate = true; break;
      case 'W': mode->write = true; break;
      default: return FI_E_MODE;
    }
  }
  return 0;
}

// Whether a created file may be written: any W among the permission
// letters (R, W, E, each up to three times).
DmStatus parsePermission(const char* letters, bool* writable) {
  // Counts by position in "RWE". Without letters the file stays writable, "R" alone makes it
  // read-only and "RW" writable again.
  int counts[3] = {};
  *writable = letters[0] == '\0';
  for (const char* p = letters; *p != '\0'; ++p) {
    static constexpr char kLetters[] = "RWE";
    const char* at = std::strchr(kLetters, std::toupper(static_cast<unsigned char>(*p)));
    // The fourth use of one letter is refused: "RWRWRW" passes, "RRRR" does not.
    if (at == nullptr || ++counts[at - kLetters] > 3) return FI_E_MODE;
    if (*at == 'W') *writable = true;
  }
  return 0;
}

// Whether the text has the item "/key" (with or without a value) outside
// double quotes: "/DIR= /MODE=R" names the base although DIR's value is
// missing in the parameter-text sense.
bool hasItem(const char* text, const char* key) {
  size_t keyLength = std::strlen(key);
  bool quoted = false;
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p == '"') quoted = !quoted;
    // A slash starts an item only at the beginning of the text or after white space, so the one
    // inside "/FILE=a/DIR" belongs to the value.
    if (quoted || *p != '/' || (p != text && !std::isspace(static_cast<unsigned char>(p[-1])))) continue;
    if (std::strncmp(p + 1, key, keyLength) != 0) continue;
    // The key must end here, otherwise "/DIRECTORY" would pass for "DIR".
    char after = p[1 + keyLength];
    if (after == '\0' || after == '=' || std::isspace(static_cast<unsigned char>(after))) return true;
  }
  return false;
}

FiHandle* newHandle(FiInstance* instance, uint32_t kind) {
  auto* handle = static_cast<FiHandle*>(kmalloc(sizeof(FiHandle)));
  if (handle == nullptr) return nullptr;
  std::memset(handle, 0, sizeof *handle);
  kolistNodeInit(&handle->node);
  handle->kind = kind;
  handle->instance = instance;
  // Zero is a valid descriptor, so the cleared memory would look like an open file; the driver
  // tests for fd < 0.
  handle->fd = -1;
  return handle;
}

DmStatus openDir(FiInstance* instance, const char* rel, const Mode& mode) {
  const char* base = instance->baseDir;
  if (mode.create) {
    // Without the exclusive flag the result is ignored and the check below decides. New and
    // existing directories both open, and a creation that failed shows as FI_E_DIR_NOT_FOUND.
    HostFileError made = hostFileMakeDir(base, rel);
    if (mode.exclusive) {
      static constexpr FiErrorMap kMap = {FI_E_OPEN, FI_E_ACCESS, FI_E_DIR_EXISTS, FI_E_OPEN,
                                          FI_E_OPEN, FI_E_DIR_NO_SPACE, FI_E_OPEN, FI_E_OPEN};
      if (DmStatus status = fiStatus(rel, made, kMap); status != 0) return status;
    }
  }
  HostFileStat status{};
  if (hostFileStat(base, rel, &status) != HostFileError::ok || !status.isDir) return FI_E_DIR_NOT_FOUND;
  return 0;
}

DmStatus openFile(FiInstance* instance, const char* rel, const Mode& mode, bool writable, int* fd) {
  uint32_t flags = 0;
  // Reading is the default when W is absent, so "A" alone opens for reading; "W" alone gives no
  // read access.
  if (mode.read || !mode.write) flags |= HOST_OPEN_READ;
  if (mode.write) flags |= HOST_OPEN_WRITE;
  if (mode.create) flags |= HOST_OPEN_CREATE;
  // Exclusive counts only together with create; by itself it changes nothing.
  if (mode.create && mode.exclusive) flags |= HOST_OPEN_EXCL;
  if (mode.truncate) flags |= HOST_OPEN_TRUNC;
  // A directory where a file is asked for is refused as the Windows host
  // does: access denied.
  static constexpr FiErrorMap kMap = {FI_E_NOT_FOUND, FI_E_ACCESS, FI_E_EXISTS, FI_E_PATH,
                                      FI_E_TOO_MANY_OPEN, FI_E_OPEN, FI_E_OPEN, FI_E_OPEN};
  HostFileError opened = hostFileOpen(instance->baseDir, rel, flags, !writable, fd);
  if (opened == HostFileError::isDir) opened = HostFileError::denied;
  if (DmStatus status = fiStatus(rel, opened, kMap); status != 0) return status;
  uint64_t position = 0;
  // Append is one seek to the end at opening time, so a later fiCtlSeek can move the position
  // elsewhere.
  if (mode.append && hostFdSeek(*fd, 0, 2, &position) != HostFileError::ok) {
    // The caller receives only a status on failure and would never close this descriptor.
    hostFdClose(*fd);
    return FI_E_OPEN;
  }
  return 0;
}

}  // namespace

DmStatus fiOpen(DmContext instanceContext, const void* argument, DmContext* openContext) {
  auto* instance = reinterpret_cast<FiInstance*>(instanceContext);
  if (instance == nullptr || instance->magic != kFiMagic || openContext == nullptr) return FI_E_INSTANCE;
  const char* text = argument != nullptr ? static_cast<const char*>(argument) : "";
  bool isFile = hasItem(text, "FILE");
  bool isDir = !isFile && hasItem(text, "DIR");
  char given[1024] = "";
  char rel[kFiPathMax];
  if (isFile || isDir) {
    ParseQuotedStrParameter(text, isFile ? "FILE" : "DIR", given, sizeof given);
    // Measures the path as given, before separators collapse. With a base of 20 characters, 235
    // are accepted and 236 refused. baseLength is below kFiPathMax, so the unsigned difference
    // can't wrap.
    if (std::strlen(given) >= kFiPathMax - instance->baseLength) return FI_E_PATH;
    if (DmStatus status = fiPathRelative(instance, given, rel, sizeof rel); status != 0) return status;
    // An empty path is fine for a directory, where it opens the base, but a file needs a name.
    if (isFile && rel[0] == '\0') return FI_E_PATH;
  }
  FiHandle* handle = nullptr;
  if (!isFile && !isDir) {
    handle = newHandle(instance, FI_KIND_FILE);
    if (handle == nullptr) return FI_E_OPEN;
    std::strcpy(handle->path, instance->baseDir);
  } else {
    char letters[32] = "";
    char permission[32] = "";
    // The instance's setting wins, and MODE is then not even read. Both buffers hold 32 bytes, so
    // the copy fits.
    if (instance->createMode[0] != '\0') {
      std::strcpy(letters, instance->createMode);
    } else {
      ParseStrParameter(text, "MODE", letters, sizeof letters);
    }
    ParseStrParameter(text, "PMODE", permission, sizeof permission);
    Mode mode;
    bool writable = true;
    if (parseMode(letters, &mode) != 0 || parsePermission(permission, &writable) != 0) return FI_E_MODE;
    if (isDir) {
      if (DmStatus status = openDir(instance, rel, mode); status != 0) return status;
      handle = newHandle(instance, FI_KIND_DIR);
      if (handle == nullptr) return FI_E_OPEN;
      // A directory handle keeps the relative path, because fiCtlCount and fiCtlNextEntry pass it
      // to fiFindEntry, which adds the base itself.
      std::strcpy(handle->path, rel);
    } else {
      int fd = -1;
      if (DmStatus status = openFile(instance, rel, mode, writable, &fd); status != 0) return status;
      handle = newHandle(instance, FI_KIND_FILE);
      if (handle == nullptr) {
        hostFdClose(fd);
        return FI_E_OPEN;
      }
      handle->fd = fd;
      // A file handle keeps the full path, used when reporting errors. It fits, since
      // fiPathRelative limits base and relative path together to less than kFiPathMax.
      std::strcpy(handle->path, instance->baseDir);
      std::strcat(handle->path, rel);
    }
  }
  // The handle isn't on the list yet, so closing and freeing undo everything.
  if (!fiHandleRegister(handle)) {
    if (handle->fd >= 0) hostFdClose(handle->fd);
    kofree(handle);
    return FI_E_OPEN;
  }
  RtkEnterCriticalSection(instance->lock);
  // Other opens and closes on the instance change the same list, hence the lock.
  kolistInsertPrev(kolistEnd(&instance->handles), &handle->node);
  RtkLeaveCriticalSection(instance->lock);
  *openContext = reinterpret_cast<DmContext>(handle);
  return 0;
}
