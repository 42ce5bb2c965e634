/*
 * Tests the named data blocks of the REMMEM device, from parameter text and control codes down to
 * the files they become on the host. An empty text opens the device, for listing, deleting and
 * clearing; "/DATA=name" opens one block, for length, offset, reading and writing. A block is
 * created with mode C, given a length, written and closed, in that order. The fixture boots the
 * runtime before it creates the storage, and the tests look at both the RPSHD and RPSHDS
 * directories.
 */
#include "nvmem/ddnvfile/ddnvfile.h"
#include "nvmem/nvfilestorage/nvfs.h"
#include "nvstore_fixture.h"

using namespace nvtest;

class NvFileTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    bootRuntime();
    ASSERT_TRUE(nvFileStorageCreate());
  }
  DmHandle open(const std::string& text) {
    DmHandle h = 0;
    EXPECT_EQ(0, DmDeviceOpen("REMMEM", text.c_str(), &h)) << text;
    return h;
  }
  DmStatus control(DmHandle h, uint32_t code, uint32_t value) {
    return DmDeviceIoControl(h, code, &value, 4, nullptr, 0, nullptr);
  }
  void store(const std::string& name, const std::string& data) {
    // The length is set before the write because a new block starts with length 0.
    DmHandle h = open("/DATA=" + name + " /MODE=C");
    ASSERT_EQ(0, control(h, DMIOCTL_NV_SETDATALENGTH, (uint32_t)data.size()));
    uint32_t count = 0;
    ASSERT_EQ(0, DmDeviceWrite(h, data.data(), (uint32_t)data.size(), &count));
    ASSERT_EQ(0, DmDeviceClose(h));
  }
  std::vector<std::string> names() {
    DmHandle h = open("");
    std::vector<std::string> all;
    char name[NVFILE_NAME_SIZE];
    // The first call starts the listing and later ones continue it. Any status other than 0 ends
    // the loop, so an error looks like the end of the list.
    for (uint32_t code = DMIOCTL_NV_GETFIRSTDATA;
         DmDeviceIoControl(h, code, nullptr, 0, name, sizeof name, nullptr) == 0; code = DMIOCTL_NV_GETNEXTDATA)
      all.push_back(name);
    EXPECT_EQ(0, DmDeviceClose(h));
    return all;
  }
};

TEST_F(NvFileTest, DoubleColonIsStoredEscapedAndListedBack) {
  store("a::b", "payload");
  // On the host "::" is stored as "##", and the content appears in both directory trees. Callers
  // keep using the original name, also for listing and deleting.
  EXPECT_EQ("payload", readFile(at("RPSHD/REMMEM/a##b")));
  EXPECT_EQ("payload", readFile(at("RPSHDS/REMMEM/a##b")));
  EXPECT_EQ(std::vector<std::string>{"a::b"}, names());
  DmHandle h = open("/DATA=a::b");
  char buffer[16] = {};
  uint32_t count = 0;
  EXPECT_EQ(0, DmDeviceRead(h, buffer, sizeof buffer, &count));
  EXPECT_EQ("payload", std::string(buffer, count));
  EXPECT_EQ(0, DmDeviceClose(h));
  DmHandle device = open("");
  EXPECT_EQ(0, DmDeviceIoControl(device, DMIOCTL_NV_DELETEDATA, "a::b", 5, nullptr, 0, nullptr));
  EXPECT_FALSE(fs::exists(at("RPSHDS/REMMEM/a##b")));
  EXPECT_EQ(0, DmDeviceClose(device));
}

TEST_F(NvFileTest, OnlyModeCCreates) {
  DmHandle h = 0;
  // Only the exact text "C" creates: "CR", lower-case "c" and no mode at all fail to open, and
  // none leaves an entry behind.
  for (const char* text : {"/DATA=new /MODE=CR", "/DATA=new", "/DATA=new /MODE=c"})
    EXPECT_EQ(NVFILE_E_OPEN, DmDeviceOpen("REMMEM", text, &h)) << text;
  EXPECT_TRUE(names().empty());
  EXPECT_FALSE(fs::exists(at("RPSHD/REMMEM/new")));
}

TEST_F(NvFileTest, OffsetsMustLieInsideTheData) {
  DmHandle h = open("/DATA=blk /MODE=C");
  // While the length is 0 no offset lies inside the data, so even 0 is refused. With length 100
  // the valid range is 0 to 99.
  EXPECT_EQ(NVFILE_E_OFFSET, control(h, DMIOCTL_NV_SETDATAOFFSET, 0));
  ASSERT_EQ(0, control(h, DMIOCTL_NV_SETDATALENGTH, 100));
  for (uint32_t offset : {0u, 50u, 99u}) EXPECT_EQ(0, control(h, DMIOCTL_NV_SETDATAOFFSET, offset)) << offset;
  for (uint32_t offset : {100u, 0xFFFFFFFFu}) EXPECT_EQ(NVFILE_E_OFFSET, control(h, DMIOCTL_NV_SETDATAOFFSET, offset));
  // Values must be exactly 4 bytes: 2 are refused on input, and 8 are refused on output.
  uint16_t shortValue = 1;
  EXPECT_EQ(NVFILE_E_ARGUMENT, DmDeviceIoControl(h, DMIOCTL_NV_SETDATAOFFSET, &shortValue, 2, nullptr, 0, nullptr));
  EXPECT_EQ(NVFILE_E_ARGUMENT, DmDeviceIoControl(h, DMIOCTL_NV_SETDATALENGTH, &shortValue, 2, nullptr, 0, nullptr));
  uint64_t wide = 0;
  EXPECT_EQ(NVFILE_E_ARGUMENT, DmDeviceIoControl(h, DMIOCTL_NV_GETDATALENGTH, nullptr, 0, &wide, 8, nullptr));
  uint32_t length = 9;
  EXPECT_EQ(0, DmDeviceIoControl(h, DMIOCTL_NV_GETDATALENGTH, nullptr, 0, &length, 4, nullptr));
  // The length of 100 set above is not reported yet, as nothing has been written.
  EXPECT_EQ(0u, length);  // still pending creation
  for (uint32_t code = 0x1304; code <= 0x1320; ++code)
    EXPECT_EQ(NVFILE_E_NOT_SUPPORTED, DmDeviceIoControl(h, code, nullptr, 0, nullptr, 0, nullptr)) << code;
  EXPECT_EQ(0, DmDeviceClose(h));
}

