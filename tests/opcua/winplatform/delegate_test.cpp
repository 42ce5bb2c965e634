// The attach mechanism of the message formatter and text system families
// and the stubs' defaults.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "kernel/rtk_object.h"
#include "opcua/winplatform/delegate_guard.h"
#include "opcua/winplatform/msgf.h"
#include "opcua/winplatform/textsys.h"

// The formatter's context is the component's own; here a tag to route calls.
struct MsgfContext {
  int tag;
};

namespace {

// Erases the function's type so that functions of different signatures fit the same table. The
// compiler no longer checks the match, so each function must go into the slot whose stub calls it
// with exactly that signature.
template <typename Fn>
DelegateEntry entry(Fn fn) {
  return reinterpret_cast<DelegateEntry>(fn);
}

class Delegate : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(0, RtkKernelInit()); }
};

int g_callbacks = 0;
std::string g_lastText;
// Returns 55, a value no stub answers by itself, so that a test can see the callback's own result
// come back through the fetch functions.
int32_t callback(void*, const char*, const char*, const char*, const char* text) {
  ++g_callbacks;
  g_lastText = text;
  return 55;
}

// Shared by the states "never attached" and "detached", which must look alike through these stubs.
// The out length is not checked here because it differs: it keeps 99 before any attach and becomes
// 0 after a detach.
void expectExtDefaults(const char* when) {
  MsgfContext c{0};
  uint32_t length = 99;
  EXPECT_EQ(DELEGATE_E_NOT_AVAILABLE, msgfExtRegisterFormatter(0x8402, nullptr, 0)) << when;
  EXPECT_EQ(DELEGATE_E_NOT_AVAILABLE, msgfExtRegister(0x8402, nullptr, 0)) << when;
  EXPECT_EQ(DELEGATE_E_NOT_AVAILABLE, msgfExtFormat(&c, "{1}", nullptr, 0)) << when;
  EXPECT_EQ(nullptr, msgfExtGetLanguage(&c)) << when;
  EXPECT_EQ(nullptr, msgfExtGetCallerOpt(&c)) << when;
  EXPECT_EQ(0u, msgfExtGetFlags(&c)) << when;
  EXPECT_EQ(0, msgfExtGetWidth(&c)) << when;
  // Width and flags default to 0, but the precision's default is negative, which keeps it apart
  // from a real precision of 0.
  EXPECT_LT(msgfExtGetPrecision(&c), 0) << when;
  EXPECT_EQ(DELEGATE_E_NOT_AVAILABLE, msgfExtGetPrecision(&c)) << when;
  EXPECT_STREQ("", msgfExtGetResult(&c, &length)) << when;
}

// Needs a process in which no table has been attached yet. An attach leaves lasting traces even
// after a detach: the text functions then hand out an error text instead of leaving callback and
// buffer alone.
TEST_F(Delegate, BeforeAnyAttachEveryStubAnswersItsDefault) {
  expectExtDefaults("never attached");
  uint32_t length = 99;
  msgfExtGetResult(nullptr, &length);
  EXPECT_EQ(99u, length) << "the out length is set only once a call is admitted";
  char buffer[8] = "keep";
  EXPECT_EQ(DELEGATE_E_NOT_AVAILABLE, msgfFormatText(buffer, sizeof buffer, "t", "en", nullptr, nullptr, 0));
  EXPECT_STREQ("keep", buffer);
  EXPECT_STREQ("en", textSysGetDefaultLanguage());
  EXPECT_EQ(DELEGATE_E_NOT_AVAILABLE, textSysSetDefaultLanguage("de"));
  EXPECT_EQ(TEXTSYS_E_NOT_AVAILABLE, textSysFetchText(callback, nullptr, "ns", "en", "1", 0));
  EXPECT_EQ(TEXTSYS_E_NOT_AVAILABLE, textSysFetchTextsOfNamespace(callback, nullptr, "ns", "en", "1", 0));
  EXPECT_EQ(0, g_callbacks) << "no text system ever: the callback is not called";
}

