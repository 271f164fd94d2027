// The user's context of a report run: the authority check that loads the user's records (the
// user, the user's report parameters, the company and its name, the user's mail settings)
// and sets the working group, company and period; the parameter flags and parameter-set
// number a report main declares; the completion of open parameter ranges; and the tests of
// a reader's record against one range each.
//
// Parameter ranges are a from-field and a to-field of equal width in the UserParameters
// record (offsets from the record start). Every comparison is byte by byte on signed bytes.
#pragma once
#include <cstdint>

constexpr int32_t kUserSize = 338;
constexpr int32_t kUserParametersSize = 1648;
constexpr int32_t kSmtpSettingsSize = 254;
constexpr int32_t kPeriodWidth = 6;
constexpr int32_t kUserKeyWidth = 56;
constexpr int32_t kParameterFlags = 64;
// What a report may ask of a user unless it says otherwise.
constexpr int32_t kRequiredAuthority = 3;

// User record offsets the library reads.
constexpr int32_t kUserPeriod = 60;
constexpr int32_t kUserWorkingDate = 94;
// UserParameters offsets: the page flag and the Parent Group switch.
constexpr int32_t kParameterPageFlag = 640;
constexpr int32_t kParentGroupSwitch = 880;

struct UserContext {
  uint8_t user[kUserSize] = {};
  uint8_t parameters[kUserParametersSize] = {};
  uint8_t smtpSettings[kSmtpSettingsSize] = {};
  uint32_t smtpAddress = 0;  // 0: the user has no mail settings
  char userKey[kUserKeyWidth] = {};
  char period[kPeriodWidth] = {};  // the working copy of the user's current period
  int32_t userAuthority = 0;
  int32_t requiredAuthority = kRequiredAuthority;
  int32_t flags[kParameterFlags] = {};
  int32_t parameterSet = 0;
};
UserContext& UserState();

// The environment's UserKey as a key: blank-padded to 56, every byte below the blank as a
// signed byte (controls, 0x80-0xFF) made a blank.
void ReadUserKey(char key[kUserKeyWidth]);

// Below the required authority: prints the refusal in "Arial Bold" 18 and answers 0, loading
// nothing. Otherwise loads the user's records (a missing user, parameters or mail settings
// record leaves zeros), fills a blank current period from the parameters' to-period, sets
// AccountPeriod (a leading "0" written as the letter "O"), the working group, company and
// period, then the company record and CompanyName, and answers 1. No company record for the
// user's group and company is fatal: "Cannot find CompanyData".
int32_t CheckAuthority();

// Clears the parameter-set number and flags 14-58: the start of every report main.
void ReportInit();
// Completes every open range: a to-field not above blanks takes the from-field, and when it
// is still not above blanks its "z" fill; a to-date not above 0 takes the from-date, else
// 2147483647. From-fields are left as they are.
void DefaultParameterRanges();

// A range whose from-value equals its to-value is a pattern: "?" (and in categories "#")
// matches any character, every other character must be equal. Otherwise the value must lie
// between from and to. Each answers 1 (match) or 0.
// The product against pGroups; with the Parent Group switch on, a group whose master names a
// parent is replaced by that parent in the product buffer first.
int32_t MatchGroup();
// The name-and-address category against pCategories.
int32_t MatchCategory();
// The debtor's category (copied into the name-and-address buffer) by MatchCategory, else
// either of its two further categories by plain range.
int32_t MatchDebtorCategory();
// The debtor's turnover class against pTurnover, its sales executive against pSalesExecs.
int32_t MatchTurnover();
int32_t MatchSalesExec();
// The name-and-address post code (8 characters) against pPostCodes (6).
int32_t MatchPostCode();
