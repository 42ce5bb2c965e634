#pragma once
// Device controls of NV memory devices (block 0x1300), as the block layer
// sends them through DmDeviceIoControl. "object" controls go to a handle
// opened with "/DATA=<name>", "device" controls to one opened without a
// parameter. Drivers answer 26060 (some 26059) for a control they lack and
// 26258 at the end of a name listing.
//
//   code  level   input             output
//   4865  object  -                 u32 length
//   4866  object  u32 length        -
//   4867  object  u32 offset        -       (position of the next read/write)
//   4868  device  -                 41-byte name (first data object)
//   4869  device  -                 41-byte name (next data object)
//   4870  device  block name        -
//   4871  device  -                 -       (delete every data object)
//   4873  object  -                 u32 address in device memory (0: none)
//   4877  device  -                 u32 device state
//   4879  object  -                 u64 capacity
//   4881  device  -                 -       (end of loading)
//   4890  device  -                 -       (close before a reboot)
//   4897  object  -                 -       (transaction start)
//   4898  object  -                 -       (transaction finish)
#include <stdint.h>

enum {
  DMIOCTL_NV_GETDATALENGTH = 4865,
  DMIOCTL_NV_SETDATALENGTH = 4866,
  DMIOCTL_NV_SETDATAOFFSET = 4867,
  DMIOCTL_NV_GETFIRSTDATA = 4868,
  DMIOCTL_NV_GETNEXTDATA = 4869,
  DMIOCTL_NV_DELETEDATA = 4870,
  DMIOCTL_NV_CLEAR = 4871,
  DMIOCTL_NV_GETINFO = 4872,
  NV_IOCTL_DATA_ADDRESS = 4873,
  NV_IOCTL_DEVICE_STATE = 4877,
  NV_IOCTL_CAPACITY = 4879,
  NV_IOCTL_END_OF_LOADING = 4881,
  NV_IOCTL_CLOSE = 4890,
  DMIOCTL_NV_TRANSACTION_START = 4897,
  DMIOCTL_NV_TRANSACTION_FINISH = 4898,
};

enum {
  NV_DEV_NOT_SUPPORTED_59 = 26059,
  NV_DEV_NOT_SUPPORTED = 26060,
  NV_DEV_NO_MORE_DATA = 26258,
};

#define NV_DEVICE_NAME_SIZE 41u
