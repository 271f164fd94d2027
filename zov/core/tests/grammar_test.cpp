// The grammar end to end: the zovdump program compiles small scripts and prints their
// program trees; malformed scripts end it with the compile-time error box and exit code 1.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// What one zovdump run left behind; exitCode is -1 when the command did not exit normally.
struct DumpResult {
  int exitCode;
  std::string out;
  std::string err;
};

// Each test works in a fresh temporary folder holding its scripts and the captured output, which
// is removed afterwards.
class GrammarTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/zov_grammar_XXXXXX";
    folder_ = mkdtemp(pattern);
  }
  void TearDown() override { fs::remove_all(folder_); }

  std::string Write(const std::string& name, const std::string& text) {
    std::string path = folder_ + "/" + name;
    // The stream closes at the end of the statement, so the script is fully on disk before zovdump
    // opens it. Binary mode keeps its bytes and newlines as given.
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }

  static std::string Read(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
  }

  DumpResult Dump(const std::string& script) {
    std::string path = Write("script.zov", script);
    // TARVO_BIN has to be set: a null result from getenv cannot be made into a string.
    std::string command = std::string(getenv("TARVO_BIN")) + "/zovdump " + path + " >" +
                          folder_ + "/out 2>" + folder_ + "/err";
    int status = std::system(command.c_str());
    // system returns a wait status, and WEXITSTATUS has a meaning only when WIFEXITED holds.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, Read(folder_ + "/out"),
            Read(folder_ + "/err")};
  }

  // The tree of a script that must compile.
  std::string Tree(const std::string& script) {
    DumpResult run = Dump(script);
    // A non-fatal check, so a script that fails to compile is reported with its error text and the
    // remaining cases still run.
    EXPECT_EQ(run.exitCode, 0) << script << "\n" << run.err;
    if (!run.out.empty() && run.out.back() == '\n') run.out.pop_back();
    return run.out;
  }

  std::string folder_;
};

TEST_F(GrammarTest, LayersGiveTheirPrecedenceAndAssociativity) {
  struct Case {
    const char* script;
    const char* tree;
  };
  // The outermost node is the operator that binds loosest: -a * b negates the product, and ||
  // stands outside both or and &. ** groups to the right, while subtraction, the comma and
  // application group to the left. \xD7 and \xB7 are single bytes above 0x7F; the blank after each
  // ends the C++ hex escape.
  const Case cases[] = {
      {"a ; b ; c", "SequenceNode(a, SequenceNode(b, c))"},
      {"a, b, c", "TupleNode(TupleNode(a, b), c)"},
      {"2 ** 3 ** 2", "PowerNode(2, PowerNode(3, 2))"},
      {"coord 1, 2", "TupleNode(coord(1), 2)"},
      {"-a * b", "NegateNode(MultiplyNode(a, b))"},
      {"f x y", "ApplyNode(ApplyNode(f, x), y)"},
      {"a - b - c", "SubtractNode(SubtractNode(a, b), c)"},
      {"a + b * c", "AddNode(a, MultiplyNode(b, c))"},
      {"a = b + 1", "EqualNode(a, AddNode(b, 1))"},
      {"not a = b & c", "AndNode(NotNode(EqualNode(a, b)), c)"},
      {"a or b & c || d", "BitOrNode(OrNode(a, AndNode(b, c)), d)"},
      {"a -> b | c -> d | e", "ConditionalNode(a, IdentityNode(b, ConditionalNode(c, IdentityNode(d, e))))"},
      {"t aug x au y", "AuNode(AugNode(t, x), y)"},
      {"x := a, b", "AssignNode(x, TupleNode(a, b))"},
      {"x += 1; res x", "SequenceNode(AddAssignNode(x, 1), ResNode(x))"},
      {"valof a; b", "ValofNode(SequenceNode(a, b))"},
      {"$ upper s ** 2", "PowerNode(CellNode(upper(s)), 2)"},
      {"# f x @ k", "TrimNode(AtOperator(ApplyNode(f, x), k))"},
      {"a %< b", "UnsignedLessNode(a, b)"},
      {"a \xD7 b \xB7 c", "DotNode(CrossNode(a, b), c)"},
      {"s ! (1, 2) . t : 3", "FormatNode(ConcatNode(SliceNode(s, TupleNode(1, 2)), t), 3)"},
      {"~~ a rem b << 1", "ComplementNode(ShiftLeftNode(RemNode(a, b), 1))"},
      {"[a] {b} (c)", "ApplyNode(ApplyNode(a, b), c)"},
  };
  for (const Case& c : cases) EXPECT_EQ(Tree(c.script), c.tree) << c.script;
}

TEST_F(GrammarTest, ControlFormsCarryTheirExtraOperandsInHolders) {
  struct Case {
    const char* script;
    const char* tree;
  };
  // A node takes two operands, so further ones are nested in holders: the for with by keeps its
  // binding on the left and chains limit, step and body on the right. An else belongs to the
  // nearest if that has none.
  const Case cases[] = {
      {"if a do b else c", "IfElseNode(a, ElseHolder(b, c))"},
      {"if a do if b do c else d", "IfNode(a, IfElseNode(b, ElseHolder(c, d)))"},
      {"unless a do b", "UnlessNode(a, b)"},
      {"while a do b", "WhileNode(a, b)"},
      {"for i = 1 to n in x", "ForToNode(<i = 1>, ToInHolder(n, x))"},
      {"for i = 1 to n by 2 in x", "ForByNode(<i = 1>, ToByHolder(n, ByInHolder(2, x)))"},
      {"foreach a, b of t in a", "ForEachNode(<(a, b) = t>, a)"},
      {"str c of s in c", "StrOfNode(<c = s>, c)"},
  };
  for (const Case& c : cases) EXPECT_EQ(Tree(c.script), c.tree) << c.script;
}

