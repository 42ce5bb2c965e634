#pragma once
// Safety command-server client, as the safety client library binds it by
// name. The simulator has no safety controller: every function answers
// SKCMDSRV_E_NOT_AVAILABLE and touches none of its arguments.
#include <stdint.h>

#define SKCMDSRV_E_NOT_AVAILABLE 9999

#ifdef __cplusplus
extern "C" {
#endif

uint16_t skCmdSrvAnnounceClient(uint32_t* clientHandle);
uint16_t skCmdSrvPutClientRequest(uint32_t clientHandle, const void* request, uint32_t requestLength);
uint16_t skCmdSrvPollServerResponse(uint32_t clientHandle, void* response, uint32_t responseSize,
                                    uint32_t* receivedLength);
uint16_t skCmdSrvUnsubscribeClient(uint32_t clientHandle);

#ifdef __cplusplus
}
#endif
