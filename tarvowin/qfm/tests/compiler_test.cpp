// The compiled form through qfmdump: statement trees, record layout, state tables, what the
// compile reports to its caller, and compile errors.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tarvowin/qfm/tests/formserver.h"

namespace {

// Each test sends a small form through Compile and checks the text that comes back: the helpers
// pick lines out of the dump on standard output, or the message out of the error box. The expected
// strings therefore follow the exact spacing and field order of the dump, and a change to its
// format shows up here as well as a change to the compiler.
class CompilerTest : public FormServerTest {
 protected:
  static std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  // The dump line that begins with prefix (after its indent), or "" when none does.
  static std::string LineStarting(const DumpRun& run, const std::string& prefix) {
    // The first match wins, so callers pass the kind, the name and a closing space: "t_str f "
    // cannot match a field called "first".
    for (const std::string& line : Lines(run.out)) {
      std::string text = line.substr(line.find_first_not_of(' '));
      if (text.rfind(prefix, 0) == 0) return text;
    }
    return "";
  }

  // The statements of document D over a record with the names a to z but its key k (refs),
  // as dumped.
  static std::vector<std::string> StatementsOf(const std::string& body) {
    // The key k is defined by hand and left out of the loop, since a second k would end the
    // compile with "k redefined". The 25 other letters give the statements operands that need no
    // declaration of their own.
    std::string form = "R\n{\n k 2\n";
    for (char name = 'a'; name <= 'z'; ++name)
      if (name != 'k') form += std::string(" ") + name + " ref 5\n";
    form += "}\ndocument D(R)\n{\n" + body + "}\n";
    DumpRun run = Compile(form);
    EXPECT_EQ(run.exitCode, 0) << body << run.err;
    std::vector<std::string> statements;
    bool inDocument = false;
    for (const std::string& line : Lines(run.out)) {
      // D's own line switches collecting on and the next line without an indent switches it off.
      // In between, the authority and parameters lines are passed over and the two-space indent is
      // cut, so what is left is one string per statement.
      if (line.rfind("t_doc D ", 0) == 0) inDocument = true;
      else if (line.rfind("  ", 0) != 0) inDocument = false;
      else if (inDocument && line.rfind("  authority", 0) != 0 && line.rfind("  parameters", 0) != 0)
        statements.push_back(line.substr(2));
    }
    return statements;
  }

  // The field's identifier line in a record compiled from its field lines.
  static std::string Field(const std::string& fields, const std::string& name) {
    // The name is the start of the dump line with its kind, such as "t_str f ", not the bare field
    // name.
    DumpRun run = Compile("R\n{\n" + fields + "}\n");
    EXPECT_EQ(run.exitCode, 0) << fields << run.err;
    return LineStarting(run, name);
  }

