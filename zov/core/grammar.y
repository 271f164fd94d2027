/* The Zov grammar, from the loosest binding to the tightest. Each layer's actions build
   the program tree through the helpers of actions.h; precedence and associativity come
   from the layering, not from precedence declarations. */

%skeleton "lalr1.cc"
%require "3.8"
%define api.parser.class {ZovParser}
%define api.location.type {SourcePlace}
%locations

/* A where nested in a where's declaration takes a following `and` for itself. */
%expect 1

%code requires {
#include <cstdint>

#include "zov/core/source.h"
#include "zov/core/tree.h"

// An operand names the place where its text ended: the last token of its rule.
#define YYLLOC_DEFAULT(Current, Rhs, N) \
  do { (Current) = (N) ? YYRHSLOC(Rhs, N) : YYRHSLOC(Rhs, 0); } while (0)
}

%code {
#include "zov/core/actions.h"
#include "zov/core/compileerror.h"
#include "zov/core/lexer.h"

static int yylex(TokenValue* value, SourcePlace* place) {
  return ScanToken(value, place);
}

// Errors name the place of the token the parser could not take, which may lie in an
// included file that the lexer has already left.
void yy::ZovParser::error(const SourcePlace& place, const std::string& message) {
  ReportSyntaxErrorAt(place, message.c_str());
}
}

%union {
  int32_t integer;
  double real;
  char* text;
  Symbol* symbol;
  NodeFunction function;
  ExprNode* node;
  Operand* operand;
  Declaration* declaration;
  NameList* names;
}

/* Literal and identifier tokens, operators and syntax words, with the lexer's codes. */
%token <text> STRING 257
%token <text> HEX 258
%token <real> REAL 259
%token <integer> INTEGER 260
%token <symbol> IDENTIFIER 261
%token BARBAR 262 ANDAND 263 HASH 264 SEMICOLON 280 COLON 281 COMMA 294 ARROW 296
%token BAR 297 AMPERSAND 299 NOT 300 PLUS 301 MINUS 302 STAR 303 SLASH 304 POWER 306
%token DOLLAR 307 PERCENT 308 LPAREN 309 RPAREN 310 LBRACKET 311 RBRACKET 312
%token CONCAT 316 ASSIGN 320 NIL 321 LESS 334 GREATER 335 LESSEQUAL 336
%token GREATEREQUAL 337 EQUAL 338 NOTEQUAL 339 LBRACE 340 RBRACE 341 BANG 379
%token COMPLEMENT 499 SHIFTLEFT 551 SHIFTRIGHT 552 ADDASSIGN 554 ULESS 754 ULESSEQUAL 755
%token UGREATER 756 UGREATEREQUAL 757 UFORMAT 758 AT 796 CROSS 938 DOTPRODUCT 939
%token LET 940 IN 941 FN 942 WHERE 943 VALOF 944 IF 945 DO 946 ELSE 947 FOR 948 TO 949
%token BY 950 FOREACH 951 OF 952 STR 953 UNLESS 954 WHILE 955 RES 956 RESLV 957
%token CHECKVAR 958 AUG 959 AU 960 OR 961 HAS 962 SAME 963 REM 964 WITHIN 965 AND 966
%token REC 967
%token <function> BUILTIN 970

%type <node> program expression where_expression valof_expression sequence command
%type <node> assignment tuple augmented conditional disjunction conjunction negation
%type <node> comparison additive term power prefixed call application
%type <operand> primary
%type <declaration> declaration simultaneous recursive simple iteration
%type <names> parameters parameter name_list
%type <symbol> name
%type <function> relation

/* if ... do c else: the else belongs to the nearest if. */
%precedence DO
%precedence ELSE

%start program

%%

program
  : expression { SetProgramRoot($1); }
  ;

expression
  : LET declaration IN expression
      { $$ = Node(LetIn, DeclarationOperand($2, @2), Sub($4, @4)); }
  | FN parameter CONCAT expression
      { $$ = Node(MakeLambda, ParametersOperand($2, @2), Sub($4, @4)); }
  | where_expression
  ;

where_expression
  : valof_expression WHERE simultaneous
      { $$ = Node(LetIn, DeclarationOperand($3, @3), Sub($1, @1)); }
  | valof_expression
  ;

valof_expression
  : VALOF sequence { $$ = Node(ValofNode, Sub($2, @2), nullptr); }
  | sequence
  ;

