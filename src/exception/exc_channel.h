#pragma once
// The name of an instance's exception channel, shared by the runtime (which
// creates it with hostSeqpacketListen before it starts its companion) and
// the companion `ferrantdbg` (which connects with hostSeqpacketConnect).
// The instance name is taken unchanged, a line end included; the host layer
// turns the whole name into its own object name.
#include <string>
#include <string_view>

inline constexpr std::string_view kExcChannelPrefix = "\\\\.\\pipe\\KoExceptionMsg";

inline std::string excChannelName(std::string_view instanceName) {
  std::string name(kExcChannelPrefix);
  name += instanceName;
  return name;
}
