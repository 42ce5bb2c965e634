#include "nvmem/ddntfilowio/ddntfilowio_controls.h"

namespace {

// A control sent to a handle of the other kind does nothing and answers 0.
template <uint32_t kKind, FiControlFn kFn>
FI_CONTROL(only) {
  if (handle->kind != kKind) return 0;
  return kFn(handle, in, inLength, out, outLength, count);
}

FI_CONTROL(unsupported) {
  (void)handle, (void)in, (void)inLength, (void)out, (void)outLength, (void)count;
  return FI_E_NOT_SUPPORTED;
}

}  // namespace

const FiControlFn kFiControls[kFiControlLast - kFiControlFirst + 1] = {
    only<FI_KIND_FILE, fiCtlFileSize>,     // 0x1201
    only<FI_KIND_FILE, fiCtlCheckRoom>,    // 0x1202
    only<FI_KIND_FILE, fiCtlSeek>,         // 0x1203
    only<FI_KIND_FILE, fiCtlStatus>,       // 0x1204
    only<FI_KIND_FILE, fiCtlDelete>,       // 0x1205
    unsupported,                           // 0x1206
    only<FI_KIND_FILE, fiCtlUnavailable>,  // 0x1207
    only<FI_KIND_DIR, fiCtlRemoveDir>,     // 0x1208
    only<FI_KIND_FILE, fiCtlCopyFile>,     // 0x1209
    only<FI_KIND_DIR, fiCtlCopyDir>,       // 0x120A
    only<FI_KIND_DIR, fiCtlCount>,         // 0x120B
    only<FI_KIND_DIR, fiCtlRenameDir>,     // 0x120C
    only<FI_KIND_FILE, fiCtlRenameFile>,   // 0x120D
    fiCtlSetAttributes,                    // 0x120E
    fiCtlGetAttributes,                    // 0x120F
    fiCtlSpace,                            // 0x1210
    only<FI_KIND_DIR, fiCtlFind>,          // 0x1211
    only<FI_KIND_DIR, fiCtlNextEntry>,     // 0x1212
    fiCtlHandle,                           // 0x1213
    only<FI_KIND_FILE, fiCtlSetLength>,    // 0x1214
    only<FI_KIND_FILE, fiCtlFlush>,        // 0x1215
    unsupported,                           // 0x1216
    fiCtlVolumeLabel,                      // 0x1217
    fiCtlVolumeSerial,                     // 0x1218
};
