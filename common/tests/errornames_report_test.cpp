// Error names of the report programs' form: fewer codes, some named their own way.
#include <gtest/gtest.h>

#include <string>

#include "common/failure.h"

namespace {

TEST(ReportErrorName, NamesCodes) {
  // Several cases sit on either side of an edge, such as 1002 without a name and 1003 with one.
  // Some socket codes carry a hint after the symbol, and the whole text must match.
  struct Case {
    int32_t code;
    const char* name;
  } cases[] = {
      {0, "NO_ERROR"},
      {2, "ERROR_FILE_NOT_FOUND"},
      {35, "UNDEFINED_ERROR_CODE"},
      {-1, "UNDEFINED_ERROR_CODE"},
      {218, "UNDEFINED_ERROR_CODE"},
      {1002, "UNDEFINED_ERROR_CODE"},
      {1003, "ERROR_CAN_NOT_COMPLETE"},
      {1441, "ERROR_HWNDS_HAVE_DIFFERENT_PARENT"},
      {1731, "RPC_S_SERVER_OUT_OF_MEMORY"},
      {2138, "ERROR_NO_NETWORK"},
      {10001, "MAPI_USER_ABORT"},
      {10004, "WSAEINTR"},
      {10007, "UNDEFINED_ERROR_CODE"},
      {10026, "MAPI_E_NOT_SUPPORTED"},
      {10048, "WSAEADDRINUSE - SERVER already RUNNING?"},
      {10054, "WSAECONNRESET - SERVER DOWN or COMMUNICATIONS FAULT"},
      {10061, "WSAECONNREFUSED - Server task not running?"},
      {10101, "UNDEFINED_ERROR_CODE"},
      {11004, "WSANO_DATA"},
  };
  for (const Case& c : cases) EXPECT_STREQ(ErrorName(c.code), c.name) << c.code;
}

TEST(ReportErrorName, NamesExactly633Codes) {
  int named = 0;
  // The samples above can't notice a code that was added or dropped elsewhere, but this count can.
  // It covers codes from -10 to 19999, and adding or removing a name there means changing the
  // total.
  for (int32_t code = -10; code < 20000; ++code)
    if (std::string(ErrorName(code)) != "UNDEFINED_ERROR_CODE") ++named;
  EXPECT_EQ(named, 633);
}

}  // namespace
