// Fully qualified names of store entries, read from the image wherever it
// is held.
#include <string.h>

#include <string_view>

#include "kernel/base/kovlstr.h"
#include "startup/module/mo_header_ext.h"
#include "startup/module/mo_image.h"
#include "startup/module/mo_image_layout.h"
#include "startup/module/scp.h"
#include "startup/module/vlm_int.h"

namespace {

// A long first string plus the scope XML fit well inside this; a longer
// extension is read only this far, which can only lose the scope.
constexpr uint32_t kExtensionMax = 1024;

bool readExact(VlmEntry* e, void* buffer, uint32_t offset, uint32_t length) {
  return VlmReadImage(e, buffer, offset, length) == static_cast<int32_t>(length);
}

// The scope into `scope` (SCP_SCOPE_MAX + 1 bytes); empty without an
// extension; false when the extension's XML yields none.
bool readScope(VlmEntry* e, const uint8_t* head, char* scope) {
  scope[0] = '\0';
  const uint32_t tableEnd = 36 + 4 * static_cast<uint32_t>(head[13]);
  const uint32_t word0 = moGetLong(head + 32);
  // A gap of exactly 36 bytes is what modules without an extension carry.
  if (word0 <= tableEnd || word0 == tableEnd + 36) return true;
  uint32_t length = word0 - tableEnd;
  if (length > kExtensionMax) length = kExtensionMax;
  char ext[kExtensionMax];
  if (!readExact(e, ext, tableEnd, length)) return false;
  const std::string_view view(ext, length);
  // The XML follows the first string directly; it is there only when that
  // string, rounded up to whole words, leaves room in the extension.
  const size_t first = view.find('\0');
  if (first == std::string_view::npos || ((first + 1 + 3) & ~size_t{3}) >= view.size()) return true;
  return moParseHeaderExt(view.substr(first + 1), scope, SCP_SCOPE_MAX + 1) != nullptr;
}

bool readBareName(VlmEntry* e, const uint8_t* head, char* name) {
  if (head[4] != MO_LONG_NAME_MARK) return conv_vlstr2asc_n(head + 4, name, SCP_NAME_MAX + 1) == 0;
  const uint32_t at = 4 + (moGetLong(head + 8) & 0xFFFFFFu);
  char text[SCP_NAME_MAX + 1] = {};
  // A long name shorter than the cut may end near the image end.
  const int32_t got = VlmReadImage(e, text, at, SCP_NAME_MAX);
  if (got <= 0) return false;
  text[got] = '\0';
  memcpy(name, text, SCP_NAME_MAX + 1);
  return name[0] != '\0';
}

}  // namespace

bool vlmReadFQName(VlmEntry* e, char* buffer) {
  uint8_t head[36];
  if (!readExact(e, head, 0, sizeof head) || moGetWord(head) != MO_MAGIC) return false;
  char scope[SCP_SCOPE_MAX + 1];
  char name[SCP_NAME_MAX + 1];
  if (!readScope(e, head, scope) || !readBareName(e, head, name)) return false;
  return scpBuildFQName(scope, name, buffer, VLM_NAME_BYTES) != nullptr;
}

const char* vlmEnsureName(VlmEntry* e) {
  if (e->name) return e->name;
  char buffer[VLM_NAME_BYTES];
  if (vlmReadFQName(e, buffer)) e->name = kostrpartAlloc(g_vlm.names, buffer);
  return e->name;
}

extern "C" const char* VlmEntryGetName(VlmEntry* entry) {
  if (!entry) return nullptr;
  VlmListGuard lock;
  return vlmEnsureName(entry);
}
