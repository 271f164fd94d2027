// Printed pages of a report: from the report's line width the page (A4 portrait or
// landscape), the fixed-pitch font and the lines per page; the line count that breaks the
// page; the title block and column headings at the top of each page; the footing (rule, page
// number, accounting period, time of printing) at its foot; and the end of the report. In
// disk output (the 17th character of the parameter text is "D") the text goes to a spool
// file instead (diskoutput.h).
//
// Text goes to the current output channel; page, font, position and page-format commands go
// through the host's output operations (output.h). Pages follow one another down one
// continuous coordinate space, each starting 100 twids below its top edge. A report body
// sets ReportWidth (and PlainListing, SubTitle where wanted), calls SetReportTitle, prints
// each line followed by NewLine, and ends with EndReport. All of it belongs to the report
// thread.
#pragma once
#include <cstdint>

constexpr int32_t kReportTitleWidth = 30;
constexpr int32_t kCompanyNameWidth = 30;
constexpr int32_t kCompanyCodeWidth = 4;
constexpr int32_t kAccountPeriodWidth = 4;
constexpr int32_t kHeadingCount = 4;

// The report's line width in characters; the report body sets it before SetReportTitle.
extern int32_t ReportWidth;
// Lines per page (54 after InitStdLibrary, then set by SetupPage), lines counted on the
// current page, and the current page's number (0 before the first page).
extern int32_t PageLength;
extern int32_t PageLine;
extern int32_t PageNumber;
// The title and the four column-heading texts (NUL-terminated) the report named; they must
// live as long as the report prints pages.
extern const char* ReportTitle;
extern const char* HeadingTexts[kHeadingCount];
// 1 once SetReportTitle has run: only then do pages break.
extern int32_t TitleSet;
// Non-zero: the report has no page layout (no page breaks, footings, headings or end marker).
extern int32_t PlainListing;
// Fixed-width, blank-padded fields set by the report's start-up: a second title printed
// beside the title when it is not blank; the group and company code; the company's name;
// the current accounting period yymm (see PeriodNumber in dates.h).
extern char SubTitle[kReportTitleWidth];
extern char CompanyCode[kCompanyCodeWidth];
extern char CompanyName[kCompanyNameWidth];
extern char AccountPeriod[kAccountPeriodWidth];

// The output mode: the parameter text's 17th character; "D" selects disk output.
char& OutputMode();

// Resets the page state, the totals, the total-field width and the CSV reader's last
// character; PageLength becomes 54; a lower-case output mode is upper-cased. The report's
// start-up calls it before anything else.
void InitStdLibrary();
// Names the report (in lock-table mode the window title, from the second half of the company
// code and the title cut or padded to 30 characters, control and 0x80-0xFF bytes as blanks),
// keeps the title and headings, sets up the page and, unless PlainListing, starts the first
// page.
void SetReportTitle(const char* title, const char* heading1, const char* heading2, const char* heading3,
                    const char* heading4);
// Picks page, font and lines per page from ReportWidth (or opens the spool file in disk
// output) and clears the page count and the totals.
void SetupPage();
// Ends the line; a full page is ended with its footing and the next one started.
void NewLine();
// Starts the next page: title block and column headings, which do not count as lines.
void NewPage();
void PrintTitleBlock();
// Keeps the four texts as the current headings and prints the two heading lines: the first
// and second text, on reports over 80 wide followed by the third and fourth. Called when the
// page has fewer than four lines left, it ends the page with its footing instead of counting
// its lines.
void PrintColumnHeadings(const char* heading1, const char* heading2, const char* heading3, const char* heading4);
void PrintPageFooting();
// Unless PlainListing: the last footing, then EndOfReport.
void EndReport();
// The end marker "*end*", or in disk output the close of the spool file.
void EndOfReport();