  // The compile error message of a form (the box text up to ", in file").
  static std::string ErrorOf(const std::string& text) {
    // A failed compile must exit with 1. The file part of the box text is cut off, so the expected
    // messages do not depend on the name the form is served under.
    DumpRun run = Compile(text);
    EXPECT_EQ(run.exitCode, 1) << text;
    std::string box = FirstShownBox(run.err).text;
    return box.substr(0, box.find(", in file "));
  }
};

using Statements = std::vector<std::string>;

// The rows fix grouping and precedence. Minus and the comparisons group to the left, while "|" and
// the conditional group to the right; "&" binds tighter than "|", and "&&" tighter than "||". In
// the fifth row "*" binds first, then "+", then ".", and "@" last.
TEST_F(CompilerTest, ExpressionsGroupAsTheLanguageHasThem) {
  struct Case {
    const char* statement;
    const char* tree;
  } cases[] = {
      {" x := a - b - c\n", "(t_ass x (t_minus (t_minus a b) c))"},
      {" x := a | b | c\n", "(t_ass x (t_or a (t_or b c)))"},
      {" x := a | b & c\n", "(t_ass x (t_or a (t_and b c)))"},
      {" x := p -> a, q -> b, c\n", "(t_ass x (t_condex p a (t_condex q b c)))"},
      {" x := a < b < c\n", "(t_ass x (t_ls (t_ls a b) c))"},
      {" x := a + b * c . d @ 2\n", "(t_ass x (t_at (t_cat (t_plus a (t_times b c)) d) 2))"},
      {" x := a[1] rem 3 / 2.5\n", "(t_ass x (t_divide (t_rem (t_ident a 1) 3) 2.5))"},
      {" x := lv a[2] && rgb(1, 2, 3) || sum a 1 2\n",
       "(t_ass x (t_bitor (t_bitand (lv a 2) (t_rgb 1 2 3)) (t_sum a 1 2)))"},
  };
  for (const Case& c : cases) EXPECT_EQ(StatementsOf(c.statement), Statements{c.tree}) << c.statement;
}

// Several rows depend on order. Links come out with the last one written first, so ">>> a >>> b"
// lists b before a. A direction word holds for its own placement and those after it: "hor" on the
// second pair gives 1 there and on the third, until "ver" on the fourth brings back 0.
TEST_F(CompilerTest, PlacementsKeepTheirLinksAttributesAndDirections) {
  struct Case {
    const char* body;
    Statements trees;
  } cases[] = {
      {" x >>> a >>> b\n", {"(t_field x 0 0 [(t_field b 0 0 0 0x0 0x0) (t_field a 0 0 0 0x0 0x0)] 0x0)"}},
      {" x top dynamicprefix\n", {"(t_field x 0 0 0 0x80)"}},
      {" x bottom right enterable\n", {"(t_field x 0 0 0 0x85)"}},
      {" x : 1 lks spelling\n", {"(t_field x 0 1 0 0x2)"}},
      {" x ~ readonly\n", {"(t_field x 0 0 0 0x400)"}},
      {" x ? a + 1 >>> b\n", {"(t_field x 0 (t_plus a 1) [(t_field b 0 0 0 0x0 0x0)] 0x0 0x1)"}},
      {" x :: 5\n", {"(t_field x 0 5 0 0x8000)"}},
      {" \"Total\" : 2 untitle\n", {"(t_string \"Total\" 2 0x4)"}},
      {" 1, 2\n 3, 4 hor\n 5, 6\n 7, 8 ver\n 9, 10\n",
       {"(t_xyc 1 2 0)", "(t_xyc 3 4 1)", "(t_xyc 5 6 1)", "(t_xyc 7 8 0)", "(t_xyc 9 10 0)"}},
      {" rect 0, 0 copy solid\n rect 0, 0, 5 roundcorners\n view top 1, 2\n",
       {"(t_rect 0 0 0 0x10800)", "(t_rect 0 0 5 0x20000)", "(t_view 0x80 1 2)"}},
      {" if a then \"y\" else \"n\"\n for i := 1 to 3 do { i, 2 }\n",
       {"(t_if a [(t_string \"y\" 0 0x0)] [(t_string \"n\" 0 0x0)])", "(t_for i 1 3 [(t_xyc i 2 0)])"}},
  };
  for (const Case& c : cases) EXPECT_EQ(StatementsOf(c.body), c.trees) << c.body;
}

// The offsets follow from the counter. A key of 20 bytes ends at 30, so the body moves up to 60;
// one of 56 ends at 66 and the body follows it directly. A text of 3 ends at 63, and the num after
// it is rounded up to 64. The flags are the bits of recordlayout.h: 0x20 for a group, 0x10 for a
// date, 0x400 for a truth, and 0x2 within the key field's word.
TEST_F(CompilerTest, RecordsAreLaidOutByOneRunningCounter) {
  struct Case {
    const char* what;
    std::string fields;
    const char* name;
    std::string expected;  // the start of the field's line
  } cases[] = {
      {"a 20-byte key line", " k 20\n f 4\n", "t_str f ", "t_str f size 4 offset 60 "},
      {"a 56-byte key line", " k 56\n f 4\n", "t_str f ", "t_str f size 4 offset 66 "},
      {"a num after an odd text", " k 2\n t 3\n n num 5\n", "t_num n ", "t_num n size 8 offset 64 "},
      {"a group of a text and a num", " k 2\n g\n {\n  t 3\n  n num 5 2\n }\n", "t_str g ",
       "t_str g size 11 offset 61 scope 1 decimals 0 display 0 flags 0x20 "},
      {"a ref shown as a date", " k 2\n d ref date\n", "t_ref d ", "t_ref d size 4 offset 60 scope 1 decimals 0 display 11 flags 0x10 "},
      {"a truth", " k 2\n t 1 truth\n", "t_str t ", "t_str t size 1 offset 60 scope 1 decimals 0 display 2 flags 0x400 "},
      {"a key field", " k 6 key\n f 4\n", "t_str k ", "t_str k size 6 offset 10 scope 1 decimals 0 display 0 flags 0x800002 "},
  };
  // Only the start of the line is compared, so the expected text stops where the rest does not
  // matter. A field missing from the dump gives an empty line, which fails too.
  for (const Case& c : cases) EXPECT_EQ(Field(c.fields, c.name).rfind(c.expected, 0), 0u) << c.what << ": " << Field(c.fields, c.name);
}

// The comment that ends a field's line is read before the line ends, so it describes that
// field; the next field has none.
TEST_F(CompilerTest, AFieldLinesCommentBecomesItsDescription) {
  DumpRun run = Compile("R\n{\n k 2\n f 4 \\ the quantity\n g 4\n}\n");
  EXPECT_EQ(run.exitCode, 0) << run.err;
  const std::string described = LineStarting(run, "t_str f ");
  // Takes everything from the backslash to the end of the line, so extra text after the
  // description would fail as well.
  EXPECT_EQ(described.substr(described.find(" \\")), " \\ the quantity");
  EXPECT_EQ(LineStarting(run, "t_str g ").find('\\'), std::string::npos);
}

// Both keys take 6 bytes and f sits at 60, so both records have size 64 and differ in the flag
// alone. In the pair, a starts at 10 but b at 12, and a key field away from offset 10 sets 0x800.
TEST_F(CompilerTest, AKeyLineOfTwoFieldsMarksItsRecord) {
  DumpRun single = Compile("R\n{\n k 6\n f 4\n}\n");
  DumpRun pair = Compile("R\n{\n k\n {\n  a 2\n  b 4\n }\n f 4\n}\n");
  EXPECT_NE(LineStarting(single, "t_rec R size 64 ").find(" flags 0x0 "), std::string::npos) << single.out;
  EXPECT_NE(LineStarting(pair, "t_rec R size 64 ").find(" flags 0x800 "), std::string::npos) << pair.out;
}

// B takes state 1, the reserve takes 2 without a record to show for it, A takes 3 and Doc 4; the
// define takes none. The report lists A before B although B comes first in the source, because
// records are reported in name order. The authority names D, whose value is 2 + 3 * 4 = 14.
TEST_F(CompilerTest, StatesRecordsAndDocumentsAreNumberedInSourceOrder) {
  DumpRun run = Compile("define D 2 + 3 * 4\nB\n{\n k 2\n f 4\n}\nreserve\n\\ the first one\nA\n{\n k 2\n f 4\n}\n"
                        "document Doc(A)\n{\n authority D\n maxauth 8\n setup\n f\n}\n");
  EXPECT_EQ(run.exitCode, 0) << run.err;
  const size_t reports = run.out.find("document scripts");
  const std::string reported = run.out.substr(reports, run.out.find("accepted") - reports);
  EXPECT_EQ(reported, "document scripts\nrecord A state 3\nrecord B state 1\ndocument Doc state 4\n");
  EXPECT_EQ(LineStarting(run, "t_rec A ").rfind("t_rec A size 64 offset 0 scope 0 decimals 0 display 0 flags 0x0 record 3 state 3 \\ the first one", 0), 0u);
  EXPECT_EQ(LineStarting(run, "authority "), "authority 14 maxauth 8 setup 1");
  EXPECT_EQ(LineStarting(run, "t_ref D ").rfind("t_ref D ", 0), 0u);
  EXPECT_NE(LineStarting(run, "t_ref D ").find(" value 14"), std::string::npos);
}

// States count from 1, so 2999 reserves use up the last number allowed and one more must fail.
TEST_F(CompilerTest, StateNumbersStopAt2999) {
  std::string form;
  for (int i = 0; i < 2999; ++i) form += "reserve\n";
  EXPECT_EQ(Compile(form).exitCode, 0);
  DumpRun over = Compile(form + "reserve\n");
  EXPECT_EQ(over.exitCode, 1);
  EXPECT_EQ(FirstShownBox(over.err).text.rfind("Too many states\r\n\n", 0), 0u) << over.err;
}

// Division and remainder by zero give 0, and the lowest integer divided by -1 stays as it is. "|"
// and "&" yield an operand, not a truth value, so "3 & 5" is 5. "6 && 3 || 8" is 2 joined with 8,
// or 10. rgb puts its first part in the low byte: 1 + 2 * 256 + 3 * 65536 = 197121. "3 < 2 <= 0"
// compares the 0 of the first test with 0 and gives 1.
TEST_F(CompilerTest, DefinesAreValuedWhileTheFormCompiles) {
  struct Case {
    const char* expression;
    const char* value;
  } cases[] = {
      {"2 + 3 * 4", "14"},
      {"7 / 0", "0"},
      {"7 rem 0", "0"},
      {"(0 - 2147483647 - 1) / (0 - 1)", "-2147483648"},
      {"(0 - 2147483647 - 1) rem (0 - 1)", "0"},
      {"0 - 7 / 2", "-3"},
      {"0 - 7 rem 2", "-1"},
      {"0 | 5", "5"},
      {"3 & 5", "5"},
      {"3 & 0", "0"},
      {"6 && 3 || 8", "10"},
      {"rgb(1, 2, 3)", "197121"},
      {"2 < 3 -> 7, 9", "7"},
      {"3 < 2 <= 0", "1"},
      {"12.9 + 0", "12"},
      {"E * 2", "28"},
  };
  for (const Case& c : cases) {
    DumpRun run = Compile(std::string("define E 14\ndefine V ") + c.expression + "\n");
    EXPECT_EQ(run.exitCode, 0) << c.expression << run.err;
    // The value stands last on the line; 7 is the length of " value ", so the comparison covers
    // the whole number.
    std::string line = LineStarting(run, "t_ref V ");
    EXPECT_EQ(line.substr(line.rfind(" value ") + 7), c.value) << c.expression;
  }
}

TEST_F(CompilerTest, NamesOfDocumentsAndTheirParameters) {
  const std::string record = "R\n{\n k 2\n f 4\n}\ndefine LIMIT 3\n";
  // A field of a parameter's record is named directly; an assignment to a root name
  // targets that identifier, any other new name becomes a local of the document.
  DumpRun run = Compile(record + "document D(R)\n{\n f\n LIMIT := f\n y := 1\n}\n");
  EXPECT_EQ(run.exitCode, 0) << run.err;
  std::string out = run.out;
  EXPECT_NE(out.find("  (t_ass LIMIT f)\n"), std::string::npos) << out;
  // The comparison runs to the end of the dump, so y must be the only name left in the inner
  // scopes: neither LIMIT nor f may have been made a second time there.
  EXPECT_EQ(out.substr(out.find("depth 1\n")), "depth 1\n  t_undef y size 0 offset 0 scope 1 decimals 0 display 0 flags 0x0 record 0 state 0\n");
  // Names equal in their first 64 characters are one identifier.
  const std::string shared(64, 'n');
  // The field and the statement differ only after the 64th character, so the statement must find
  // the field, and the dump shows the shared part alone.
  DumpRun longNames = Compile("R\n{\n k 2\n " + shared + "first 4\n}\ndocument D(R)\n{\n " + shared + "second\n}\n");
  EXPECT_EQ(longNames.exitCode, 0) << longNames.err;
  EXPECT_NE(longNames.out.find("  (t_field " + shared + " 0 0 0 0x0)\n"), std::string::npos) << longNames.out;
}

TEST_F(CompilerTest, CompileErrors) {
  const std::string record = "R\n{\n k 2\n f 4\n}\n";
  std::string deepLoops;
  for (int depth = 0; depth < 9; ++depth) deepLoops += " for i" + std::to_string(depth) + " := 1 to 2 do\n";
  struct Case {
    std::string form;
    std::string message;
  } cases[] = {
      {"R\n{\n k 2\n r ref\n}\n", "?Line 4, Error Display size must be > 0\n"},
      {"R\n{\n k 2\n r num 0\n}\n", "?Line 4, Error Display size must be > 0\n"},
      {record + "document R(R)\n{\n f\n}\n", "?Line 6, Error Doc name redefined\n"},
      {record + "document D(R)\n{\n f(1)\n}\n", "?Line 8, Error Identifier not a routine\n"},
      {"routine T()\n{\n 1, 2\n}\nroutine T()\n{\n", "?Line 5, Error routine name redefined\n"},
      {"define X 1\ndefine X 2\n", "define X redefined"},
      {"R\n{\n k 2\n k 4\n}\n", "k redefined"},
      {"R\n{\n k 2\n f 4\n}\nR\n{\n", "R redefined"},
      {record + "document D(R)\n{\n y\n}\n", "?Line 8, Undefined identifier: y\n"},
      {record + "document D(R)\n{\n x := rectyp Q\n}\n", "?Line 8, Undefined identifier: Q\n"},
      {record + "document D(R)\n{\n" + deepLoops + "  f\n}\n", "?Line 15, Error Scope nesting too deep\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(ErrorOf(c.form), c.message) << c.form;
}

// The deepest nesting that still fits, the counterpart of the nine loops refused above: the
// innermost body runs at depth 9.
TEST_F(CompilerTest, EightNestedLoopsCompile) {
  std::string loops;
  for (int depth = 0; depth < 8; ++depth) loops += " for i" + std::to_string(depth) + " := 1 to 2 do\n";
  EXPECT_EQ(Compile("R\n{\n k 2\n f 4\n}\ndocument D(R)\n{\n" + loops + "  f\n}\n").exitCode, 0);
}

}  // namespace
