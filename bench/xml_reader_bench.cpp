// Throughput of the XML pull reader over a generated registry-like
// document of about 2.5 MB, walked element by element with all attributes
// and texts read, for the buffer size classes that decide the read-ahead.
// FERRANT_XML_BENCH_DUMP=<file> writes the document, so that other
// parsers (xmllint --stream) can be timed on the same bytes.
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "kernel/base/koxml_reader.h"

namespace {

std::string makeDocument() {
  std::string d = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<Registry version=\"4\">\r\n";
  for (int k = 0; d.size() < 2500000; ++k) {
    d += "\t<Key name=\"SOFTWARE_" + std::to_string(k) + "\" kind=\"group\">\r\n";
    for (int v = 0; v < 8; ++v) {
      d += "\t\t<Value name=\"entry" + std::to_string(v) + "\" type=\"REG_SZ\">text &amp; value " +
           std::to_string(k * 8 + v) + " \xC3\xA4\xE2\x82\xAC</Value>\r\n";
    }
    d += "\t\t<!-- generated --><Data><![CDATA[0123456789abcdef<>&]]></Data>\r\n\t</Key>\r\n";
  }
  d += "</Registry>\r\n";
  return d;
}

const std::string& document() {
  static const std::string doc = [] {
    std::string d = makeDocument();
    if (const char* path = getenv("FERRANT_XML_BENCH_DUMP")) {
      if (FILE* f = fopen(path, "wb")) {
        fwrite(d.data(), 1, d.size(), f);
        fclose(f);
      }
    }
    return d;
  }();
  return doc;
}

struct Input {
  const std::string* data;
  size_t pos;
};

int32_t readInput(void* arg, void* dst, int32_t count) {
  auto* in = static_cast<Input*>(arg);
  size_t n = in->data->size() - in->pos;
  if ((size_t)count < n) n = (size_t)count;
  memcpy(dst, in->data->data() + in->pos, n);
  in->pos += n;
  return (int32_t)n;
}

// Answers the number of bytes of text seen, -1 on error.
long walkElement(koxmlReader* r) {
  long seen = 0;
  const char* t;
  int n;
  while ((n = koxmlAttrNext(r, &t)) > 0) {
    while ((n = koxmlAttrText(r, &t)) > 0) {
      seen += n;
      if (!koxmlMoreElContentAvailable(r)) break;
    }
  }
  for (;;) {
    while ((n = koxmlElText(r, &t)) > 0) seen += n;
    if (n < 0) return -1;
    n = koxmlElOpenNext(r, &t);
    if (n < 0) return -1;
    if (n == 0) return koxmlElClose(r) == 0 ? seen : -1;
    long child = walkElement(r);
    if (child < 0) return -1;
    seen += child;
  }
}

void BM_XmlReaderWalk(benchmark::State& state) {
  const std::string& doc = document();
  std::vector<char> buffer((size_t)state.range(0));
  for (auto _ : state) {
    Input in{&doc, 0};
    koxmlReader* r = koxmlInitOption(readInput, &in, buffer.data(), (uint32_t)buffer.size(), 0);
    const char* t;
    if (koxmlElOpenNext(r, &t) <= 0 || walkElement(r) < 0) {
      state.SkipWithError("the document did not read");
      break;
    }
    benchmark::DoNotOptimize(t);
  }
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)doc.size());
}

BENCHMARK(BM_XmlReaderWalk)->Arg(256)->Arg(1024)->Arg(2048)->Arg(8192)->Unit(benchmark::kMillisecond);

}  // namespace
