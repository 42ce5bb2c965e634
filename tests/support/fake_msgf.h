#pragma once
// A message formatter and a text system that attach themselves through the
// runtime's delegate tables, so that callers of the msgf and textSys stubs
// can be driven end to end. Texts are kept per namespace and key; every
// fetch and format call is recorded.
//
// The formatter writes the text, then one " [...]" per argument: an integer
// as its number, a text as itself, and an argument with a registered
// formatter as the formatter's output, which msgfExtFormat renders as
// "<format>=<double>/<symbol>". Defines the opaque MsgfContext: include it
// in one translation unit of a test program.
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "opcua/winplatform/msgf.h"
#include "opcua/winplatform/textsys.h"

struct MsgfContext {
  uint32_t flags = 0;
  int32_t width = 0;
  int32_t precision = -1;
  const char* language = nullptr;
  TextSysFetchFn callerFetch = nullptr;
  std::string output;
};

namespace fakemsgf {

constexpr int32_t kNotFound = 0x7E57;

struct Fetch {
  std::string ns, language, key;
  uint32_t options;
};

struct Format {
  std::string text, language;
  TextSysFetchFn fetch;
  std::vector<MsgfArgument> arguments;
};

struct Registered {
  uint32_t type;
  MsgfExtFormatter formatter;
  uintptr_t user;
};

inline std::map<std::string, std::string> texts;  // "namespace|key" -> text
inline std::vector<Fetch> fetches;
inline std::vector<Format> formats;
inline std::vector<Registered> registered;
inline std::vector<std::string> extFormats;  // the formats msgfExtFormat got
// What the formatter hands an argument formatter (copied per argument);
// with hideCallerFetch the caller's fetch function is not passed on.
inline MsgfContext contextTemplate;
inline bool hideCallerFetch = false;

inline void addText(const std::string& ns, const std::string& key, const std::string& text) {
  texts[ns + "|" + key] = text;
}

inline int32_t fetchText(TextSysCallback callback, void* context, const char* ns, const char* language,
                         const char* key, uint32_t options) {
  fetches.push_back({ns ? ns : "", language ? language : "", key ? key : "", options});
  auto it = texts.find(std::string(ns ? ns : "") + "|" + (key ? key : ""));
  if (it == texts.end()) return kNotFound;
  return callback(context, ns, language, key, it->second.c_str());
}

inline std::string render(const MsgfArgument& a) {
  for (const Registered& r : registered) {
    if (r.type != a.type) continue;
    MsgfContext context = contextTemplate;
    int32_t result = r.formatter(&context, &a, r.user);
    return result < 0 ? "failed " + std::to_string(result) : context.output;
  }
  if ((a.type & 0x8200) == 0x8200) return reinterpret_cast<const char*>(a.value);
  return std::to_string(static_cast<int32_t>(a.value));
}

// Result: the length of the full text (as snprintf counts it).
inline int32_t formatText(char* buffer, uint32_t size, const char* text, const char* language, TextSysFetchFn fetch,
                          const MsgfArgument* arguments, uint32_t count) {
  Format f{text ? text : "", language ? language : "", fetch, {}};
  std::string out = f.text;
  for (uint32_t i = 0; i < count; ++i) {
    f.arguments.push_back(arguments[i]);
    contextTemplate.callerFetch = hideCallerFetch ? nullptr : fetch;
    contextTemplate.language = language;
    out += " [" + render(arguments[i]) + "]";
  }
  formats.push_back(f);
  return std::snprintf(buffer, size, "%s", out.c_str());
}

inline int32_t registerFormatter(uint32_t type, MsgfExtFormatter formatter, uintptr_t user) {
  registered.push_back({type, formatter, user});
  return 0;
}

inline int32_t extFormat(MsgfContext* context, const char* format, const MsgfArgument* arguments, uint32_t count) {
  extFormats.push_back(format);
  if (count != 2) return -2;
  char line[256];
  std::snprintf(line, sizeof line, "%s=%g/%s", format, *reinterpret_cast<const double*>(arguments[0].value),
                reinterpret_cast<const char*>(arguments[1].value));
  context->output = line;
  return static_cast<int32_t>(context->output.size());
}

inline const char* language(MsgfContext* context) { return context->language; }
inline TextSysFetchFn callerFetch(MsgfContext* context) { return context->callerFetch; }
inline uint32_t flags(MsgfContext* context) { return context->flags; }
inline int32_t width(MsgfContext* context) { return context->width; }
inline int32_t precision(MsgfContext* context) { return context->precision; }

template <typename Fn>
DelegateEntry entry(Fn fn) {
  return reinterpret_cast<DelegateEntry>(fn);
}

inline bool attachFormatter() {
  MsgfExtTable ext{MSGF_EXT_ENTRIES, {}};
  ext.entries[MSGF_EXT_REGISTER] = entry(registerFormatter);
  ext.entries[MSGF_EXT_FORMAT] = entry(extFormat);
  ext.entries[MSGF_EXT_GET_LANGUAGE] = entry(language);
  ext.entries[MSGF_EXT_GET_CALLER_OPT] = entry(callerFetch);
  ext.entries[MSGF_EXT_GET_FLAGS] = entry(flags);
  ext.entries[MSGF_EXT_GET_WIDTH] = entry(width);
  ext.entries[MSGF_EXT_GET_PRECISION] = entry(precision);
  MsgfFormatterTable formatter{MSGF_FORMATTER_ENTRIES, {entry(formatText)}};
  return msgfExtAttachDelegate(&ext) && msgfAttachDelegate(&formatter);
}

inline bool attachTextSystem() {
  TextSysTable table{TEXTSYS_ENTRIES, {}};
  table.entries[TEXTSYS_FETCH_TEXT] = entry(fetchText);
  return textSysAttachDelegate(&table);
}

}  // namespace fakemsgf
