#pragma once
// Creation of the exception FIFO (internal to the exception library).
#include "kernel/rtk_object.h"

// 0 when the FIFO exists (also when it existed before).
RtkStatus excFifoCreate(void);
