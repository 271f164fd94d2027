// The form grammar end to end: qfmdump compiles forms read from the action server; forms
// the grammar does not take end with the compile error box and exit code 1.
#include <gtest/gtest.h>

#include <string>

#include "tarvowin/qfm/tests/formserver.h"

namespace {

// Tables of small form texts are run one by one and judged from outside: by exit code, by printed
// output and by the first box in the error text. Most go through Compile; the test about positions
// needs form names of its own, so it writes its forms with WriteForm and runs them with Dump.
// kRecords is the shared base: it must compile by itself, because most refused texts append one
// wrong construct to it and would otherwise fail for another reason. The class adds nothing to its
// base and only gives the suite its name.
class GrammarTest : public FormServerTest {};

// The other texts lean on these names: documents open with Customer and Order, and their
// statements use fields such as code, name, balance and count. Renaming one here can turn an
// accepted text into a refused one, or make a refused one fail for the wrong reason.
const char kRecords[] =
    "\\ the customer\n"
    "Customer uks namesearch audit\n"
    "{\n"
    " code 6 key upper\n"
    " name 30 nonblank spelling\n"
    " address\n"
    " {\n"
    "  street 20\n"
    "  town 15\n"
    " } silent\n"
    " balance num 12 2 zero\n"
    " count ref 5 unsigned\n"
    " since ref date\n"
    " active 1 truth bool8\n"
    "}\n"
    "reserve\n"
    "Order readonly relation\n"
    "{\n"
    " number 8\n"
    " customer 6\n"
    " total num 10\n"
    "}\n";

// Every statement and expression form of the language.
const char kDocuments[] =
    "define LIMIT 2 + 3 * 4\n"
    "routine Greet(who 20, times)\n"
    "{\n"
    " who\n"
    " 100, 200 hor\n"
    "}\n"
    "document Customers(Customer, Order[2] import \"orders\")\n"
    "{\n"
    " authority LIMIT\n"
    " maxauth 9\n"
    " setup\n"
    " title on\n"
    " titleup off\n"
    " retitle \"Customer list\"\n"
    " dec3 on\n"
    " dec4 off\n"
    " print on\n"
    " entry off\n"
    " font \"Arial\" 10\n"
    " fontw \"Courier New\" 9 4\n"
    " 100, 200 hor\n"
    " 100, 220\n"
    " code : 1 enterable lks\n"
    " name ~ readonly spelling\n"
    " balance ? balance + 1 >>> count >>> total\n"
    " count :: 5\n"
    " \"Totals\" : 2 untitle\n"
    " x := 5\n"
    " for i := 1 to 3 do { 100, i * 10 ver }\n"
    " if balance > 100 then \"big\" else \"small\"\n"
    " if count = 0 {\n"
    "  \"none\"\n"
    " } else {\n"
    "  \"some\"\n"
    " }\n"
    " line 10, 20\n"
    " line 10, 20, 30\n"
    " rect 0, 0 copy solid\n"
    " rect 0, 0, 5 roundcorners\n"
    " color 1, 2, 3\n"
    " color rgb(1, 2, 3)\n"
    " colorit 5\n"
    " background 1, 2, 3\n"
    " view top 1, 2\n"
    " view3d 1, 2\n"
    " client 1, 2\n"
    " opengl 1, 2\n"
    " drawing 1 2, 3\n"
    " action \"Save\" 1 2\n"
    " notes \"n\" 1 2\n"
    " rightclick 1 2\n"
    " help 1 2\n"
    " windowname \"w\"\n"
    " width 10\n"
    " scale 2\n"
    " zoom 100\n"
    " bitmap \"b.bmp\" 1, 2\n"
    " barcode \"123\" 1, 2\n"
    " image \"i.png\" 1, 2\n"
    " # count\n"
    " keypad 1 2\n"
    " decimals 2\n"
    " Greet(\"you\", 2)\n"
    " y := sum count 1 2 + Greet(1) - rectyp Customer . state Order\n"
    " z := balance -> 1, count -> 2.5, (3 | 4 & 5 || 6 && 7 @ 8 rem 9 / 2)\n"
    " w := lv count[1] <= 2 <> 3 >= 4 < 5 > 6\n"
    "}\n";

// Acceptance takes both signs, exit code 0 and the "accepted" line. The last case leaves a brace
// open after the two '>', so it passes only if what follows them is not parsed as part of the
// form.
TEST_F(GrammarTest, FormsItTakes) {
  struct Case {
    const char* what;
    // A std::string, since several cases are joined at run time and a plain pointer would outlive
    // the temporary it points into.
    std::string text;
  } cases[] = {
      {"an empty form", ""},
      {"blank lines and comments", "\n\n\\ nothing here\n\n"},
      {"records", kRecords},
      {"every statement", std::string(kRecords) + kDocuments},
      {"a form and then two '>'", std::string(kRecords) + ">> junk\nmore junk {\n"},
  };
  for (const Case& c : cases) {
    DumpRun run = Compile(c.text);
    EXPECT_EQ(run.exitCode, 0) << c.what << "\n" << run.err;
    EXPECT_NE(run.out.find("accepted\n"), std::string::npos) << c.what;
  }
}

// Several cases are near misses of accepted forms: kDocuments has "} else {" on one line and
// "then" on the line of its condition, and here only the line break differs. When the grammar is
// widened, such a case has to move to the accepted table.
TEST_F(GrammarTest, FormsItRefuses) {
  struct Case {
    const char* what;
    std::string text;
  } cases[] = {
      {"a document body with no statement", std::string(kRecords) + "document D(Customer)\n{\n}\n"},
      {"a record with only a key line", "R\n{\n k 2\n}\n"},
      {"else on the line after the closing brace",
       std::string(kRecords) + "document D(Customer)\n{\n if count { \"a\" }\n else { \"b\" }\n}\n"},
      {"then on the line after the condition",
       std::string(kRecords) + "document D(Customer)\n{\n if count\n then \"a\"\n}\n"},
      {"symbol as a field attribute", "R\n{\n k 2\n f 4 symbol\n}\n"},
      {"symbol as a statement", std::string(kRecords) + "document D(Customer)\n{\n symbol\n}\n"},
      {"a unary minus", std::string(kRecords) + "define M -1\n"},
  };
  for (const Case& c : cases) {
    DumpRun run = Compile(c.text);
    EXPECT_EQ(run.exitCode, 1) << c.what;
    ShownBox box = FirstShownBox(run.err);
    // Finding the text at position 0 makes this a test of how the caption starts; whatever follows
    // "Contact " is left open.
    EXPECT_EQ(box.caption.rfind("TARVO 3/ZEPT/QFM MAJOR ERROR - Contact ", 0), 0u) << c.what << "\n" << run.err;
    // The line number is left out of the match because the cases break at different lines.
    EXPECT_NE(box.text.find(", syntax error\n, in file form.qfm, line "), std::string::npos) << c.what << "\n" << box.text;
  }
}

// The error names the file being read, its line counted from 0 and the line as far as it
// was read; lines stay true on both sides of an include.
TEST_F(GrammarTest, SyntaxErrorsNameTheirFileAndLine) {
  forms_->WriteForm("errors/third.qfm", "B\n{\n} x\n");
  forms_->WriteForm("errors/body.qfm", " f 4\n");
  struct Case {
    const char* form;
    const char* text;
    const char* box;
  } cases[] = {
      {"inside.qfm", "include errors\\third\n",
       "?Line 2, syntax error\n, in file errors\\third.qfm, line 2 parsing\r\n} "},
      {"after.qfm", "A\n{\n k 2\ninclude errors\\body\n} junk more\n",
       "?Line 4, syntax error\n, in file after.qfm, line 4 parsing\r\n} junk "},
  };
  for (const Case& c : cases) {
    forms_->WriteForm(c.form, c.text);
    DumpRun run = forms_->Dump(forms_->NewClientFolder(), {}, c.form);
    EXPECT_EQ(run.exitCode, 1) << c.form;
    // The whole text is compared, so the place where reading stopped counts too: "junk " is shown
    // but "more" is not.
    EXPECT_EQ(FirstShownBox(run.err).text, c.box) << run.err;
  }
}

}  // namespace
