/*
 * Keeps one counted copy of each distinct text in a tree ordered by hash first and characters
 * second. The two alloc functions hash the text into a key on the stack; under the lock, the tree
 * insert either meets an equal entry or has createEntry build one, and the caller gets the address
 * of the text inside the entry. kostrpartFree hashes the text again to find the entry and lowers
 * its count. The hashing is done before the lock is taken.
 */
#include "kernel/base/kostrpart.h"

#include <cstring>

namespace {

// Built on the caller's stack for every lookup; the text need not end at
// `length` (kostrpartAllocLen passes a prefix).
struct SearchKey {
  uint32_t hash;
  const char* text;
  uint32_t length;
};

// Header bytes plus one for the zero: 24 + 1 on a 32-bit host, so "abc" takes 28 bytes.
constexpr uint32_t kEntryOverhead = offsetof(kostrpartEntry, text) + 1;

// Bytes are widened with their sign, which gives the same hash whether plain char is signed or
// not; the sum wraps at 32 bits. "ab" gives 97 * 33 + 98 = 3299.
SearchKey makeKey(const char* text, uint32_t length) {
  uint32_t h = 0;
  for (uint32_t i = 0; i < length; ++i) h = h * 33u + static_cast<uint32_t>(static_cast<int8_t>(text[i]));
  return SearchKey{h & 0x7FFFFFFFu, text, length};
}

kostrpartEntry* entryOf(kortreeNode* node) { return reinterpret_cast<kostrpartEntry*>(node); }

int compareEntry(const void* k, kortreeNode* node, uintptr_t) {
  const auto* key = static_cast<const SearchKey*>(k);
  kostrpartEntry* e = entryOf(node);
  if (key->text == e->text) return 0;
  if (key->hash != e->hash) return key->hash < e->hash ? -1 : 1;
  for (uint32_t i = 0; i < key->length; ++i) {
    int a = static_cast<int8_t>(key->text[i]);
    int b = static_cast<int8_t>(e->text[i]);
    if (a != b) return a - b;  // stops at the entry's zero, never reads past it
  }
  // The key is a prefix of the entry: it sorts before a longer entry.
  int rest = static_cast<int8_t>(e->text[key->length]);
  // Signed bytes keep this in step with the loop above: a next byte of 0xC3 counts as -61, below
  // the end of the key, so the key sorts after that entry.
  return rest > 0 ? -1 : rest < 0 ? 1 : 0;
}

kortreeNode* createEntry(const void* k, void*, uintptr_t user) {
  const auto* key = static_cast<const SearchKey*>(k);
  auto* part = reinterpret_cast<kostrpart*>(user);
  // The sum below would wrap for a longer text and allocate too few bytes.
  if (key->length > UINT32_MAX - kEntryOverhead) return nullptr;
  auto* e = static_cast<kostrpartEntry*>(komempartAlloc(part->memPart, key->length + kEntryOverhead, 0));
  if (!e) return nullptr;
  // allocKey raises this to 1 once the insert has succeeded.
  e->refCount = 0;
  e->hash = key->hash;
  std::memcpy(e->text, key->text, key->length);
  e->text[key->length] = '\0';
  return &e->node;
}

bool lock(kostrpart* part) { return !part->lock || part->lock(part->lockArg) == 0; }
void unlock(kostrpart* part) {
  if (part->unlock) part->unlock(part->lockArg);
}

char* allocKey(kostrpart* part, const SearchKey& key) {
  if (!lock(part)) return nullptr;
  kortreeNode* node = kortreeInsert(&part->entries, &key, nullptr);
  char* text = nullptr;
  if (node) {
    kostrpartEntry* e = entryOf(node);
    ++e->refCount;
    text = e->text;
  }
  unlock(part);
  return text;
}

}  // namespace

extern "C" {

kostrpart* kostrpartCreate(komempart* memPart, uintptr_t lockArg, komempartLockFn lockFn, komempartUnlockFn unlockFn) {
  auto* part = static_cast<kostrpart*>(komempartAlloc(memPart, sizeof(kostrpart), 0));
  if (!part) return nullptr;
  part->memPart = memPart;
  kortreeInit(&part->entries, compareEntry, createEntry, reinterpret_cast<uintptr_t>(part), 0);
  part->lockArg = lockArg;
  part->lock = lockFn;
  part->unlock = unlockFn;
  return part;
}

int kostrpartDestroy(kostrpart* part) {
  if (!part || !lock(part)) return -1;
  // Starts again from the first node each time, as the one just freed cannot lead to a successor.
  while (kortreeNode* node = kortreeSearch(&part->entries, KORTREE_FIRST, nullptr)) {
    kortreeRemove(&part->entries, node);
    komempartFree(part->memPart, node);
  }
  // Before the record is freed, since unlock reads its function and argument from it.
  unlock(part);
  komempartFree(part->memPart, part);
  return 0;
}

char* kostrpartAlloc(kostrpart* part, const char* text) {
  if (!part || !text) return nullptr;
  size_t length = std::strlen(text);
  if (length > UINT32_MAX) return nullptr;
  return allocKey(part, makeKey(text, static_cast<uint32_t>(length)));
}

char* kostrpartAllocLen(kostrpart* part, const char* text, uint32_t maxLength) {
  if (!part || !text) return nullptr;
  // memchr stops at the first zero, so a buffer shorter than maxLength is
  // never read past its end.
  const void* zero = std::memchr(text, 0, maxLength);
  uint32_t length = zero ? static_cast<uint32_t>(static_cast<const char*>(zero) - text) : maxLength;
  return allocKey(part, makeKey(text, length));
}

int kostrpartFree(kostrpart* part, const char* text) {
  if (!text) return 0;
  if (!part) return -1;
  size_t length = std::strlen(text);
  if (length > UINT32_MAX) return -1;
  SearchKey key = makeKey(text, static_cast<uint32_t>(length));
  if (!lock(part)) return -1;
  int result = -1;
  kortreeNode* node = kortreeFind(&part->entries, &key);
  // Equal characters are not enough: a caller's own copy of the text finds the entry too, but
  // holds no reference to it.
  if (node && entryOf(node)->text == text) {
    kostrpartEntry* e = entryOf(node);
    if (--e->refCount == 0) {
      kortreeRemove(&part->entries, node);
      komempartFree(part->memPart, e);
    }
    result = 0;
  }
  unlock(part);
  return result;
}

}  // extern "C"
