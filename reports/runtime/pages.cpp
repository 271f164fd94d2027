// Page set-up, title blocks, column headings, footings and page breaks of report code.
#include "reports/runtime/pages.h"

#include <algorithm>
#include <iterator>
#include <string>

#include "platform/base/arith.h"
#include "reports/runtime/core.h"
#include "reports/runtime/csvfield.h"
#include "reports/runtime/dates.h"
#include "reports/runtime/diskoutput.h"
#include "reports/runtime/globalframe.h"
#include "reports/runtime/numbers.h"
#include "reports/runtime/output.h"
#include "reports/runtime/system.h"
#include "reports/runtime/texts.h"

// Breaks a report into pages by counting lines. SetReportTitle stores the texts and has SetupPage
// choose the layout from ReportWidth; after that NewLine counts PageLine up to PageLength, then
// prints the footing and starts a page. The methods share the globals below, so ReportWidth and
// PlainListing must be set after InitStdLibrary, which zeroes them, and before SetReportTitle,
// which acts on them.
int32_t ReportWidth;
int32_t PageLength;
int32_t PageLine;
int32_t PageNumber;
const char* ReportTitle;
const char* HeadingTexts[kHeadingCount];
int32_t TitleSet;
int32_t PlainListing;
char SubTitle[kReportTitleWidth];
char CompanyCode[kCompanyCodeWidth];
char CompanyName[kCompanyNameWidth];
char AccountPeriod[kAccountPeriodWidth];

namespace {

constexpr int32_t kOutputModeOffset = 16;
constexpr char kDiskOutput = 'D';
constexpr int32_t kStartLength = 54;
constexpr int32_t kDefaultTotalFieldWidth = 10;
constexpr int32_t kPortraitHeight = 14025;  // A4 in twids
constexpr int32_t kLandscapeHeight = 9900;
// Must stay one below the narrowest landscape row of kPageLayouts (133): PrintTitleBlock takes the
// page height from this limit, SetupPage from the table.
constexpr int32_t kWidestPortrait = 132;
constexpr int32_t kWidestSmallHeadings = 80;
constexpr int32_t kPageTopMargin = 100;
constexpr int32_t kTimeTextWidth = 24;
constexpr char kFixedPitchFace[] = "Courier New";

// One row of the page table, picked by the first row whose least width the report reaches.
struct PageLayout {
  int32_t leastWidth;
  bool landscape;
  int32_t fontSize;  // 0: the viewer's font stays
  int32_t pageLength;
};
// Rows must stay in descending order of width, since the first match wins: width 132 fails 157 and
// 133 and takes row 97, with 66 lines. The INT32_MIN row matches every width, so the search in
// SetupPage can be dereferenced unchecked.
constexpr PageLayout kPageLayouts[] = {
    {157, true, 8, 40},
    {133, true, 9, 40},
    {97, false, 0, 66},
    {81, false, 10, 56},
    {INT32_MIN, false, 12, 50},
};

// A text the report has not named yet prints as nothing.
const char* NamedText(const char* text) { return text != nullptr ? text : ""; }

// Ends a line without counting it. The footing needs this: NewLine on a full page would call
// PrintPageFooting again from inside itself.
void LineEnd() { RtPrint4(kLineEnd); }

void Rule() {
  PrintRepeated(ReportWidth, '_');
  LineEnd();
}

// The report's name: the second half of the company code, a blank and the title in 30
// characters, control characters and bytes 0x80-0xFF as blanks; handed to the host by
// system call "N".
void NameReport(const char* title) {
  char field[kReportTitleWidth];
  CopyToField(field, title);
  for (char& c : field) {
    // As signed values the bytes 0x80-0xFF are negative, so one comparison catches them and the
    // control characters.
    if (static_cast<signed char>(c) < ' ') c = ' ';
  }
  // With code "ABCD" and title "Stock" the operand is "CD Stock", 25 blanks and "N": 34
  // characters, the operation letter last.
  std::string operand(CompanyCode + 2, 2);
  operand += ' ';
  operand.append(field, sizeof field);
  operand += 'N';
  RtSysCall(operand, {});
}

bool SubTitleShown() {
  static const std::string blanks(kReportTitleWidth, ' ');
  return RtStrCmp(std::string_view(SubTitle, kReportTitleWidth), blanks) > 0;
}

}  // namespace

char& OutputMode() { return Globals().parameters[kOutputModeOffset]; }

void InitStdLibrary() {
  ReportWidth = 0;
  PageLine = 0;
  PageNumber = 0;
  ReportTitle = nullptr;
  std::fill(std::begin(HeadingTexts), std::end(HeadingTexts), nullptr);
  TitleSet = 0;
  PlainListing = 0;
  std::fill(std::begin(SubTitle), std::end(SubTitle), '\0');
  ZeroTotals();
  CsvLastChar = 0;
  PageLength = kStartLength;
  TotalFieldWidth = kDefaultTotalFieldWidth;
  char& mode = OutputMode();
  // Turns 'd' (100) into 'D' (68), the only form the tests against kDiskOutput accept.
  if (static_cast<signed char>(mode) > 'Z') mode = static_cast<char>(mode - 32);
}

void SetReportTitle(const char* title, const char* heading1, const char* heading2, const char* heading3,
                    const char* heading4) {
  if (Globals().lockTableMode == 'Y') NameReport(title);
  HeadingTexts[0] = heading1;
  HeadingTexts[1] = heading2;
  HeadingTexts[2] = heading3;
  HeadingTexts[3] = heading4;
  ReportTitle = title;
  TitleSet = 1;
  // Must come before NewPage: it zeroes PageNumber, which NewPage then raises to 1 for the first
  // page.
  SetupPage();
  if (PlainListing == 0) NewPage();
}