// Entries that show which table answered and what they were given.
uint32_t g_seenType;
uintptr_t g_seenUser;
int32_t registerOne(uint32_t type, MsgfExtFormatter, uintptr_t user) {
  g_seenType = type;
  g_seenUser = user;
  return 1;
}
// Packs the three arguments into separate decimal digits, so that a lost or swapped one shows: tag
// 3, the four characters of "{1}x" and count 2 give 342.
int32_t formatOne(MsgfContext* c, const char* format, const MsgfArgument*, uint32_t count) {
  return c->tag * 100 + static_cast<int32_t>(std::string(format).size()) * 10 + static_cast<int32_t>(count);
}
const char* languageOne(MsgfContext*) { return "fr"; }
uint32_t flagsOne(MsgfContext* c) { return 0x100u + static_cast<uint32_t>(c->tag); }
int32_t widthOne(MsgfContext*) { return 11; }
int32_t widthTwo(MsgfContext*) { return 22; }
// Adds to the length instead of setting it, which reveals what the stub passed in: 5 if it was
// cleared first, 104 if the caller's 99 came through.
const char* resultOne(MsgfContext*, uint32_t* length) {
  *length += 5;
  return "hello";
}

TEST_F(Delegate, AnAttachedTableIsCalledWithTheCallersArguments) {
  MsgfExtTable table{MSGF_EXT_ENTRIES, {}};
  table.entries[MSGF_EXT_REGISTER] = entry(registerOne);
  table.entries[MSGF_EXT_FORMAT] = entry(formatOne);
  table.entries[MSGF_EXT_GET_LANGUAGE] = entry(languageOne);
  table.entries[MSGF_EXT_GET_FLAGS] = entry(flagsOne);
  table.entries[MSGF_EXT_GET_WIDTH] = entry(widthOne);
  table.entries[MSGF_EXT_GET_RESULT] = entry(resultOne);
  ASSERT_TRUE(msgfExtAttachDelegate(&table));
  // Changed only after the attach. An answer of 22 below would mean that the caller's table is
  // still being read.
  table.entries[MSGF_EXT_GET_WIDTH] = entry(widthTwo);
  MsgfContext c{3};
  EXPECT_EQ(1, msgfExtRegister(0x8402, nullptr, 77));
  EXPECT_EQ(0x8402u, g_seenType);
  EXPECT_EQ(77u, g_seenUser);
  EXPECT_EQ(3 * 100 + 4 * 10 + 2, msgfExtFormat(&c, "{1}x", nullptr, 2));
  EXPECT_STREQ("fr", msgfExtGetLanguage(&c));
  EXPECT_EQ(0x103u, msgfExtGetFlags(&c));
  EXPECT_EQ(11, msgfExtGetWidth(&c)) << "the runtime keeps its own copy of the table";
  EXPECT_EQ(DELEGATE_E_NOT_AVAILABLE, msgfExtGetPrecision(&c)) << "an empty entry answers the default";
  EXPECT_EQ(nullptr, msgfExtGetCallerOpt(&c));
  uint32_t length = 99;
  EXPECT_STREQ("hello", msgfExtGetResult(&c, &length));
  EXPECT_EQ(5u, length) << "set to 0 before the entry runs";

  ASSERT_TRUE(msgfExtDetachDelegate());
  expectExtDefaults("after detach");
  // Set back to 99 so that the 0 expected below can only come from this call.
  length = 99;
  msgfExtGetResult(&c, &length);
  EXPECT_EQ(0u, length) << "admitted with an empty entry";
}

TEST_F(Delegate, ATableOfOtherLengthFillsOnlyWhatItHas) {
  // Three entries: register and format are there, the rest stays empty.
  struct {
    // Has to begin like MsgfExtTable, count first and entries after it, because the cast below
    // relies on that layout. The attach may read only as many entries as count says, since this
    // object ends after three.
    uint32_t count;
    DelegateEntry entries[3];
  } shortTable{3, {nullptr, entry(registerOne), entry(formatOne)}};
  ASSERT_TRUE(msgfExtAttachDelegate(reinterpret_cast<const MsgfExtTable*>(&shortTable)));
  MsgfContext c{1};
  EXPECT_EQ(1, msgfExtRegister(1, nullptr, 0));
  // Tag 1, one format character and no arguments give 110.
  EXPECT_EQ(100 + 10 + 0, msgfExtFormat(&c, "f", nullptr, 0));
  EXPECT_EQ(0, msgfExtGetWidth(&c));

  // Twenty entries: the family takes its fourteen.
  struct {
    uint32_t count;
    DelegateEntry entries[20];
  } longTable{20, {}};
  // The other slots are null. Register answering its default below shows that an attach replaces
  // the whole table and does not merge it with the earlier one.
  longTable.entries[MSGF_EXT_GET_WIDTH] = entry(widthTwo);
  ASSERT_TRUE(msgfExtAttachDelegate(reinterpret_cast<const MsgfExtTable*>(&longTable)));
  EXPECT_EQ(22, msgfExtGetWidth(&c));
  EXPECT_EQ(DELEGATE_E_NOT_AVAILABLE, msgfExtRegister(1, nullptr, 0)) << "the earlier table is gone";
  EXPECT_FALSE(msgfExtAttachDelegate(nullptr));
  EXPECT_EQ(22, msgfExtGetWidth(&c)) << "a refused attach keeps the table";
}

