// The control builtins act on the current window; the window thread makes and destroys the
// controls (private messages 32820 and 32821), answers which window has the focus (32780)
// and keeps the column layout of its spreadsheet export (32826).
#include "zov/builtins/control_builtins.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "common/failure.h"
#include "platform/window/controls.h"
#include "platform/window/window.h"
#include "zov/builtins/builtin_arguments.h"
#include "zov/builtins/graphic_values.h"
#include "zov/core/arguments.h"
#include "zov/core/eval.h"
#include "zov/core/heap.h"
#include "zov/core/printer.h"
#include "zov/window/caches.h"
#include "zov/window/child_controls.h"
#include "zov/window/display_list.h"
#include "zov/window/twids.h"
#include "zov/window/window_requests.h"
#include "zov/window/win32_numbers.h"

namespace {

// The effects a face name's suffixes stand for, in the order they are written back.
constexpr struct {
  // The leading space is part of the suffix, so cutting a face at the place where it is found
  // leaves the bare family name with no trailing blank.
  const char* suffix;
  uint32_t effect;
} kFaceEffects[] = {{" Bold", platform::CFE_BOLD},
                    {" Italic", platform::CFE_ITALIC},
                    {" Underline", platform::CFE_UNDERLINE},
                    {" Strikeout", platform::CFE_STRIKEOUT}};

// The rich-edit stream stops before its text would pass this many bytes.
constexpr int32_t kRichTextLimit = 32767;

// The value holds nothing but the window handle. Several values may name one window, and a value
// can outlive its window, which is why DestroyControlNode asks IsWindow before it acts.
RV MakeControlValue(platform::HWND hwnd) {
  auto* v = static_cast<ControlValue*>(Alloc(static_cast<int32_t>(sizeof(ControlValue))));
  v->type = CONTROL_RV;
  v->hwnd = hwnd;
  return v;
}

// SW_SHOWNA shows the control without activating it, so printing one does not move the activation.
// The null rectangle then asks for a repaint of its whole client area, without erasing the
// background first.
void PrintControl(RV v) {
  platform::HWND hwnd = static_cast<ControlValue*>(v)->hwnd;
  platform::ShowWindow(hwnd, platform::SW_SHOWNA);
  platform::InvalidateRect(hwnd, nullptr, false);
}

[[noreturn]] void CreateControlFailed(Operand* operand, uint32_t error) {
  std::string message = std::string("CreateControl failed ") + ErrorNameOf(static_cast<int32_t>(error));
  ArgumentError(operand, message.c_str());
}

// What qfk lists of one item, read under the display lock.
struct ListedItem {
  TwidRect rect;
  uint8_t kind = 0;
  std::string text;
  const FontEntry* font = nullptr;  // text items: shown when it differs from the last listed
  std::vector<double> numbers;      // the font's size and width
  std::vector<int32_t> integers;    // what follows the kind (and the text)
};

bool Meets(const TwidRect& a, const TwidRect& b) { return !platform::IntersectRects(a, b).IsEmpty(); }

// Called by ListCells with the display lock held. The text is copied, so the listing can be turned
// into script values after the lock is gone. A shape that is not kItemRectangle gets no integers:
// only its rectangle and kind are listed.
ListedItem ListItem(const DisplayItem* item) {
  ListedItem listed{item->rect, item->kind, {}, nullptr, {}, {}};
  if (const auto* t = std::get_if<TextData>(&item->data)) {
    listed.text = t->text;
    listed.font = t->font;
  } else if (const auto* s = std::get_if<ShapeData>(&item->data); s && item->kind == kItemRectangle) {
    // A hollow brush is listed as -1 in place of a colour; the pen's colour, width and style
    // follow in either case.
    int32_t brush = (item->flags & kIfHollowBrush) ? -1 : static_cast<int32_t>(s->brush_colour);
    listed.integers = {brush, static_cast<int32_t>(s->pen_colour), s->pen_width, s->pen_style};
  } else if (const auto* l = std::get_if<LineData>(&item->data)) {
    listed.integers = {l->pen_width, static_cast<int32_t>(l->pen_colour), l->start_x, l->start_y, l->end_x, l->end_y};
  }
  return listed;
}

// Every cell's items that meet the rectangle; an empty list for a cell that does not.
std::vector<std::vector<ListedItem>> ListCells(OWindow* w, const TwidRect& query) {
  std::vector<std::vector<ListedItem>> cells;
  // Held for the whole walk, since both the cell chain and each item chain are followed by their
  // next pointers. Only plain C++ copies are made here; QfkNode builds the tuples after this
  // function has returned.
  DisplayLock lock(w);
  for (PageCell* c = w->cells; c; c = c->next) {
    // The list is added before the test, so a cell outside the query still takes its place and the
    // nth list belongs to the nth cell.
    cells.emplace_back();
    if (!Meets(c->rect, query)) continue;
    for (DisplayItem* i = c->items; i; i = i->next) {
      if (Meets(i->rect, query)) cells.back().push_back(ListItem(i));
    }
  }
  return cells;
}

// The entry starts with left, top, width, height and kind: a rectangle from (100, 200) to (400,
// 260) gives 100, 200, 300, 60. Text items add their text and, when the font changed, its face,
// size, width and colour; shapes and lines add their integers.
RV ItemTuple(const ListedItem& item, const FontEntry*& last_font) {
  RV entry = Protect(MakeTuple());
  for (int32_t n : {item.rect.left, item.rect.top, item.rect.right - item.rect.left, item.rect.bottom - item.rect.top,
                    static_cast<int32_t>(item.kind)}) {
    AppendValue(entry, MakeInteger(n));
  }
  if (item.kind == kItemText) {
    AppendValue(entry, MakeStringN(item.text.data(), static_cast<int32_t>(item.text.size())));
    // Fonts are compared by entry address, not by content. A text item without a font adds nothing
    // and leaves last_font as it was, so the next item is still compared with the last font
    // listed.
    if (item.font && item.font != last_font) {
      AppendValue(entry, MakeString(item.font->face.c_str()));
      AppendValue(entry, MakeNumeric(item.font->size));
      AppendValue(entry, MakeNumeric(item.font->width));
      AppendValue(entry, MakeInteger(static_cast<int32_t>(item.font->text_colour)));
      last_font = item.font;
    }
  }
  for (int32_t n : item.integers) AppendValue(entry, MakeInteger(n));
  return Unprotect1(entry);
}

// The elements come in the order red, green, blue, each as an integer.
RV Colour3(platform::Colour colour) {
  RV tuple = Protect(MakeTuple());
  for (uint32_t part : {platform::RedOf(colour), platform::GreenOf(colour), platform::BlueOf(colour)})
    AppendValue(tuple, MakeInteger(static_cast<int32_t>(part)));
  return Unprotect1(tuple);
}

// The rich-edit control calls this once for each chunk; cookie is the address of GetRichTextNode's
// string. A nonzero return ends the stream, and a chunk is taken whole or not at all: with 32000
// bytes held, a chunk of 1000 is refused and the text stays at 32000.
uint32_t CollectRichText(uint64_t cookie, const uint8_t* bytes, int32_t size, int32_t* done) {
  auto* text = reinterpret_cast<std::string*>(cookie);
  *done = 0;
  if (static_cast<int64_t>(text->size()) + size > kRichTextLimit) return 1;
  text->append(reinterpret_cast<const char*>(bytes), static_cast<size_t>(size));
  *done = size;
  return 0;
}

}  // namespace

