#pragma once
// A fake device driver for the device manager's tests: every entry records
// its call, answers a status the test chose, and hands out contexts that
// name the device (taken from "/NAME=" of the parameter text) so that a
// test can tell which device and which open handle an entry served.
#include <string.h>

#include <string>
#include <vector>

#include "dd_io/dm.h"
#include "dd_io/dm_param.h"

namespace fake {

struct Device {
  std::string name;
  std::string parameters;
};

struct Open {
  Device* device;
  std::string argument;
};

struct Calls {
  std::vector<std::string> log;  // "init NAME", "close NAME", ...
  std::string lastParameters;
  DmStatus closeStatus = 0;
  DmStatus shutdownStatus = 0;
  DmStatus openStatus = 0;
  // ioctl arguments as received
  uint32_t code = 0;
  const void* in = nullptr;
  uint32_t inLength = 0;
  void* out = nullptr;
  uint32_t outLength = 0;
};

inline Calls calls;

inline std::string nameOf(const char* parameters) {
  char name[64] = "";
  ParseStrParameter(parameters, "NAME", name, sizeof name);
  return name;
}

inline DmStatus init(const char* parameters, DmContext* context) {
  calls.lastParameters = parameters != nullptr ? parameters : "";
  calls.log.push_back("init " + nameOf(parameters));
  DmStatus failure = DmStatus(ParseNumParameter(parameters, "FAIL", 0));
  if (failure != 0) return failure;
  *context = reinterpret_cast<DmContext>(new Device{nameOf(parameters), calls.lastParameters});
  return 0;
}

inline Device* device(DmContext context) { return reinterpret_cast<Device*>(context); }
inline Open* open(DmContext context) { return reinterpret_cast<Open*>(context); }

inline DmStatus deinit(DmContext context) {
  calls.log.push_back("deinit " + device(context)->name);
  delete device(context);
  return 0;
}

inline DmStatus shutdown(DmContext context, uint32_t argument) {
  calls.log.push_back("shutdown " + device(context)->name + " " + std::to_string(argument));
  return calls.shutdownStatus;
}

inline DmStatus openEntry(DmContext instance, const void* argument, DmContext* context) {
  calls.log.push_back("open " + device(instance)->name);
  if (calls.openStatus != 0) return calls.openStatus;
  const char* text = static_cast<const char*>(argument);
  *context = reinterpret_cast<DmContext>(new Open{device(instance), text != nullptr ? text : ""});
  return 0;
}

inline DmStatus close(DmContext context) {
  calls.log.push_back("close " + open(context)->device->name + " " + open(context)->argument);
  delete open(context);
  return calls.closeStatus;
}

// Fills the buffer with the open argument's first character and answers
// 26051 for a length of 0, so a test sees the entry's own status come back.
inline DmStatus read(DmContext context, void* buffer, uint32_t length, uint32_t* count) {
  calls.log.push_back("read " + open(context)->argument);
  if (length == 0) return 26051;
  memset(buffer, open(context)->argument.empty() ? '?' : open(context)->argument[0], length);
  if (count != nullptr) *count = length;
  return 0;
}

inline DmStatus write(DmContext context, const void* buffer, uint32_t length, uint32_t* count) {
  calls.log.push_back("write " + open(context)->argument + " " +
                      std::string(static_cast<const char*>(buffer), length));
  if (count != nullptr) *count = length - 1;
  return 0;
}

inline DmStatus ioctl(DmContext context, uint32_t code, const void* in, uint32_t inLength, void* out,
                      uint32_t outLength, uint32_t* count) {
  calls.log.push_back("ioctl " + open(context)->argument);
  calls.code = code;
  calls.in = in;
  calls.inLength = inLength;
  calls.out = out;
  calls.outLength = outLength;
  if (count != nullptr) *count = 3;
  return code == 0x1B99 ? 26060 : 0;
}

inline const DmDriverFunctions kFull{init, deinit, shutdown, openEntry, close, read, write, ioctl};

}  // namespace fake
