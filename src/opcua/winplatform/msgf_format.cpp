// The "MsgFormatter" family: msgfFormatText.
#include "opcua/winplatform/delegate_family.h"
#include "opcua/winplatform/msgf.h"

namespace {

DelegateEntry g_entries[MSGF_FORMATTER_ENTRIES];
DelegateFamily g_family{"MsgFormatter", MSGF_FORMATTER_ENTRIES, g_entries, {nullptr}, {}};

}  // namespace

extern "C" {

int msgfAttachDelegate(const MsgfFormatterTable* table) {
  return table && delegateFamilyAttach(&g_family, table->count, table->entries);
}

int msgfDetachDelegate(void) { return delegateFamilyDetach(&g_family); }

int32_t msgfFormatText(char* buffer, uint32_t size, const char* text, const char* language, TextSysFetchFn fetch,
                       const MsgfArgument* arguments, uint32_t count) {
  DelegateCall call(g_family);
  if (auto fn = call.entry<MsgfFormatTextFn>(0)) return fn(buffer, size, text, language, fetch, arguments, count);
  // A formatter came and went: the reader of the text learns why it is missing.
  if (call.admitted()) textsysMissingText(buffer, size);
  return DELEGATE_E_NOT_AVAILABLE;
}

}  // extern "C"
