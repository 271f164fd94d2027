// Error and exception names of the interpreter's and client's form.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "common/errornametable.h"
#include "common/failure.h"
#include "platform/base/lasterror.h"

namespace {

TEST(ErrorName, NamesCodes) {
  // The spellings are part of what is checked, odd ones included: "ERRO_EXE_..." for 218 and the
  // full stop that ends the name for 1637. Codes 35, 14081 and -1 show the answer for a gap, for
  // the first code past the table and for a negative number.
  struct Case {
    int32_t code;
    const char* name;
  } cases[] = {
      {0, "ERROR_SUCCESS"},
      {2, "ERROR_FILE_NOT_FOUND"},
      {10054, "WSAECONNRESET"},
      {35, "ERROR_UNDEFINED_CODE"},
      {-1, "ERROR_UNDEFINED_CODE"},
      {218, "ERRO_EXE_CANNOT_MODIFY_STRONG_SIGNED_BINARY"},
      {258, "WAIT_TIMEOUT"},
      {194, "ERROR_ITERATED_DATA_EXCEEDS_64k"},
      {1637, "ERROR_PATCH_PACKAGE_UNSUPPORTED."},
      {8586, "ERROR_DS_CR_IMPOSSIBLE_TO_VALIDATE"},
      {10093, "WSANOTINITIALISED"},
      {10110, "WSA_E_NO_MORE"},
      {14080, "ERROR_SXS_INVALID_ASSEMBLY_IDENTITY_ATTRIBUTE_NAME"},
      {14081, "ERROR_UNDEFINED_CODE"},
      {10001, "ERROR_UNDEFINED_CODE"},
  };
  for (const Case& c : cases) EXPECT_STREQ(ErrorName(c.code), c.name) << c.code;
}

// Expands a list of numbers and ranges: "0-2, 5" becomes 0, 1, 2 and 5. The text may hold only
// digits, dashes, commas and blanks, since strtol would not move past anything else and the loop
// would not end.
std::set<int32_t> CodesOf(const char* ranges) {
  std::set<int32_t> codes;
  for (const char* p = ranges; *p != '\0';) {
    char* end;
    long first = std::strtol(p, &end, 10);
    long last = first;
    // The second strtol starts after the dash and moves end past the upper bound, so the next
    // round begins at the separator.
    if (*end == '-') last = std::strtol(end + 1, &end, 10);
    for (long c = first; c <= last; ++c) codes.insert(static_cast<int32_t>(c));
    p = end;
    while (*p == ',' || *p == ' ') ++p;
  }
  return codes;
}

TEST(ErrorName, TableHoldsExactlyTheNamedCodesInOrder) {
  std::set<int32_t> expected = CodesOf(
      "0-34, 36, 38-39, 50-72, 80, 82-89, 100-114, 117-162, 164, 167, 170, 173-174, 180, "
      "182-183, 186-203, 205-210, 212, 214-218, 230-234, 240, 254-255, 258-259, 266-267, "
      "275-278, 282, 288, 298-303, 317-318, 487, 534-536, 994-999, 1001-1022, 1051-1084, "
      "1100-1132, 1140-1142, 1150-1173, 1175-1181, 1200-1271, 1273-1284, 1300-1338, 1340-1461, "
      "1500-1503, 1601-1645, 1700-1728, 1730, 1732-1737, 1739-1775, 1777-1832, 1898-1934, "
      "2000-2005, 2010-2022, 2108-2109, 2202, 2250, 2401-2402, 2404, 3000-3014, 4000-4006, "
      "4100, 4200-4214, 4300-4340, 4350-4352, 4390-4394, 4500, 5001-5054, 5056-5089, "
      "5890-5905, 6000-6016, 6118, 6200, 7001-7017, 7022-7025, 7035, 7037-7038, 7040-7042, "
      "7044-7045, 7049-7059, 8001-8017, 8200-8222, 8224-8262, 8301-8318, 8320-8613, "
      "9001-9010, 9016-9018, 9501-9505, 9551-9565, 9601-9621, 9651-9655, 9701-9719, "
      "9751-9753, 9801, 9851-9852, 9901-9905, 10004, 10009, 10013-10014, 10022, 10024, "
      "10035-10071, 10091-10093, 10101-10112, 11001-11031, 13000-13025, 13801-13820, 13822, "
      "13824-13879, 13881-13884, 14000-14080");
  ASSERT_EQ(kErrorNameCount, 1822);
  // Checking the size of the expanded list as well catches a slip in the ranges above before the
  // two sets are compared.
  ASSERT_EQ(expected.size(), 1822u);
  std::set<int32_t> named;
  for (int32_t i = 0; i < kErrorNameCount; ++i) {
    if (i > 0) {
      // Strictly rising codes mean the table is sorted and holds no code twice.
      EXPECT_LT(kErrorNameTable[i - 1].code, kErrorNameTable[i].code);
    }
    EXPECT_NE(std::string(kErrorNameTable[i].name), "");
    named.insert(kErrorNameTable[i].code);
  }
  // Comparing whole sets finds both a code missing from the table and one that should not be
  // there.
  EXPECT_EQ(named, expected);
  // The table can be right while the lookup misses an entry, so each code also goes through
  // ErrorName, including the first and the last.
  for (int32_t code : expected) {
    EXPECT_STRNE(ErrorName(code), "ERROR_UNDEFINED_CODE") << code;
  }
}

TEST(ErrorName, LastErrorNameAndErrorNameOf) {
  // LastErrorName takes no code and works from the thread's last error, so the test sets that
  // first.
  platform::SetLastError(5);
  EXPECT_STREQ(LastErrorName(), "ERROR_ACCESS_DENIED");
  EXPECT_STREQ(ErrorNameOf(10061), "WSAECONNREFUSED");
}

TEST(ExceptionName, NamesCodes) {
  // The codes are unsigned because values such as 0xC0000005 don't fit a signed 32-bit integer.
  // Zero and a code without a name both give "Unknown".
  struct Case {
    uint32_t code;
    const char* name;
  } cases[] = {
      {0xC0000005, "EXCEPTION_ACCESS_VIOLATION"},
      {0xC0000094, "EXCEPTION_INT_DIVIDE_BY_ZERO"},
      {0xC00000FD, "EXCEPTION_STACK_OVERFLOW"},
      {0x80000003, "EXCEPTION_BREAKPOINT"},
      {0xC000001D, "EXCEPTION_ILLEGAL_INSTRUCTION"},
      {0, "Unknown"},
      {0xC0000007, "Unknown"},
  };
  for (const Case& c : cases) EXPECT_STREQ(ExceptionName(c.code), c.name) << std::hex << c.code;
}

}  // namespace
