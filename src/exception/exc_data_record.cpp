/*
 * Packs an exception and its collected data into a little-endian binary record. Space for the
 * header is taken first, the stack frames are appended behind it at varying length, and the header
 * is filled last, because it holds the final size. A frame that does not fit makes the whole build
 * return 0.
 */
#include "exception/exc_data_record.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr size_t kBlockBytes = 76;
constexpr uint32_t kParamsMax = 10;

class Writer {
 public:
  Writer(uint8_t* buffer, size_t limit) : buffer_(buffer), limit_(limit) {}
  // Writes with no limit check, so the range must have been reserved. 0x11223344 is stored as 44
  // 33 22 11.
  void u32At(size_t offset, uint32_t value) {
    for (int i = 0; i < 4; ++i) buffer_[offset + i] = static_cast<uint8_t>(value >> (8 * i));
  }
  void textAt(size_t offset, const char* text, size_t width) {
    std::memset(buffer_ + offset, 0, width);
    // At most width - 1 characters are copied, so the field ends in a zero byte even when the text
    // is cut.
    std::memcpy(buffer_ + offset, text, strnlen(text, width - 1));
  }
  void bytesAt(size_t offset, const void* bytes, size_t length) { std::memcpy(buffer_ + offset, bytes, length); }
  // Room for `length` more bytes at the end; false when the limit is hit.
  bool reserve(size_t length) {
    if (end_ + length > limit_) return false;
    // Zeroed so that bytes no field is written to, such as header offset 48, come out as 0.
    std::memset(buffer_ + end_, 0, length);
    end_ += length;
    return true;
  }
  size_t end() const { return end_; }

 private:
  uint8_t* buffer_;
  size_t limit_;
  size_t end_ = 0;
};

bool appendBlock(Writer& out, const char* name, uint32_t offset) {
  size_t at = out.end();
  if (!out.reserve(kBlockBytes)) return false;
  out.textAt(at, name, 64);
  // Name and offset fill 68 of the 76 bytes; the last 8 stay zero.
  out.u32At(at + 64, offset);
  return true;
}

bool appendFrame(Writer& out, const ExcFrame& frame) {
  size_t at = out.end();
  if (!out.reserve(84)) return false;
  // Tells a reader which optional parts follow: with only a function module offset and a return
  // address, the flags are 1 + 8 = 9 and one module block comes ahead of the parameters.
  uint32_t flags = (frame.functionModuleOffset ? 1u : 0u) | (frame.callModuleOffset ? 2u : 0u) |
                   (frame.pcModuleOffset ? 4u : 0u) | (frame.returnAddress ? 8u : 0u);
  out.u32At(at, flags);
  out.u32At(at + 4, frame.paramCount);
  out.u32At(at + 8, frame.functionAddress);
  out.textAt(at + 12, frame.functionName, 64);
  out.u32At(at + 76, frame.returnAddress);
  if ((flags & 1u) && !appendBlock(out, frame.functionModule, frame.functionModuleOffset)) return false;
  if ((flags & 4u) && !appendBlock(out, frame.pcModule, frame.pcModuleOffset)) return false;
  // The stored paramCount is not clipped, but at most 10 words follow. A count of 6 gives 24
  // bytes: the four collected values, then two zeros.
  uint32_t params = std::min(frame.paramCount, kParamsMax);
  size_t paramsAt = out.end();
  if (!out.reserve(4u * params)) return false;
  for (uint32_t i = 0; i < params; ++i)
    out.u32At(paramsAt + 4u * i, i < EXC_FRAME_PARAMS ? frame.params[i] : 0);
  if ((flags & 2u) && !appendBlock(out, frame.callModule, frame.callModuleOffset)) return false;
  return true;
}

}  // namespace

size_t excBuildDataRecord(const ExcRecord* record, const ExcData* data, uint8_t* buffer) {
  Writer out(buffer, EXC_DATA_RECORD_MAX);
  out.reserve(EXC_DATA_RECORD_HEADER);
  uint32_t frames = std::min(data->frameCount, EXC_DATA_RECORD_FRAMES_MAX);
  for (uint32_t i = 0; i < frames; ++i)
    if (!appendFrame(out, data->frames[i])) return 0;
  const ExcRegisters& r = data->registers;
  out.u32At(0, frames);
  out.u32At(4, static_cast<uint32_t>(out.end()));
  out.textAt(8, data->swVersion, 36);
  out.u32At(44, record->type == 0 ? 1u : 2u);
  out.u32At(52, data->pc);
  out.u32At(56, r.eflags);
  out.u32At(60, data->faultAddress);
  out.u32At(72, data->taskId);
  out.u32At(76, data->priority);
  out.textAt(80, data->taskName, 36);
  out.u32At(116, data->stackBottom);
  out.u32At(120, data->stackEnd);
  out.u32At(124, data->stackSize);
  const uint32_t regs[] = {r.eax, r.ebx, r.ecx, r.edx, r.esi, r.edi, r.eip, r.esp, r.ebp, r.eflags};
  for (size_t i = 0; i < 10; ++i) out.u32At(128 + 4 * i, regs[i]);
  out.bytesAt(176, data->pcDump, 32);
  // The collected dump starts at esp - 64; the record keeps esp - 40 on.
  out.bytesAt(208, data->stackDump + 24, 80);
  return out.end();
}
