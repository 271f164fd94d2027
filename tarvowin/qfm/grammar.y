/* The form language's grammar. Every rule that carries a number hands it, with its
   right-hand values, to QfmAction; a rule without one passes its first value on. The
   conflicts are all settled by shifting, as the language has always settled them: the
   binary operators of one layer and the conditional group to the right, the last of
   adjacent expressions ("sum", "action", ...) takes the operators that follow it, an
   integer after "num" is its display size before its decimals, and an "else" belongs to
   the nearest "if". An empty rule that begins a definition reads the name and attributes
   written before it as $-2, $-1, ... */

%skeleton "lalr1.cc"
%require "3.8"
%define api.parser.class {QfmParser}
%define api.value.type {QfmValue}

%expect 104

%code requires {
#include "tarvowin/qfm/actions.h"
}

%code {
#include "tarvowin/qfm/lexer.h"
#include "tarvowin/qfm/compileerror.h"

static int yylex(QfmValue* value) {
  int token = QfmLex();
  *value = QfmTokenValue(token);
  return token;
}

void yy::QfmParser::error(const std::string& message) { ReportParseError(message.c_str()); }
}

/* The lexer's codes, which the form language has always used. */
%token IF 257 THEN 258 ELSE 259 FOR 260 ASSIGN 261 LBRACE 262 RBRACE 263 TO 264 LESS 265
%token LESSEQUAL 266 GREATER 267 GREATEREQUAL 268 EQUAL 269 IDENTIFIER 270 PLUS 271 MINUS 272
%token STAR 273 SLASH 274 LPAREN 275 RPAREN 276 LBRACKET 277 RBRACKET 278 EOS 279 COLON 280 REF 281
%token NUM 282 INTEGER 283 REAL 284 NOTEQUAL 285 COMMA 286 STRING 287 AMPERSAND 288 BAR 289 DO 290
%token ARROW 291 DOT 292 HASH 293 INCLUDE 294 MOUSEACTIVE 295 RESERVE 296 DOCUMENT 297 HOR 298
%token VER 299 FONT 300 IMPORT 301 TITLE 302 ON 303 OFF 304 LINE 305 BITMAP 306 SUM 307 SCALE 308
%token ZOOM 309 COLOR 310 RECT 311 VIEW3D 312 CHAIN 313 TOP 314 BOTTOM 315 FRONT 316 BACK 317
%token LEFT 318 RIGHT 319 READONLY 320 VIEW 321 PRINT 322 CLIENT 323 OPENGL 324 DRAWING 325
%token DATE 326 UNCRITICAL 327 RECTYP 328 ENTRY 329 ENTERABLE 330 LKS 331 ACTION 332 NONBLANK 333
%token STATE 334 UPPER 335 UNTITLE 336 TILDE 337 ROUTINE 338 UKS 339 SEARCHONLY 340 INIT 341
%token TRUTH 342 NOUKS 343 DEFINE 344 AT 345 AUTHORITY 346 SILENT 347 AUTO 348 DEC3 349
%token DECIMALS 350 WELLFORMED 351 NAMESEARCH 352 PAYLOAD 353 AUDIT 354 CONTROL 355 ZERO 356
%token NOTRUNCATE 357 PAINT 358 SYMBOL 359 RELATION 360 LV 361 KEY 362 COPY 363 MANUAL 364 REM 365
%token WIDTH 366 SPELLING 367 DEC4 368 TIME 369 DELETEPUTTER 370 ONCEONLY 371 SETUP 372 SPECIAL 373
%token WINDOWNAME 374 AT8 376 ANDAND 377 BARBAR 378 RIGHTCLICK 379 INFOWINDOW 380 DYNAMIC 381
%token HELP 382 COLONCOLON 383 BOOL8 384 SOLID 385 NOINCREMENT 386 KEYPAD 387 BACKGROUND 388
%token NOTES 389 LIMITED 390 UNLIMITED 391 FORMULA 392 IMAGE 393 CRKEY 394 DOCKEY 395
%token NOPUTINDEP 396 FONTW 397 LKSMASTER 398 ROUNDCORNERS 399 NODELETE 400 UNSIGNED 401
%token UNCLOSED 402 CLOSER 403 WRITEBACK 404 BARCODE 405 STICKYTAB 406 MAXAUTH 408 NOSEARCH 409
%token ZOVUPDATE 410 DYNAMICPREFIX 411 COLOUR 412 TITLEUP 413 QUESTION 414 RETITLE 415 RGB 416
%token COLORIT 417