sequence
  : command SEMICOLON sequence { $$ = Node(SequenceNode, Sub($1, @1), Sub($3, @3)); }
  | command
  ;

command
  : IF disjunction DO command ELSE command
      { $$ = Node(IfElseNode, Sub($2, @2),
                  Sub(Node(ElseHolder, Sub($4, @4), Sub($6, @6)), @6)); }
  | IF disjunction DO command %prec DO
      { $$ = Node(IfNode, Sub($2, @2), Sub($4, @4)); }
  | FOR declaration TO expression BY expression IN command
      { $$ = Node(ForByNode, DeclarationOperand($2, @2),
                  Sub(Node(ToByHolder, Sub($4, @4),
                           Sub(Node(ByInHolder, Sub($6, @6), Sub($8, @8)), @8)), @8)); }
  | FOR declaration TO expression IN command
      { $$ = Node(ForToNode, DeclarationOperand($2, @2),
                  Sub(Node(ToInHolder, Sub($4, @4), Sub($6, @6)), @6)); }
  | FOREACH iteration IN command
      { $$ = Node(ForEachNode, DeclarationOperand($2, @2), Sub($4, @4)); }
  | STR iteration IN command
      { $$ = Node(StrOfNode, DeclarationOperand($2, @2), Sub($4, @4)); }
  | UNLESS disjunction DO command
      { $$ = Node(UnlessNode, Sub($2, @2), Sub($4, @4)); }
  | WHILE disjunction DO command
      { $$ = Node(WhileNode, Sub($2, @2), Sub($4, @4)); }
  | assignment
  ;

assignment
  : tuple ASSIGN tuple { $$ = Node(AssignNode, Sub($1, @1), Sub($3, @3)); }
  | tuple ADDASSIGN tuple { $$ = Node(AddAssignNode, Sub($1, @1), Sub($3, @3)); }
  | RES tuple { $$ = Node(ResNode, Sub($2, @2), nullptr); }
  | RESLV tuple { $$ = Node(ResLvNode, Sub($2, @2), nullptr); }
  | CHECKVAR tuple { $$ = Node(CheckVarNode, Sub($2, @2), nullptr); }
  | tuple
  ;

tuple
  : tuple COMMA augmented { $$ = Node(TupleNode, Sub($1, @1), Sub($3, @3)); }
  | augmented
  ;

augmented
  : augmented AUG conditional { $$ = Node(AugNode, Sub($1, @1), Sub($3, @3)); }
  | augmented AU conditional { $$ = Node(AuNode, Sub($1, @1), Sub($3, @3)); }
  | conditional
  ;

conditional
  : disjunction ARROW conditional BAR conditional
      { $$ = Node(ConditionalNode, Sub($1, @1),
                  Sub(Node(IdentityNode, Sub($3, @3), Sub($5, @5)), @5)); }
  | disjunction
  ;

disjunction
  : disjunction OR conjunction { $$ = Node(OrNode, Sub($1, @1), Sub($3, @3)); }
  | disjunction BARBAR conjunction { $$ = Node(BitOrNode, Sub($1, @1), Sub($3, @3)); }
  | conjunction
  ;

conjunction
  : conjunction AMPERSAND negation { $$ = Node(AndNode, Sub($1, @1), Sub($3, @3)); }
  | conjunction ANDAND negation { $$ = Node(BitAndNode, Sub($1, @1), Sub($3, @3)); }
  | negation
  ;

negation
  : NOT comparison { $$ = Node(NotNode, Sub($2, @2), nullptr); }
  | COMPLEMENT comparison { $$ = Node(ComplementNode, Sub($2, @2), nullptr); }
  | comparison
  ;

comparison
  : additive relation additive { $$ = Node($2, Sub($1, @1), Sub($3, @3)); }
  | additive
  ;

relation
  : LESS { $$ = LessNode; }
  | GREATER { $$ = GreaterNode; }
  | LESSEQUAL { $$ = LessEqualNode; }
  | GREATEREQUAL { $$ = GreaterEqualNode; }
  | EQUAL { $$ = EqualNode; }
  | NOTEQUAL { $$ = NotEqualNode; }
  | ULESS { $$ = UnsignedLessNode; }
  | UGREATER { $$ = UnsignedGreaterNode; }
  | ULESSEQUAL { $$ = UnsignedLessEqualNode; }
  | UGREATEREQUAL { $$ = UnsignedGreaterEqualNode; }
  ;

