// Simulated system modules: the runtime's components shown to the module
// system, dependency checks and online tools like any other module.
#include <stdio.h>
#include <string.h>

#include "kernel/base/kodsv.h"
#include "startup/module/mo_image_layout.h"
#include "startup/module/mo_version.h"
#include "startup/module/vlm.h"
#include "startup/module/vlm_create.h"

// The "@SIM" record carries 32-bit addresses of functions of this process.
static_assert(sizeof(VlmSimEntry) == 4, "the @SIM entry record holds 32-bit addresses");

namespace {

constexpr uint8_t kSimType = 0x12;
// Sections 0 to 8 exist in each simulated module; only 0, 1 and 5 get contents.
constexpr uint8_t kSimSections = 9;
constexpr uint32_t kSection0Bytes = 52;
constexpr uint32_t kSection5Bytes = 12;
constexpr uint32_t kModuleNameMax = 10;

// One row holds the arguments of one VlmCreateSimModule call. The component name is given without
// the "$" that the call puts in front.
struct SimRow {
  const char* component;
  uint8_t attributes;
  uint8_t headerByte12;
  uint8_t slot;
  uint16_t value;
  VlmSimEntry init, cyclic, exit;
};

// The entries are the components' own start, run and stop functions; a
// component that is not part of this runtime yet has none to offer, which
// its record shows as 0.
constexpr SimRow kBuiltIn[] = {
    {"koouter", 2, 0, 0, 0, nullptr, nullptr, nullptr},
    {"sysserv", 7, 255, 2, 0x4000, nullptr, nullptr, nullptr},
    {"applader", 7, 255, 2, 0x4000, nullptr, nullptr, nullptr},
    {"cs_vlmod", 7, 0, 2, 0x4000, nullptr, nullptr, nullptr},
    {"dbtracer", 7, 0, 2, 0x1000, nullptr, nullptr, nullptr},
    {"profiler", 7, 0, 2, 0x4000, nullptr, nullptr, nullptr},
    {"iqvw", 2, 0, 0, 0, nullptr, nullptr, nullptr},
    {"zebiqdrv", 7, 0, 2, 0x2000, nullptr, nullptr, nullptr},
    {"lociqdrv", 7, 0, 2, 0x2000, nullptr, nullptr, nullptr},
    {"fbcan", 2, 0, 0, 0, nullptr, nullptr, nullptr},
    {"fbethudp", 2, 0, 2, 0x1000, nullptr, nullptr, nullptr},
    {"fbserfrm", 2, 0, 0, 0, nullptr, nullptr, nullptr},
    {"ddnvsr", 2, 255, 0, 0, nullptr, nullptr, nullptr},
    {"ddswiot", 2, 255, 0, 0, nullptr, nullptr, nullptr},
    {"ddtcc", 2, 255, 0, 0, nullptr, nullptr, nullptr},
    {"ddnvtrsf", 2, 255, 0, 0, nullptr, nullptr, nullptr},
    {"ddfilowio", 2, 255, 0, 0, nullptr, nullptr, nullptr},
    {"ddsfzebfrm", 2, 255, 0, 0, nullptr, nullptr, nullptr},
    {"ddnvfile", 2, 255, 0, 0, nullptr, nullptr, nullptr},
    {"ddiohw", 2, 255, 0, 0, nullptr, nullptr, nullptr},
    {"ddiomodul", 2, 255, 0, 0, nullptr, nullptr, nullptr},
    {"ddiownma", 2, 255, 0, 0, nullptr, nullptr, nullptr},
    {"ddiownsl", 2, 255, 0, 0, nullptr, nullptr, nullptr},
    {"ddiosimio", 2, 255, 0, 0, nullptr, nullptr, nullptr},
    {"ddmodbus", 2, 255, 0, 0, nullptr, nullptr, nullptr},
    {"ddmbslave", 2, 255, 0, 0, nullptr, nullptr, nullptr},
    {"ddmbtcpslave", 2, 255, 0, 0, nullptr, nullptr, nullptr},
    {"ddioostario", 2, 255, 0, 0, nullptr, nullptr, nullptr},
    {"ddioostudp", 2, 255, 0, 0, nullptr, nullptr, nullptr},
    {"ddiouaclient", 2, 255, 0, 0, nullptr, nullptr, nullptr},
    {"ddiouabc", 2, 255, 0, 0, nullptr, nullptr, nullptr},
    {"ddiouaany", 2, 255, 0, 0, nullptr, nullptr, nullptr},
    {"ddiouaterminal", 2, 255, 0, 0, nullptr, nullptr, nullptr},
    {"ddhwferrant", 2, 255, 0, 0, nullptr, nullptr, nullptr},
};
// A row added or removed needs this count changed with it, or the build stops.
static_assert(sizeof kBuiltIn / sizeof kBuiltIn[0] == 34, "built-in simulated modules");

// Stores the address in the machine's own byte order. The cast loses nothing because the assertion
// above fixes function pointers at 4 bytes, and memcpy spares the byte buffer any alignment
// requirement.
void putAddress(uint8_t* at, VlmSimEntry entry) {
  const uint32_t address = (uint32_t)(uintptr_t)entry;
  memcpy(at, &address, sizeof address);
}

}  // namespace