%start form

%%

form
  : items { $$ = QfmAction(0, {$1}); }
  ;

items
  : %empty
  | items item
  ;

item
  : record_def
  | document_def
  | routine_def
  | define
  ;

/* Records. */

record_def
  : name record_attrs EOS record_begin LBRACE key_line key_end field_lines RBRACE EOS
      { $$ = QfmAction(3, {$1, $2, $3, $4, $5, $6, $7, $8, $9, $10}); }
  | RESERVE EOS { $$ = QfmAction(4, {$1, $2}); }
  ;

record_begin
  : %empty { $$ = QfmAction(1, {$-2, $-1}); }
  ;

key_end
  : %empty { $$ = QfmAction(2, {}); }
  ;

key_line
  : field_line { $$ = QfmAction(5, {$1}); }
  ;

field_lines
  : field_line
  | field_lines field_line { $$ = QfmAction(6, {$1, $2}); }
  ;

field_line
  : name EOS LBRACE field_lines RBRACE field_attrs EOS
      { $$ = QfmAction(7, {$1, $2, $3, $4, $5, $6, $7}); }
  | name INTEGER display_size field_attrs EOS { $$ = QfmAction(8, {$1, $2, $3, $4, $5}); }
  | name ref_word display_size field_attrs EOS { $$ = QfmAction(9, {$1, $2, $3, $4, $5}); }
  | name num_word display_size decimals field_attrs EOS { $$ = QfmAction(10, {$1, $2, $3, $4, $5, $6}); }
  ;

name
  : IDENTIFIER { $$ = QfmAction(11, {$1}); }
  ;

integer
  : INTEGER { $$ = QfmAction(12, {$1}); }
  ;

num_word
  : NUM { $$ = QfmAction(13, {$1}); }
  ;

ref_word
  : REF { $$ = QfmAction(14, {$1}); }
  ;

record_attrs
  : %empty { $$ = QfmAction(15, {}); }
  | record_attrs record_attr { $$ = QfmAction(16, {$1, $2}); }
  ;

record_attr
  : READONLY { $$ = QfmAction(17, {$1}); }
  | UKS { $$ = QfmAction(18, {$1}); }
  | WELLFORMED { $$ = QfmAction(19, {$1}); }
  | NAMESEARCH { $$ = QfmAction(20, {$1}); }
  | PAYLOAD { $$ = QfmAction(21, {$1}); }
  | AUDIT { $$ = QfmAction(22, {$1}); }
  | CONTROL { $$ = QfmAction(23, {$1}); }
  | RELATION { $$ = QfmAction(24, {$1}); }
  | ZOVUPDATE { $$ = QfmAction(25, {$1}); }
  | DELETEPUTTER { $$ = QfmAction(26, {$1}); }
  ;

field_attrs
  : %empty { $$ = QfmAction(27, {}); }
  | field_attrs field_attr { $$ = QfmAction(28, {$1, $2}); }
  ;

field_attr
  : UNCRITICAL { $$ = QfmAction(29, {$1}); }
  | NONBLANK { $$ = QfmAction(30, {$1}); }
  | UPPER { $$ = QfmAction(31, {$1}); }
  | SILENT { $$ = QfmAction(32, {$1}); }
  | ZERO { $$ = QfmAction(33, {$1}); }
  | NOTRUNCATE { $$ = QfmAction(34, {$1}); }
  | KEY { $$ = QfmAction(35, {$1}); }
  | SPECIAL { $$ = QfmAction(36, {$1}); }
  | MANUAL { $$ = QfmAction(37, {$1}); }
  | UNSIGNED { $$ = QfmAction(38, {$1}); }
  | SPELLING { $$ = QfmAction(39, {$1}); }
  | BOOL8 { $$ = QfmAction(40, {$1}); }
  ;

decimals
  : %empty { $$ = QfmAction(72, {}); }
  | integer { $$ = QfmAction(73, {$1}); }
  ;

