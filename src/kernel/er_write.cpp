/*
 * Turns a numbered entry into one line of text on stderr, or hands its raw values to a hook when
 * one is installed. The hook pointer is the only shared state and is atomic, so tasks may swap it
 * while others write.
 */
#include "kernel/er_write.h"

#include <atomic>
#include <cstdio>

namespace {
std::atomic<ErWriteHook> g_hook{nullptr};

const char* typeWord(uint32_t type) {
  switch (type) {
    case ER_TYPE_WARNING: return "warning";
    case ER_TYPE_INFO: return "info";
    default: return "error";
  }
}
}  // namespace

int ER_write_string(uint32_t errorNumber, uint32_t info, uint32_t type, uint32_t tag, const char* text) {
  if (ErWriteHook hook = g_hook.load(std::memory_order_acquire)) {
    hook(errorNumber, info, type, tag, text);
    return 0;
  }
  // The longest entry is 337 characters, so this size never cuts one.
  char line[360];
  ER_formatEntry(line, sizeof line, errorNumber, info, type, tag, text);
  // One fprintf per entry keeps lines of concurrent writers whole.
  std::fprintf(stderr, "%s\n", line);
  return 0;
}

char* ER_formatEntry(char* line, uint32_t size, uint32_t errorNumber, uint32_t info, uint32_t type, uint32_t tag,
                     const char* text) {
  if (!line || size == 0) return line;
  // "<tag>: <text>", "<tag>" or "<text>"
  char body[300] = {};
  int n = 0;
  // Takes the tag from its high byte down and skips zero bytes: 0x41420000 gives "AB". Tag,
  // separator and text together are cut at 299 characters.
  for (int shift = 24; tag != 0 && shift >= 0; shift -= 8) {
    char c = static_cast<char>((tag >> shift) & 0xFF);
    if (c != 0) body[n++] = c;
  }
  std::snprintf(body + n, sizeof body - n, "%s%s", (tag != 0 && text) ? ": " : "", text ? text : "");
  char infoText[24] = {};
  if (info != 0) std::snprintf(infoText, sizeof infoText, " (info 0x%08x)", static_cast<unsigned>(info));
  std::snprintf(line, size, "%s %u%s%s%s", typeWord(type), static_cast<unsigned>(errorNumber), body[0] ? ": " : "",
                body, infoText);
  return line;
}

ErWriteHook ER_setWriteHook(ErWriteHook hook) { return g_hook.exchange(hook, std::memory_order_acq_rel); }
