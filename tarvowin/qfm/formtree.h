// The compiled form tree: node type codes, the nodes themselves (lists of the common
// library's cons cells, headed by their type code), and the per-state tables.
#pragma once
#include <cstdint>
#include <initializer_list>

#include "common/cons.h"
#include "tarvowin/qfm/identifiers.h"

enum QfmNodeType : int32_t {
  t_undef = 1, t_ref = 2, t_num = 3, t_str = 4, t_tru = 5, t_fnr = 6, t_fnn = 7, t_fns = 8, t_def = 9,
  t_ext = 10, t_doc = 11, t_rec = 12, t_hor = 13, t_ver = 14, t_xyc = 15, t_for = 16, t_plus = 17,
  t_minus = 18, t_times = 19, t_divide = 20, t_reflit = 21, t_ident = 22, t_field = 23, t_font = 24,
  t_check = 25, t_import = 26, t_numlit = 27, t_ass = 28, t_title = 29, t_string = 30, t_intval = 31,
  t_ls = 32, t_le = 33, t_gt = 34, t_ge = 35, t_eq = 36, t_ne = 37, t_or = 38, t_and = 39, t_if = 40,
  t_line = 41, t_bitmap = 42, t_sum = 43, t_scale = 44, t_color = 45, t_rect = 46, t_view3d = 47,
  t_cat = 48, t_strent = 49, t_strlit = 50, t_fnap = 51, t_view = 52, t_print = 53, t_client = 54,
  t_condex = 55, t_reserved = 56, t_opengl = 57, t_drawing = 58, t_rectyp = 59, t_entry = 60,
  t_action = 61, t_state = 62, t_refent = 63, t_routine = 64, t_rtap = 65, t_at = 67, t_decimals = 69,
  t_rem = 75, t_dec3 = 77, t_dec4 = 79, t_bitand = 82, t_bitor = 83, t_keypad = 87, t_background = 88,
  t_zoom = 89, t_notes = 90, t_image = 91, t_fontw = 93, t_barcode = 94, t_titleup = 98, t_retitle = 100,
  t_colorit = 101, t_rgb = 102,
  // Codes without a name of their own that the grammar gives "lv", "width", "windowname",
  // "rightclick" and "help".
  t_lv = 73, t_width = 76, t_windowname = 80, t_rightclick = 81, t_help = 84,
};

// The node type's name ("t_rgb"), "???" for a code without one.
const char* NodeTypeName(int32_t type);

// An integer held in a cell's car or cdr.
inline void* IntegerWord(int32_t value) { return reinterpret_cast<void*>(static_cast<intptr_t>(value)); }
inline int32_t WordInteger(const void* word) { return static_cast<int32_t>(reinterpret_cast<intptr_t>(word)); }

// The node (type operand ...); a null operand stands for one that is left out.
ConsCell* MakeNode(int32_t type, std::initializer_list<void*> operands);
// An integer literal: one cell, t_reflit with the integer in its cdr.
ConsCell* NewReflit(int32_t value);
int32_t NodeType(const ConsCell* node);
int32_t ReflitValue(const ConsCell* node);

// State numbers run from 1 to 2999 in source order; every per-state table has 3000
// entries indexed by the state number.
constexpr int32_t kStateCount = 3000;
struct StateTables {
  QfmIdentifier* identifier[kStateCount];  // the record or document that owns the state
  int32_t authority[kStateCount];
  int32_t maxAuthority[kStateCount];
  int32_t setup[kStateCount];
};
extern StateTables stateTables;
// Every state's defaults: authority 3, maximum authority 10, not a setup document.
void ResetStateTables();
// The next state number; "Too many states" ends the client when 2999 are given out.
int32_t NewState();
// The last state number given out (0 before any).
int32_t CurrentState();
