#pragma once
// Helpers of the XML reader and writer tests (header only: the support
// library does not link the kernel): feeding a reader from memory
// in chunks, walking a whole document into a list of events, and running
// the system's xmllint and iconv on test documents.
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "kernel/base/koxml_reader.h"

namespace koxmltest {

// Input for a reader; with maxChunk > 0 every read delivers a pseudo-random
// 1..maxChunk bytes (seeded, so a failure replays).
struct Source {
  std::string data;
  size_t pos = 0;
  size_t maxChunk = 0;
  uint32_t rng = 1;
};

struct Walk {
  bool ok = false;
  std::vector<std::string> events;
  int line = 0;
  int column = 0;
};

struct WalkOptions {
  uint32_t options = KOXML_OPT_STORE_UTF8 | KOXML_OPT_DEFAULT_UTF8;
  uint32_t bufferSize = 4096;
  size_t maxChunk = 0;
  uint32_t seed = 1;
};

inline int32_t readSource(void* arg, void* dst, int32_t count) {
  auto* s = static_cast<Source*>(arg);
  size_t n = s->data.size() - s->pos;
  if ((size_t)count < n) n = (size_t)count;
  if (s->maxChunk) {
    s->rng = s->rng * 1103515245u + 12345u;
    size_t chunk = 1 + (s->rng >> 16) % s->maxChunk;
    if (chunk < n) n = chunk;
  }
  memcpy(dst, s->data.data() + s->pos, n);
  s->pos += n;
  return (int32_t)n;
}

namespace detail {

inline const char* kindName(int kind) {
  switch (kind) {
    case KOXML_COMMENT:
      return "comment ";
    case KOXML_CDATA:
      return "cdata ";
    case KOXML_PI:
      return "pi ";
    default:
      return "text ";
  }
}

// Content pieces of the current element until a child or its end; false
// on error.
inline bool contentPieces(koxmlReader* r, std::vector<std::string>& events) {
  bool joining = false;
  for (;;) {
    const char* t;
    int kind;
    int n = koxmlElContent(r, &t, &kind);
    if (n < 0) return false;
    if (n == 0) return true;
    if (joining) {
      events.back().append(t, (size_t)n);
    } else {
      events.push_back(kindName(kind) + std::string(t, (size_t)n));
    }
    joining = koxmlMoreElContentAvailable(r) == 1;
  }
}

inline bool element(koxmlReader* r, std::vector<std::string>& events, int depth) {
  if (depth > 200) return false;
  const char* t;
  for (;;) {
    int n = koxmlAttrNext(r, &t);
    if (n < 0) return false;
    if (n == 0) break;
    std::string e = "attr " + std::string(t, (size_t)n) + "=";
    for (;;) {
      int m = koxmlAttrText(r, &t);
      if (m < 0) return false;
      e.append(t, (size_t)m);
      if (m == 0 || !koxmlMoreElContentAvailable(r)) break;
    }
    events.push_back(e);
  }
  for (;;) {
    if (!contentPieces(r, events)) return false;
    const char* name;
    int n = koxmlElOpenNext(r, &name);
    if (n < 0) return false;
    if (n == 0) break;
    events.push_back("open " + std::string(name, (size_t)n));
    if (!element(r, events, depth + 1)) return false;
    if (koxmlElClose(r) != 0) return false;
    events.push_back("close");
  }
  return true;
}

}  // namespace detail

// Reads the whole document with koxmlElContent, koxmlAttrNext/AttrText and
// koxmlElOpenNext/ElClose. Pieces cut at the end of the text area are
// joined, so the events do not depend on the buffer size. Events:
// "open N", "attr N=V", "text T", "comment C", "cdata D", "pi P", "close".
// ok is false when any operation answered -1 or the document did not end
// after the root.
inline Walk walk(const std::string& doc, const WalkOptions& o = {}) {
  Walk w;
  Source src;
  src.data = doc;
  src.maxChunk = o.maxChunk;
  src.rng = o.seed;
  // Exactly the requested size on the heap, so that AddressSanitizer sees
  // any access past the reader's buffer.
  std::unique_ptr<char[]> buffer(new char[o.bufferSize]);
  koxmlReader* r = koxmlInitOption(readSource, &src, buffer.get(), o.bufferSize, o.options);
  if (!r) return w;
  const char* name;
  bool ok = detail::contentPieces(r, w.events);
  int n = ok ? koxmlElOpenNext(r, &name) : -1;
  if (n > 0) {
    w.events.push_back("open " + std::string(name, (size_t)n));
    ok = detail::element(r, w.events, 0) && koxmlElClose(r) == 0 && koxmlElOpenNext(r, &name) == 0;
    if (ok) w.events.push_back("close");
  } else {
    ok = false;
  }
  int state = koxmlState(r, &w.line, &w.column);
  w.ok = ok && state == 0;
  koxmlDestroy(r);
  return w;
}

namespace detail {

// A file in the temporary directory, removed again at scope end.
struct TempFile {
  std::filesystem::path path;
  explicit TempFile(const std::string& bytes) {
    static std::random_device rd;
    path = std::filesystem::temp_directory_path() /
           ("koxml_test_" + std::to_string(rd()) + "_" + std::to_string(rd()) + ".xml");
    std::ofstream f(path, std::ios::binary);
    f.write(bytes.data(), (std::streamsize)bytes.size());
  }
  ~TempFile() {
    std::error_code ec;
    std::filesystem::remove(path, ec);
  }
};

}  // namespace detail

// True when xmllint --noout accepts the bytes.
inline bool xmllintAccepts(const std::string& bytes) {
  detail::TempFile f(bytes);
  std::string cmd = "xmllint --noout '" + f.path.string() + "' >/dev/null 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return false;
  return pclose(p) == 0;
}

// The UTF-8 text converted by iconv to `encoding`; false when iconv fails.
inline bool iconvFromUtf8(const std::string& utf8, const char* encoding, std::string* out) {
  detail::TempFile f(utf8);
  std::string cmd = std::string("iconv -f UTF-8 -t ") + encoding + " '" + f.path.string() + "' 2>/dev/null";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return false;
  out->clear();
  char chunk[4096];
  size_t n;
  while ((n = fread(chunk, 1, sizeof chunk, p)) > 0) out->append(chunk, n);
  return pclose(p) == 0;
}

}  // namespace koxmltest
