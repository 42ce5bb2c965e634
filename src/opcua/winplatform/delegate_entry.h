#pragma once
// What every attachable function table shares: its entry type and the
// answer of a stub whose function nobody supplied.
#include <stdint.h>

typedef void (*DelegateEntry)(void);

#define DELEGATE_E_NOT_AVAILABLE ((int32_t)0x8030280C)