additive
  : additive PLUS term { $$ = Node(AddNode, Sub($1, @1), Sub($3, @3)); }
  | additive CONCAT term { $$ = Node(ConcatNode, Sub($1, @1), Sub($3, @3)); }
  | additive COLON term { $$ = Node(FormatNode, Sub($1, @1), Sub($3, @3)); }
  | additive UFORMAT term { $$ = Node(UnsignedFormatNode, Sub($1, @1), Sub($3, @3)); }
  | additive BANG term { $$ = Node(SliceNode, Sub($1, @1), Sub($3, @3)); }
  | additive MINUS term { $$ = Node(SubtractNode, Sub($1, @1), Sub($3, @3)); }
  | additive HAS term { $$ = Node(HasNode, Sub($1, @1), Sub($3, @3)); }
  | additive SAME term { $$ = Node(SameNode, Sub($1, @1), Sub($3, @3)); }
  | MINUS term { $$ = Node(NegateNode, Sub($2, @2), nullptr); }
  | term
  ;

term
  : term STAR power { $$ = Node(MultiplyNode, Sub($1, @1), Sub($3, @3)); }
  | term SLASH power { $$ = Node(DivideNode, Sub($1, @1), Sub($3, @3)); }
  | term REM power { $$ = Node(RemNode, Sub($1, @1), Sub($3, @3)); }
  | term SHIFTLEFT power { $$ = Node(ShiftLeftNode, Sub($1, @1), Sub($3, @3)); }
  | term SHIFTRIGHT power { $$ = Node(ShiftRightNode, Sub($1, @1), Sub($3, @3)); }
  | term CROSS power { $$ = Node(CrossNode, Sub($1, @1), Sub($3, @3)); }
  | term DOTPRODUCT power { $$ = Node(DotNode, Sub($1, @1), Sub($3, @3)); }
  | power
  ;

power
  : prefixed POWER power { $$ = Node(PowerNode, Sub($1, @1), Sub($3, @3)); }
  | prefixed
  ;

prefixed
  : DOLLAR call { $$ = Node(CellNode, Sub($2, @2), nullptr); }
  | call
  ;

call
  : BUILTIN application { $$ = Node($1, Sub($2, @2), nullptr); }
  | HASH application { $$ = Node(TrimNode, Sub($2, @2), nullptr); }
  | application
  ;

application
  : application AT primary { $$ = Node(AtOperator, Sub($1, @1), $3); }
  | application primary { $$ = Node(ApplyNode, Sub($1, @1), $2); }
  | primary { $$ = Node(EvalOperandNode, $1, nullptr); }
  ;

primary
  : INTEGER { $$ = IntegerOperand($1, @1); }
  | REAL { $$ = RealOperand($1, @1); }
  | HEX { $$ = HexOperand($1, @1); }
  | STRING { $$ = StringOperand($1, @1); }
  | IDENTIFIER { $$ = IdentifierOperand($1, @1); }
  | NIL { $$ = EmptyTupleOperand(@1); }
  | LPAREN expression RPAREN { $$ = Sub($2, @3); }
  | LBRACKET expression RBRACKET { $$ = Sub($2, @3); }
  | LBRACE expression RBRACE { $$ = Sub($2, @3); }
  ;

declaration
  : simultaneous WITHIN declaration { $$ = SetWithin($3, $1); }
  | simultaneous
  ;

simultaneous
  : simultaneous AND recursive { $$ = ChainDeclaration($3, $1); }
  | recursive
  ;

recursive
  : REC simple { $$ = $2; $$->flags |= DeclarationRecursive; }
  | simple
  ;

simple
  : name_list EQUAL expression { $$ = NewDeclaration($1, Sub($3, @3)); }
  | name parameters EQUAL expression { $$ = FunctionDeclaration($1, $2, $4, @2, @4); }
  | LPAREN declaration RPAREN { $$ = $2; }
  | LBRACKET declaration RBRACKET { $$ = $2; }
  ;

parameters
  : parameters parameter { $$ = $1; }
  | parameter
  ;

parameter
  : LPAREN name_list RPAREN { $$ = $2; }
  | NIL { $$ = NewNameList(); }
  | name { $$ = NameListOf($1); }
  ;

name_list
  : name_list COMMA name { $$ = $1; AppendName($$, $3); }
  | name { $$ = NameListOf($1); }
  ;

name
  : IDENTIFIER
  ;

iteration
  : name_list OF expression { $$ = NewDeclaration($1, Sub($3, @3)); }
  ;
