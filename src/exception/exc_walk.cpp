#include <cstring>

#include "exception/exc_walk.h"
#include "host/host_symbol.h"
#include "kernel/base/koexc_frame.h"

namespace {

// How far below a return address the start of its function is searched.
constexpr uint32_t kPrologueSearchBytes = 500;

struct FrameWords {
  uint32_t savedFp;
  uint32_t returnAddress;
  uint32_t params[EXC_FRAME_PARAMS];
};

bool startsWithPrologue(uint32_t address) {
  uint8_t code[4] = {};
  if (koexcSafeCopy(code, reinterpret_cast<const void*>(static_cast<uintptr_t>(address)), sizeof code) != 0)
    return false;
  static const uint8_t kPushMovEbp[] = {0x55, 0x89, 0xE5};
  static const uint8_t kPushPushMovEsi[] = {0x55, 0x56, 0x89, 0xE6};
  return std::memcmp(code, kPushMovEbp, sizeof kPushMovEbp) == 0 ||
         std::memcmp(code, kPushPushMovEsi, sizeof kPushPushMovEsi) == 0;
}

uint32_t functionStartOf(uint32_t pc) {
  char name[EXC_NAME_SIZE];
  uint32_t start = 0;
  if (excTraceFindSymbol(pc, name, sizeof name, &start)) return start;
  uint8_t probe = 0;
  if (koexcSafeCopy(&probe, reinterpret_cast<const void*>(static_cast<uintptr_t>(pc)), 1) != 0) return 0;
  for (uint32_t back = 0; back <= kPrologueSearchBytes && back <= pc; ++back)
    if (startsWithPrologue(pc - back)) return pc - back;
  return pc;
}

}  // namespace

bool excTraceFindSymbol(uint32_t address, char* name, size_t size, uint32_t* symbolAddress) {
  uintptr_t start = 0;
  if (!hostSymbolFind(address, name, size, &start)) return false;
  if (symbolAddress) *symbolAddress = static_cast<uint32_t>(start);
  return true;
}

void excWalkStack(ExcData* data) {
  uint32_t pc = data->registers.eip;
  uint32_t fp = data->registers.ebp;
  data->frameCount = 0;
  while (data->frameCount < EXC_FRAMES_MAX && fp != 0) {
    FrameWords words;
    if (koexcSafeCopy(&words, reinterpret_cast<const void*>(static_cast<uintptr_t>(fp)), sizeof words) != 0) break;
    ExcFrame* frame = &data->frames[data->frameCount];
    frame->returnAddress = words.returnAddress;
    frame->paramCount = EXC_FRAME_PARAMS;
    std::memcpy(frame->params, words.params, sizeof frame->params);
    // No program module holds an address on this target yet, so the first
    // frame's code offset is 0 and its function starts at the pc itself.
    frame->functionAddress = data->frameCount == 0 ? pc : functionStartOf(pc);
    uint32_t symbol = 0;
    if (excTraceFindSymbol(frame->functionAddress, frame->functionName, sizeof frame->functionName, &symbol))
      frame->functionAddress = symbol;
    ++data->frameCount;
    // A chain that does not climb the stack is corrupt (or a loop).
    if (words.savedFp <= fp || words.returnAddress == 0) break;
    pc = words.returnAddress;
    fp = words.savedFp;
  }
}
