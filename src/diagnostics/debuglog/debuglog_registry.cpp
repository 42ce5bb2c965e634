/*
 * Applies the settings stored under "DEBUGLOG" to the debug log. debugLogInit2 handles the two
 * global values first and then iterates the sub-keys; subKey hands the values of one sub-key to
 * componentValue, which turns them into setter calls. One Walk is shared by the whole iteration,
 * so the result depends on the order in which values arrive: "name" selects the component that the
 * values after it act on.
 */
#include <cstdlib>
#include <cstring>

#include "configuration/koreg.h"
#include "diagnostics/debuglog/debuglog_int.h"
#include "kernel/base/kostr.h"

namespace {

constexpr size_t kTextMax = 255;
constexpr size_t kKeyNameMax = 127;

// What the values of "DEBUGLOG"'s sub-keys act on: the component of the
// last "name" (all components before the first), and the destination set
// last since then.
struct Walk {
  char target[DEBUGLOG_NAME_MAX + 1];
  bool haveTarget;
  int32_t destination;
};

const char* targetOf(const Walk* w) { return w->haveTarget ? w->target : nullptr; }

// The value as text, bounded; false for a value that is not a string.
bool valueText(KORegValueType type, const void* data, uint32_t size, char* text) {
  if (type != KOREG_TYPE_STRING || !data) return false;
  // `text` must hold kTextMax + 1 bytes: at most 255 characters are kept, and the terminator is
  // added here because the bounded length need not include one.
  size_t n = kostrnlen(static_cast<const char*>(data), size < kTextMax ? size : kTextMax);
  std::memcpy(text, data, n);
  text[n] = '\0';
  return true;
}

int componentValue(const char* name, KORegValueType type, const void* data, uint32_t size, void* user) {
  auto* w = static_cast<Walk*>(user);
  char text[kTextMax + 1];
  if (!valueText(type, data, size, text)) return 0;
  if (kostrcasecmp(name, "name") == 0) {
    debugLogComponentCreate(text);
    kostrlcpy(w->target, text, sizeof w->target);
    w->haveTarget = true;
    // A new component starts at the console again, so an "option" that comes before any
    // "destination" does not pick up the previous component's output.
    w->destination = DEBUGLOG_OUT_CONSOLE;
  } else if (kostrcasecmp(name, "level") == 0) {
    debugLogSetLevel(debugLogParseNumber(text), targetOf(w));
  } else if (kostrcasecmp(name, "destination") == 0) {
    int32_t output = debugLogDestinationOutput(text);
    if (output >= 0) {
      w->destination = output;
      // This sets the options back to 0, so an "option" has to follow its "destination" to last;
      // it then sends the remembered output again together with the new options.
      debugLogSetOutput(static_cast<uint32_t>(output), 0, targetOf(w));
    }
  } else if (kostrcasecmp(name, "option") == 0) {
    debugLogSetOutput(static_cast<uint32_t>(w->destination), static_cast<uint32_t>(debugLogParseNumber(text)),
                      targetOf(w));
  } else if (kostrcasecmp(name, "synchronity") == 0) {
    debugLogSetSynchronity(kostrcasecmp(text, "asynchron") == 0 ? 0 : 1, targetOf(w));
  } else if (kostrcasecmp(name, "fileName") == 0) {
    debugLogSetFileName(text, targetOf(w));
  } else if (kostrcasecmp(name, "fileMaxSize") == 0) {
    debugLogSetFileMaxSize(static_cast<uint32_t>(debugLogParseNumber(text)), targetOf(w));
  } else {
    return 0;  // an unknown value name ends this sub-key
  }
  return 1;
}

int subKey(KORegHandle, const char* name, void* user) {
  if (!name || std::strlen(name) > kKeyNameMax) return 1;
  // Room for "DEBUGLOG/" (9), the longest accepted name (127) and the terminator: 137 of 143
  // bytes.
  char path[16 + kKeyNameMax];
  KORegBuildPath(path, sizeof path, '/', "DEBUGLOG", name, static_cast<const char*>(nullptr));
  KORegIterateValue(KOREG_ROOT, path, '/', 0, componentValue, user);
  return 1;
}

void readText(const char* path, char* text) {
  text[0] = '\0';
  KORegValueType type = KOREG_TYPE_NONE;
  uint32_t size = kTextMax + 1;
  if (KORegDirectQueryValue(path, &type, text, &size) != KOREG_OK || type != KOREG_TYPE_STRING) text[0] = '\0';
  text[kTextMax] = '\0';
}

}  // namespace

extern "C" void debugLogInit2(void) {
  char text[kTextMax + 1];
  readText("DEBUGLOG/enable", text);
  if (text[0] != '\0') {
    // Read in base 2: "2" stops at once and reads as 0.
    long enable = std::strtol(text, nullptr, 2);
    // A missing or empty value leaves the state alone. "10" reads as 2 and changes nothing either,
    // while "no" reads as 0 and disables.
    if (enable == 0) debugLogDisable();
    else if (enable == 1) debugLogEnable();
  }
  readText("DEBUGLOG/globalPath", text);
  if (text[0] != '\0') debugLogSetGlobalPath(text);
  Walk walk{};
  walk.destination = DEBUGLOG_OUT_CONSOLE;
  KORegIterateSubKeys(KOREG_ROOT, "DEBUGLOG", '/', 0, subKey, &walk);
}