// Builds the header template and three section parts on the stack and leaves layout and store
// entry to VlmCreateModule. The parts live only until this function returns, so the new image must
// hold copies of them.
uint16_t VlmCreateSimModule(const char* component, uint8_t attributes, uint8_t headerByte12, uint8_t slot,
                            uint16_t value, VlmSimEntry init, VlmSimEntry cyclic, VlmSimEntry exit, void** image) {
  // Cleared first, so that every failure leaves the caller with null.
  if (image) *image = nullptr;
  if (!component) return MO_E_CREATE_NAME;
  char name[kModuleNameMax + 1];
  // The buffer leaves room for "$" and nine characters: "ddiouaterminal" becomes "$ddiouater".
  // Components that share their first nine characters would therefore get the same module name.
  snprintf(name, sizeof name, "$%s", component);

  uint8_t header[32] = {};
  // Only the fields special to simulated modules are set; moCreatePlan adds the magic, total
  // length and packed name to its own copy of a template.
  header[2] = kSimType;
  header[3] = attributes;
  header[12] = headerByte12;
  header[13] = kSimSections;

  uint8_t info[kSection0Bytes] = {};
  // Version goes to byte 0 and revision to byte 6, where cachedHeader in vlm_entry.cpp reads them
  // back. The packed dates fill the gaps, bytes 1-5 and 7-11.
  bootGetSysSwVersionCode(&info[0], &info[6]);
  // The date is that of the system software version, not the clock, so MO_CREATE_SET_DATES is not
  // passed below. The time of day stays zero.
  RtkRtcTime date{};
  date.year = (uint16_t)bootGetVersionYear();
  date.month = (uint8_t)bootGetVersionMonth();
  date.day = (uint8_t)bootGetVersionDay();
  DSV_rtk2pack(&date, info + 1);
  memcpy(info + 7, info + 1, DSV_PACKED_SIZE);
  // High byte first, unlike the addresses below: 0x4000 is stored as 0x40, 0x00.
  info[38] = (uint8_t)(value >> 8);
  info[39] = (uint8_t)value;

  uint8_t entries[16];
  memcpy(entries, "@SIM", 4);
  // The record's order is cyclic, init, exit, while the parameters come as init, cyclic, exit.
  // Mixing them up would compile without complaint, as all three have the same type.
  putAddress(entries + 4, cyclic);
  putAddress(entries + 8, init);
  putAddress(entries + 12, exit);

  // The slot is repeated in the first three bytes; the eight bytes after the 1 stay zero.
  uint8_t program[kSection5Bytes] = {slot, slot, slot, 1};

  // The sections not assigned below keep a null address and length 0: they get an offset table
  // entry but no bytes.
  MoSectionPart sections[kSimSections] = {};
  sections[0] = {info, sizeof info};
  sections[1] = {entries, sizeof entries};
  sections[5] = {program, sizeof program};
  void* created = nullptr;
  // Without a dependency section the count stays at the nine set in the header.
  const uint16_t status = VlmCreateModule(name, nullptr, header, sections, VLM_MEM_PLAIN, MO_CREATE_NO_DEPENDENCY,
                                          &created);
  if (status == 0 && image) *image = created;
  return status;
}

// Modules created before a failing row stay in the store. The images are not needed here, hence
// the null for the last argument.
uint16_t VlmCreateSimModules(void) {
  for (const SimRow& row : kBuiltIn)
    if (VlmCreateSimModule(row.component, row.attributes, row.headerByte12, row.slot, row.value, row.init, row.cyclic,
                           row.exit, nullptr) != 0)
      return 1;
  return 0;
}