void SetupPage() {
  PageLine = 0;
  PageNumber = 0;
  ZeroTotals();
  // Stays in force for disk output, which returns before the table is consulted.
  PageLength = 66;
  if (OutputMode() == kDiskOutput) {
    OpenDiskOutput();
    return;
  }
  const PageLayout& layout =
      *std::find_if(std::begin(kPageLayouts), std::end(kPageLayouts),
                    [](const PageLayout& row) { return ReportWidth >= row.leastWidth; });
  // The sides are swapped for landscape: the portrait height becomes the width. Portrait reports
  // send no page size.
  if (layout.landscape) OutPage(kPortraitHeight, kLandscapeHeight);
  if (layout.fontSize != 0) OutFont(kFixedPitchFace, layout.fontSize);
  PageLength = layout.pageLength;
}

void NewLine() {
  LineEnd();
  PageLine = WrapAdd(PageLine, 1);
  if (PlainListing != 0 || TitleSet == 0) return;
  // With a PageLength of 40, the fortieth NewLine ends the page.
  if (PageLine >= PageLength) {
    PrintPageFooting();
    NewPage();
  }
}

void NewPage() {
  // Every page but the second gets a page format 1 before its title block too: that is the
  // sequence viewers of the stream have always been sent.
  if (PageNumber != 1) OutPageFormat(1);
  // Raised before the title block, which prints the number and computes its position from it.
  PageNumber = WrapAdd(PageNumber, 1);
  PageLine = 0;
  PrintTitleBlock();
  OutPageFormat(1);
  Rule();
  PrintColumnHeadings(HeadingTexts[0], HeadingTexts[1], HeadingTexts[2], HeadingTexts[3]);
  Rule();
  // Drops the lines PrintColumnHeadings counted, so the body gets the full PageLength.
  PageLine = 0;
  OutPageFormat(0);
}

void PrintTitleBlock() {
  const int32_t pageHeight = ReportWidth > kWidestPortrait ? kLandscapeHeight : kPortraitHeight;
  // Portrait page 3 starts at 2 * 14025 + 100 = 28150.
  OutCoord(0, WrapAdd(WrapMul(WrapSub(PageNumber, 1), pageHeight), kPageTopMargin));
  LineEnd();
  PrintBlanks(ReportWidth - 12);
  PrintText("Page:");
  PrintInt(PageNumber, 5);
  LineEnd();
  LineEnd();
  const char* title = NamedText(ReportTitle);
  PrintChars(CompanyCode, kCompanyCodeWidth);
  PrintBlanks(1);
  PrintChars(CompanyName, kCompanyNameWidth);
  // The 65 covers code, blank and company name (35) and the subtitle's 30, printed or not. Width
  // 132 with a 20-character title gives (132 - 65 - 20) / 2 = 23.
  const int32_t pad = (ReportWidth - 65 - TextLength(title)) / 2;
  PrintBlanks(pad);
  PrintText(title);
  if (SubTitleShown()) {
    PrintBlanks(pad - 1);
    PrintChars(SubTitle, kReportTitleWidth);
  }
  LineEnd();
  LineEnd();
}

void PrintColumnHeadings(const char* heading1, const char* heading2, const char* heading3, const char* heading4) {
  HeadingTexts[0] = heading1;
  HeadingTexts[1] = heading2;
  HeadingTexts[2] = heading3;
  HeadingTexts[3] = heading4;
  const bool wide = ReportWidth > kWidestSmallHeadings;
  const char* first[] = {NamedText(heading1), NamedText(heading3)};
  const char* second[] = {NamedText(heading2), NamedText(heading4)};
  // Worked out from the first heading line and used for both: width 100 with texts of 60 and 30
  // characters leaves 100 - 60 - 1 - 30 = 9 blanks.
  int32_t pad = ReportWidth - TextLength(first[0]) - 1;
  if (wide) pad -= TextLength(first[1]);
  if (PageLine > PageLength - 4) {
    PrintPageFooting();
  } else {
    PageLine = WrapAdd(PageLine, 3);
  }
  for (const char* const* line : {first, second}) {
    PrintText(line[0]);
    if (wide) PrintText(line[1]);
    PrintBlanks(pad);
    LineEnd();
  }
}

void PrintPageFooting() {
  OutPageFormat(1);
  LineEnd();
  Rule();
  PrintText("Page: ");
  PrintInt(PageNumber, 4);
  PrintBlanks(ReportWidth - 64);
  PrintText("(A/C Period: 20");
  // The field holds only yymm, so the century comes from the text before it: "2103" prints as
  // 202103.
  PrintChars(AccountPeriod, kAccountPeriodWidth);
  PrintText(" ");
  PrintPeriodMonth(PeriodNumber(AccountPeriod));
  PrintText(") ");
  char time[kTimeTextWidth];
  RtSysCall("T", time);
  PrintChars(time, kTimeTextWidth);
  LineEnd();
  OutPageFormat(0);
}

void EndReport() {
  if (PlainListing != 0) return;
  PrintPageFooting();
  EndOfReport();
}

void EndOfReport() {
  if (OutputMode() == kDiskOutput) {
    CloseDiskOutput();
    return;
  }
  PrintText("*end*");
}
