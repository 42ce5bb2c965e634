/*
 * Answers each client call with the same fixed status, so output parameters keep whatever the
 * caller put in them.
 */
#include "diagnostics/skcmdsrv.h"

extern "C" {

uint16_t skCmdSrvAnnounceClient(uint32_t*) { return SKCMDSRV_E_NOT_AVAILABLE; }

uint16_t skCmdSrvPutClientRequest(uint32_t, const void*, uint32_t) { return SKCMDSRV_E_NOT_AVAILABLE; }

uint16_t skCmdSrvPollServerResponse(uint32_t, void*, uint32_t, uint32_t*) { return SKCMDSRV_E_NOT_AVAILABLE; }

uint16_t skCmdSrvUnsubscribeClient(uint32_t) { return SKCMDSRV_E_NOT_AVAILABLE; }

}  // extern "C"