TEST_F(NvFileTest, DeviceLevelControlsAndErrors) {
  store("one", "1");
  store("two", "22");
  DmHandle device = open("");
  char buffer[4];
  uint32_t count = 0;
  EXPECT_EQ(NVFILE_E_READ, DmDeviceRead(device, buffer, 4, &count));
  EXPECT_EQ(NVFILE_E_WRITE, DmDeviceWrite(device, buffer, 4, &count));
  // 41 characters and the terminating zero make 42 bytes, which is an argument error and not a
  // missing name.
  std::string tooLong(41, 'n');
  EXPECT_EQ(NVFILE_E_ARGUMENT,
            DmDeviceIoControl(device, DMIOCTL_NV_DELETEDATA, tooLong.c_str(), 42, nullptr, 0, nullptr));
  EXPECT_EQ(NVFILE_E_NO_DATA, DmDeviceIoControl(device, DMIOCTL_NV_DELETEDATA, "none", 5, nullptr, 0, nullptr));
  // An unterminated name is read only as far as its length.
  EXPECT_EQ(0, DmDeviceIoControl(device, DMIOCTL_NV_DELETEDATA, "onex", 3, nullptr, 0, nullptr));
  EXPECT_EQ(std::vector<std::string>{"two"}, names());
  // The name buffer must be larger than this; 40 bytes are refused although "two" would fit.
  char name[40];
  EXPECT_EQ(NVFILE_E_ARGUMENT, DmDeviceIoControl(device, DMIOCTL_NV_GETFIRSTDATA, nullptr, 0, name, 40, nullptr));
  NvDeviceInfo info;
  memset(&info, 0x55, sizeof info);
  EXPECT_EQ(0, DmDeviceIoControl(device, DMIOCTL_NV_GETINFO, nullptr, 0, &info, sizeof info, &count));
  EXPECT_EQ(info.second, info.secondCopy);
  EXPECT_EQ(0u, info.zero);
  EXPECT_EQ(NVFILE_E_ARGUMENT, DmDeviceIoControl(device, DMIOCTL_NV_GETINFO, nullptr, 0, &info, 24, nullptr));
  EXPECT_EQ(NVFILE_E_NOT_SUPPORTED, DmDeviceIoControl(device, DMIOCTL_NV_GETDATALENGTH, nullptr, 0, &count, 4, nullptr));
  EXPECT_EQ(0, DmDeviceIoControl(device, DMIOCTL_NV_CLEAR, nullptr, 0, nullptr, 0, nullptr));
  EXPECT_TRUE(names().empty());
  EXPECT_TRUE(tree(at("RPSHDS/REMMEM")).empty());
  // Clearing an already empty store succeeds as well.
  EXPECT_EQ(0, DmDeviceIoControl(device, DMIOCTL_NV_CLEAR, nullptr, 0, nullptr, 0, nullptr));
  EXPECT_EQ(0, DmDeviceClose(device));
}

TEST_F(NvFileTest, InstancesWithoutRepositoryRefuseOpens) {
  DmHandle instance = 0;
  // This instance has no repository attached, so both block and device opens fail, even with mode
  // C.
  ASSERT_EQ(0, DmDeviceInitByDriver("SPARE", "DdNvFile", "", &instance));
  DmHandle h = 0;
  EXPECT_EQ(NVFILE_E_OPEN, DmDeviceOpen("SPARE", "/DATA=x /MODE=C", &h));
  EXPECT_EQ(NVFILE_E_OPEN, DmDeviceOpen("SPARE", "", &h));
  // Another driver's instance context is no cell and must not be written.
  fs::create_directories(at("OTHER"));
  DmHandle foreign = 0;
  ASSERT_EQ(0, DmDeviceInitByDriver("OTHER", "DdNtFiLowio", "/DEVICE=./OTHER /RESTRICTED_ACCESS=0", &foreign));
  // The pointer only needs to be non-null, because the calls must refuse before using it. The last
  // call swaps the roles, with a valid instance and a null repository.
  NvRepository* anyRepository = reinterpret_cast<NvRepository*>(&h);
  EXPECT_FALSE(nvFileSetRepository(foreign, anyRepository));
  EXPECT_FALSE(nvFileSetRepository(0, anyRepository));
  EXPECT_FALSE(nvFileSetRepository(instance, nullptr));
}
