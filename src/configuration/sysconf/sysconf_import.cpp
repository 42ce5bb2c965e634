// XML to registry. Iterative for the same reason as the export: the
// nesting comes from the document.
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "configuration/sysconf/sysconf_nv.h"
#include "kernel/base/koxml_reader.h"
#include "kernel/rtk_memory.h"

namespace {

// Parses registry XML and stores it as keys and values, pulling the text through a small buffer
// that a callback refills. A stack of levels stands in for recursion: an `n` element pushes its
// key, a `d` element stores a value into the key on top, and the end of an element pops its level.
// A structural failure or an unknown type name stops the walk, while a value that cannot be stored
// is passed over.
constexpr uint32_t kReaderBytes = 4096;

struct Feed {
  const char* text;
  uint32_t length;
  uint32_t pos;
};

// Hands over the next piece of the text and answers 0 once it is used up: 5000 bytes read in
// requests of 4096 give 4096, then 904, then 0.
int32_t readFeed(void* arg, void* dst, int32_t count) {
  auto* feed = static_cast<Feed*>(arg);
  uint32_t n = feed->length - feed->pos;
  if (static_cast<uint32_t>(count) < n) n = static_cast<uint32_t>(count);
  memcpy(dst, feed->text + feed->pos, n);
  feed->pos += n;
  return static_cast<int32_t>(n);
}

// Frees the buffer on every return path and reads as an empty string while nothing was put into
// it.
struct Text {
  kobuf buf{};
  ~Text() { kobufFree(&buf); }
  const char* c_str() const { return buf.data ? reinterpret_cast<const char*>(buf.data) : ""; }
};

bool readAll(koxmlReader* reader, koxmlPieceFn piece, std::string* out) {
  Text t;
  if (koxmlReadAll(reader, &t.buf, piece) != 0) return false;
  *out = t.c_str();
  return true;
}

// `owned` marks a handle that this import opened and must close. The root and the levels of
// unknown elements only borrow theirs, and closing a borrowed one would end a key still in use.
struct Level {
  KORegHandle key;
  bool owned;
};

bool typeOf(const std::string& name, KORegValueType* type) {
  static const struct {
    const char* name;
    KORegValueType type;
  } kTypes[] = {{"char", KOREG_TYPE_NONE},
                {"ui4", KOREG_TYPE_LONG},
                {"string", KOREG_TYPE_STRING},
                {"boolean", KOREG_TYPE_BOOL},
                {"bin.hex", KOREG_TYPE_BINARY}};
  for (const auto& t : kTypes) {
    if (name == t.name) {
      *type = t.type;
      return true;
    }
  }
  return false;
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The bytes of a hex text; false for a text that is not whole pairs of
// hex digits, which is then not stored at all.
bool hexBytes(const std::string& text, std::vector<uint8_t>* bytes) {
  if (text.size() % 2) return false;
  for (size_t i = 0; i < text.size(); i += 2) {
    int hi = hexDigit(text[i]), lo = hexDigit(text[i + 1]);
    if (hi < 0 || lo < 0) return false;
    // "1f" gives 1 << 4 | 15, which is 31.
    bytes->push_back(static_cast<uint8_t>(hi << 4 | lo));
  }
  return true;
}

// The key of an `n` element: its ID attribute.
bool openKey(koxmlReader* reader, KORegHandle parent, KORegHandle* key) {
  const char* name;
  while (koxmlAttrNext(reader, &name) > 0) {
    if (strcmp(name, "ID") != 0) continue;
    std::string id;
    return readAll(reader, koxmlAttrText, &id) && KORegCreateKey(parent, id.c_str(), 0, key, nullptr) == KOREG_OK;
  }
  return false;
}

// One `d` element stored into `key`. A value the registry refuses (say, a
// name that exists with another type) stays as it is.
bool storeValue(koxmlReader* reader, KORegHandle key, bool dropNv) {
  std::string id, dt, nv, content;
  bool haveId = false, haveType = false;
  KORegValueType type = KOREG_TYPE_NONE;
  const char* name;
  int n;
  // Attributes may come in any order, so all are collected before the content is read and
  // converted.
  while ((n = koxmlAttrNext(reader, &name)) > 0) {
    std::string attribute = name, value;
    if (!readAll(reader, koxmlAttrText, &value)) return false;
    if (attribute == "ID") {
      id = value;
      haveId = true;
    } else if (attribute == "dt:dt") {
      haveType = typeOf(value, &type);
    } else if (attribute == "NV") {
      nv = value;
    }
  }
  // An unknown type name ends the whole import here, unlike malformed hex below, which loses only
  // that value.
  if (n < 0 || !haveId || !haveType || !readAll(reader, koxmlElText, &content)) return false;
  // Without an NV attribute the text is empty and the flags become 0.
  uint32_t flags = dropNv ? 0 : static_cast<uint32_t>(strtoul(nv.c_str(), nullptr, 10));
  uint32_t number = 0;
  std::vector<uint8_t> bytes;
  switch (type) {
    case KOREG_TYPE_NONE: KORegSetValue(key, id.c_str(), flags, type, nullptr, 0); break;
    case KOREG_TYPE_LONG:
      // Base 0 also accepts prefixes: "0x10" gives 16 and "010" gives 8.
      number = static_cast<uint32_t>(strtoul(content.c_str(), nullptr, 0));
      KORegSetValue(key, id.c_str(), flags, type, &number, 4);
      break;
    case KOREG_TYPE_BOOL:
      // Any non-zero number is stored as 1, so "2" becomes 1; text that does not start with a
      // number gives 0.
      number = strtol(content.c_str(), nullptr, 10) != 0;
      KORegSetValue(key, id.c_str(), flags, type, &number, 4);
      break;
    case KOREG_TYPE_STRING:
      // The size counts the terminator: "abc" is stored with 4 bytes.
      KORegSetValue(key, id.c_str(), flags, type, content.c_str(), static_cast<uint32_t>(content.size()) + 1);
      break;
    case KOREG_TYPE_BINARY:
      if (hexBytes(content, &bytes)) {
        // An empty binary still needs a data address.
        const void* data = bytes.empty() ? static_cast<const void*>(&number) : bytes.data();
        KORegSetValue(key, id.c_str(), flags, type, data, static_cast<uint32_t>(bytes.size()));
      }
      break;
    default: break;
  }
  return true;
}

// Reads the children of `tree` and below; false on the first failure.
bool importTree(koxmlReader* reader, std::vector<Level>& levels, bool dropNv) {
  while (!levels.empty()) {
    const char* name;
    int n = koxmlElOpenNext(reader, &name);
    if (n < 0) return false;
    if (n == 0) {
      // The last level to go is `tree` itself. That ends the loop without asking for another
      // element, so zero bytes behind the document are not taken for content.
      if (koxmlElClose(reader) < 0) return false;
      Level done = levels.back();
      levels.pop_back();
      if (done.owned) KORegCloseKey(done.key);
      continue;
    }
    KORegHandle current = levels.back().key;
    if (strcmp(name, "n") == 0) {
      KORegHandle sub = 0;
      if (!openKey(reader, current, &sub)) return false;
      levels.push_back({sub, true});
    } else if (strcmp(name, "d") == 0) {
      if (!storeValue(reader, current, dropNv) || koxmlElClose(reader) < 0) return false;
    } else {
      // An unknown element is entered, not skipped: keys and values inside it land in the
      // enclosing key.
      levels.push_back({current, false});
    }
  }
  return true;
}

}  // namespace

extern "C" KORegStatus sysconfImportRegistryXml(const char* text, uint32_t length, uint32_t dropNv) {
  if (!text) return KOREG_E_IMPORT;
  void* buffer = nullptr;
  if (RtkAllocateMemory(kReaderBytes, 0, &buffer) != 0) return KOREG_E_IMPORT;
  Feed feed{text, length, 0};
  koxmlReader* reader = koxmlInit(readFeed, &feed, buffer, kReaderBytes);
  const char* root = nullptr;
  bool ok = reader && koxmlElOpenNext(reader, &root) > 0 && strcmp(root, "tree") == 0;
  std::vector<Level> levels{{KOREG_ROOT, false}};
  ok = ok && importTree(reader, levels, dropNv != 0);
  // Empty after a complete import; after a failure it still holds the keys that were open at that
  // point.
  for (const Level& level : levels) {
    if (level.owned) KORegCloseKey(level.key);
  }
  if (reader) koxmlDestroy(reader);
  RtkFreeMemory(buffer);
  return ok ? KOREG_OK : KOREG_E_IMPORT;
}