display_size
  : %empty { $$ = QfmAction(74, {}); }
  | INTEGER { $$ = QfmAction(75, {$1}); }
  | DATE { $$ = QfmAction(76, {$1}); }
  | TRUTH { $$ = QfmAction(77, {$1}); }
  | TIME { $$ = QfmAction(78, {$1}); }
  | COLOUR { $$ = QfmAction(79, {$1}); }
  ;

/* Expressions, the loosest binding first. */

expr
  : expr ARROW expr COMMA expr { $$ = QfmAction(67, {$1, $2, $3, $4, $5}); }
  | or_expr
  ;

or_expr
  : and_expr
  | or_expr BAR or_expr { $$ = QfmAction(57, {$1, $2, $3}); }
  | or_expr BARBAR or_expr { $$ = QfmAction(58, {$1, $2, $3}); }
  ;

and_expr
  : rel_expr
  | and_expr AMPERSAND and_expr { $$ = QfmAction(59, {$1, $2, $3}); }
  | and_expr ANDAND and_expr { $$ = QfmAction(60, {$1, $2, $3}); }
  ;

rel_expr
  : rel_expr LESS add_expr { $$ = QfmAction(61, {$1, $2, $3}); }
  | rel_expr LESSEQUAL add_expr { $$ = QfmAction(62, {$1, $2, $3}); }
  | rel_expr GREATER add_expr { $$ = QfmAction(63, {$1, $2, $3}); }
  | rel_expr GREATEREQUAL add_expr { $$ = QfmAction(64, {$1, $2, $3}); }
  | rel_expr EQUAL add_expr { $$ = QfmAction(65, {$1, $2, $3}); }
  | rel_expr NOTEQUAL add_expr { $$ = QfmAction(66, {$1, $2, $3}); }
  | add_expr
  ;

add_expr
  : add_expr PLUS mul_expr { $$ = QfmAction(42, {$1, $2, $3}); }
  | add_expr MINUS mul_expr { $$ = QfmAction(43, {$1, $2, $3}); }
  | add_expr DOT mul_expr { $$ = QfmAction(44, {$1, $2, $3}); }
  | add_expr AT mul_expr { $$ = QfmAction(45, {$1, $2, $3}); }
  | mul_expr
  ;

mul_expr
  : mul_expr STAR primary { $$ = QfmAction(46, {$1, $2, $3}); }
  | mul_expr SLASH primary { $$ = QfmAction(47, {$1, $2, $3}); }
  | mul_expr REM primary { $$ = QfmAction(48, {$1, $2, $3}); }
  | primary
  ;

primary
  : LPAREN expr RPAREN { $$ = QfmAction(49, {$1, $2, $3}); }
  | name_ref subscript { $$ = QfmAction(50, {$1, $2}); }
  | INTEGER { $$ = QfmAction(51, {$1}); }
  | REAL { $$ = QfmAction(52, {$1}); }
  | text_item
  | SUM name_ref expr expr { $$ = QfmAction(53, {$1, $2, $3, $4}); }
  | call
  | rgb
  | RECTYP IDENTIFIER { $$ = QfmAction(54, {$1, $2}); }
  | STATE IDENTIFIER { $$ = QfmAction(55, {$1, $2}); }
  | LV name_ref subscript { $$ = QfmAction(56, {$1, $2, $3}); }
  ;

rgb
  : RGB LPAREN expr COMMA expr COMMA expr RPAREN { $$ = QfmAction(41, {$1, $2, $3, $4, $5, $6, $7, $8}); }
  ;

call
  : name_ref LPAREN args RPAREN { $$ = QfmAction(68, {$1, $2, $3, $4}); }
  ;

args
  : %empty { $$ = QfmAction(69, {}); }
  | expr { $$ = QfmAction(70, {$1}); }
  | args COMMA expr { $$ = QfmAction(71, {$1, $2, $3}); }
  ;

name_ref
  : IDENTIFIER { $$ = QfmAction(80, {$1}); }
  ;

subscript
  : %empty { $$ = QfmAction(102, {}); }
  | LBRACKET expr RBRACKET { $$ = QfmAction(103, {$1, $2, $3}); }
  ;