// The tuple is (extended style, class name, text, style, x, y, width, height, id): the second and
// third elements must be strings, the others integers. All are checked before the window is asked
// for anything.
RV CreateControlNode(Operand* operand, Operand*) {
  std::vector<RV> e = TupleArguments(operand, 9, "CreateControl requires tuple of order 9");
  for (size_t i = 0; i < e.size(); ++i) {
    int32_t wanted = (i == 1 || i == 2) ? STRING_RV : REF_RV;
    if (e[i]->type != wanted) ArgumentError(operand, "CreateControl expects tuple of format (hControl, ref, ref, . . .)");
  }
  ControlSpec spec;
  spec.ex_style = static_cast<uint32_t>(IntegerOf(e[0]));
  spec.class_name = StringOf(e[1]);
  spec.text = StringOf(e[2]);
  // WS_CHILD is added whatever style the script gives, so the control is made as a child window.
  spec.style = static_cast<uint32_t>(IntegerOf(e[3])) | platform::WS_CHILD;
  spec.x = IntegerOf(e[4]);
  spec.y = IntegerOf(e[5]);
  spec.width = IntegerOf(e[6]);
  spec.height = IntegerOf(e[7]);
  spec.id = IntegerOf(e[8]);
  platform::HWND hwnd = AddControlItem(DrawingWindow(), spec);
  // A zero handle means that no control was made; spec.error then holds the code whose name goes
  // into the message.
  if (hwnd == 0) CreateControlFailed(operand, spec.error);
  return MakeControlValue(hwnd);
}

