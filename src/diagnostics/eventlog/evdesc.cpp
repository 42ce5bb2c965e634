/*
 * Produces the text for an event id or error number by looking it up in the text system and
 * formatting it into the caller's buffer. Both public lookups build a decimal key and call
 * describe, which passes formatFound to the provider's fetch function as a callback; the
 * formatting happens inside that callback. Event arguments are decoded from the blob beforehand
 * and released afterwards.
 */
#include "diagnostics/eventlog/evdesc.h"

#include <cstddef>
#include <cstdio>

#include "diagnostics/eventlog/evblob.h"
#include "kernel/base/kmalloc.h"

// The decoded blob goes to the formatter as it is.
static_assert(sizeof(EvblobArg) == sizeof(MsgfArgument) && offsetof(EvblobArg, type) == offsetof(MsgfArgument, type) &&
              offsetof(EvblobArg, size) == offsetof(MsgfArgument, size) &&
              offsetof(EvblobArg, value) == offsetof(MsgfArgument, value));

namespace {

// Carries the call's parameters through the fetch function's untyped context. It lives on
// describe's stack, so the callback has to run before fetch returns.
struct Request {
  char* buffer;
  uint32_t size;
  TextSysFetchFn fetch;
  const MsgfArgument* arguments;
  uint32_t count;
};

int32_t formatFound(void* context, const char*, const char* language, const char*, const char* text) {
  auto* r = static_cast<Request*>(context);
  // Formats with the language reported by the fetch, not the one requested, and passes the fetch
  // function on to the formatter.
  return msgfFormatText(r->buffer, r->size, text, language, r->fetch, r->arguments, r->count);
}

int32_t describe(EvdescProvider* provider, char* buffer, uint32_t size, const char* textNamespace, const char* key,
                 const char* language, const MsgfArgument* arguments, uint32_t count) {
  Request request{buffer, size, provider->fetch, arguments, count};
  return provider->fetch(formatFound, &request, textNamespace, language, key, 0);
}

bool usable(const EvdescProvider* provider, const char* buffer) { return buffer && provider && provider->fetch; }

}  // namespace

extern "C" {

EvdescProvider* evdescInitializeProvider(TextSysFetchFn fetch) {
  auto* provider = static_cast<EvdescProvider*>(kmalloc(sizeof(EvdescProvider)));
  if (!provider) return nullptr;
  provider->fetch = fetch;
  msgfExtRegister(EVBLOB_QUANTITY_TYPE, evdescFormatQuantity, 0);
  return provider;
}

void evdescDeInitializeProvider(EvdescProvider* provider) { kofree(provider); }

int32_t evdescGetFromEventId(EvdescProvider* provider, char* buffer, uint32_t size, EventId eventId,
                             const char* language, const void* blob, uint32_t blobLength, uint32_t blobFormat) {
  if (!usable(provider, buffer)) return -1;
  uint32_t count = 0;
  // Without a blob, or when decoding returns null, the count is 0 and the text is still looked up
  // and formatted without arguments.
  EvblobArg* arguments = blob ? evblobDecode(blob, blobLength, blobFormat, &count) : nullptr;
  char key[16];
  // The id is printed as a signed number: 0xC0302CEC becomes "-1070584596". The longest key has 11
  // characters, so 16 bytes are enough.
  std::snprintf(key, sizeof key, "%d", static_cast<int>(static_cast<int32_t>(eventId)));
  int32_t result = describe(provider, buffer, size, evidIsUser(eventId) ? EVDESC_NS_USER : EVDESC_NS_SYSTEM, key,
                            language, reinterpret_cast<const MsgfArgument*>(arguments), count);
  // Only now may the list go, since its entries point to copies that the formatter reads during
  // describe.
  evblobReleaseArgumentList(blobFormat, arguments);
  return result;
}

int32_t evdescGetFromErrorNum(EvdescProvider* provider, char* buffer, uint32_t size, uint32_t errorNumber,
                              const char* language) {
  if (!usable(provider, buffer)) return -1;
  char key[16] = "0";
  // Facility 1 with code 5 gives (1 << 16) | 5, so the key is "65541"; a facility above 1 keeps
  // the key "0".
  if (evidFacility(errorNumber) <= 1)
    std::snprintf(key, sizeof key, "%lu",
                  static_cast<unsigned long>((evidFacility(errorNumber) << 16) | evidCode(errorNumber)));
  return describe(provider, buffer, size, EVDESC_NS_SYSTEM, key, language, nullptr, 0);
}

}  // extern "C"
