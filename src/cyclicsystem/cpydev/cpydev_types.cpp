// The basic IEC types a data point may be declared with ("VT"). The PV
// layer above holds the full table with the value texts; the copy device
// needs only names, numbers and sizes and sits below it.
#include <cstring>

#include "cyclicsystem/cpydev/cpydev_int.h"

namespace {

struct TypeRow {
  const char* name;
  const char* alias;
  uint32_t size;
};

// Indexed by type number; 15 is no type.
constexpr TypeRow kTypes[] = {
    {"??", "", 0},     {"BOOL", "", 1},   {"SINT", "", 1},          {"INT", "", 2},    {"DINT", "", 4},
    {"USINT", "", 1},  {"UINT", "", 2},   {"UDINT", "", 4},         {"REAL", "", 4},   {"STRING", "", 0},
    {"ULINT", "", 8},  {"DATE_AND_TIME", "DT", 4}, {"TIME", "", 4}, {"DATE", "", 4},   {"LREAL", "", 8},
    {"??", "", 0},     {"TIME_OF_DAY", "TOD", 4},  {"BYTE", "", 1}, {"WORD", "", 2},   {"DWORD", "", 4},
    {"LWORD", "", 8},  {"WSTRING", "", 0}, {"OCTET", "", 1},        {"LINT", "", 8},
};
constexpr uint32_t kTypeCount = sizeof(kTypes) / sizeof(kTypes[0]);

bool isValid(uint32_t type) { return kTypes[type].size != 0 || type == 9 || type == 21; }

}  // namespace

uint32_t cpydevTypeFromName(const char* name) {
  if (name == nullptr) return 0;
  for (uint32_t type = 0; type < kTypeCount; ++type) {
    const TypeRow& row = kTypes[type];
    if (std::strcmp(row.name, name) == 0 || (row.alias[0] != '\0' && std::strcmp(row.alias, name) == 0))
      return isValid(type) ? type : 0;
  }
  return 0;
}

const char* cpydevTypeName(uint32_t type) { return type < kTypeCount ? kTypes[type].name : "??"; }

uint32_t cpydevTypeSize(uint32_t type) { return type < kTypeCount ? kTypes[type].size : 0; }

bool cpydevTypesCompatible(uint32_t a, uint32_t b) {
  if (a == b) return true;
  return a < kTypeCount && kTypes[a].size != 0 && kTypes[a].size == cpydevTypeSize(b);
}
