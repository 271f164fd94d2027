// End-to-end runs of the zov program: what scripts print, and how run-time errors end.
#include <gtest/gtest.h>

#include <string>

#include "zov/main/tests/run_zov.h"

namespace {

struct Case {
  const char* script;
  const char* printed;
};

// The program prints the value of the whole script, then the (empty) protect-stack dump's
// closing line.
std::string Printed(const std::string& text) { return text + "\r\n"; }

void ExpectPrinted(const Case* cases, size_t count, bool collectEveryAllocation = false) {
  ZovSandbox sandbox;
  std::vector<std::pair<std::string, std::string>> environment;
  if (collectEveryAllocation) environment.push_back({"ZOV_COLLECT_EVERY_ALLOCATION", "1"});
  for (size_t i = 0; i < count; i++) {
    ZovRun run = sandbox.RunText(cases[i].script, environment);
    EXPECT_EQ(run.exitCode, 0) << cases[i].script << "\n" << run.err;
    EXPECT_EQ(run.out, Printed(cases[i].printed)) << cases[i].script << "\n" << run.err;
  }
}

struct ErrorCase {
  const char* script;
  const char* message;  // after "<script> line 1, "
};

void ExpectRunTimeErrors(const ErrorCase* cases, size_t count) {
  for (size_t i = 0; i < count; i++) {
    ZovSandbox sandbox;
    std::string path = sandbox.WriteScript("script.zov", cases[i].script);
    ZovRun run = sandbox.Run({path});
    EXPECT_EQ(run.exitCode, 1) << cases[i].script;
    std::string log = sandbox.ErrorLog();
    std::string expected = ", " + path + " line 1, " + cases[i].message + ", Command Line:";
    EXPECT_NE(log.find(expected), std::string::npos) << cases[i].script << "\nlog: " << log;
  }
}

const char kSwapScript[] =
    "let a = 1 and b = 2 in let swap2 (p, q) = p, q := q, p in let t = (a, b) in valof (swap2 (a, b); "
    "t aug 3; res (a, b, t, t has a, a same a, gettype t, gettype (fn x . x)))";
const char kOperatorScript[] =
    "let rec fact n = n <= 1 -> 1 | n * fact (n - 1) in let x = 1 and y = 2 in valof (x, y := y, x; res "
    "(fact 10, x, y, 7 / 2, -7 / 2, 7 / 2.0, 2 ** 3 ** 2, 1 << 33, -8 >> 1, \"ab\" . 12, 1 . 2, 5 & 3, 6 && "
    "3, 6 || 3))";

const Case kIssueScripts[] = {
    {kSwapScript, "(2, 1, 3)(2, 1, (2, 1, 3), 1, 1, TUPLE_RV, LAMBDA_RV)"},
    {kOperatorScript, "(3628800, 2, 1, 3, -3, 3.500000, 512.000000, 2, -4, ab12, 12, 3, 2, 7)"},
};

TEST(ZovRun, IssueScriptsPrintTheirValues) { ExpectPrinted(kIssueScripts, std::size(kIssueScripts)); }

TEST(ZovRun, IssueScriptsPrintTheSameWhenCollectingOnEveryAllocation) {
  ExpectPrinted(kIssueScripts, std::size(kIssueScripts), true);
}

TEST(ZovRun, Evaluator) {
  const Case cases[] = {
      {"let y = 1 in let x = y in valof (x := 5; res y)", "5"},
      {"let y = 1 in let x = y + 0 in valof (x := 5; res y)", "1"},
      {"let x = 1 in let f v = v := 7 in valof (f x; res x)", "7"},
      {"let x = 1 and y = 2 in let f (p, q) = p := q in valof (f (x, y); res x)", "2"},
      {"let t = (1, 2, 3) in t 2", "3"},
      {"let t = (1, 2, 3) in valof (t 1 := 9; res t)", "(1, 9, 3)"},
      {"valof (res 7; 8)", "7"},
      {"valof (1; 2; res 3)", "123"},
      {"let t = (1, 2) in let u = t au 3 in valof (u 0 := 5; res (t, u))", "((5, 2), (5, 2, 3))"},
      {"1.5", "1.500000"},
      {"(1, \"a\", (2, 3))", "(1, a, (2, 3))"},
      {"\"abc\" 1", "b"},
      {"let f = fn x . x in f", "$lambda$"},
      {"let rec f n = n = 0 -> 0 | 1 + f (n - 1) in f 2000", "2000"},
  };
  ExpectPrinted(cases, std::size(cases));
}

TEST(ZovRun, Operators) {
  const Case cases[] = {
      {"1 / 0.5", "2.000000"},
      {"2 ** (-1)", "0.000000"},
      {"2 ** 0.5", "1.414214"},
      {"1 + (1, 2)", "(2.000000, 3.000000)"},
      {"(5, 6) - (1, 2)", "(4, 4)"},
      {"(5, 6) - 1", "(4, 5)"},
      {"(1, 2) . (3, 4)", "(1, 2, 3, 4)"},
      {"0 & 1 / 0", "0"},
      {"0 or 4", "4"},
      {"~~ 0", "-1"},
      {"not 0", "1"},
      {"(1, 2) < (1, 2, 0)", "1"},
      {"\"abc\" < \"abd\"", "1"},
      {"-1 %< 1", "0"},
      {"1 %< -1", "1"},
      {"2147483647 + 1", "-2147483648"},
      {"0x80000000 / (-1)", "-2147483648"},
      {"0x80000000 * (-1)", "-2147483648"},
      {"-7 rem 2", "-1"},
      {"0x80000000 rem (-1)", "0"},
      {"let x = 1 in valof (x += 2.5; res x)", "3.500000"},
      // Equal small results share one value: changing one variable's must not change another's.
      {"let x = 2 + 1 and y = 2 + 1 in valof (x += 5; res (x, y))", "(8, 3)"},
      {"let x = 2 - 1 and y = 3 - 2 in valof (x := x + 4; res (x, y))", "(5, 1)"},
      // A variable given the foreach counter follows it; results made meanwhile keep their values.
      {"let a = 0 in valof (foreach x of (5, 6) in a := _i; res (a, 0 * 1, 1 * 1, 2 * 1))", "(2, 0, 1, 2)"},
  };
  ExpectPrinted(cases, std::size(cases));
}

TEST(ZovRun, ControlForms) {
  const Case cases[] = {
      {"if 0 do 5", ""},
      {"if 1 do 5 else 6", "5"},
      {"unless 1 do 5", ""},
      {"let i = 0 in valof (while i < 3 do i := i + 1; res i)", "3"},
      {"for i = 1 to 3 by -1 in i", ""},
      {"for i = 3 to 1 by -1 in i", "321"},
      {"for x = 0.0 to 1.0 by 0.5 in x", "0.0000000.5000001.000000"},
      {"for i = 1 to 3 in i", "123"},
      {"valof (for i = 1 to 10 in (i = 4 -> (res i) | i))", "1234"},
      {"foreach x of () in x", ""},
      {"foreach x of (5, 6) in _i", "01"},
      {"let t = (1, 2) in valof (foreach x of t in x := x * 10; res t)", "(10, 20)"},
      {"foreach a, b of ((1, 2), (3, 4)) in a + b", "37"},
      {"str x of (\"ab\", \"cd\") in x", "abcd"},
      {"\"a,b,c\" \"*,\"", "(a, b, c)"},
      {"\"\" \"*,\"", "()"},
      {"$ 5", "$lv(5)"},
      {"let x = 0 in valof (x := $ 5; res (gettype x))", "REF_RV"},
      {"let x = 0 in valof (x := $ 5; res ((x)) + 1)", "6"},
  };
  ExpectPrinted(cases, std::size(cases));
}

// Conditions read a comparison's truth without keeping its value; each relation must keep
// its own meaning, for integers and for the kinds that go through the general comparison.
TEST(ZovRun, ConditionsTestEachComparison) {
  const Case cases[] = {
      {"(1 < 2 -> 1 | 0, 2 < 2 -> 1 | 0, 3 < 2 -> 1 | 0)", "(1, 0, 0)"},
      {"(1 > 2 -> 1 | 0, 2 > 2 -> 1 | 0, 3 > 2 -> 1 | 0)", "(0, 0, 1)"},
      {"(1 <= 2 -> 1 | 0, 2 <= 2 -> 1 | 0, 3 <= 2 -> 1 | 0)", "(1, 1, 0)"},
      {"(1 >= 2 -> 1 | 0, 2 >= 2 -> 1 | 0, 3 >= 2 -> 1 | 0)", "(0, 1, 1)"},
      {"(1 = 2 -> 1 | 0, 2 = 2 -> 1 | 0, 3 = 2 -> 1 | 0)", "(0, 1, 0)"},
      {"(1 <> 2 -> 1 | 0, 2 <> 2 -> 1 | 0, 3 <> 2 -> 1 | 0)", "(1, 0, 1)"},
      {"(\"abc\" < \"abd\" -> 1 | 0, 2.5 >= 2 -> 1 | 0, (1, 2) = (1, 2) -> 1 | 0)", "(1, 1, 1)"},
      {"((1 < 2) -> 1 | 0, ((2 < 1)) -> 1 | 0)", "(1, 0)"},
      {"if 1 < 2 do 5 else 6", "5"},
      {"if 2 < 1 do 5", ""},
      {"unless 2 < 1 do 5", "5"},
      {"let i = 0 in valof (while i <= 3 do i := i + 1; res i)", "4"},
      {"let c = 1 < 2 in valof (c := c + 1; res (c, 1 < 2))", "(2, 1)"},
  };
  ExpectPrinted(cases, std::size(cases));
  ExpectPrinted(cases, std::size(cases), true);
}

// A scope hands its bindings back to the heap when it ends unless a lambda captured an
// environment while it ran; captured bindings must keep their values while other calls,
// passes and lets reuse freed ones.
TEST(ZovRun, CapturedBindingsOutliveTheirScope) {
  const Case cases[] = {
      {"let mk x = fn y . x + y in let add5 = mk 5 in let add7 = mk 7 in (add5 1, add7 1)", "(6, 8)"},
      {"let fs = () in valof (foreach x of (1, 2, 3) in fs := fs aug (fn y . x + y); "
       "res ((fs 0) 10, (fs 2) 10))",
       "(11, 13)"},
      {"let f x = let rec g y = y = 0 -> x | g (y - 1) in g in let h = f 7 in let k = f 8 in (h 3, k 2)",
       "(7, 8)"},
      {"let f n = let m = n * 2 in fn k . m + k in let a = f 1 in let b = f 10 in (a 0, b 0)", "(2, 20)"},
      {"let f (p, q) = fn z . p . q . z in let a = f (\"a\", \"b\") in let b = f (\"c\", \"d\") in "
       "(a \"1\", b \"2\")",
       "(ab1, cd2)"},
      {"let rec fib n = n < 2 -> n | fib (n - 1) + fib (n - 2) in fib 15", "610"},
      {"let s = 0 in valof (foreach x of (1, 2, 3) in (let d = x * 2 in s := s + d); res s)", "12"},
  };
  ExpectPrinted(cases, std::size(cases));
  ExpectPrinted(cases, std::size(cases), true);
}

// A tuple written as the argument of a call of several names is given back to the heap
// once its cells are bound; the cells' Lvs, and any tuple a variable holds, stay.
TEST(ZovRun, CallsOfSeveralNamesKeepTheirArgumentsCells) {
  const Case cases[] = {
      {"let f (a, b) = a := b in let x = 1 and y = 2 in valof (f (x, y); res (x, y))", "(2, 2)"},
      {"let f (a, b, c) = a . b . c in f (\"x\", \"y\", \"z\")", "xyz"},
      {"let p = (1, 2) in let f (a, b) = a + b in valof (f p; f (p 0, p 1); res p)", "33(1, 2)"},
      {"let f (a, b) = (b, a) in let t = f (1, 2) in let u = f (3, 4) in (t, u)", "((2, 1), (4, 3))"},
      {"let rec make d = d = 0 -> (0, 0) | (make (d - 1), make (d - 1)) in let rec walk (t, d) = d = 0 -> 1 "
       "| 1 + walk (t 0, d - 1) + walk (t 1, d - 1) in walk (make 4, 4)",
       "31"},
  };
  ExpectPrinted(cases, std::size(cases));
  ExpectPrinted(cases, std::size(cases), true);
}

TEST(ZovRun, SortFormatsShiftsAndSlices) {
  const Case cases[] = {
      {"sort (3, 1, 2)", "(1, 2, 3)"},
      {"sort ()", "()"},
      {"sort (\"b\", \"a\", \"c\")", "(a, b, c)"},
      {"sort ((2, 1), (1, 5), (1, 2))", "((1, 2), (1, 5), (2, 1))"},
      {"let t = (3, 1) in let s = sort t in valof (s 0 := 9; res t)", "(3, 9)"},
      {"3.14159 : 2", "3.14"},
      {"0 : 2", ""},
      {"0 : (6, 2)", "      "},
      {"5 : (6, 2)", "  5.00"},
      {"0.001 : 2", ""},
      {"0.0011 : 2", "0.00"},
      {"-1 %: 0", "4294967295"},
      {"7 %: (5, 0)", "    7"},
      {"\"abc\" ! (1, 5)", "bc   "},
      {"\"abc\" ! (7, 2)", "  "},
      {"\"abc\" ! (-1, 2)", "  "},
      {"1 << 33", "2"},
      {"-8 >> 1", "-4"},
      {"5 << \"x\"", ""},
      {"# \"   \"", ""},
      {"# \"ab \r\n\"", "ab"},
  };
  ExpectPrinted(cases, std::size(cases));
}

// Forms that copy out of a value the expression itself made keep it while their result is
// made: nothing else holds it when that allocation collects.
TEST(ZovRun, ValuesTheExpressionMadeSurviveTheCollectionsOfTheirResult) {
  const Case cases[] = {
      {"\"a,b,c\" \"*,\"", "(a, b, c)"},
      {"# \"ab \r\n\"", "ab"},
  };
  ExpectPrinted(cases, std::size(cases), true);
}

// Tuples of one kind sort on keys taken from their values: each kind keeps its own
// order, and equal values keep their order of appearance (the sorted tuple shares cells).
TEST(ZovRun, SortOrdersEachKindAndKeepsEqualValuesInPlace) {
  const Case cases[] = {
      {"sort (3, -1, 2, -2147483648, -1)", "(-2147483648, -1, -1, 2, 3)"},
      {"sort (2.5, -1.0, 0.5)", "(-1.000000, 0.500000, 2.500000)"},
      {"sort (2, 1.5, 1, i64 0)", "(0, 1, 1.500000, 2)"},
      {"sort (i64 5000000000.0, i64 (-1), i64 7)", "(-1, 7, 5000000000)"},
      {"(sort (date 5, date (-1), date 3)) 2 = date (-1)", "1"},
      {"(sort (time 7, time (-7))) 0 = time (-7)", "1"},
      {"(sort (\"\xe9\", \"z\", \"za\")) 0 = \"z\"", "1"},
      {"(sort (\"\xe9\", \"z\", \"za\")) 2 = \"\xe9\"", "1"},
      {"let a = 1 and b = 1 in let s = sort (b, 0, a) in ((s 1) same b, (s 2) same a)", "(1, 1)"},
      {"let a = 1.0 and b = 1.0 in let s = sort (b, a) in ((s 0) same b, (s 1) same a)", "(1, 1)"},
      {"let a = \"x\" and b = \"x\" in let s = sort (b, a) in ((s 0) same b, (s 1) same a)", "(1, 1)"},
      {"let a = date 1 and b = date 1 in let s = sort (b, a) in ((s 0) same b, (s 1) same a)", "(1, 1)"},
  };
  ExpectPrinted(cases, std::size(cases));
}

TEST(ZovRun, FormatsWithoutAFixedBuffer) {
  ZovSandbox sandbox;
  ZovRun run = sandbox.RunText("(1 : 300) . (2 : (400, 1))");
  EXPECT_EQ(run.out, Printed("1." + std::string(300, '0') + std::string(397, ' ') + "2.0"));
}

TEST(ZovRun, RunTimeErrorsEndWithExitCodeOneAndALogLine) {
  const ErrorCase cases[] = {
      {"let t = (1, 2) in t 2", "tuple of order 2 applied to 2"},
      {"let t = (1, 2, 3) in t 3", "tuple of order 3 applied to 3"},
      {"1 / 0.00000001", "division by zero"},
      {"5 rem 0", "division by zero"},
      {"(1, \"a\") - 1", "vector element type error for -"},
      {"(1, 2) - (1, \"a\")", "vector element type error for -"},
      {"1.5 : (-1)", ": negative precision -1"},
      {"\"a\" < 1", "String compared to non-string"},
      {"let a, b = (1, 2, 3) in a", "Associate 2 names with tuple of order 3"},
      {"let f = (let z = 1 in z) in z", " Undefined identifier z"},
      {"for i = 1 to 2.0 in i", "Types for the for statement must be the same"},
      {"(1, 2) + (1, 2, 3)", "non-conforming vectors for +"},
      {"\"a\" + 1", "Invalid type for +, string    "},
      {"let rec f n = 1 + f n in f 0", "evaluation nested too deeply"},
  };
  ExpectRunTimeErrors(cases, std::size(cases));
}

// Operators and applications read a variable, a number literal or a sub-expression by
// the shape their node was built with; each must read what the general path reads: a
// variable holding an Lv gives the Lv's value, results are new values.
TEST(ZovRun, OperandsOfEveryShapeReadAsBefore) {
  const Case cases[] = {
      {"let x = 0 in valof (x := $ 5; res (x + 1, 1 + x, x - 1, x * 2, x < 6 -> 1 | 0, x = 5, x <> x))",
       "(6, 6, 4, 10, 1, 1, 0)"},
      {"let f = 0 in valof (f := $ (fn y . y + 1); res f 2)", "3"},
      {"let s = \"abc\" and t = \"abd\" in (s < t -> 1 | 0, s = t, t > s, s . t)", "(1, 0, 1, abcabd)"},
      {"let a = 5 in let b = a + 0 and c = a * 1 and d = a - 0 in valof (b := 6; c := 7; d := 8; res (a, b, c, d))",
       "(5, 6, 7, 8)"},
      {"let t = (7, 8) in valof (t 0 := 9; res (t 0, t, \"ab\" 1))", "(9, (9, 8), b)"},
      {"let x = 0 in valof (x := $ 5; x := 7; res (gettype x, x))", "(REF_RV, 7)"},
      {"let x = 0 and y = 0 in valof (x := $ 5; y := x; res (gettype y, y))", "(REF_RV, 5)"},
      {"let x = 0 in valof (x := $ 5; res (1 < 2 -> x | 0, 2 < 1 -> 0 | x, x = 5 -> (x, 1) | 0))", "(5, 5, (5, 1))"},
  };
  ExpectPrinted(cases, std::size(cases));
  ExpectPrinted(cases, std::size(cases), true);
}
// A call frees the cells it made for its parameters when it ends, unless the cell was
// handed out while it ran (to a tuple, a res, another call, lookup, a lambda's
// environment): a freed cell that something still held would show the value of a later
// call that reused it.
TEST(ZovRun, ParameterCellsHandedOutOutliveTheirCall) {
  const Case cases[] = {
      {"let f x = (x, 0) in let t = f (1 + 1) in let u = f (5 + 5) in (t, u)", "((2, 0), (10, 0))"},
      {"let g (a, b) = (b, a) in let t = g (1 + 1, 2 + 2) in let u = g (5 + 5, 6 + 6) in (t, u)",
       "((4, 2), (12, 10))"},
      {"let f x = lookup \"x\" in let c = f (3 + 0) in let d = f (4 + 0) in (c, d)", "(3, 4)"},
      {"let f x = valof (res x) in let a = f (1 + 1) in let b = f (2 + 2) in (a, b)", "(2, 4)"},
      {"let keep c = (c, 0) in let f x = keep x in let t = f (1 + 1) in let u = f (7 + 0) in (t, u)",
       "((2, 0), (7, 0))"},
      {"let f x = fn y . x + y in let a = f (1 + 1) in let b = f (5 + 5) in (a 0, b 0)", "(2, 10)"},
      {"let f x = valof (x := x + 1; res x) in (f (1 + 0), f (5 + 0))", "(2, 6)"},
  };
  ExpectPrinted(cases, std::size(cases));
  ExpectPrinted(cases, std::size(cases), true);
}

// Calls and lets whose scopes make no closure keep their bindings in the frame stack. A
// cell handed out of it (to a tuple, another name, another call, lv, same, checkvar) moves
// to the heap once and stays the variable's cell; a value only a frame binding holds
// lives through the collections of what its scope makes.
TEST(ZovRun, FrameBindingsHandTheirCellsOutOnce) {
  const Case cases[] = {
      {"let f x = (lv x = lv x, x same x) in f (1 + 1)", "(1, 1)"},
      {"let f x = let t = (x, x) in valof (x := 5; res (t, (t 0) same (t 1))) in f (1 + 1)", "((5, 5), 1)"},
      {"let f x = let y = x in valof (y := 7; res x) in f (1 + 1)", "7"},
      {"let g p = p := p + 1 in let h x = valof (g x; g x; res x) in h (1 + 0)", "3"},
      {"let f x = let c = (checkvar x) in (c 1 = lv x) in f (1 + 1)", "1"},
      {"let f x = let a = x + 1 and b = x + 2 in let c = (a, b) in valof (a := 0; res c) in f 1", "(0, 3)"},
      {"let f s = (s . \"x\") . (s . \"y\") in f (\"a\" . \"b\")", "abxaby"},
      {"let f (s, t) = let u = s . t in (u . s, t . u) in f (\"a\" . \"b\", \"c\" . \"d\")", "(abcdab, cdabcd)"},
  };
  ExpectPrinted(cases, std::size(cases));
  ExpectPrinted(cases, std::size(cases), true);
}

// A tuple element is one cell, whoever holds it: a name bound to it, a parameter, another
// tuple made from it (au, ., sort, a written tuple), foreach. A change through any holder
// shows through all of them, lv and same see one cell, and the element stays itself while
// the tuple grows or loses other elements.
TEST(ZovRun, TupleElementsAreSharedCells) {
  const Case cases[] = {
      {"let t = (1, 2) in let a = t 1 in valof (a := 5; res t)", "(1, 5)"},
      {"let t = (1, 2) in let a = t 0 in valof (t 0 := 4; res a)", "4"},
      {"let f x = x := 9 in let t = (1, 2) in valof (f (t 0); res t)", "(9, 2)"},
      {"let f (x, n) = x := n in let t = (1, 2) in valof (f (t 1, 7); res t)", "(1, 7)"},
      {"let t = (1, 2) in let f x = valof (t 0 := 5; res x) in f (t 0)", "5"},
      {"let t = (1, 2) in let f x = valof (t aug 3; t aug 4; t aug 5; x := 0; res t) in f (t 1)", "(1, 2, 3)(1, 2, 3, 4)(1, 2, 3, 4, 5)(1, 0, 3, 4, 5)"},
      {"let t = (1, 2, 3) in let f x = valof (remove (t, 0); x := 9; res (x, t)) in f (t 1)", "1(9, (9, 3))"},
      {"let t = (1, 2, 3) in let f x = valof (remove (t, 0); x := 9; res (x, t)) in f (t 0)", "1(9, (2, 3))"},
      {"let x = 1 in let t = (x, 2) and u = (x, 3) in valof (x := 7; res (t, u))", "((7, 2), (7, 3))"},
      {"let t = (1, 2) in ((t 0) same (t 0), (t 0) same (t 1), lv (t 1) = lv (t 1))", "(1, 0, 1)"},
      {"let t = (1, 2) in let u = (t 0, t 1) in valof (u 1 := 6; res (t, (t 0) same (u 0)))", "((1, 6), 1)"},
      {"let t = (1, 2) in let u = t . (3, 4) in valof (u 1 := 8; res t)", "(1, 8)"},
      {"let t = (3, 1) in let s = sort t in valof (s 0 := 7; res t)", "(3, 7)"},
      {"let t = (1, 2) in let c = copy t in valof (c 0 := 7; res t)", "(1, 2)"},
      {"let m = ((1, 2), (3, 4)) in valof (m 1 0 := 9; res m)", "((1, 2), (9, 4))"},
      {"let t = (1, 2) in valof (t 0, t 1 := t 1, t 0; res t)", "(2, 1)"},
      {"let t = (1, 2) in let a = t 1 in (t has a, t has (t 0), t has (1 + 1))", "(2, 1, 0)"},
      {"let t = (1, 2) in let a, b = t in valof (b := 5; res t)", "(1, 5)"},
      {"let t = ((1, 2), 3) in valof (foreach a, b of (t, t) in a := 0; res t)", "(0, 3)"},
      // foreach goes on from the element it was at when that one or an earlier one leaves.
      {"let t = (1, 2, 3, 4) in foreach x of t in (x = 2 -> remove (t, 1) | x)", "1234"},
      {"let t = (1, 2, 3, 4) in foreach x of t in (x = 3 -> remove (t, 0) | x)", "1214"},
      {"let t = (1, 2, 3, 4) in foreach x of t in (x = 2 -> remove (t, 2) | x)", "134"},
      {"let t = (1, 2) in let g (a, b) = a := b in valof (g t; res t)", "(2, 2)"},
  };
  ExpectPrinted(cases, std::size(cases));
  ExpectPrinted(cases, std::size(cases), true);
}

// A recursion whose bindings outgrow the frame stack binds the rest on the heap: fifty
// locals a call, two thousand calls deep, each level reading its own.
TEST(ZovRun, BindingsBeyondTheFrameStackGoToTheHeap) {
  std::string declarations;
  for (int32_t i = 0; i < 50; i++)
    declarations += (i ? " and b" : "b") + std::to_string(i) + " = n + " + std::to_string(i);
  std::string script = "let rec down n = let " + declarations +
                       " in n = 0 -> 0 | b49 - b0 - 49 + n + down (n - 1) in down 2000";
  const Case cases[] = {{script.c_str(), "2001000"}};
  ExpectPrinted(cases, std::size(cases));
}

// A tuple written as the argument of a call of several names binds the names straight to
// its elements' cells: a parenthesised tuple element stays one nested element, the
// elements are evaluated left to right, and a repeated name means its last element.
TEST(ZovRun, WrittenTupleArgumentsBindTheirElements) {
  const Case cases[] = {
      {"let f (p, q) = (p, q) in f ((1, 2), 3)", "((1, 2), 3)"},
      {"let f (p, q) = gettype p in f ((1, 2), 3)", "TUPLE_RV"},
      {"let f (a, b) = a in f ((1, 2))", "1"},
      {"let f (a, a) = a in f (1, 2)", "2"},
      {"let n = 0 in let f (a, b) = (a, b) in f ((valof (n := n + 1; res n)), (valof (n := n * 10; res n)))",
       "(1, 10)"},
      {"let x = 1 and y = 2 in let f (a, b, c) = (a := c; b := c + 1) in valof (f (x, y, 7); res (x, y))", "(7, 8)"},
  };
  ExpectPrinted(cases, std::size(cases));
  ExpectPrinted(cases, std::size(cases), true);
}

// Errors raised by operators of each operand shape and by written tuple arguments name
// the line of the operand at fault.
TEST(ZovRun, RunTimeErrorsNameTheOperandsLine) {
  const struct {
    const char* script;
    const char* message;  // after "<script> "
  } cases[] = {
      {"let f (a, b) = a in\nf (1, 2, 3)", "line 2, 2 bound vars applied to tuple of order 3"},
      {"let f (a, b, c) = a in\nf ((1, 2), 3)", "line 2, 3 bound vars applied to tuple of order 2"},
      {"let f (a, b) = a in\nf (1,\n y)", "line 3, Undefined identifier y"},
      {"let x = \"a\" in\nx - 1", "line 2, Invalid type for -, string    "},
      {"let x = 1 in\nx + y", "line 2,  Undefined identifier y"},
      {"let x = 1 in\ny := 2", "line 2, Undefined identifier y"},
      {"let x = 1 in\nx < 2 -> y | 0", "line 2,  Undefined identifier y"},
      {"let x = 1 in\n\n(x, 2) < x", "line 3, Tuple compared to non-tuple"},
  };
  for (const auto& c : cases) {
    ZovSandbox sandbox;
    std::string path = sandbox.WriteScript("script.zov", c.script);
    ZovRun run = sandbox.Run({path});
    EXPECT_EQ(run.exitCode, 1) << c.script;
    std::string log = sandbox.ErrorLog();
    EXPECT_NE(log.find(", " + path + " " + c.message + ", Command Line:"), std::string::npos)
        << c.script << "\nlog: " << log;
  }
}

TEST(ZovRun, SortComparingAStringWithAnIntegerNamesSortLineZero) {
  ZovSandbox sandbox;
  sandbox.RunText("sort (1, \"a\")");
  EXPECT_NE(sandbox.ErrorLog().find(", sort line 0, String compared to non-string"), std::string::npos);
  ZovSandbox other;
  other.RunText("sort (\"a\", 1)");
  EXPECT_NE(other.ErrorLog().find(", sort line 0, Invalid type for Ref Compare, 3"), std::string::npos);
}

}  // namespace
