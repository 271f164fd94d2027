// The rules that read a request and pick its answer, without a server: header lines and
// their lookup, the request line with its limits, Content-Length, the choice between a
// file and a script, the static path with its company alias, dates and content types.
#include <gtest/gtest.h>

#include "Selvok/contenttypes.h"
#include "Selvok/request.h"
#include "Selvok/staticfiles.h"

namespace {

// Checks the parsing and path rules by calling them directly with literal input, with no socket or
// file involved. Most tests walk a table of cases and print the failing input beside the mismatch.
// The rules build on each other: ParseHeaders feeds HeaderValue and ReadContentLength, and
// ExtensionOf feeds IsDynamic, so a change in one can show up in another's test.
TEST(SelvokRequest, HeaderLinesSplitAtTheFirstColonAndLoseLeadingBlanks) {
  const HeaderList headers = ParseHeaders("GET /a HTTP/1.1\r\nHost:   shop:443\r\nX-Empty:\r\nNoColon");
  // The request line is entry 0; without a colon its whole text becomes the name. "Host:
  // shop:443" is cut at its first colon only, so the port stays in the value.
  ASSERT_EQ(headers.size(), 4u);
  EXPECT_EQ(headers[0].name, "GET /a HTTP/1.1");
  EXPECT_EQ(headers[1].name, "Host");
  EXPECT_EQ(headers[1].value, "shop:443");
  EXPECT_EQ(headers[2].value, "");
  EXPECT_EQ(headers[3].name, "NoColon");
  EXPECT_EQ(HeaderValue(headers, "host"), "shop:443");
  EXPECT_EQ(HeaderValue(headers, "Missing"), "");
}

// Only %20 is decoded: "/%41%20%2520" becomes "/%41 %2520". The query keeps its question mark, "/"
// stands for /home.solenne, and the version may be absent. Two blanks after GET leave an empty
// URL, which counts as none.
TEST(SelvokRequest, RequestLineGivesMethodUrlAndQuery) {
  const struct {
    const char* line;
    LineVerdict verdict;
    const char* url;
    const char* query;
  } cases[] = {
      {"GET /a%20b.png?x=1 HTTP/1.1", LineVerdict::kRead, "/a b.png", "?x=1"},
      {"GET / HTTP/1.1", LineVerdict::kRead, "/home.solenne", ""},
      {"GET /?q HTTP/1.1", LineVerdict::kRead, "/home.solenne", "?q"},
      {"GET /%41%20%2520 HTTP/1.1", LineVerdict::kRead, "/%41 %2520", ""},
      {"POST /orders", LineVerdict::kRead, "/orders", ""},
      {"GET", LineVerdict::kNoUrl, "", ""},
      {"GET  HTTP/1.1", LineVerdict::kNoUrl, "", ""},
  };
  for (const auto& c : cases) {
    RequestLine request;
    EXPECT_EQ(ReadRequestLine(c.line, &request), c.verdict) << c.line;
    // After a refusal the fields of request aren't compared; only the verdict counts.
    if (c.verdict != LineVerdict::kRead) continue;
    EXPECT_EQ(request.url, c.url) << c.line;
    EXPECT_EQ(request.query, c.query) << c.line;
  }
}

TEST(SelvokRequest, UrlsAndLinesPastTheirLimitsAreRefusedNotCut) {
  RequestLine request;
  // The slash counts too: 1 + (kUrlLimit - 2) characters is the longest URL accepted, and one more
  // is refused. The last case has the short URL "/a", so there the length of the whole line
  // decides.
  EXPECT_EQ(ReadRequestLine("GET /" + std::string(kUrlLimit - 2, 'a') + " HTTP/1.1", &request), LineVerdict::kRead);
  EXPECT_EQ(ReadRequestLine("GET /" + std::string(kUrlLimit - 1, 'a') + " HTTP/1.1", &request),
            LineVerdict::kTooLong);
  EXPECT_EQ(ReadRequestLine("GET /a " + std::string(kMostRequestLine, 'v'), &request), LineVerdict::kTooLong);
}

// The limit passed is 1000 and is itself allowed. The 25-digit number doesn't fit in 64 bits and
// must still come out as too large, not wrapped. A missing header means length 0, but a header
// without a value is malformed.
TEST(SelvokRequest, ContentLengthMustBeADecimalNumberWithinTheLimit) {
  const struct {
    const char* header;
    LengthVerdict verdict;
    int64_t length;
  } cases[] = {
      {"", LengthVerdict::kRead, 0},
      {"\r\nContent-Length: 12", LengthVerdict::kRead, 12},
      {"\r\ncontent-length: 7 ", LengthVerdict::kRead, 7},
      {"\r\nContent-Length: 1000", LengthVerdict::kRead, 1000},
      {"\r\nContent-Length: 1001", LengthVerdict::kTooLarge, 0},
      {"\r\nContent-Length: 1000000000000000000000000", LengthVerdict::kTooLarge, 0},
      {"\r\nContent-Length: -1", LengthVerdict::kMalformed, 0},
      {"\r\nContent-Length: 0x10", LengthVerdict::kMalformed, 0},
      {"\r\nContent-Length: 1 2", LengthVerdict::kMalformed, 0},
      {"\r\nContent-Length:", LengthVerdict::kMalformed, 0},
  };
  for (const auto& c : cases) {
    // Starts at -1 so that the expected 0 for a missing header must really be written by the call.
    int64_t length = -1;
    EXPECT_EQ(ReadContentLength(ParseHeaders(std::string("POST /a HTTP/1.1") + c.header), 1000, &length), c.verdict)
        << c.header;
    if (c.verdict == LengthVerdict::kRead) {
      EXPECT_EQ(length, c.length) << c.header;
    }
  }
}

// The extension runs from the first dot of the URL, so "/a.b/c.zov" gives ".b/c.zov" and is no
// script. A URL without a dot is one, and "/cache_x.png" is one through its prefix despite .png.
TEST(SelvokRequest, ScriptsAreChosenByExtensionAndPrefix) {
  const struct {
    const char* url;
    const char* extension;
    bool dynamic;
  } cases[] = {
      {"/logo.png", ".png", false},
      {"/orders", "", true},
      {"/home.solenne", ".solenne", true},
      {"/Run.ZOV", ".ZOV", true},
      {"/list.Report", ".Report", true},
      {"/x.productimage", ".productimage", true},
      {"/page.asp", ".asp", true},
      {"/cache_x.png", ".png", true},
      {"/a.b/c.zov", ".b/c.zov", false},
      {"/HJ01/", "", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ExtensionOf(c.url), c.extension) << c.url;
    EXPECT_EQ(IsDynamic(c.url, ExtensionOf(c.url)), c.dynamic) << c.url;
  }
}

// The alias is the first four characters of the company id and selects the folder of that name:
// for HJ01SYD, "/HJ01/logo.png" leads to HJ01/logo.png, while "/img/logo.png" stays under HJ01SYD.
// The match is case-sensitive and needs the slash, so /hj01/ and /HJ01x/ are ordinary subfolders.
TEST(SelvokRequest, StaticPathsUseTheCompanyFolderAndItsFourCharacterAlias) {
  const struct {
    const char* url;
    const char* company;
    const char* path;
  } cases[] = {
      {"/logo.png", "HJ01", "HJ01/logo.png"},
      {"/HJ01/logo.png", "HJ01", "HJ01/logo.png"},
      {"/hj01/logo.png", "HJ01", "HJ01/hj01/logo.png"},
      {"/HJ01x/logo.png", "HJ01", "HJ01/HJ01x/logo.png"},
      {"/HJ01/logo.png", "HJ01SYD", "HJ01/logo.png"},
      {"/img/logo.png", "HJ01SYD", "HJ01SYD/img/logo.png"},
  };
  for (const auto& c : cases) EXPECT_EQ(StaticPath(c.url, c.company), c.path) << c.url << " " << c.company;
}

// Two dots count only as a whole segment, ended by either separator or the end of the URL.
// "..x.png" and "..." are ordinary names.
TEST(SelvokRequest, ParentSegmentsAreFoundOnBothSeparators) {
  for (const char* url : {"/../x.png", "/..\\x.png", "/a/../x.png", "/a\\..", "/HJ01/.."})
    EXPECT_TRUE(HasParentSegment(url)) << url;
  for (const char* url : {"/..x.png", "/x...png", "/a/.../x.png", "/a..b/x.png"}) EXPECT_FALSE(HasParentSegment(url)) << url;
}

TEST(SelvokRequest, DatesAreHttpDatesWithAnUnpaddedDay) {
  EXPECT_EQ(HttpDate(1615975200), "Wed, 17 Mar 2021 10:00:00 GMT");
  // The day is "7", not "07".
  EXPECT_EQ(HttpDate(1615075205), "Sun, 7 Mar 2021 00:00:05 GMT");
}

TEST(SelvokRequest, ContentTypesIgnoreCaseAndDefaultToHtml) {
  EXPECT_EQ(ContentTypeOf(".PNG"), "image/png");
  EXPECT_EQ(ContentTypeOf(".Jpeg"), "image/jpeg");
  EXPECT_EQ(ContentTypeOf(".docx"), "application/vnd.openxmlformats-officedocument.wordprocessingml.document");
  // ExtensionOf cuts at the first dot, so a name like a.tar.gz arrives as ".tar.gz". It is looked
  // up whole and falls to the default.
  EXPECT_EQ(ContentTypeOf(".tar.gz"), "text/html");
  EXPECT_EQ(ContentTypeOf(""), "text/html");
}

}  // namespace
