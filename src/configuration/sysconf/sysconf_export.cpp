// Registry to XML. The walk is iterative: the depth of the key tree comes
// from whatever was imported, and must not bound the saver's stack.
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "configuration/sysconf/sysconf_nv.h"
#include "kernel/base/koxml_writer.h"
#include "kernel/rtk_memory.h"

namespace {

constexpr uint32_t kNameBytes = 256;
constexpr uint32_t kFirstDataBytes = 512;
constexpr const char* kTreeAttributes = "xmlns:dt=\"urn:schemas-microsoft-com:datatypes\"";
// Kept by the configuration store in NV modules of its own.
constexpr const char* kSkippedRootKeys[] = {"Cosy", "System", "Application"};

void* heapAlloc(uint32_t size) {
  void* p = nullptr;
  return RtkAllocateMemory(size, 0, &p) == 0 ? p : nullptr;
}
void heapFree(void* p) { RtkFreeMemory(p); }

struct Frame {
  KORegHandle key;
  uint32_t nextSubKey;
  uint32_t mark;  // output length before this key's start tag
  bool wroteValue;
};

struct Export {
  koxmlWriter* writer = nullptr;
  bool nvOnly = false;
  bool anyValue = false;
  std::vector<uint8_t> data = std::vector<uint8_t>(kFirstDataBytes);
  std::string content;
};

const char* typeName(KORegValueType type) {
  switch (type) {
    case KOREG_TYPE_NONE: return "char";
    case KOREG_TYPE_LONG: return "ui4";
    case KOREG_TYPE_STRING: return "string";
    case KOREG_TYPE_BOOL: return "boolean";
    case KOREG_TYPE_BINARY: return "bin.hex";
    default: return nullptr;
  }
}

// The element text of a value; null for the empty element of type none.
const char* contentOf(Export& ex, KORegValueType type, uint32_t size) {
  uint32_t number = 0;
  char text[16];
  switch (type) {
    case KOREG_TYPE_LONG:
      memcpy(&number, ex.data.data(), 4);
      snprintf(text, sizeof text, "%lu", static_cast<unsigned long>(number));
      ex.content = text;
      return ex.content.c_str();
    case KOREG_TYPE_BOOL:
      memcpy(&number, ex.data.data(), 4);
      return number ? "1" : "0";
    case KOREG_TYPE_STRING: return reinterpret_cast<const char*>(ex.data.data());
    case KOREG_TYPE_BINARY:
      ex.content.clear();
      for (uint32_t i = 0; i < size; ++i) {
        snprintf(text, sizeof text, "%02x", ex.data[i]);
        ex.content += text;
      }
      return ex.content.c_str();
    default: return nullptr;
  }
}

// Writes the values of `frame`'s key; false ends the export.
bool writeValues(Export& ex, Frame& frame, KORegStatus* status) {
  for (uint32_t index = 0;; ++index) {
    char name[kNameBytes];
    uint32_t nameLength = kNameBytes;
    KORegValueType type = KOREG_TYPE_NONE;
    uint32_t size = static_cast<uint32_t>(ex.data.size()) - 1;
    KORegStatus st = KORegEnumValue(frame.key, index, name, &nameLength, &type, ex.data.data(), &size);
    if (st == KOREG_E_NO_MORE_ENTRIES) return true;
    if (st == KOREG_E_BUFFER_SMALL && nameLength <= kNameBytes) {
      // The data did not fit: grow (keeping room for a terminator) and
      // read the same value again.
      ex.data.resize(size + 1);
      --index;
      continue;
    }
    if (st != KOREG_OK) return false;
    ex.data[size] = 0;
    uint32_t flags = 0;
    st = KORegQueryValueEx(frame.key, name, &flags, nullptr, nullptr, nullptr);
    if (st == KOREG_E_VALUE_NOT_FOUND) continue;  // deleted meanwhile
    if (st != KOREG_OK) return false;
    if (ex.nvOnly && !(flags & KOREG_FLAG_NV)) continue;
    const char* dt = typeName(type);
    if (!dt) {
      *status = KOREG_E_BAD_TYPE;
      return false;
    }
    koxmlWrAttrText(ex.writer, "ID", *name ? name : "_noID");
    koxmlWrAttrText(ex.writer, "dt:dt", dt);
    if (flags & KOREG_FLAG_NV) koxmlWrAttrText(ex.writer, "NV", "1");
    if (koxmlWrTag(ex.writer, "d", nullptr, contentOf(ex, type, size)) != 0) return false;
    frame.wroteValue = true;
    ex.anyValue = true;
  }
}

bool skippedAtRoot(const char* name) {
  for (const char* skipped : kSkippedRootKeys) {
    if (strcmp(name, skipped) == 0) return true;
  }
  return false;
}

// Closes the deepest frame: its end tag, or nothing of it at all when no
// value was written below it in NV-only mode.
bool closeFrame(Export& ex, std::vector<Frame>& stack) {
  Frame frame = stack.back();
  stack.pop_back();
  if (stack.empty()) return true;
  // The end tag is written also for a key that is cut: it keeps the
  // writer's nesting in step.
  bool ok = koxmlWrTagEnd(ex.writer, "n") == 0;
  if (ok && ex.nvOnly && !frame.wroteValue) ok = koxmlWrSetLength(ex.writer, frame.mark) == 0;
  if (frame.wroteValue) stack.back().wroteValue = true;
  KORegCloseKey(frame.key);
  return ok;
}

// One step of the walk: opens the deepest frame's next sub-key and writes
// its values, or closes the frame when it has no more; false ends the
// export.
bool walkStep(Export& ex, std::vector<Frame>& stack, KORegStatus* status) {
  Frame& top = stack.back();
  char name[kNameBytes];
  uint32_t length = kNameBytes;
  KORegStatus st = KORegEnumKeyRaw(top.key, top.nextSubKey++, name, &length);
  if (st == KOREG_E_NO_MORE_ENTRIES) return closeFrame(ex, stack);
  if (st != KOREG_OK) return false;
  if (stack.size() == 1 && skippedAtRoot(name)) return true;
  KORegHandle sub = 0;
  if (KORegOpenKey(top.key, name, &sub) != KOREG_OK) return false;
  uint32_t mark = 0;
  koxmlWrGetLength(ex.writer, &mark);
  stack.push_back({sub, 0, mark, false});
  koxmlWrAttrText(ex.writer, "ID", name);
  if (koxmlWrTagBegin(ex.writer, "n", nullptr, nullptr) != 0) return false;
  return writeValues(ex, stack.back(), status);
}

}  // namespace