/* Documents and their statements. */

document_def
  : DOCUMENT name LPAREN params RPAREN EOS doc_begin LBRACE statements RBRACE EOS
      { $$ = QfmAction(82, {$1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11}); }
  ;

doc_begin
  : %empty { $$ = QfmAction(81, {$-4, $-2}); }
  ;

params
  : %empty { $$ = QfmAction(83, {}); }
  | params COMMA param { $$ = QfmAction(84, {$1, $2, $3}); }
  | param
  ;

param
  : name_ref subscript import_opt { $$ = QfmAction(85, {$1, $2, $3}); }
  ;

import_opt
  : %empty { $$ = QfmAction(96, {}); }
  | IMPORT STRING { $$ = QfmAction(97, {$1, $2}); }
  ;

statements
  : statement { $$ = QfmAction(86, {$1}); }
  | statements EOS statement { $$ = QfmAction(87, {$1, $2, $3}); }
  | statements EOS
  ;

statement
  : field_placement
  | position
  | font_stmt
  | for_stmt
  | if_stmt
  | assignment
  | TITLE on_off { $$ = QfmAction(114, {$1, $2}); }
  | TITLEUP on_off { $$ = QfmAction(115, {$1, $2}); }
  | RETITLE string_lit { $$ = QfmAction(116, {$1, $2}); }
  | DEC3 on_off { $$ = QfmAction(117, {$1, $2}); }
  | DEC4 on_off { $$ = QfmAction(118, {$1, $2}); }
  | PRINT on_off { $$ = QfmAction(119, {$1, $2}); }
  | ENTRY on_off { $$ = QfmAction(120, {$1, $2}); }
  | WIDTH expr { $$ = QfmAction(123, {$1, $2}); }
  | text_item
  | HASH expr { $$ = QfmAction(88, {$1, $2}); }
  | line_stmt
  | SCALE expr { $$ = QfmAction(128, {$1, $2}); }
  | ZOOM expr { $$ = QfmAction(129, {$1, $2}); }
  | BITMAP expr expr COMMA expr { $$ = QfmAction(130, {$1, $2, $3, $4, $5}); }
  | BARCODE expr expr COMMA expr { $$ = QfmAction(131, {$1, $2, $3, $4, $5}); }
  | IMAGE expr expr COMMA expr { $$ = QfmAction(132, {$1, $2, $3, $4, $5}); }
  | color_stmt
  | COLORIT expr { $$ = QfmAction(135, {$1, $2}); }
  | BACKGROUND expr COMMA expr COMMA expr { $$ = QfmAction(136, {$1, $2, $3, $4, $5, $6}); }
  | rect_stmt
  | VIEW place_attrs expr COMMA expr { $$ = QfmAction(139, {$1, $2, $3, $4, $5}); }
  | VIEW3D expr COMMA expr { $$ = QfmAction(140, {$1, $2, $3, $4}); }
  | CLIENT expr COMMA expr { $$ = QfmAction(141, {$1, $2, $3, $4}); }
  | OPENGL expr COMMA expr { $$ = QfmAction(142, {$1, $2, $3, $4}); }
  | DRAWING expr expr COMMA expr { $$ = QfmAction(143, {$1, $2, $3, $4, $5}); }
  | ACTION expr expr expr { $$ = QfmAction(144, {$1, $2, $3, $4}); }
  | NOTES expr expr expr { $$ = QfmAction(145, {$1, $2, $3, $4}); }
  | RIGHTCLICK expr expr { $$ = QfmAction(146, {$1, $2, $3}); }
  | HELP expr expr { $$ = QfmAction(147, {$1, $2, $3}); }
  | WINDOWNAME expr { $$ = QfmAction(148, {$1, $2}); }
  | routine_call
  | AUTHORITY expr { $$ = QfmAction(212, {$1, $2}); }
  | MAXAUTH expr { $$ = QfmAction(213, {$1, $2}); }
  | KEYPAD expr expr { $$ = QfmAction(215, {$1, $2, $3}); }
  | SETUP { $$ = QfmAction(216, {$1}); }
  | DECIMALS expr { $$ = QfmAction(217, {$1, $2}); }
  | error EOS { $$ = QfmAction(89, {$1, $2}); }
  ;

