/*
 * Carries out the device controls that remove, copy and rename directories, count entries, and
 * look entries up by number. Controls that take a request copy it from the caller's buffer into a
 * local record first, so the buffer needs no particular alignment, and turn its paths into
 * base-relative ones before touching the host. Host errors then become statuses through a table
 * per control, whose order must follow the fields of FiErrorMap. Counting and both kinds of lookup
 * rest on fiFindEntry, which lists the directory afresh on each call.
 */
#include <cctype>
#include <cstring>

#include "nvmem/ddntfilowio/ddntfilowio_controls.h"

namespace {

// Whether `inner` is `outer` or lies below it, path elements compared
// without regard to case as the Windows host does.
bool isWithin(const char* outerBase, const char* outer, const char* innerBase, const char* inner) {
  // Base and relative path are each shorter than kFiPathMax, so twice that size holds both and the
  // terminator.
  char a[2 * kFiPathMax];
  char b[2 * kFiPathMax];
  std::strcpy(a, outerBase);
  std::strcat(a, outer);
  std::strcpy(b, innerBase);
  std::strcat(b, inner);
  // Trailing separators go from both paths, so that the base itself, "/nv/" with an empty relative
  // path, compares as "/nv".
  size_t length = std::strlen(a);
  while (length > 0 && a[length - 1] == '/') a[--length] = '\0';
  size_t innerLength = std::strlen(b);
  while (innerLength > 0 && b[innerLength - 1] == '/') b[--innerLength] = '\0';
  // The inner path must end or start a new element right after the outer one: "/nv/a/b" is within
  // "/nv/a", "/nv/ab" is not. The length test has to come first, because b[length] would lie
  // behind the terminator of a shorter path.
  if (innerLength < length || (b[length] != '\0' && b[length] != '/')) return false;
  for (size_t i = 0; i < length; ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

}  // namespace

FI_CONTROL(fiCtlRemoveDir) {
  (void)out, (void)outLength, (void)count;
  if (in == nullptr || inLength < sizeof(FiRemoveDirInput)) return FI_E_PATH;
  FiRemoveDirInput request;
  std::memcpy(&request, in, sizeof request);
  if (request.path == nullptr) return FI_E_PATH;
  // A lone separator names the base itself. fiPathRelative would refuse it as absolute, so it is
  // recognised here and rel stays empty.
  bool base = std::strcmp(request.path, "/") == 0 || std::strcmp(request.path, "\\") == 0;
  char rel[kFiPathMax] = "";
  if (!base && fiPathRelative(handle->instance, request.path, rel, sizeof rel) != 0) return FI_E_PATH;
  static constexpr FiErrorMap kMap = {FI_E_DIR_NOT_FOUND, FI_E_ACCESS, FI_E_ACCESS, FI_E_DIR_NAME,
                                      FI_E_ACCESS, FI_E_ACCESS, FI_E_DIR_NOT_EMPTY, FI_E_ACCESS};
  // Only the exact value 1 asks for a recursive removal.
  return fiStatus(rel, hostFileRemoveDir(handle->instance->baseDir, rel, request.recursive == 1), kMap);
}

FI_CONTROL(fiCtlCopyDir) {
  (void)out, (void)outLength, (void)count;
  if (in == nullptr || inLength < sizeof(FiCopyDirInput)) return FI_E_PATH;
  FiCopyDirInput request;
  std::memcpy(&request, in, sizeof request);
  FiHandle* target = nullptr;
  char source[kFiPathMax];
  char destination[kFiPathMax];
  if (DmStatus refused = fiCopyEnds(handle, request.source, request.target, request.targetHandle, FI_KIND_DIR, &target,
                                    source, destination)) {
    return refused;
  }
  // Copying a tree into itself could make the walk meet its own output. The test comes before
  // hostFileMakeDir, so a refused request leaves no directory behind.
  if (isWithin(handle->instance->baseDir, source, target->instance->baseDir, destination)) return FI_E_PATH;
  // An existing destination is accepted and copied into; `made` remembers whether this call
  // created it.
  HostFileError made = hostFileMakeDir(target->instance->baseDir, destination);
  if (made != HostFileError::ok && made != HostFileError::exists) return FI_E_PATH;
  HostFileError copied = hostFileCopyTree(handle->instance->baseDir, source, target->instance->baseDir, destination);
  if (copied == HostFileError::ok) return 0;
  // Only a directory created by this call is taken away again with its partial contents. The
  // status below still reports the copy error, not the result of this removal.
  if (made == HostFileError::ok) hostFileRemoveDir(target->instance->baseDir, destination, true);
  static constexpr FiErrorMap kMap = {FI_E_NOT_FOUND, FI_E_ACCESS, FI_E_COPY, FI_E_COPY,
                                      FI_E_COPY, FI_E_NO_SPACE, FI_E_COPY, FI_E_COPY};
  return fiStatus(source, copied, kMap);
}

FI_CONTROL(fiCtlCount) {
  (void)in, (void)inLength;
  FiFound found;
  // No real directory reaches this index, so the search runs through every entry and ends with
  // FI_E_NO_ENTRY, which is the normal outcome here; the totals are complete by then.
  DmStatus status = fiFindEntry(handle, handle->path, 0xFFFFFFFFu, FI_SELECT_BOTH, &found);
  if (status != 0 && status != FI_E_NO_ENTRY) return status;
  if (out == nullptr || outLength < sizeof(FiCountOutput)) return FI_E_PATH;
  FiCountOutput counts = {found.directories, found.files};
  std::memcpy(out, &counts, sizeof counts);
  if (count != nullptr) *count = sizeof counts;
  return 0;
}

FI_CONTROL(fiCtlRenameDir) {
  (void)out, (void)outLength, (void)count;
  if (in == nullptr || inLength < sizeof(FiRenameInput)) return FI_E_PATH;
  FiRenameInput request;
  std::memcpy(&request, in, sizeof request);
  char from[kFiPathMax];
  char to[kFiPathMax];
  // An empty result stands for the base directory, which may be neither the source nor the target
  // of a rename.
  if (fiPathRelative(handle->instance, request.oldPath, from, sizeof from) != 0 ||
      fiPathRelative(handle->instance, request.newPath, to, sizeof to) != 0 || from[0] == '\0' || to[0] == '\0') {
    return FI_E_PATH;
  }
  HostFileError renamed = hostFileRename(handle->instance->baseDir, from, to);
  // A second look at the target tells a directory in the way, FI_E_DIR_EXISTS, from a file or a
  // target that can't be examined, both FI_E_PATH.
  if (renamed == HostFileError::exists) {
    HostFileStat status{};
    bool dir = hostFileStat(handle->instance->baseDir, to, &status) == HostFileError::ok && status.isDir;
    return dir ? FI_E_DIR_EXISTS : FI_E_PATH;
  }
  static constexpr FiErrorMap kMap = {FI_E_PATH, FI_E_ACCESS, FI_E_PATH, FI_E_PATH,
                                      FI_E_PATH, FI_E_PATH, FI_E_PATH, FI_E_PATH};
  return fiStatus(from, renamed, kMap);
}

FI_CONTROL(fiCtlFind) {
  if (in == nullptr || inLength < sizeof(FiFindInput)) return FI_E_PATH;
  FiFindInput request;
  std::memcpy(&request, in, sizeof request);
  // fiFindEntry tests this too, but testing here reports a bad selection ahead of a bad path or a
  // short output buffer.
  if (request.selection > FI_SELECT_BOTH) return FI_E_SELECTION;
  char rel[kFiPathMax];
  if (fiPathRelative(handle->instance, request.path, rel, sizeof rel) != 0) return FI_E_PATH;
  if (out == nullptr || outLength < sizeof(FiFindOutput)) return FI_E_PATH;
  FiFound found;
  if (DmStatus status = fiFindEntry(handle, rel, request.index, request.selection, &found); status != 0) {
    return status;
  }
  FiFindOutput answer;
  // The length is that of the answer's field, so the name in FiDirEntry must never become the
  // shorter of the two.
  std::memcpy(answer.name, found.entry.name, sizeof answer.name);
  answer.time = found.entry.time;
  answer.size = found.entry.size;
  std::memcpy(out, &answer, sizeof answer);
  if (count != nullptr) *count = sizeof answer;
  return 0;
}

FI_CONTROL(fiCtlNextEntry) {
  (void)in, (void)inLength;
  // The position moves on before anything is checked, so a call that fails, for example on a short
  // buffer, still uses up its entry. With nextIndex at 2 the search passes two entries and returns
  // the third; entries added or removed between calls can shift that numbering.
  uint32_t index = handle->nextIndex++;
  if (out == nullptr || outLength < sizeof(FiDirEntry)) return FI_E_PATH;
  FiFound found;
  if (DmStatus status = fiFindEntry(handle, handle->path, index, FI_SELECT_BOTH, &found); status != 0) {
    return status;
  }
  std::memcpy(out, &found.entry, sizeof found.entry);
  if (count != nullptr) *count = sizeof found.entry;
  return 0;
}