// A control whose window is already gone is accepted and nothing is done, so destroying the same
// value twice raises no error.
RV DestroyControlNode(Operand* operand, Operand*) {
  RV v = EvalOperand(operand);
  if (v->type != CONTROL_RV) ArgumentError(operand, "DestroyControl requires control rv");
  platform::HWND hwnd = static_cast<ControlValue*>(v)->hwnd;
  if (platform::IsWindow(hwnd)) RemoveControlItem(hwnd);
  return UnitValue;
}

// An id with no control gives the integer 0 instead of an error, so a script can tell the two
// cases apart by the result's type.
RV GetControlNode(Operand* operand, Operand*) {
  int32_t id = Argument<REF_RV>(operand, "getcontrol");
  platform::HWND hwnd = platform::GetDlgItem(DrawingWindow()->hwnd, id);
  return hwnd ? MakeControlValue(hwnd) : MakeInteger(0);
}

// An operand that is not a control gives -1, not an error.
RV GetIdNode(Operand* operand, Operand*) {
  RV v = EvalOperand(operand);
  if (v->type != CONTROL_RV) return MakeInteger(-1);
  return MakeInteger(static_cast<int32_t>(platform::GetWindowLongPtr(static_cast<ControlValue*>(v)->hwnd, platform::GWLP_ID)));
}

RV GetFocusNode(Operand*, Operand*) {
  return MakeInteger(static_cast<int32_t>(platform::SendMessage(DrawingWindow()->hwnd, kMsgFocusWindow, 0, 0)));
}

RV ColumnWidthNode(Operand* operand, Operand*) {
  RV v = EvalOperand(operand);
  if (v->type != TUPLE_RV) ArgumentError(operand, "columnwidth requires tuple");
  // Every element is checked and copied before ready is waited for, so a wrong argument ends the
  // call while ready is still untaken.
  std::vector<int32_t> widths;
  for (RV element : TupleElements(v)) {
    if (element->type != REF_RV) ArgumentError(operand, "columnwidth requires ref");
    widths.push_back(IntegerOf(element));
  }
  OWindow* w = DrawingWindow();
  platform::WaitFor(w->ready, platform::kInfinite);
  // The new widths replace the whole old list, and an empty tuple clears it. The lambda owns the
  // vector and is mutable so that it can move it into the window.
  SendWindowRequest(w, kMsgColumnLayout, [w, widths = std::move(widths)]() mutable {
    w->column_widths = std::move(widths);
    return 0;
  });
  w->ready.Release();
  return UnitValue;
}

RV QfkNode(Operand* operand, Operand*) {
  RV v = EvalOperand(operand);
  TwidRect query{0, 0, std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::max()};
  // Anything but a rectangle (x, y, width, height) asks for everything.
  std::vector<RV> e = TupleElements(v);
  if (e.size() == 4 && std::all_of(e.begin(), e.end(), [](RV part) { return part->type == REF_RV; })) {
    // Width and height become right and bottom edges: (100, 200, 300, 50) asks for 100, 200 to
    // 400, 250.
    query = {IntegerOf(e[0]), IntegerOf(e[1]), AddInt32(IntegerOf(e[0]), IntegerOf(e[2])),
             AddInt32(IntegerOf(e[1]), IntegerOf(e[3]))};
  }
  std::vector<std::vector<ListedItem>> cells = ListCells(DrawingWindow(), query);
  RV result = Protect(MakeTuple());
  // Declared outside the loop, so the last font carries over from one cell to the next. Whoever
  // reads the result must likewise keep the last font seen when a text item names none.
  const FontEntry* last_font = nullptr;
  for (const auto& cell : cells) {
    RV listed = Protect(MakeTuple());
    for (const ListedItem& item : cell) AppendValue(listed, ItemTuple(item, last_font));
    AppendValue(result, Unprotect1(listed));
  }
  return Unprotect1(result);
}

// The operand is the window handle as an integer, not a control value. SendMessage returns only
// when the stream is over, so the callback can safely write to the local string. Text beyond the
// limit is left out without an error.
RV GetRichTextNode(Operand* operand, Operand*) {
  auto hwnd = static_cast<platform::HWND>(Argument<REF_RV>(operand, "getrichtext"));
  std::string text;
  platform::EditStream stream{reinterpret_cast<uint64_t>(&text), 0, CollectRichText};
  platform::SendMessage(hwnd, platform::EM_STREAMOUT, platform::SF_RTF, reinterpret_cast<platform::LPARAM>(&stream));
  return MakeStringN(text.data(), static_cast<int32_t>(text.size()));
}