position
  : expr COMMA expr direction { $$ = QfmAction(90, {$1, $2, $3, $4}); }
  ;

direction
  : %empty { $$ = QfmAction(91, {}); }
  | HOR { $$ = QfmAction(92, {$1}); }
  | VER { $$ = QfmAction(93, {$1}); }
  ;

font_stmt
  : FONT string_lit expr { $$ = QfmAction(94, {$1, $2, $3}); }
  | FONTW string_lit expr expr { $$ = QfmAction(95, {$1, $2, $3, $4}); }
  ;

field_placement
  : name_ref subscript TILDE place_attrs spell_opts { $$ = QfmAction(98, {$1, $2, $3, $4, $5}); }
  | name_ref subscript entry_opt links place_attrs spell_opts { $$ = QfmAction(99, {$1, $2, $3, $4, $5, $6}); }
  | name_ref subscript QUESTION expr links place_attrs spell_opts
      { $$ = QfmAction(100, {$1, $2, $3, $4, $5, $6, $7}); }
  | name_ref subscript COLONCOLON expr { $$ = QfmAction(101, {$1, $2, $3, $4}); }
  ;

entry_opt
  : %empty { $$ = QfmAction(150, {}); }
  | COLON expr { $$ = QfmAction(151, {$1, $2}); }
  ;

links
  : %empty { $$ = QfmAction(154, {}); }
  | links link { $$ = QfmAction(155, {$1, $2}); }
  ;

link
  : CHAIN name_ref subscript { $$ = QfmAction(156, {$1, $2, $3}); }
  ;

place_attrs
  : %empty { $$ = QfmAction(157, {}); }
  | place_attrs place_attr { $$ = QfmAction(158, {$1, $2}); }
  ;

place_attr
  : ENTERABLE { $$ = QfmAction(159, {$1}); }
  | LKS { $$ = QfmAction(160, {$1}); }
  | UNTITLE { $$ = QfmAction(161, {$1}); }
  | SEARCHONLY { $$ = QfmAction(162, {$1}); }
  | NOUKS { $$ = QfmAction(163, {$1}); }
  | NONBLANK { $$ = QfmAction(164, {$1}); }
  | AUTO { $$ = QfmAction(165, {$1}); }
  | DYNAMICPREFIX { $$ = QfmAction(166, {$1}); }
  | TOP { $$ = QfmAction(167, {$1}); }
  | BOTTOM { $$ = QfmAction(168, {$1}); }
  | FRONT { $$ = QfmAction(169, {$1}); }
  | BACK { $$ = QfmAction(170, {$1}); }
  | LEFT { $$ = QfmAction(171, {$1}); }
  | RIGHT { $$ = QfmAction(172, {$1}); }
  | NOSEARCH { $$ = QfmAction(173, {$1}); }
  | PAINT { $$ = QfmAction(174, {$1}); }
  | READONLY { $$ = QfmAction(175, {$1}); }
  | COPY { $$ = QfmAction(176, {$1}); }
  | ONCEONLY { $$ = QfmAction(177, {$1}); }
  | AT8 { $$ = QfmAction(178, {$1}); }
  | DYNAMIC { $$ = QfmAction(179, {$1}); }
  | STICKYTAB { $$ = QfmAction(180, {$1}); }
  | NOINCREMENT { $$ = QfmAction(181, {$1}); }
  | MOUSEACTIVE { $$ = QfmAction(182, {$1}); }
  | INFOWINDOW { $$ = QfmAction(183, {$1}); }
  | LIMITED { $$ = QfmAction(184, {$1}); }
  | UNLIMITED { $$ = QfmAction(185, {$1}); }
  | FORMULA { $$ = QfmAction(186, {$1}); }
  | CRKEY { $$ = QfmAction(187, {$1}); }
  | DOCKEY { $$ = QfmAction(188, {$1}); }
  | NOPUTINDEP { $$ = QfmAction(189, {$1}); }
  | INIT { $$ = QfmAction(190, {$1}); }
  | LKSMASTER { $$ = QfmAction(191, {$1}); }
  | NODELETE { $$ = QfmAction(192, {$1}); }
  | UNCLOSED { $$ = QfmAction(193, {$1}); }
  | CLOSER { $$ = QfmAction(194, {$1}); }
  | WRITEBACK { $$ = QfmAction(195, {$1}); }
  ;

