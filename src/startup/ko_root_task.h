#pragma once
// Entry of the kernel task "ROOT", which brings the runtime up.

#ifdef __cplusplus
extern "C" {
#endif

void KoRootTask(void* argument);

#ifdef __cplusplus
}
#endif
