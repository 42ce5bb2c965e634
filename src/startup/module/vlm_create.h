#pragma once
// New modules in the module store: built from a header template and one
// part per section, copied from existing modules, and the simulated system
// modules that stand in the store for the runtime's own components (a
// "@SIM" entry record with the addresses of their init, cyclic and exit
// functions, loaded by the SIM loader). The caller's template is never
// changed. A failed creation leaves no store entry behind.
#include <stdint.h>

#include "startup/module/mofi.h"
#include "startup/module/vlm_create_layout.h"

enum { VLM_E_COPY = 1 };

typedef void (*VlmSimEntry)(void);

#ifdef __cplusplus
extern "C" {
#endif

// Flags MO_CREATE_* (vlm_create_layout.h). With MO_CREATE_FILE_NAME the
// memory is named after `fileName`, else after a generated name. Status 0
// and the image in `image`, else null there and MO_E_CREATE_NAME,
// MO_E_CREATE_TOO_LARGE, a packing status or the store's status.
uint16_t VlmCreateModule(const char* name, const char* fileName, const void* headerTemplate,
                         const MoSectionPart* sections, uint32_t memType, uint32_t flags, void** image);
uint16_t CreateVlmModule(const char* name, const void* headerTemplate, const MoSectionPart* sections,
                         uint32_t memType, uint32_t flags, void** image);
// A new module with the sections of `source` (a module image in memory);
// without a new name it takes the name of the source's installed module.
// VLM_E_COPY when there is no name or the source is no sound image.
uint16_t CopyVlmModule(const void* source, const char* newName, uint32_t memType, uint32_t flags, void** image);
// A simulated system module "$<component>" (cut to 10 characters) of
// memory type 241.
uint16_t VlmCreateSimModule(const char* component, uint8_t attributes, uint8_t headerByte12, uint8_t slot,
                            uint16_t value, VlmSimEntry init, VlmSimEntry cyclic, VlmSimEntry exit, void** image);
// The built-in simulated modules in table order: 0, or 1 at the first
// failure (the rest are not created).
uint16_t VlmCreateSimModules(void);

#ifdef __cplusplus
}
#endif
