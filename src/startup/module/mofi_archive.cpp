// Module files packed in ".tar.gz" archives: each member is gathered in
// memory and handed to the store when it is a module of exactly the
// member's size. A member's first 32 bytes are held back until its header
// tells whether it is one, so a foreign member costs no memory of its size.
#include <string.h>

#include <new>

#include "kernel/rtk_memory.h"
#include "startup/module/mo_image.h"
#include "startup/module/mo_image_layout.h"
#include "startup/module/mofi_dir_int.h"
#include "update/gzfile.h"
#include "update/tar_stream.h"

namespace {

struct Member {
  uint32_t size;
  uint32_t filled = 0;
  bool skip = false;
  uint8_t header[MO_HEADER_SIZE] = {};
  uint8_t* image = nullptr;
};

void* openStream(void* path) { return gzopen(static_cast<const char*>(path), "r"); }

int32_t readStream(void* stream, void* bytes, uint32_t length) {
  return gzread(static_cast<gzFile>(stream), bytes, length);
}

bool closeStream(void* stream) { return gzclose(static_cast<gzFile>(stream)) == Z_OK; }

bool directory(void*, const char*) { return true; }

void* openMember(void*, const char*, uint64_t size) {
  auto* member = new (std::nothrow) Member;
  if (!member) return nullptr;
  member->skip = size < MO_HEADER_SIZE || size > 0xFFFFFFFFull;
  member->size = (uint32_t)size;
  return member;
}

// Once the header is complete: a module of the member's size gets its
// buffer, anything else is passed over.
bool headerComplete(Member* member) {
  if (moGetLong(member->header + 14) != member->size) {
    member->skip = true;
    return true;
  }
  void* image = nullptr;
  if (RtkAllocateMemory(member->size, 0, &image) != 0) return false;
  member->image = static_cast<uint8_t*>(image);
  memcpy(member->image, member->header, MO_HEADER_SIZE);
  return true;
}

int32_t writeMember(void* file, const void* bytes, uint32_t length) {
  auto* member = static_cast<Member*>(file);
  if (member->skip) return (int32_t)length;
  const uint32_t room = member->size - member->filled;
  const uint32_t take = length < room ? length : room;
  const auto* from = static_cast<const uint8_t*>(bytes);
  uint32_t done = 0;
  if (member->filled < MO_HEADER_SIZE) {
    done = MO_HEADER_SIZE - member->filled < take ? MO_HEADER_SIZE - member->filled : take;
    memcpy(member->header + member->filled, from, done);
    member->filled += done;
    if (member->filled == MO_HEADER_SIZE && !headerComplete(member)) return -1;
    if (member->skip) return (int32_t)length;
  }
  if (member->image) {
    memcpy(member->image + member->filled, from + done, take - done);
    member->filled += take - done;
  }
  return (int32_t)length;
}

bool closeMember(void* file) {
  auto* member = static_cast<Member*>(file);
  bool ok = true;
  if (member->image) {
    if (member->filled == member->size)
      ok = moFiTakeImage(member->image, member->size);
    else
      RtkFreeMemory(member->image);
  }
  delete member;
  return ok;
}

constexpr TarStreamOps kStreamOps = {openStream, readStream, closeStream};
constexpr TarEntryOps kEntryOps = {directory, openMember, writeMember, closeMember};

}  // namespace

bool moFiLoadArchive(const char* path) {
  TarStream* reader = tarReaderOpen(&kStreamOps, const_cast<char*>(path), kTarMinBlocks);
  if (!reader) return false;
  const bool extracted = tarReaderExtract(reader, &kEntryOps, nullptr);
  const bool closed = tarReaderClose(reader);
  return extracted && closed;
}