const char* languageDe() { return "de"; }
// Builds the text from namespace and key and returns what the callback returns, so 55 reaches the
// caller through both the entry and the stub.
int32_t fetchFound(TextSysCallback cb, void* context, const char* ns, const char* language, const char* key,
                   uint32_t) {
  return cb(context, ns, language, key, (std::string(ns) + "/" + key).c_str());
}

TEST_F(Delegate, ATextSystemThatCameAndWentHandsItsErrorTextToTheCallback) {
  TextSysTable table{TEXTSYS_ENTRIES, {}};
  table.entries[TEXTSYS_FETCH_TEXT] = entry(fetchFound);
  table.entries[TEXTSYS_GET_DEFAULT_LANGUAGE] = entry(languageDe);
  ASSERT_TRUE(textSysAttachDelegate(&table));
  EXPECT_EQ(55, textSysFetchText(callback, nullptr, "VL/EventLog", "en", "7", 0));
  EXPECT_EQ("VL/EventLog/7", g_lastText);
  EXPECT_STREQ("de", textSysGetDefaultLanguage());
  // The table is attached but has no entry for this call, so the stub calls the callback itself
  // with the error text and still returns the callback's 55.
  EXPECT_EQ(55, textSysFetchTextsOfNamespace(callback, nullptr, "ns", "en", "k", 0));
  EXPECT_EQ("{Error -1070585595: text system does not exist}", g_lastText) << "its entry is empty";

  ASSERT_TRUE(textSysDetachDelegate());
  // The previous fetch left the same error text here; without clearing it, the comparison below
  // would pass even if the callback were not called.
  g_lastText.clear();
  EXPECT_EQ(55, textSysFetchText(callback, nullptr, "VL/EventLog", "en", "7", 0));
  EXPECT_EQ("{Error -1070585595: text system does not exist}", g_lastText);
  // With no callback there is nobody to hand the text to, so the status itself is returned.
  EXPECT_EQ(TEXTSYS_E_NOT_AVAILABLE, textSysFetchText(nullptr, nullptr, "VL/EventLog", "en", "7", 0));
  EXPECT_STREQ("en", textSysGetDefaultLanguage());
}

TEST_F(Delegate, AFormatterThatWentLeavesTheErrorTextCutToTheBuffer) {
  // A table with nothing but empty entries is enough to leave the "never attached" state. From
  // then on a failed format writes the error text, where the first test saw its buffer untouched.
  MsgfFormatterTable table{MSGF_FORMATTER_ENTRIES, {nullptr}};
  ASSERT_TRUE(msgfAttachDelegate(&table));
  char buffer[64];
  EXPECT_EQ(DELEGATE_E_NOT_AVAILABLE, msgfFormatText(buffer, sizeof buffer, "t", "en", nullptr, nullptr, 0));
  EXPECT_STREQ("{Error -1070585595: text system does not exist}", buffer);
  char small[8] = "xxxxxxx";
  // Eight bytes hold seven characters of the error text and the terminator, hence "{Error " with
  // its trailing blank.
  EXPECT_EQ(DELEGATE_E_NOT_AVAILABLE, msgfFormatText(small, sizeof small, "t", "en", nullptr, nullptr, 0));
  EXPECT_STREQ("{Error ", small);
  // A null buffer must not be written even though its size is given as 16; the status stays the
  // same.
  EXPECT_EQ(DELEGATE_E_NOT_AVAILABLE, msgfFormatText(nullptr, 16, "t", "en", nullptr, nullptr, 0));
}