TEST_F(GrammarTest, DeclarationsAndFunctions) {
  struct Case {
    const char* script;
    const char* tree;
  };
  // Definitions joined by and are printed last first, so y = 2 comes before x = 1. A function
  // definition becomes a name bound to a lambda, and where builds the same tree as let.
  const Case cases[] = {
      {"let x = 1 and y = 2 in e", "LetIn(<y = 2 and x = 1>, e)"},
      {"let rec f n = n in f", "LetIn(<rec f = MakeLambda((n), n)>, f)"},
      {"let f (a, b) (c) = e in f", "LetIn(<f = MakeLambda((a, b), e)>, f)"},
      {"let g () = 1 in g", "LetIn(<g = MakeLambda((), 1)>, g)"},
      {"let a, b = t in a", "LetIn(<(a, b) = t>, a)"},
      {"let a = 1 within b = a in b", "LetIn(<b = a within <a = 1>>, b)"},
      {"let (x = 1) in x", "LetIn(<x = 1>, x)"},
      {"fn (a, b) . a", "MakeLambda((a, b), a)"},
      {"fn x . x", "MakeLambda((x), x)"},
      {"e where x = 1 and y = 2", "LetIn(<y = 2 and x = 1>, e)"},
  };
  for (const Case& c : cases) EXPECT_EQ(Tree(c.script), c.tree) << c.script;
}

TEST_F(GrammarTest, LiteralsBecomeValues) {
  // A dot touching the digits belongs to the number, so "5." is 5.0, while a dot between blanks
  // concatenates. nil and () both print as nil, and 0x1F as 31.
  EXPECT_EQ(Tree("\"s\" . 'q\"' . 1.5 . 0x1F . nil . () . 5. . 007"),
            "ConcatNode(ConcatNode(ConcatNode(ConcatNode(ConcatNode(ConcatNode(ConcatNode("
            "\"s\", \"q\\\"\"), 1.5), 31), nil), nil), 5.0), 7)");
}

TEST_F(GrammarTest, ManifestsCompileWhereDefinedBeforeUse) {
  // Names are resolved in reading order: the first Size comes before its define and stays an
  // identifier, the later one becomes the value 3. The defines themselves leave no node in the
  // tree.
  EXPECT_EQ(Tree("Size; define Size 3\nSize; define Mask 0xFF Mask"),
            "SequenceNode(Size, SequenceNode({Size=3}, {Mask=255}))");
}

TEST_F(GrammarTest, DeepNestingParses) {
  // Brackets add no node, so 5000 levels reduce to x; the point is that the parser copes with the
  // depth.
  std::string script = std::string(5000, '(') + "x" + std::string(5000, ')');
  EXPECT_EQ(Tree(script), "x");
}

TEST_F(GrammarTest, MalformedScriptsShowTheCompileBoxAndExitWith1) {
  struct Case {
    std::string script;
    std::string message;
  };
  const Case cases[] = {
      {"a < b < c", "?Line 1, syntax error"},
      {"x := 1;\na + -b", "?Line 2, syntax error"},
      {"fn (a, b) (c) . e", "?Line 1, syntax error"},
      {"a\n\n\\ only a comment after this\nb c )", "?Line 4, syntax error"},
      {"  \\ nothing but a comment\n\n", "?Line 3, syntax error"},
      {"a %", "?Line 1, syntax error"},
      {"let a = 1 within b = 2 within c = 3 in c", "Within declaration - non-null pointer"},
      {"let a = 1 and (b = 2 and c = 3) in a", "Simultaneous and declaration - non-null pointer"},
  };
  for (const Case& c : cases) {
    DumpResult run = Dump(c.script);
    EXPECT_EQ(run.exitCode, 1) << c.script;
    // Nothing may reach standard output, not even a partial tree.
    EXPECT_EQ(run.out, "") << c.script;
    // Messages that start with "?" are followed by one more newline than the others.
    EXPECT_EQ(run.err, "[message box] Zov Compile Time Error\nZov error parsing, \"" + folder_ +
                           "/script.zov\", " + c.message + (c.message[0] == '?' ? "\n\n" : "\n") +
                           "[answer] OK\n")
        << c.script;
  }
}

TEST_F(GrammarTest, AnErrorInAnIncludedFileNamesThatFileAndItsLine) {
  std::string inner = Write("inner.zov", "a;\nb;\nc )");
  DumpResult run = Dump("x;\ninclude \"" + inner + "\"\ny");
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err, "[message box] Zov Compile Time Error\nZov error parsing, \"" + inner +
                         "\", ?Line 3, syntax error\n\n[answer] OK\n");
}

TEST_F(GrammarTest, AMissingScriptIsACompileError) {
  // The command is built here because Dump would create the script first. The script never opens,
  // so the source name in the message is an empty pair of quotes.
  std::string command = std::string(getenv("TARVO_BIN")) + "/zovdump " + folder_ +
                        "/absent.zov >/dev/null 2>" + folder_ + "/err";
  int status = std::system(command.c_str());
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_EQ(Read(folder_ + "/err"), "[message box] Zov Compile Time Error\nZov error parsing, \"\", Cannot CreateFile \"" +
                                        folder_ + "/absent.zov\" because ERROR_FILE_NOT_FOUND\n[answer] OK\n");
}

}  // namespace
