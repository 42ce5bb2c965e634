// Writes the seed corpus of log_reader_fuzz: logbook module images as the
// real event logger keeps them (logbooks in plain memory, 4096-byte
// rings): a new one, one with a record of every payload kind and blob
// value kind, and one whose ring has wrapped.
//
//   log_reader_seeds DIR
#include <cstdio>
#include <cstring>
#include <string>

#include "configuration/koreg.h"
#include "diagnostics/eventlog/evblob.h"
#include "eventlog/eventlog.h"
#include "eventlog/evlog_state.h"
#include "kernel/konot.h"
#include "kernel/rtk_object.h"
#include "kernel/rtk_time_shared.h"
#include "startup/module/mo_handle.h"
#include "startup/module/vlm.h"

namespace {

// Starts the kernel objects, registry, module list and notifications before the event logger,
// creates three logbooks through the logger's own calls and dumps the module image of each into a
// file. The buffer below is handed to the kernel time code before any of them starts. One success
// flag runs through all steps, so a seed that fails does not keep the later ones from being tried,
// but it does decide the exit code.
alignas(8) unsigned char g_timeRecord[RTK_TIME_SHARED_MIN_SIZE];

bool save(const std::string& dir, const char* name, EventLogHandle h) {
  const EventLogState* s = evlogStateOf(h);
  if (!s) return false;
  FILE* f = std::fopen((dir + "/" + name).c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(s->image, 1, s->imageLength, f) == s->imageLength;
  // The file is closed even after a short write, and the result of the close counts too, because
  // buffered bytes may reach the disk only then.
  return std::fclose(f) == 0 && ok;
}

EventLogHandle create(const char* name) {
  EventLogHandle h = 0;
  return eventLogCreate(name, 4096, 3, &h) == 0 ? h : 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: log_reader_seeds DIR\n");
    return 2;
  }
  const std::string dir = argv[1];
  RtkSetTimeShared(g_timeRecord);
  if (RtkKernelInit() != 0 || KORegInit() != 0 || !VlmListCreate() || !moInit() || konotInit() != 0 ||
      eventLogInit() != 0) {
    std::fprintf(stderr, "log_reader_seeds: the event logger does not come up\n");
    return 1;
  }
  evlogSetEcho(0);
  bool ok = save(dir, "new-logbook", create("$seednew"));

  EventLogHandle kinds = create("$seedkinds");
  EvBlob* blob = evblobCreate(nullptr, 0, EVBLOB_FORMAT);
  evblobAddUint8(blob, 200);
  evblobAddInt16(blob, -300);
  evblobAddUint64(blob, 1ull << 40);
  evblobAddFloat(blob, 2.5f);
  evblobAddChar(blob, 'A');
  evblobAddString(blob, "IF3.ST2");
  evblobAddQuantity(blob, 12.5, 4, "units");
  evblobAddBool(blob, 1);
  // The call stands left of `&& ok`, here and below, so it still runs when an earlier step has
  // failed.
  ok = eventLogWriteBlob(kinds, 0xC0420007u, blob) == 0 && ok;
  evblobDestroy(blob);
  const uint32_t word = 0xC0FFEE11u;
  ok = KoLogWrite(kinds, 2, 31127, &word, sizeof word, "connection established") == 0 && ok;
  ok = eventLogWriteText(kinds, 0x40010002u, "value %d", 5) == 0 && ok;
  ok = eventLogWriteTextBinary(kinds, 0x80020003u, &word, sizeof word, nullptr) == 0 && ok;
  ok = save(dir, "every-kind", kinds) && ok;

  EventLogHandle wrapped = create("$seedwrap");
  EventLogState* s = evlogStateOf(wrapped);
  // The text length follows the code, code % 97, so record sizes keep changing (code 100 gives 3
  // characters) until one wrap leaves a gap at the ring end. The limit of 1000 ends the loop if
  // that never happens, and the EndGap check after it then fails the seed.
  for (uint32_t code = 0; s && (s->ring.control->Wrapped == 0 || s->ring.control->EndGap == 0) && code < 1000;
       ++code)
    ok = KoLogWrite(wrapped, 1, code, nullptr, 0, std::string(code % 97, 'x').c_str()) == 0 && ok;
  ok = s && s->ring.control->EndGap != 0 && save(dir, "wrapped-end-gap", wrapped) && ok;
  if (!ok) std::fprintf(stderr, "log_reader_seeds: a seed could not be made or written in %s\n", dir.c_str());
  return ok ? 0 : 1;
}
