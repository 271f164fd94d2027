// ErrorName and ExceptionName: symbolic names of error and exception codes. The report
// programs' form names fewer codes, a few of them differently.
#include <algorithm>
#include <iterator>

#include "common/configuration.h"
#include "common/errornametable.h"
#include "common/failure.h"
#include "platform/base/lasterror.h"

namespace {

// Turns numeric codes into printable names by searching constant tables. Error codes take one of
// two routes, picked at compile time from kLibraryConfiguration: the report configuration first
// asks whether the code lies in a listed range, then tries its own small table and falls back to
// the common one, while the other configurations search the common table directly. Exception codes
// have their own table and a plain scan. The inner lookups return null for an unknown code, and
// the public functions turn that null into a fixed text.
struct CodeRange {
  // Both ends belong to the range, so a single code is written with first equal to last, as in
  // {36, 36}.
  int32_t first;
  int32_t last;
};

// The codes the report programs' form names.
constexpr CodeRange kReportCodes[] = {
    {0, 34},        {36, 36},       {38, 39},       {50, 72},       {80, 80},
    {82, 89},       {100, 114},     {117, 162},     {164, 164},     {167, 167},
    {170, 170},     {173, 174},     {180, 180},     {182, 183},     {186, 203},
    {205, 210},     {212, 212},     {214, 215},     {230, 234},     {240, 240},
    {254, 255},     {259, 259},     {266, 267},     {275, 278},     {282, 282},
    {288, 288},     {298, 298},     {317, 317},     {487, 487},     {534, 536},
    {994, 999},     {1001, 1001},   {1003, 1003},   {1007, 1022},   {1051, 1078},
    {1100, 1131},   {1200, 1221},   {1300, 1338},   {1340, 1394},   {1400, 1449},
    {1500, 1503},   {1700, 1728},   {1730, 1737},   {1739, 1753},   {1755, 1757},
    {1759, 1762},   {1764, 1816},   {1898, 1900},   {2138, 2138},   {2202, 2202},
    {2250, 2250},   {2401, 2401},   {2404, 2404},   {6118, 6118},   {10001, 10006},
    {10008, 10026}, {10035, 10071}, {10091, 10093}, {11001, 11004},
};

// Where the report programs' form names a code differently from the common table, or
// names one the common table lacks (the Simple MAPI errors among them).
constexpr ErrorNameEntry kReportNames[] = {
    {0, "NO_ERROR"},
    {1441, "ERROR_HWNDS_HAVE_DIFFERENT_PARENT"},
    {1731, "RPC_S_SERVER_OUT_OF_MEMORY"},
    {1776, "RPC_X_SS_CONTEXT_MISMATCH"},
    {2138, "ERROR_NO_NETWORK"},
    {10001, "MAPI_USER_ABORT"},
    {10002, "MAPI_E_FAILURE"},
    {10003, "MAPI_E_LOGIN_FAILURE"},
    {10005, "MAPI_E_INSUFFICIENT_MEMORY"},
    {10006, "MAPI_E_ACCESS_DENIED"},
    {10008, "MAPI_E_TOO_MANY_SESSIONS"},
    {10010, "MAPI_E_TOO_MANY_RECIPIENTS"},
    {10011, "MAPI_E_ATTACHMENT_NOT_FOUND"},
    {10012, "MAPI_E_ATTACHMENT_OPEN_FAILURE"},
    {10015, "MAPI_E_BAD_RECIPTYPE"},
    {10016, "MAPI_E_NO_MESSAGES"},
    {10017, "MAPI_E_INVALID_MESSAGE"},
    {10018, "MAPI_E_TEXT_TOO_LARGE"},
    {10019, "MAPI_E_INVALID_SESSION"},
    {10020, "MAPI_E_TYPE_NOT_SUPPORTED"},
    {10021, "MAPI_E_AMBIGUOUS_RECIPIENT"},
    {10023, "MAPI_E_NETWORK_FAILURE"},
    {10025, "MAPI_E_INVALID_RECIPS"},
    {10026, "MAPI_E_NOT_SUPPORTED"},
    {10048, "WSAEADDRINUSE - SERVER already RUNNING?"},
    {10054, "WSAECONNRESET - SERVER DOWN or COMMUNICATIONS FAULT"},
    {10061, "WSAECONNREFUSED - Server task not running?"},
};

// The casts are needed because these codes exceed INT32_MAX and brace initialization refuses a
// narrowing constant. 0xC0000005, for example, is stored as -1073741819, and ExceptionName casts
// it back before comparing.
constexpr ErrorNameEntry kExceptionNames[] = {
    {static_cast<int32_t>(0x80000001), "EXCEPTION_GUARD_PAGE"},
    {static_cast<int32_t>(0x80000002), "EXCEPTION_DATATYPE_MISALIGNMENT"},
    {static_cast<int32_t>(0x80000003), "EXCEPTION_BREAKPOINT"},
    {static_cast<int32_t>(0x80000004), "EXCEPTION_SINGLE_STEP"},
    {static_cast<int32_t>(0xC0000005), "EXCEPTION_ACCESS_VIOLATION"},
    {static_cast<int32_t>(0xC0000006), "EXCEPTION_IN_PAGE_ERROR"},
    {static_cast<int32_t>(0xC0000008), "EXCEPTION_INVALID_HANDLE"},
    {static_cast<int32_t>(0xC000001D), "EXCEPTION_ILLEGAL_INSTRUCTION"},
    {static_cast<int32_t>(0xC0000025), "EXCEPTION_NONCONTINUABLE_EXCEPTION"},
    {static_cast<int32_t>(0xC0000026), "EXCEPTION_INVALID_DISPOSITION"},
    {static_cast<int32_t>(0xC000008C), "EXCEPTION_ARRAY_BOUNDS_EXCEEDED"},
    {static_cast<int32_t>(0xC000008D), "EXCEPTION_FLT_DENORMAL_OPERAND"},
    {static_cast<int32_t>(0xC000008E), "EXCEPTION_FLT_DIVIDE_BY_ZERO"},
    {static_cast<int32_t>(0xC000008F), "EXCEPTION_FLT_INEXACT_RESULT"},
    {static_cast<int32_t>(0xC0000090), "EXCEPTION_FLT_INVALID_OPERATION"},
    {static_cast<int32_t>(0xC0000091), "EXCEPTION_FLT_OVERFLOW"},
    {static_cast<int32_t>(0xC0000092), "EXCEPTION_FLT_STACK_CHECK"},
    {static_cast<int32_t>(0xC0000093), "EXCEPTION_FLT_UNDERFLOW"},
    {static_cast<int32_t>(0xC0000094), "EXCEPTION_INT_DIVIDE_BY_ZERO"},
    {static_cast<int32_t>(0xC0000095), "EXCEPTION_INT_OVERFLOW"},
    {static_cast<int32_t>(0xC0000096), "EXCEPTION_PRIV_INSTRUCTION"},
    {static_cast<int32_t>(0xC00000FD), "EXCEPTION_STACK_OVERFLOW"},
};

// Binary search over [first, last), which must be sorted by ascending code; an entry added out of
// order can hide itself or its neighbours.
const char* FindName(const ErrorNameEntry* first, const ErrorNameEntry* last, int32_t code) {
  const ErrorNameEntry* found = std::lower_bound(
      first, last, code, [](const ErrorNameEntry& entry, int32_t c) { return entry.code < c; });
  // lower_bound stops at the first entry not below the code, which may be the end or a larger
  // code, so both are tested, the end first. In kReportNames, 10004 stops at 10005 and gives null.
  return found != last && found->code == code ? found->name : nullptr;
}

// The table is declared without a size, so its end has to come from kErrorNameCount.
const char* CommonName(int32_t code) {
  return FindName(kErrorNameTable, kErrorNameTable + kErrorNameCount, code);
}

// A linear scan, so the ranges need no particular order. Code 35 falls between {0, 34} and {36,
// 36} and is refused, as is any negative code.
bool IsReportCode(int32_t code) {
  return std::any_of(std::begin(kReportCodes), std::end(kReportCodes),
                     [code](CodeRange range) { return code >= range.first && code <= range.last; });
}

const char* ReportName(int32_t code) {
  // The range test comes first, so a code outside the ranges stays unnamed even when the common
  // table knows it.
  if (!IsReportCode(code)) return nullptr;
  // The form's own wording wins over the common table. Code 10004 passes the range {10001, 10006}
  // but has no entry here, so it goes on to CommonName.
  const char* own = FindName(std::begin(kReportNames), std::end(kReportNames), code);
  return own != nullptr ? own : CommonName(code);
}

}  // namespace

const char* ErrorName(int32_t code) {
  // The two configurations also differ in the text for an unknown code. Both branches must compile
  // in every configuration, since this is not a template.
  if constexpr (kLibraryConfiguration == LibraryConfiguration::kReport) {
    const char* name = ReportName(code);
    return name != nullptr ? name : "UNDEFINED_ERROR_CODE";
  } else {
    const char* name = CommonName(code);
    return name != nullptr ? name : "ERROR_UNDEFINED_CODE";
  }
}

// Reads the last error at the moment of the call, so call it before anything else that may set a
// new one.
const char* LastErrorName() { return ErrorName(static_cast<int32_t>(platform::GetLastError())); }

const char* ErrorNameOf(int32_t code) { return ErrorName(code); }

// Compares as unsigned, which undoes the signed storage of the table; the scan does not depend on
// the table's order.
const char* ExceptionName(uint32_t code) {
  for (const ErrorNameEntry& entry : kExceptionNames)
    if (static_cast<uint32_t>(entry.code) == code) return entry.name;
  return "Unknown";
}