RV PutRichTextNode(Operand* operand, Operand*) {
  Arguments<REF_RV, STRING_RV>(operand, "putrichtext");
  return UnitValue;
}

RV RichPositionNode(Operand* operand, Operand*) {
  auto [arguments, control, x, y] = Arguments<REF_RV, REF_RV, REF_RV>(operand, "Richposition");
  OWindow* w = DrawingWindow();
  // The script's position is converted with the current window's scale, because EM_CHARFROMPOS
  // takes its point in pixels, relative to the control's client area.
  platform::Point point{TwidsToPixelsX(w, x), TwidsToPixelsY(w, y)};
  auto index = platform::SendMessage(static_cast<platform::HWND>(control), platform::EM_CHARFROMPOS, 0,
                                     reinterpret_cast<platform::LPARAM>(&point));
  return MakeInteger(static_cast<int32_t>(index));
}

// Gives the control's selection the current window's font. "Arial Bold Italic" has its suffixes at
// 5 and 10, so both effects are set and the face is cut at 5 to "Arial".
RV SetRichFontNode(Operand* operand, Operand*) {
  auto hwnd = static_cast<platform::HWND>(Argument<REF_RV>(operand, "setrichfont"));
  OWindow* w = DrawingWindow();
  std::string face = w->font_face;
  platform::CharFormat format;
  size_t cut = face.size();
  for (const auto& [suffix, effect] : kFaceEffects) {
    size_t at = face.find(suffix);
    if (at == std::string::npos) continue;
    format.effects |= effect;
    // The earliest suffix decides the cut, whatever order the suffixes stand in; with none found,
    // cut stays at the full length.
    cut = std::min(cut, at);
  }
  face.resize(cut);
  format.mask = 0xE000000F;
  // The height is in twentieths of a point: size 10.5 becomes 210.
  format.height = TruncToInt32(w->font_size * 20);
  format.colour = w->text_colour;
  std::strncpy(format.face, face.c_str(), sizeof format.face - 1);
  platform::SendMessage(hwnd, platform::EM_SETCHARFORMAT, platform::SCF_SELECTION,
                        reinterpret_cast<platform::LPARAM>(&format));
  return UnitValue;
}

// The reverse of SetRichFontNode for the selection: (face with suffixes, size, 0.0, (r, g, b)).
// Suffixes follow the table's order, so a face set as "Arial Italic Bold" comes back as "Arial
// Bold Italic".
RV GetRichFontNode(Operand* operand, Operand*) {
  auto hwnd = static_cast<platform::HWND>(Argument<REF_RV>(operand, "getrichfont"));
  platform::CharFormat format;
  platform::SendMessage(hwnd, platform::EM_GETCHARFORMAT, platform::SCF_SELECTION,
                        reinterpret_cast<platform::LPARAM>(&format));
  // strnlen stops at the array's end, so a face that fills it without a terminator is still read
  // within bounds.
  std::string face(format.face, strnlen(format.face, sizeof format.face));
  for (const auto& [suffix, effect] : kFaceEffects) {
    if (format.effects & effect) face += suffix;
  }
  RV result = Protect(MakeTuple());
  AppendValue(result, MakeString(face.c_str()));
  AppendValue(result, MakeNumeric(format.height / 20.0));
  AppendValue(result, MakeNumeric(0.0));
  AppendValue(result, Colour3(format.colour));
  return Unprotect1(result);
}

RV SetRichParaNode(Operand* operand, Operand*) {
  auto [arguments, control, alignment] = Arguments<REF_RV, REF_RV>(operand, "setrichpara");
  platform::ParaFormat format;
  // The mask limits the change to the alignment; the other paragraph settings of the selection
  // stay as they are.
  format.mask = platform::PFM_ALIGNMENT;
  format.alignment = static_cast<uint16_t>(alignment);
  platform::SendMessage(static_cast<platform::HWND>(control), platform::EM_SETPARAFORMAT, 0,
                        reinterpret_cast<platform::LPARAM>(&format));
  return UnitValue;
}

// PrintControl is reached only through this registration, so it must run before a script prints a
// control value.
void RegisterControlValuePrinter() { SetValuePrinter(CONTROL_RV, PrintControl); }
