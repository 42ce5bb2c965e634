// The "MsgFormatExt" family: what an argument formatter asks of the message
// formatter while it formats one argument.
#include "opcua/winplatform/delegate_family.h"
#include "opcua/winplatform/msgf.h"

namespace {

DelegateEntry g_entries[MSGF_EXT_ENTRIES];
// The guard starts null, so every call is refused until the first attach creates one.
DelegateFamily g_family{"MsgFormatExt", MSGF_EXT_ENTRIES, g_entries, {nullptr}, {}};

// The entry's result, or `fallback` when the call is refused or the entry empty.
template <typename Fn, typename Result, typename... Args>
Result forward(uint32_t index, Result fallback, Args... args) {
  // `call` lives until the function has returned, so an attach cannot replace the table while the
  // entry runs.
  DelegateCall call(g_family);
  auto fn = call.entry<Fn>(index);
  return fn ? fn(args...) : fallback;
}

}  // namespace

extern "C" {

int msgfExtAttachDelegate(const MsgfExtTable* table) {
  // A null table answers 0 and changes nothing; emptying the table is the job of the detach.
  return table && delegateFamilyAttach(&g_family, table->count, table->entries);
}

int msgfExtDetachDelegate(void) { return delegateFamilyDetach(&g_family); }

int32_t msgfExtRegisterFormatter(uint32_t type, MsgfExtFormatter formatter, uintptr_t user) {
  return forward<MsgfExtRegisterFn>(MSGF_EXT_REGISTER, DELEGATE_E_NOT_AVAILABLE, type, formatter, user);
}

int32_t msgfExtRegister(uint32_t type, MsgfExtFormatter formatter, uintptr_t user) {
  // Both names reach the same table entry, so a formatter registered through either goes to the
  // same place.
  return msgfExtRegisterFormatter(type, formatter, user);
}

int32_t msgfExtFormat(MsgfContext* context, const char* format, const MsgfArgument* arguments, uint32_t count) {
  return forward<MsgfExtFormatFn>(MSGF_EXT_FORMAT, DELEGATE_E_NOT_AVAILABLE, context, format, arguments, count);
}

const char* msgfExtGetLanguage(MsgfContext* context) {
  // The cast is needed because `forward` takes its result type from the fallback; a bare nullptr
  // would make that std::nullptr_t.
  return forward<MsgfExtGetLanguageFn>(MSGF_EXT_GET_LANGUAGE, static_cast<const char*>(nullptr), context);
}

TextSysFetchFn msgfExtGetCallerOpt(MsgfContext* context) {
  return forward<MsgfExtGetCallerOptFn>(MSGF_EXT_GET_CALLER_OPT, static_cast<TextSysFetchFn>(nullptr), context);
}

uint32_t msgfExtGetFlags(MsgfContext* context) {
  // Callers cannot tell this fallback from a formatter that reports no flags.
  return forward<MsgfExtGetFlagsFn>(MSGF_EXT_GET_FLAGS, 0u, context);
}

int32_t msgfExtGetWidth(MsgfContext* context) {
  return forward<MsgfExtGetIntFn>(MSGF_EXT_GET_WIDTH, int32_t{0}, context);
}

int32_t msgfExtGetPrecision(MsgfContext* context) {
  // As a signed number the fallback is -2144327668, which callers read as no precision.
  return forward<MsgfExtGetIntFn>(MSGF_EXT_GET_PRECISION, DELEGATE_E_NOT_AVAILABLE, context);
}

const char* msgfExtGetResult(MsgfContext* context, uint32_t* length) {
  DelegateCall call(g_family);
  // This needs the admission state, so `forward` is not used. A refused call leaves *length
  // untouched, while an admitted call with an empty entry gives "" and length 0.
  if (call.admitted() && length) *length = 0;
  auto fn = call.entry<MsgfExtGetResultFn>(MSGF_EXT_GET_RESULT);
  return fn ? fn(context, length) : "";
}

}  // extern "C"
