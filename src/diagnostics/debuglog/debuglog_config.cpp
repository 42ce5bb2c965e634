/*
 * Turns a configuration text into calls of the component setters. debugLogApplyConfigText cuts the
 * text at each ";", and applyEntry gives every field of an entry its meaning by position. The
 * first field names the component and creates it when missing, so that the later ones can address
 * it. Settings take effect field by field and are not undone when a later field ends the parse.
 */
#include <cstdlib>
#include <cstring>

#include "diagnostics/debuglog/debuglog_int.h"
#include "kernel/base/kostr.h"

namespace {

constexpr size_t kEntryMax = 255;
constexpr size_t kFieldMax = 127;
constexpr int kFieldCount = 7;

bool isFieldSeparator(char c) { return c == ' ' || c == ',' || c == '\t'; }

// The next field of `entry` from `*at` (cut to kFieldMax characters); false
// at the end of the entry.
bool nextField(const char* entry, size_t* at, char* field) {
  // A run of separators counts as one, so no field can be left empty: in "net,,3" the 3 is the
  // second field, the level.
  size_t i = *at;
  while (entry[i] && isFieldSeparator(entry[i])) ++i;
  if (!entry[i]) return false;
  size_t n = 0;
  while (entry[i] && !isFieldSeparator(entry[i])) {
    if (n < kFieldMax) field[n++] = entry[i];
    ++i;
  }
  field[n] = '\0';
  *at = i;
  return true;
}

// One ";"-separated entry; false ends the whole parse.
bool applyEntry(const char* entry) {
  // "net,3,file,0x3,asynchron,net.csv,512" sets level 3, output to net.csv with time and component
  // in the prefix, queued lines and a limit of 512 KB.
  char field[kFieldMax + 1];
  char name[kFieldMax + 1] = "";
  int32_t destination = -1;
  size_t at = 0;
  for (int position = 1; nextField(entry, &at, field); ++position) {
    if (position > kFieldCount) return false;
    switch (position) {
      case 1:
        kostrlcpy(name, field, sizeof name);
        // The answer is ignored, because false also means that the component exists already; the
        // lookup below decides.
        debugLogComponentCreate(name);
        if (!debugLogComponentFind(name)) return false;
        break;
      case 2: debugLogSetLevel(debugLogParseNumber(field), name); break;
      case 3:
        destination = debugLogDestinationOutput(field);
        // The flags stay 0 when field 4 is missing. An unknown word leaves output and flags
        // unchanged and makes field 4 void.
        if (destination >= 0) debugLogSetOutput(static_cast<uint32_t>(destination), 0, name);
        break;
      case 4:
        if (destination >= 0) {
          debugLogSetOutput(static_cast<uint32_t>(destination), static_cast<uint32_t>(debugLogParseNumber(field)),
                            name);
        }
        break;
      case 5: debugLogSetSynchronity(kostrcasecmp(field, "asynchron") == 0 ? 0 : 1, name); break;
      case 6: debugLogSetFileName(field, name); break;
      case 7: debugLogSetFileMaxSize(static_cast<uint32_t>(debugLogParseNumber(field)), name); break;
    }
  }
  return true;
}

}  // namespace

// Text that does not begin with a number gives 0.
int32_t debugLogParseNumber(const char* text) { return static_cast<int32_t>(std::strtol(text, nullptr, 0)); }

int32_t debugLogDestinationOutput(const char* word) {
  if (kostrcasecmp(word, "console") == 0) return DEBUGLOG_OUT_CONSOLE;
  if (kostrcasecmp(word, "eventLog") == 0) return DEBUGLOG_OUT_EVENTLOG;
  if (kostrcasecmp(word, "file") == 0) return DEBUGLOG_OUT_FILE;
  return -1;
}

void debugLogApplyConfigText(const char* text) {
  for (const char* p = text; p && *p;) {
    const char* end = std::strchr(p, ';');
    size_t length = end ? static_cast<size_t>(end - p) : std::strlen(p);
    char entry[kEntryMax + 1];
    size_t keep = length < kEntryMax ? length : kEntryMax;
    std::memcpy(entry, p, keep);
    entry[keep] = '\0';
    if (keep > 0 && !applyEntry(entry)) break;
    // Moves on by the full length, so the cut tail of an entry over 255 characters is not read as
    // a new entry.
    p = end ? end + 1 : p + length;
  }
  // Reached for an empty text and after a stopped parse too.
  debugLogEnable();
}