spell_opts
  : %empty { $$ = QfmAction(196, {}); }
  | spell_opts spell_opt { $$ = QfmAction(197, {$1, $2}); }
  ;

spell_opt
  : SPELLING { $$ = QfmAction(198, {$1}); }
  ;

for_stmt
  : FOR for_scope name ASSIGN expr TO expr DO body
      { $$ = QfmAction(108, {$1, $2, $3, $4, $5, $6, $7, $8, $9}); }
  ;

for_scope
  : %empty { $$ = QfmAction(107, {}); }
  ;

if_stmt
  : IF expr then_opt body else_opt { $$ = QfmAction(110, {$1, $2, $3, $4, $5}); }
  ;

then_opt
  : %empty
  | THEN
  ;

else_opt
  : %empty { $$ = QfmAction(111, {}); }
  | ELSE body { $$ = QfmAction(112, {$1, $2}); }
  ;

body
  : %empty { $$ = QfmAction(104, {}); }
  | LBRACE statements RBRACE { $$ = QfmAction(105, {$1, $2, $3}); }
  | statement { $$ = QfmAction(106, {$1}); }
  ;

assignment
  : target ASSIGN expr { $$ = QfmAction(113, {$1, $2, $3}); }
  ;

target
  : IDENTIFIER { $$ = QfmAction(109, {$1}); }
  ;

on_off
  : ON { $$ = QfmAction(121, {$1}); }
  | OFF { $$ = QfmAction(122, {$1}); }
  ;

string_lit
  : STRING { $$ = QfmAction(125, {$1}); }
  ;

text_item
  : string_lit entry_opt place_attrs { $$ = QfmAction(124, {$1, $2, $3}); }
  ;

line_stmt
  : LINE expr COMMA expr { $$ = QfmAction(126, {$1, $2, $3, $4}); }
  | LINE expr COMMA expr COMMA expr { $$ = QfmAction(127, {$1, $2, $3, $4, $5, $6}); }
  ;

color_stmt
  : COLOR expr COMMA expr COMMA expr { $$ = QfmAction(133, {$1, $2, $3, $4, $5, $6}); }
  | COLOR expr { $$ = QfmAction(134, {$1, $2}); }
  ;

rect_stmt
  : RECT expr COMMA expr rect_opts { $$ = QfmAction(137, {$1, $2, $3, $4, $5}); }
  | RECT expr COMMA expr COMMA expr rect_opts { $$ = QfmAction(138, {$1, $2, $3, $4, $5, $6, $7}); }
  ;

rect_opts
  : %empty { $$ = QfmAction(199, {}); }
  | rect_opts rect_opt { $$ = QfmAction(200, {$1, $2}); }
  ;

rect_opt
  : COPY { $$ = QfmAction(201, {$1}); }
  | SOLID { $$ = QfmAction(202, {$1}); }
  | ROUNDCORNERS { $$ = QfmAction(203, {$1}); }
  ;

routine_call
  : name_ref LPAREN args RPAREN { $$ = QfmAction(149, {$1, $2, $3, $4}); }
  ;

/* Routines and definitions. */

routine_def
  : ROUTINE name LPAREN param_scope routine_params RPAREN EOS routine_begin LBRACE statements RBRACE EOS
      { $$ = QfmAction(206, {$1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12}); }
  ;

param_scope
  : %empty { $$ = QfmAction(204, {}); }
  ;

routine_begin
  : %empty { $$ = QfmAction(205, {$-5, $-2}); }
  ;

routine_params
  : %empty { $$ = QfmAction(207, {}); }
  | routine_params COMMA routine_param { $$ = QfmAction(208, {$1, $2, $3}); }
  | routine_param { $$ = QfmAction(209, {$1}); }
  ;

routine_param
  : name integer { $$ = QfmAction(210, {$1, $2}); }
  | name
  ;

define
  : DEFINE name expr EOS { $$ = QfmAction(211, {$1, $2, $3, $4}); }
  ;
