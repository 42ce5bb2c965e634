#pragma once
// Named host objects of one simulator instance: a fixed prefix with the
// instance name appended without a separator. The host layer maps these
// names onto its own object namespace (hostObjectName).
//   "FERRANTDPR"  shared memory; the shared time record at its start
//   "FERRANTStop" event; set from outside, ends ferrant
//   "FERRANTEnd"  event; set by ferrantstop, asks the loader to end
#include <string>
#include <string_view>

inline constexpr std::string_view kSimMappingPrefix = "FERRANTDPR";
inline constexpr std::string_view kSimStopEventPrefix = "FERRANTStop";
inline constexpr std::string_view kSimEndEventPrefix = "FERRANTEnd";

inline std::string simInstanceObjectName(std::string_view prefix, std::string_view instanceName) {
  std::string n(prefix);
  n += instanceName;
  return n;
}
