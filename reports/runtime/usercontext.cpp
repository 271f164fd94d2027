// The user's context of a report run, its parameter ranges and the range tests.
#include "reports/runtime/usercontext.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>

#include "common/failure.h"
#include "platform/base/bytes.h"
#include "platform/processes/environment.h"
#include "reports/runtime/numbers.h"
#include "reports/runtime/output.h"
#include "reports/runtime/pages.h"
#include "reports/runtime/recordaccess.h"
#include "reports/runtime/recordreaders.h"
#include "reports/runtime/texts.h"

namespace {

// Loads a user's records into one shared UserContext and the reader context, then tests the reader
// buffers against ranges held in the user's parameter record. CheckAuthority has to answer 1
// first, because the range functions work on the parameters it loads. DefaultParameterRanges then
// closes open upper bounds in place, so that the Match functions can compare without a special
// case for a missing bound. Several of those functions also rewrite the field they test, and later
// users of the same buffer see the changed value.
constexpr int32_t kCompanyNameKey = 76;
constexpr int32_t kToPeriod = 138;

// Signed byte comparison of two fields of n bytes.
int CompareField(const uint8_t* a, const uint8_t* b, int32_t n) {
  // Signed order puts bytes from 0x80 up below the blank: 0xE9 counts as -23 against 32. Replacing
  // this with memcmp would change which values fall inside a range.
  for (int32_t i = 0; i < n; ++i) {
    const auto x = static_cast<int8_t>(a[i]);
    const auto y = static_cast<int8_t>(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

bool FieldAboveBlanks(const uint8_t* field, int32_t n) {
  // The first byte that is not a blank decides: two blanks and an "A" give true, while a
  // NUL-filled field gives false because 0 is below 32.
  for (int32_t i = 0; i < n; ++i) {
    const auto c = static_cast<int8_t>(field[i]);
    if (c != ' ') return c > ' ';
  }
  return false;
}

void Blank(uint8_t* field, int32_t n) { std::memset(field, ' ', static_cast<size_t>(n)); }

int32_t ReadAuthority() {
  const std::optional<std::string> text = platform::GetEnvironmentVariable("Authority");
  return text ? TextToInt(text->c_str(), static_cast<int32_t>(text->size())) : 0;
}

// The key padded into a NUL-ended 56-byte key text.
struct KeyText {
  char bytes[kUserKeyWidth + 1] = {};
  explicit KeyText(const char* from, int32_t n) {
    std::memset(bytes, ' ', kUserKeyWidth);
    // The copy is not bounded, so n must be at most 56; the 57th byte stays zero and ends the key.
    std::memcpy(bytes, from, static_cast<size_t>(n));
  }
};

// Looks the key up and reads the record into the buffer; absent, the buffer is zeroed.
uint32_t LoadRecord(const KeyText& key, uint8_t* buffer, int32_t size) {
  const uint32_t address = LookupKey(key.bytes);
  if (address == 0) {
    // FieldAboveBlanks is false for zeros, so a missing parameter record acts like one whose
    // ranges are all open.
    ZeroFill(buffer, size);
  } else {
    GetRecord(buffer, address, size);
  }
  return address;
}

void SetAccountPeriod(const char* period) {
  std::memset(AccountPeriod, ' ', kAccountPeriodWidth);
  // Copying starts at the period's third byte, so a period beginning "2001" gives a leading "0",
  // which the next step turns into the letter "O".
  for (int32_t i = 0; i < kAccountPeriodWidth && period[2 + i] != '\0'; ++i) AccountPeriod[i] = period[2 + i];
  if (AccountPeriod[0] == '0') AccountPeriod[0] = 'O';
}

void PrintRefusal(int32_t have, int32_t need) {
  OutFont("Arial Bold", 18);
  PrintText("Your level of authority ");
  IntToText(have);
  PrintText(" is less than that required: ");
  IntToText(need);
  NewLine();
}

// A range of the parameter record: from and to at their offsets, the width, and the "z"
// fill of an open to-field (the rest of the width blank).
struct Range {
  int32_t from;
  int32_t to;
  int32_t width;
  int32_t highFill;
};

constexpr Range kNameAddress{764, 776, 12, 12};
constexpr Range kJobs{788, 800, 12, 12};
constexpr Range kTerritory{340, 352, 12, 12};
constexpr Range kEmployees{740, 752, 12, 12};
constexpr Range kAccounts{84, 96, 12, 12};
constexpr Range kSubs{108, 120, 12, 12};
constexpr Range kCustomers{252, 264, 12, 12};
constexpr Range kSuppliers{276, 288, 12, 12};
constexpr Range kProducts{172, 188, 16, 12};
constexpr Range kGroups{204, 216, 12, 12};
constexpr Range kLedgers{60, 72, 12, 12};
constexpr Range kCategories{300, 308, 8, 8};
constexpr Range kTurnover{376, 388, 12, 8};
constexpr Range kPeriods{132, 138, 6, 6};
constexpr Range kDocuments{432, 444, 12, 6};
constexpr Range kBatches{456, 464, 8, 6};
constexpr Range kSalesExecs{316, 328, 12, 12};
constexpr Range kPostCodes{364, 370, 6, 6};
constexpr int32_t kFromDate = 424;
constexpr int32_t kToDate = 428;

// In the order they are completed.
constexpr Range kTextRanges[] = {kNameAddress, kJobs, kTerritory, kEmployees, kAccounts, kSubs, kCustomers,
                                 kSuppliers, kProducts, kGroups, kLedgers, kCategories, kTurnover, kPeriods,
                                 kDocuments};
constexpr Range kLaterTextRanges[] = {kBatches, kSalesExecs, kPostCodes};

void CompleteRange(const Range& range) {
  uint8_t* parameters = UserState().parameters;
  uint8_t* to = parameters + range.to;
  // Copying the from-field makes both bounds equal, which MatchRange treats as a pattern: from
  // "A10?" with a blank to-field selects by wild card. The second test below catches the case
  // where the from-field was open too.
  if (!FieldAboveBlanks(to, range.width)) std::memcpy(to, parameters + range.from, static_cast<size_t>(range.width));
  if (!FieldAboveBlanks(to, range.width)) {
    // The fill can be shorter than the field, so the rest is blanked first: an open product bound
    // becomes twelve "z" and four blanks.
    Blank(to, range.width);
    std::memset(to, 'z', static_cast<size_t>(range.highFill));
  }
}

void CompleteDates() {
  uint8_t* parameters = UserState().parameters;
  // Read as signed, so a stored value with the top bit set counts as not given, just like zero.
  int32_t to = static_cast<int32_t>(platform::bytes::GetU32(parameters + kToDate));
  if (to <= 0) to = static_cast<int32_t>(platform::bytes::GetU32(parameters + kFromDate));
  if (to <= 0) to = 2147483647;
  platform::bytes::PutU32(parameters + kToDate, static_cast<uint32_t>(to));
}

// The value of `width` bytes against the range of `width` bytes: the pattern rule when from
// equals to ("#" a wild card too when asked), else from <= value <= to.
int32_t MatchRange(const uint8_t* value, const Range& range, bool hashWild) {
  const uint8_t* from = UserState().parameters + range.from;
  const uint8_t* to = UserState().parameters + range.to;
  // The pattern covers the full width, padding included: "AB?" in both bounds matches "ABC" but
  // not "ABCD", whose fourth byte would have to be a blank. When the bounds differ, "?" and "#"
  // are ordinary characters.
  if (std::memcmp(from, to, static_cast<size_t>(range.width)) == 0) {
    for (int32_t i = 0; i < range.width; ++i) {
      const bool wild = from[i] == '?' || (hashWild && from[i] == '#');
      if (!wild && from[i] != value[i]) return 0;
    }
    return 1;
  }
  return CompareField(from, value, range.width) <= 0 && CompareField(value, to, range.width) <= 0 ? 1 : 0;
}

// A field not above blanks (NUL-filled) reads as blanks.
void NormaliseField(uint8_t* field, int32_t n) {
  // Without this a NUL-filled field would compare below a blank from-field and fail a range that
  // is open at the bottom.
  if (!FieldAboveBlanks(field, n)) Blank(field, n);
}

// Record offsets of the fields the range tests read.
constexpr int32_t kProductGroup = 116;
constexpr int32_t kParentGroup = 220;
constexpr int32_t kNameCategory = 332;
constexpr int32_t kNamePostCode = 210;
constexpr int32_t kDebtorCategory = 93;
constexpr int32_t kDebtorCategories[] = {282, 290};
constexpr int32_t kDebtorSalesExec = 118;
constexpr int32_t kDebtorTurnover = 142;

}  // namespace

UserContext& UserState() {
  static UserContext context;
  return context;
}

void ReadUserKey(char key[kUserKeyWidth]) {
  const std::string text = platform::GetEnvironmentVariable("UserKey").value_or("");
  std::memset(key, ' ', kUserKeyWidth);
  std::memcpy(key, text.data(), std::min(text.size(), static_cast<size_t>(kUserKeyWidth)));
  for (int32_t i = 0; i < kUserKeyWidth; ++i) {
    if (static_cast<int8_t>(key[i]) < ' ') key[i] = ' ';
  }
}

int32_t CheckAuthority() {
  UserContext& state = UserState();
  state.userAuthority = ReadAuthority();
  if (state.userAuthority < state.requiredAuthority) {
    PrintRefusal(state.userAuthority, state.requiredAuthority);
    return 0;
  }
  ReadUserKey(state.userKey);
  const KeyText userKey(state.userKey, kUserKeyWidth);
  // LoadRecord has zeroed the missing user; putting the key back at offset 4 still supplies the
  // group and company that are copied from offsets 4 and 6 below.
  if (LoadRecord(userKey, state.user, kUserSize) == 0) std::memcpy(state.user + 4, state.userKey, kUserKeyWidth);

  KeyText parametersKey = userKey;
  std::memcpy(parametersKey.bytes + 4, "FB", 2);
  LoadRecord(parametersKey, state.parameters, kUserParametersSize);

  uint8_t* period = state.user + kUserPeriod;
  // This is the to-field of kPeriods, read as stored and before any completion, so an open bound
  // cannot bring a "z" fill into the period.
  if (!FieldAboveBlanks(period, kPeriodWidth)) std::memcpy(period, state.parameters + kToPeriod, kPeriodWidth);
  SetAccountPeriod(reinterpret_cast<const char*>(period));

  // The working group and company come first: the company's name is read with them.
  ReaderContext& readers = ReaderState();
  std::memcpy(readers.group, state.user + 4, 2);
  std::memcpy(readers.company, state.user + 6, 2);
  std::memcpy(state.period, period, kPeriodWidth);
  readers.productNesting = 0;

  KeyText companyKey("    01", 6);
  // The key is four blanks, "01" and the first four bytes of the user key: a user key starting
  // "G1C1" looks up "    01G1C1" padded with blanks.
  std::memcpy(companyKey.bytes + 6, state.userKey, 4);
  const uint32_t companyAddress = LookupKey(companyKey.bytes);
  if (companyAddress == 0) FatalError("Cannot find CompanyData");
  GetRecord(readers.companyData, companyAddress, kCompanyDataSize);
  char nameKey[13] = {};
  std::memcpy(nameKey, readers.companyData + kCompanyNameKey, 12);
  ReadNameAddress(nameKey);
  // The name comes from the shared NameAddress buffer, so it has to be copied before another
  // record is read into it.
  std::memcpy(CompanyName, ReaderBuffer(Reader::NameAddress) + 60, kCompanyNameWidth);

  KeyText smtpKey(readers.group, 2);
  std::memcpy(smtpKey.bytes + 2, readers.company, 2);
  std::memcpy(smtpKey.bytes + 4, "GD", 2);
  std::memcpy(smtpKey.bytes + 6, state.userKey + 6, 12);
  state.smtpAddress = LookupKey(smtpKey.bytes);
  if (state.smtpAddress != 0) GetRecord(state.smtpSettings, state.smtpAddress, kSmtpSettingsSize);
  return 1;
}

void ReportInit() {
  UserContext& state = UserState();
  state.parameterSet = 0;
  // The end pointer is exclusive: flags 0-13 and 59-63 keep their values.
  std::fill(state.flags + 14, state.flags + 59, 0);
}

void DefaultParameterRanges() {
  for (const Range& range : kTextRanges) CompleteRange(range);
  CompleteDates();
  for (const Range& range : kLaterTextRanges) CompleteRange(range);
}

int32_t MatchGroup() {
  uint8_t* group = ReaderBuffer(Reader::Product) + kProductGroup;
  char code[13] = {};
  std::memcpy(code, group, 12);
  ReadGroupMaster(code);
  const uint8_t* parent = ReaderBuffer(Reader::GroupMaster) + kParentGroup;
  const bool parentSwitch = platform::bytes::GetU32(UserState().parameters + kParentGroupSwitch) != 0;
  if (parentSwitch && FieldAboveBlanks(parent, 12)) {
    // One call climbs one level and overwrites the product's group. Calling again without reading
    // the product afresh would start from the parent and could climb to the parent's own parent.
    std::memcpy(group, parent, 12);
  }
  NormaliseField(group, 12);
  return MatchRange(group, kGroups, false);
}

int32_t MatchCategory() {
  uint8_t* category = ReaderBuffer(Reader::NameAddress) + kNameCategory;
  NormaliseField(category, 8);
  return MatchRange(category, kCategories, true);
}

int32_t MatchDebtorCategory() {
  const uint8_t* debtor = ReaderBuffer(Reader::Debtor);
  // MatchCategory tests the NameAddress buffer, so the debtor's category replaces the one held
  // there and stays after the call.
  std::memcpy(ReaderBuffer(Reader::NameAddress) + kNameCategory, debtor + kDebtorCategory, 8);
  if (MatchCategory() == 1) return 1;
  const uint8_t* from = UserState().parameters + kCategories.from;
  const uint8_t* to = UserState().parameters + kCategories.to;
  for (int32_t offset : kDebtorCategories) {
    // No wild cards apply here: with both bounds "A?" the first category may match "AB", but these
    // two must hold "A?" literally. They are not normalised either, so a NUL-filled one lies below
    // a blank from-field.
    if (CompareField(from, debtor + offset, 8) <= 0 && CompareField(debtor + offset, to, 8) <= 0) return 1;
  }
  return 0;
}

int32_t MatchTurnover() {
  uint8_t* field = ReaderBuffer(Reader::Debtor) + kDebtorTurnover;
  NormaliseField(field, 12);
  return MatchRange(field, kTurnover, false);
}

int32_t MatchSalesExec() {
  uint8_t* field = ReaderBuffer(Reader::Debtor) + kDebtorSalesExec;
  NormaliseField(field, 12);
  return MatchRange(field, kSalesExecs, false);
}

int32_t MatchPostCode() {
  const uint8_t* postCode = ReaderBuffer(Reader::NameAddress) + kNamePostCode;
  const uint8_t* parameters = UserState().parameters;
  if (std::memcmp(parameters + kPostCodes.from, parameters + kPostCodes.to, 6) == 0) {
    // Only the first six characters count here: "AB10 1" in both bounds matches "AB10 1XY".
    return MatchRange(postCode, kPostCodes, false);
  }
  // The 6-character bounds are read as 8, blank-extended, against the whole post code.
  uint8_t from[8];
  uint8_t to[8];
  Blank(from, 8);
  Blank(to, 8);
  // The blank extension makes the upper bound tight: a to-field of "AB10 1" excludes "AB10 1XY",
  // because "X" is above the blank in the seventh place, while the same text as from-field
  // includes it.
  std::memcpy(from, parameters + kPostCodes.from, 6);
  std::memcpy(to, parameters + kPostCodes.to, 6);
  return CompareField(from, postCode, 8) <= 0 && CompareField(postCode, to, 8) <= 0 ? 1 : 0;
}
