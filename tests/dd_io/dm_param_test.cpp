/*
 * Runs the readers of "/KEY=value" parameter texts over many small texts and compares what comes
 * back. Most cases are rows of one table: a row picks a text, a key and a reader, and read() turns
 * the result into a string so that numbers, booleans and texts share a single comparison. The
 * remaining tests cover what a row cannot express: pointers into the text, zero sizes and null
 * buffers, strings taken from a kernel partition, and the style check. Of these, only the
 * partition test needs the kernel initialised first.
 */
#include "dd_io/dm_param.h"

#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "kernel/base/kores.h"
#include "kernel/rtk_object.h"

namespace {

enum class Reader { Num, Bool, Str, Quoted };

struct Case {
  const char* text;
  const char* key;
  Reader reader;
  uint32_t defaultValue;  // Num and Bool
  const char* expected;   // Num and Bool: the number; Str: the text, null = untouched
};

// No text in the table contains 777, so this number in a result shows that the reader fell back to
// its default.
constexpr uint32_t kDefault = 777;

// Booleans are printed as numbers, which makes their normalisation visible: "/OTHER=1" with key
// DIRECT and default 2 has to come back as "1", not as "2".
std::string read(const Case& c) {
  switch (c.reader) {
    case Reader::Num: return std::to_string(ParseNumParameter(c.text, c.key, c.defaultValue));
    case Reader::Bool: return std::to_string(ParseBoolParameter(c.text, c.key, c.defaultValue));
    case Reader::Str:
    case Reader::Quoted: {
      char buffer[8];
      // The buffer starts with a known text so that "left untouched" and "emptied" differ: a
      // missing key keeps "old", while the flag "/NAME" leaves "".
      strcpy(buffer, "old");
      (c.reader == Reader::Str ? ParseStrParameter : ParseQuotedStrParameter)(c.text, c.key, buffer, sizeof buffer);
      return buffer;
    }
  }
  // Every enumerator returns inside the switch; this gives the function a result on the path
  // behind it.
  return "";
}

// Buffers are 8 bytes: seven characters reach the caller.
const Case kCases[] = {
    // keys are compared over their full length
    {"/BD=57600 /PA=N", "BD", Reader::Num, kDefault, "57600"},
    {"/BD=57600 /PA=N", "B", Reader::Num, kDefault, "777"},
    {"/BD=1 /B=2", "B", Reader::Num, kDefault, "2"},
    {"/PA=N", "PA", Reader::Str, 0, "N"},
    {"/pa=1", "PA", Reader::Num, kDefault, "777"},
    // numbers: hexadecimal only after 0x, never octal
    {"/PA=0x20", "PA", Reader::Num, kDefault, "32"},
    {"/PA=20", "PA", Reader::Num, kDefault, "20"},
    {"/PA=020", "PA", Reader::Num, kDefault, "20"},
    {"/PA=0X1f", "PA", Reader::Num, kDefault, "31"},
    {"/PA=12abc", "PA", Reader::Num, kDefault, "12"},
    {"/PA=1e5", "PA", Reader::Num, kDefault, "1"},
    {"/PA=-1", "PA", Reader::Num, kDefault, "4294967295"},
    {"/PA=-0x10", "PA", Reader::Num, kDefault, "4294967280"},
    {"/PA=99999999999", "PA", Reader::Num, kDefault, "4294967295"},
    {"/PA=abc", "PA", Reader::Num, kDefault, "777"},
    {"/PA=", "PA", Reader::Num, kDefault, "777"},
    {"/PA= \t", "PA", Reader::Num, kDefault, "777"},
    {"/PA= /X=1", "PA", Reader::Num, kDefault, "777"},
    {"/PA", "PA", Reader::Num, kDefault, "777"},
    {"/PA=\t 5", "PA", Reader::Num, kDefault, "5"},
    // a value that begins with "/" is a value unless it looks like an item
    {"/A=/x", "A", Reader::Str, 0, "/x"},
    {"/A= /=b", "A", Reader::Str, 0, "/=b"},
    {"/A= /B=1", "A", Reader::Str, 0, nullptr},
    // booleans
    {"/DIRECT", "DIRECT", Reader::Bool, 0, "1"},
    {"/X=1 /DIRECT /Y=2", "DIRECT", Reader::Bool, 0, "1"},
    {"/DIRECT=FALSE", "DIRECT", Reader::Bool, 1, "0"},
    {"/DIRECT=false /X", "DIRECT", Reader::Bool, 1, "0"},
    {"/DIRECT=TRUE", "DIRECT", Reader::Bool, 0, "1"},
    {"/DIRECT=true", "DIRECT", Reader::Bool, 0, "1"},
    {"/DIRECT=0", "DIRECT", Reader::Bool, 1, "0"},
    {"/DIRECT=010", "DIRECT", Reader::Bool, 0, "1"},
    {"/DIRECT=0x0", "DIRECT", Reader::Bool, 1, "0"},
    {"/DIRECT=TRUEX", "DIRECT", Reader::Bool, 0, "0"},
    {"/DIRECT=TRUEX", "DIRECT", Reader::Bool, 5, "1"},
    {"/DIRECT=True", "DIRECT", Reader::Bool, 0, "0"},
    {"/OTHER=1", "DIRECT", Reader::Bool, 0, "0"},
    {"/OTHER=1", "DIRECT", Reader::Bool, 2, "1"},
    // strings: cut to the buffer, untouched when missing, empty for a flag
    {"/NAME=TASKCLASS1", "NAME", Reader::Str, 0, "TASKCLA"},
    {"/OTHER=X", "NAME", Reader::Str, 0, nullptr},
    {"/NAME", "NAME", Reader::Str, 0, ""},
    {"/NAME /X=1", "NAME", Reader::Quoted, 0, ""},
    // quotes
    {"/PATH=\"C:/a b\" /X=1", "PATH", Reader::Quoted, 0, "C:/a b"},
    {"/PATH=\"C:/a b\" /X=1", "PATH", Reader::Str, 0, "\"C:/a"},
    {"/PATH=\"C:/a b", "PATH", Reader::Quoted, 0, "C:/a b"},
    {"/PATH=plain /X=1", "PATH", Reader::Quoted, 0, "plain"},
    {"/PATH=\"C:/a b\" /X=1", "X", Reader::Num, kDefault, "1"},
    // a key is never found inside another item's value, quoted or not
    {"/A=\"x /B=1\" /B=2", "B", Reader::Num, kDefault, "2"},
    {"/A= \"x /B=1\" /B=2", "B", Reader::Num, kDefault, "2"},
    {"/A=\"x /B=1\"", "B", Reader::Num, kDefault, "777"},
    {"/A=x/B=1 /C=3", "B", Reader::Num, kDefault, "777"},
    {"/PATH=C:/B=1 /B=2", "B", Reader::Num, kDefault, "2"},
    {"/A=\"x\" /B=4", "B", Reader::Num, kDefault, "4"},
    {"\t/B=6", "B", Reader::Num, kDefault, "6"},
};

// Two rows reach 4294967295 in different ways: "-1" wraps modulo 2^32, while 99999999999 is
// clamped to the largest 32-bit value. "-0x10" wraps too, to 2^32 - 16 = 4294967280.
TEST(ParameterText, EdgeCases) {
  for (const Case& c : kCases) {
    // A null expectation is replaced by the text read() puts into the buffer beforehand, so an
    // untouched buffer passes through the same comparison as a value.
    std::string expected = c.expected != nullptr ? c.expected : "old";
    EXPECT_EQ(expected, read(c)) << "text [" << c.text << "] key " << c.key;
  }
}

TEST(ParameterText, FindPointsIntoTheText) {
  const char* text = "/A=12 /F /B=x";
  // The result points at the value's first character. Counting from 0, "/A=" takes offsets 0 to 2,
  // so "12" begins at 3; "/B=" begins at 9 and its value at 12.
  EXPECT_EQ(text + 3, ParseFindParameter(text, "A"));
  EXPECT_EQ(text + 8, ParseFindParameter(text, "F"));  // behind a flag's key
  EXPECT_EQ(text + 12, ParseFindParameter(text, "B"));
  EXPECT_EQ(nullptr, ParseFindParameter(text, "C"));
  EXPECT_EQ(nullptr, ParseFindParameter(nullptr, "A"));
  EXPECT_EQ(nullptr, ParseFindParameter(text, nullptr));
  EXPECT_EQ(kDefault, ParseNumParameter(nullptr, "A", kDefault));
}

TEST(ParameterText, SizeZeroAndNullBuffersAreLeftAlone) {
  char buffer[4] = "abc";
  // With size 0 not even a terminating zero may be stored, so "abc" has to survive both readers.
  ParseStrParameter("/A=xyz", "A", buffer, 0);
  ParseQuotedStrParameter("/A=xyz", "A", buffer, 0);
  EXPECT_STREQ("abc", buffer);
  // There is nothing to compare after this call; it only has to return without writing through the
  // null pointer.
  ParseStrParameter("/A=xyz", "A", nullptr, 8);
  // One byte has room for the terminating zero alone, so "xyz" is cut to an empty string.
  ParseStrParameter("/A=xyz", "A", buffer, 1);
  EXPECT_STREQ("", buffer);
}

TEST(ParameterText, SharedStringIsTheValueUpToWhiteSpace) {
  ASSERT_EQ(0, RtkKernelInit());
  kostrpart* part = koresGetStrPart("test");
  ASSERT_NE(nullptr, part);
  char* value = ParseSharedStrParameter(part, "/IF=ETH1 /X=1", "IF");
  ASSERT_NE(nullptr, value);
  EXPECT_STREQ("ETH1", value);
  // A key without a value still yields an allocated, empty string. Null is kept for a missing key,
  // so callers can tell the two apart and must free the empty one as well.
  char* flag = ParseSharedStrParameter(part, "/IF", "IF");
  ASSERT_NE(nullptr, flag);
  EXPECT_STREQ("", flag);
  EXPECT_EQ(nullptr, ParseSharedStrParameter(part, "/X=1", "IF"));
  // The returned strings belong to the caller, who gives them back to the partition they were
  // taken from.
  EXPECT_EQ(0, kostrpartFree(part, value));
  EXPECT_EQ(0, kostrpartFree(part, flag));
}

// Accepted are an empty text, a text that begins with an item, and a leading word followed by an
// item. A word with no item behind it is refused, and so is null.
TEST(ParameterText, VerifyStyle) {
  EXPECT_EQ(1, ParseVerifyQvxStyleParameter(""));
  EXPECT_EQ(1, ParseVerifyQvxStyleParameter("/X=1"));
  EXPECT_EQ(1, ParseVerifyQvxStyleParameter("IF1 /X"));
  EXPECT_EQ(0, ParseVerifyQvxStyleParameter("IF1"));
  EXPECT_EQ(0, ParseVerifyQvxStyleParameter(nullptr));
}

}  // namespace
