/*
 * Tests a queue of file operations kept as text in KoPas/nvBlock. kopasScriptAdd appends one entry
 * per call; kopasScriptRun carries the entries out in order and deletes the file, so a second run
 * finds nothing. The entries are words separated by blanks, so arguments that would break this
 * format must be refused when they are added.
 */
#include "nvmem/kopas.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "fs_fixture.h"

namespace {

using Scripts = fstest::Instance;
namespace fs = std::filesystem;

TEST_F(Scripts, QueuedEntriesRunInOrderAndTheScriptGoes) {
  dir.write("block.nvs", "old");
  dir.write("block.new", "new");
  // In this order the staged file lands and is then deleted; the other
  // order would leave it in place.
  ASSERT_TRUE(kopasScriptAdd(KOPAS_KIND_NVBLOCK, KOPAS_ACTION_NVBLOCK_WRITE, "block.nvs", "block.new"));
  ASSERT_TRUE(kopasScriptAdd(KOPAS_KIND_NVBLOCK, KOPAS_ACTION_NVBLOCK_REMOVE, "block.nvs", nullptr));
  // An entry has six words, so a missing second argument is stored as __unused__. The blank after
  // the last word lets the next entry follow directly.
  EXPECT_EQ(read(dir.path() / "KoPas" / "nvBlock"),
            "FP nvBlockWrite ARG1 block.nvs ARG2 block.new FP nvBlockRemove ARG1 block.nvs ARG2 __unused__ ");
  EXPECT_TRUE(kopasScriptRun(KOPAS_KIND_NVBLOCK));
  EXPECT_FALSE(fs::exists(dir.path() / "block.nvs"));
  EXPECT_FALSE(fs::exists(dir.path() / "block.new"));
  EXPECT_FALSE(fs::exists(dir.path() / "KoPas" / "nvBlock"));
  EXPECT_FALSE(kopasScriptRun(KOPAS_KIND_NVBLOCK));  // nothing left to do
}

TEST_F(Scripts, MalformedEntryStopsTheRunAndTheFileIsDeleted) {
  dir.write("a", "1");
  dir.write("b", "2");
  fs::create_directories(dir.path() / "KoPas");
  dir.write("KoPas/nvBlock",
            "FP nvBlockRemove ARG1 a ARG2 __unused__ XX nvBlockRemove ARG1 b ARG2 __unused__ ");
  // The first entry has already removed "a" when the XX is met, and the run still answers true.
  EXPECT_TRUE(kopasScriptRun(KOPAS_KIND_NVBLOCK));
  EXPECT_FALSE(fs::exists(dir.path() / "a"));
  EXPECT_TRUE(fs::exists(dir.path() / "b"));
  EXPECT_FALSE(fs::exists(dir.path() / "KoPas" / "nvBlock"));
}

TEST_F(Scripts, ArgumentsThatCannotBeReadBackAreRefused) {
  const std::string tooLong(256, 'x');
  EXPECT_FALSE(kopasScriptAdd(KOPAS_KIND_NVBLOCK, KOPAS_ACTION_NVBLOCK_REMOVE, "two words", nullptr));
  EXPECT_FALSE(kopasScriptAdd(KOPAS_KIND_NVBLOCK, KOPAS_ACTION_NVBLOCK_REMOVE, "tab\there", nullptr));
  EXPECT_FALSE(kopasScriptAdd(KOPAS_KIND_NVBLOCK, KOPAS_ACTION_NVBLOCK_REMOVE, "", nullptr));
  EXPECT_FALSE(kopasScriptAdd(KOPAS_KIND_NVBLOCK, KOPAS_ACTION_NVBLOCK_REMOVE, tooLong.c_str(), nullptr));
  EXPECT_FALSE(kopasScriptAdd(KOPAS_KIND_NVBLOCK, "noSuchAction", "a", nullptr));
  // The refusals come before the script is created, so not even an empty file is left.
  EXPECT_FALSE(fs::exists(dir.path() / "KoPas" / "nvBlock"));
}

}  // namespace