// A width entry that holds its caller until the test lets it go.
std::mutex g_lock;
std::condition_variable g_changed;
bool g_inside = false;
bool g_release = false;
// Blocks only for tag 1. The test thread polls with a null context and must get 11 at once, or it
// would hang before it could release the blocked caller. The flags are not reset, so this works
// once per process.
int32_t widthBlocking(MsgfContext* c) {
  if (c && c->tag == 1) {
    std::unique_lock l(g_lock);
    g_inside = true;
    g_changed.notify_all();
    // Waiting gives up g_lock, which lets the test thread see g_inside and later set g_release.
    g_changed.wait(l, [] { return g_release; });
  }
  return 11;
}

TEST_F(Delegate, AnAttachWaitsForTheCallInProgressAndNewCallsGetTheDefaultMeanwhile) {
  MsgfExtTable first{MSGF_EXT_ENTRIES, {}};
  first.entries[MSGF_EXT_GET_WIDTH] = entry(widthBlocking);
  ASSERT_TRUE(msgfExtAttachDelegate(&first));
  MsgfContext blocking{1};
  int32_t blockedResult = 0;
  std::thread caller([&] { blockedResult = msgfExtGetWidth(&blocking); });
  {
    std::unique_lock l(g_lock);
    // The attach may start only when the first call is known to be inside the entry. Otherwise it
    // could finish first, and the caller would get 22 from the new table.
    g_changed.wait(l, [] { return g_inside; });
  }
  MsgfExtTable second{MSGF_EXT_ENTRIES, {}};
  second.entries[MSGF_EXT_GET_WIDTH] = entry(widthTwo);
  // Atomic because it is read below while the attacher thread may still be running; blockedResult
  // needs no such care, as it is read only after the join.
  std::atomic<bool> attached{false};
  std::thread attacher([&] { attached = msgfExtAttachDelegate(&second) != 0; });

  // Once the attach has shut the guard, new calls answer the default.
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // While the guard is open, this call gets 11 from the first table; 0 means the attach has shut
  // it. The 20 seconds only keep a failing run from looping forever.
  while (msgfExtGetWidth(nullptr) != 0 && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(0, msgfExtGetWidth(nullptr));
  EXPECT_FALSE(attached) << "the attach cannot finish while a call is inside";
  {
    std::lock_guard l(g_lock);
    // Set under the lock, so that the change cannot fall between the waiter's check of the flag
    // and its going to sleep, where the notify would be lost.
    g_release = true;
  }
  g_changed.notify_all();
  caller.join();
  attacher.join();
  EXPECT_EQ(11, blockedResult) << "the call in progress finished on the old table";
  EXPECT_TRUE(attached);
  EXPECT_EQ(22, msgfExtGetWidth(nullptr));
}

TEST_F(Delegate, TheGuardRefusesWhileShutAndWithoutRecord) {
  EXPECT_FALSE(delegateGuardEnter(nullptr));
  EXPECT_FALSE(delegateGuardLeave(nullptr));
  EXPECT_FALSE(delegateGuardDisable(nullptr));
  EXPECT_FALSE(delegateGuardEnable(nullptr));
  DelegateGuard* guard = delegateGuardCreate();
  ASSERT_NE(nullptr, guard);
  // A new guard is open: entering works without a call to delegateGuardEnable.
  EXPECT_TRUE(delegateGuardEnter(guard));
  EXPECT_EQ(1u, guard->calls);
  EXPECT_TRUE(delegateGuardLeave(guard));
  EXPECT_TRUE(delegateGuardDisable(guard));
  EXPECT_FALSE(delegateGuardEnter(guard));
  // A refused enter leaves the count at 0, so it must not be paired with a leave.
  EXPECT_EQ(0u, guard->calls);
  EXPECT_TRUE(delegateGuardEnable(guard));
  EXPECT_TRUE(delegateGuardEnter(guard));
  EXPECT_TRUE(delegateGuardLeave(guard));
  delegateGuardDestroy(guard);
  delegateGuardDestroy(nullptr);
}

}  // namespace
