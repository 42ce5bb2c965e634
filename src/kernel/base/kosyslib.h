#pragma once
// Initialisation of the base library, checked by the boot sequence. The
// library keeps no state to prepare, so it always succeeds.

#ifdef __cplusplus
extern "C" {
#endif

// Answers 1.
int syslibInit(void);

#ifdef __cplusplus
}
#endif
