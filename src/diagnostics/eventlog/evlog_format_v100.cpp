/*
 * Rewrites a copied record header for the legacy read form; it changes only the header it is
 * given, not the ring.
 */
#include <cstring>

#include "diagnostics/eventlog/evlog_format.h"

extern "C" uint16_t evlogCreateV100Entry(EventLogV100Entry* entry, uint32_t secondsToAdd) {
  entry->EventId = 0;
  entry->OriginRecordId = 0;
  entry->Seconds += secondsToAdd;
  if (entry->Flags & EVLOG_FLAG_EVENT_ID) {
    entry->Code = EVLOG_CODE_NOT_V100;
    entry->PayloadLength = 0;
    entry->reserved = 0;
    // 88 already leaves out the end mark, and the early return keeps it from being subtracted
    // again.
    entry->TotalLength = EVLOG_HEADER_SIZE;
    entry->Severity = 3;
    std::memset(entry->TaskName, 0, sizeof entry->TaskName);
    std::strcpy(entry->TaskName, "EventLogSystem");
    entry->Flags &= ~EVLOG_FLAG_EVENT_ID;
    return EVLOG_ERR_DAMAGED;
  }
  if (entry->Severity < 1 || entry->Severity > 3) entry->Severity = 4;
  entry->TotalLength -= EVLOG_END_MARK_SIZE;
  return EVLOG_OK;
}