extern "C" KORegStatus sysconfExportRegistryXml(uint32_t mode, char** text, uint32_t* length) {
  if (!text || !length) return KOREG_E_EXPORT;
  *text = nullptr;
  *length = 0;
  Export ex;
  ex.nvOnly = (mode & SYSCONF_EXPORT_NV_ONLY) != 0;
  if (koxmlWrDocBegin(heapAlloc, heapFree, &ex.writer) != 0) return KOREG_E_EXPORT;
  KORegStatus status = KOREG_E_EXPORT;
  std::vector<Frame> stack{{KOREG_ROOT, 0, 0, false}};
  bool ok = koxmlWrTagBegin(ex.writer, "tree", kTreeAttributes, nullptr) == 0 && writeValues(ex, stack[0], &status);
  while (ok && !stack.empty()) ok = walkStep(ex, stack, &status);
  for (size_t i = 1; i < stack.size(); ++i) KORegCloseKey(stack[i].key);
  ok = ok && koxmlWrTagEnd(ex.writer, "tree") == 0;
  char* out = nullptr;
  uint32_t outLength = 0;
  if (koxmlWrDocEnd(ex.writer, &out, &outLength) != 0 || !ok) {
    if (out) heapFree(out);
    return status;
  }
  if (!ex.anyValue) {
    heapFree(out);
    return KOREG_OK;
  }
  *text = out;
  *length = outLength;
  return KOREG_OK;
}
