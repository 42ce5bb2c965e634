#pragma once
// The registry saver's storage over the NV block "koreg.nvs" (memory type
// 243 REGMEM). The start-up installs it once, before the saved registry is
// loaded and before the saver task starts.

#ifdef __cplusplus
extern "C" {
#endif

void koregNvStoreInstall(void);

#ifdef __cplusplus
}
#endif
