// The graphic value builtins: value makers with their operand checks, the builtins that
// read or set the current window's drawing state, and the printing of graphic values into
// the current window.
#include "zov/builtins/graphic_values.h"

#include "zov/builtins/control_builtins.h"
#include "zov/builtins/image_values.h"
#include "zov/builtins/metafile_values.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/gdi/system_colours.h"
#include "platform/window/window.h"
#include "zov/core/arguments.h"
#include "zov/core/eval.h"
#include "zov/core/execerror.h"
#include "zov/core/heap.h"
#include "zov/core/output.h"
#include "zov/core/printer.h"
#include "zov/window/caches.h"
#include "zov/window/caret.h"
#include "zov/window/display_list.h"
#include "zov/window/twids.h"
#include "zov/window/win32_numbers.h"
#include "zov/window/windows.h"

namespace {

// A millimetre is about 47.22 twids at 1200 to the inch, so 10.0 becomes 472 once ReadPair cuts
// off the fraction.
constexpr double kTwidsPerMillimetre = 1200 / 25.411764;

// The extra bytes follow the record and hold polygon points, a bitmap's file name or a font's
// face. The new value is not protected, so callers fill it in and return it without allocating
// again.
template <typename Record>
Record* NewGraphic(int32_t type, int32_t extra = 0) {
  auto* v = static_cast<Record*>(Alloc(static_cast<int32_t>(sizeof(Record)) + extra));
  v->type = type;
  return v;
}

[[noreturn]] void Fail(Operand* operand, const char* message) {
  ExecError("%s line %d, %s", operand->file, operand->line, message);
}

// The -1 for anything but a tuple lets one comparison refuse both a wrong type and a wrong order.
int32_t OrderOf(RV v) { return v->type == TUPLE_RV ? AsTuple(v)->order : -1; }
RV Element(RV tuple, int32_t index) { return ItemValue(tuple, index); }

// Two integers are twids; two numerics are millimetres.
bool ReadPair(RV tuple, int32_t& a, int32_t& b) {
  // The caller has checked that there are at least two elements. Further ones are ignored, which
  // lets roundrect pass its 3-tuple.
  RV x = Element(tuple, 0), y = Element(tuple, 1);
  if (x->type == REF_RV && y->type == REF_RV) {
    a = IntegerOf(x);
    b = IntegerOf(y);
    return true;
  }
  // Both elements must be of one kind: (100, 100) stays 100 twids each, (100.0, 100.0) becomes
  // 4722 each, and (100, 100.0) is refused.
  if (x->type == NUM_RV && y->type == NUM_RV) {
    a = TruncToInt32(NumericOf(x) * kTwidsPerMillimetre);
    b = TruncToInt32(NumericOf(y) * kTwidsPerMillimetre);
    return true;
  }
  return false;
}

// Both numbers are copied out of the tuple before NewGraphic runs. The tuple is not protected, and
// the allocation may collect it.
RV MakePair(Operand* operand, int32_t type, const char* order_message, const char* format_message) {
  RV v = EvalOperand(operand);
  if (OrderOf(v) != 2) Fail(operand, order_message);
  int32_t a, b;
  if (!ReadPair(v, a, b)) Fail(operand, format_message);
  auto* pair = NewGraphic<PairGraphicValue>(type);
  pair->a = a;
  pair->b = b;
  return pair;
}

// Three integer colour components, each 0-255, as a colour number.
bool ReadColour(RV tuple, uint32_t& colour, int32_t& bad_component) {
  // Stops at the first component out of range and reports its index; the colour is then left
  // unset. IntegerOf is used without a type check, so callers run AllIntegers first.
  uint32_t parts[3];
  for (int32_t i = 0; i < 3; ++i) {
    int32_t c = IntegerOf(Element(tuple, i));
    if (c < 0 || c > 255) {
      bad_component = i;
      return false;
    }
    parts[i] = static_cast<uint32_t>(c);
  }
  colour = platform::MakeColour(parts[0], parts[1], parts[2]);
  return true;
}

// The caller must know the tuple has at least count elements; the order is not tested here.
bool AllIntegers(RV tuple, int32_t count) {
  for (int32_t i = 0; i < count; ++i)
    if (Element(tuple, i)->type != REF_RV) return false;
  return true;
}

// The colour from the low byte of each of three integers.
uint32_t LowByteColour(RV tuple) {
  // Unlike CheckedColour, this raises no error for a component outside 0-255; font and gradient
  // take their colours this way.
  return platform::MakeColour(static_cast<uint32_t>(IntegerOf(Element(tuple, 0))),
                              static_cast<uint32_t>(IntegerOf(Element(tuple, 1))),
                              static_cast<uint32_t>(IntegerOf(Element(tuple, 2))));
}

// The order must match the component index that ReadColour reports: 0 red, 1 green, 2 blue.
const char* const kColourRangeMessages[] = {"Red value out of range", "Green value out of range",
                                            "Blue value out of range"};

uint32_t CheckedColour(Operand* operand, RV tuple) {
  uint32_t colour;
  int32_t bad;
  if (!ReadColour(tuple, colour, bad)) Fail(operand, kColourRangeMessages[bad]);
  return colour;
}

RV ColourTuple(uint32_t colour) {
  // The tuple stays protected while its elements are made, because each allocation may collect.
  // Unprotect1 drops the protection and hands the tuple back; the other tuple results in this code
  // are built the same way.
  RV t = Protect(MakeTuple());
  AppendValue(t, MakeInteger(static_cast<int32_t>(platform::RedOf(colour))));
  AppendValue(t, MakeInteger(static_cast<int32_t>(platform::GreenOf(colour))));
  AppendValue(t, MakeInteger(static_cast<int32_t>(platform::BlueOf(colour))));
  return Unprotect1(t);
}

int32_t IntegerOperand(Operand* operand, const char* message) {
  RV v = EvalOperand(operand);
  if (v->type != REF_RV) Fail(operand, message);
  return IntegerOf(v);
}

// The current output window. Before the first window exists, the drawing state goes to a
// record of its own that no screen shows, so a script never draws into nothing.
OWindow* Window() {
  // The result is never null, so callers use it without a test. It is looked up afresh each time,
  // as the current window can change between builtins.
  if (OWindow* w = CurrentOutputWindow()) return w;
  // Made once, on first need, and never freed. Its display lock is released here so that printers
  // can later take it with DisplayLock as for a real window.
  static OWindow* const unseen = [] {
    OWindow* w = NewOWindowRecord().release();
    ReleaseDisplayLock(w);
    return w;
  }();
  return unseen;
}

// Makes the window's font again from its drawing state, as text will be drawn with it.
void RemakeWindowFont(OWindow* w) {
  // A one-pixel bitmap is enough, since the device only serves to measure the font and nothing is
  // drawn on it.
  platform::Bitmap scratch(1, 1);
  platform::DeviceContext device(scratch);
  FontEntry* entry = nullptr;
  DisplayLock lock(w);
  CreateFontCached(w->font_face, w->text_colour, w->font_angle, w->dpi_y, w->font_size, w->font_width, w, &device,
                   &entry);
  // When no font entry comes back, the line height, leading and width keep their former values.
  if (entry) {
    const platform::TextMetrics& m = entry->font->metrics();
    // Overwrites whatever yline and leading had set, so a script has to use those after printing a
    // font or font angle.
    w->line_height = PixelsToTwidsY(w, m.height - m.internal_leading) - 10;
    w->leading = 0;
    // A width of 0 asks for the font's natural width, and the measured one replaces it: an average
    // of 7 pixels at 96 dpi is stored as 87.5 twids. A later font angle then remakes the font with
    // that stored width.
    if (w->font_width == 0) w->font_width = entry->average_char_width * 1200.0 / w->dpi_x;
  }
}

// Printers of graphic values into the current window.
// When the output is remote, each printer also (or instead) writes its ESC command line.
void PrintCoord(RV v) {
  OWindow* w = Window();
  auto* p = static_cast<PairGraphicValue*>(v);
  // A coord moves relative to the current position and, unlike absco, may take it below zero. The
  // position is kept up to date for remote output too, so curx and cury still answer.
  w->current_x = AddInt32(w->current_x, p->a);
  w->current_y = AddInt32(w->current_y, p->b);
  // The command names do not follow the value names: a coord is sent as relco, and an absco is
  // sent as coord.
  if (OutputIsRemote()) WriteEscLine("relco %d %d\n", p->a, p->b);
}

void PrintAbsco(RV v) {
  OWindow* w = Window();
  auto* p = static_cast<PairGraphicValue*>(v);
  // Remote output stores and sends the position unchanged, while a local window holds it at zero
  // or above: (-50, 100) becomes (0, 100) there.
  if (OutputIsRemote()) {
    w->current_x = p->a;
    w->current_y = p->b;
    WriteEscLine("coord %d %d\n", p->a, p->b);
    return;
  }
  DisplayLock lock(w);
  w->current_x = std::max(p->a, 0);
  w->current_y = std::max(p->b, 0);
}

void PrintRect(RV v) {
  auto* p = static_cast<PairGraphicValue*>(v);
  // A remote shape is sent and not added to the local display list; ellipse, line and bitmap do
  // the same.
  if (OutputIsRemote()) WriteEscLine("rect %d %d\n", p->a, p->b);
  else AddRectItem(Window(), p->a, p->b);
}

void PrintEllipse(RV v) {
  auto* p = static_cast<PairGraphicValue*>(v);
  if (OutputIsRemote()) WriteEscLine("ellipse %d %d\n", p->a, p->b);
  else AddEllipseItem(Window(), p->a, p->b);
}

void PrintLine(RV v) {
  OWindow* w = Window();
  auto* p = static_cast<PairGraphicValue*>(v);
  if (OutputIsRemote()) {
    WriteEscLine("line %d %d\n", p->a, p->b);
    return;
  }
  // The value holds an offset and the item takes an end point: from (100, 200), a line of (50,
  // -20) ends at (150, 180). The current position itself does not move.
  AddLineItem(w, AddInt32(w->current_x, p->a), AddInt32(w->current_y, p->b));
}

void PrintRoundRect(RV v) {
  auto* r = static_cast<RoundRectGraphicValue*>(v);
  AddRoundRectItem(Window(), r->width, r->height, r->corner);
}

void PrintPolygon(RV v) {
  auto* p = static_cast<PolygonGraphicValue*>(v);
  const int32_t* xy = PolygonPoints(p);
  if (OutputIsRemote()) {
    WriteEscLine("polygon %d %d\n", p->count, p->count > 0 ? xy[0] : 0);
    return;
  }
  std::vector<platform::Point> points;
  // The value stores its points flat as x, y, x, y, so point i sits at indexes 2i and 2i + 1.
  for (int32_t i = 0; i < p->count; ++i) points.push_back({xy[2 * i], xy[2 * i + 1]});
  AddPolygonItem(Window(), points);
}

void PrintBitmap(RV v) {
  auto* b = static_cast<BitmapGraphicValue*>(v);
  if (OutputIsRemote()) WriteEscLine("bitmap %s %d %d\n", BitmapFileName(b), b->width, b->height);
  else AddBitmapItem(Window(), BitmapFileName(b), b->width, b->height);
}

void PrintPen(RV v) {
  OWindow* w = Window();
  auto* p = static_cast<PenGraphicValue*>(v);
  // The pen is kept in the window even when output is remote, so getpen reports it in both cases.
  w->pen_colour = p->colour;
  w->pen_width = p->width;
  w->pen_style = p->style;
  if (OutputIsRemote()) WriteEscLine("pen %d %d\n", static_cast<int32_t>(p->colour), p->width);
}

void PrintBrush(RV v) {
  OWindow* w = Window();
  auto* b = static_cast<BrushGraphicValue*>(v);
  // The brush cache is used under the display lock here and in the brush and getbrush builtins.
  // The handle kept in w->brush is what getbrush looks up again.
  DisplayLock lock(w);
  w->brush = w->brush_cache->Get({b->style, b->colour, b->hatch});
  w->brush_colour = b->colour;
  w->brush_style = b->style;
  if (OutputIsRemote()) WriteEscLine("brush %d %d\n", static_cast<int32_t>(b->colour), b->style);
}

void PrintFont(RV v) {
  OWindow* w = Window();
  auto* f = static_cast<FontGraphicValue*>(v);
  w->font_face = FontFace(f);
  w->font_size = f->size;
  w->font_width = f->width;
  w->text_colour = f->colour;
  // The face, size, width and colour must all be stored by now, because the font is made from the
  // window's fields and not from the value. The line height sent below is also worked out here.
  RemakeWindowFont(w);
  // The caret takes the new line's height.
  if (w->hwnd) platform::SendMessage(w->hwnd, kMsgCaretHeight, static_cast<uint32_t>(w->line_height), 0);
  if (OutputIsRemote())
    WriteEscLine("font \"%s\" %0.2f %0.2f %d %d %d\n", FontFace(f), f->size, f->width,
                 static_cast<int32_t>(platform::RedOf(f->colour)), static_cast<int32_t>(platform::GreenOf(f->colour)),
                 static_cast<int32_t>(platform::BlueOf(f->colour)));
}

void PrintTextColour(RV v) {
  uint32_t colour = static_cast<ColourGraphicValue*>(v)->colour;
  Window()->text_colour = colour;
  if (OutputIsRemote()) WriteEscLine("tcolour %d\n", static_cast<int32_t>(colour));
}

void PrintFontAngle(RV v) {
  OWindow* w = Window();
  w->font_angle = static_cast<AngleGraphicValue*>(v)->angle;
  // The new angle has to be in the window before this call, which also resets the line height and
  // leading.
  RemakeWindowFont(w);
  if (OutputIsRemote()) WriteEscLine("fontangle %d\n", w->font_angle);
}

// Printing without a window to print into changes nothing.
template <void (*Print)(RV)>
void WhenWindow(RV v) {
  // A window that is closing drops the value without an error. Print is a template argument, so
  // each wrapper is a plain function that SetValuePrinter can take.
  if (!(Window()->flags & kWfClosing)) Print(v);
}

}  // namespace

// Gives other code the same window as the builtins here, including the unseen record when no
// window exists.
OWindow* DrawingWindow() { return Window(); }

// Must run before a script prints graphic values. A new kind of graphic value needs its own line
// here, wrapped in WhenWindow if its printer touches the window.
void RegisterGraphicValuePrinters() {
  SetValuePrinter(COORD_RV, WhenWindow<PrintCoord>);
  SetValuePrinter(ABSCO_RV, WhenWindow<PrintAbsco>);
  SetValuePrinter(RECT_RV, WhenWindow<PrintRect>);
  SetValuePrinter(PEN_RV, WhenWindow<PrintPen>);
  SetValuePrinter(BRUSH_RV, WhenWindow<PrintBrush>);
  SetValuePrinter(FONT_RV, WhenWindow<PrintFont>);
  SetValuePrinter(TEXTCOLOUR_RV, WhenWindow<PrintTextColour>);
  SetValuePrinter(LINE_RV, WhenWindow<PrintLine>);
  SetValuePrinter(POLYGON_RV, WhenWindow<PrintPolygon>);
  SetValuePrinter(ELLIPSE_RV, WhenWindow<PrintEllipse>);
  SetValuePrinter(FONTANGLE_RV, WhenWindow<PrintFontAngle>);
  SetValuePrinter(ROUNDRECT_RV, WhenWindow<PrintRoundRect>);
  SetValuePrinter(BITMAP_RV, WhenWindow<PrintBitmap>);
  RegisterImageValuePrinters();
  RegisterControlValuePrinter();
  RegisterMetafileValuePrinter();
}

RV CoordNode(Operand* operand, Operand*) {
  // Only makes the value; the position moves when it is printed. MakePair also takes two numerics
  // as millimetres, here and in the four makers that follow, though the messages mention only ref.
  return MakePair(operand, COORD_RV, "coord requires tuple of order 2", "coord expects tuple of format (ref, ref)");
}

RV AbscoNode(Operand* operand, Operand*) {
  return MakePair(operand, ABSCO_RV, "absco requires tuple of order 2", "absco expects tuple of format (ref, ref)");
}

RV RectNode(Operand* operand, Operand*) {
  return MakePair(operand, RECT_RV, "rect requires tuple of order 2", "rect expects tuple of format (ref, ref)");
}

RV EllipseNode(Operand* operand, Operand*) {
  return MakePair(operand, ELLIPSE_RV, "ellipse requires tuple of order 2",
                  "ellipse expects tuple of format (ref, ref)");
}

RV LineNode(Operand* operand, Operand*) {
  return MakePair(operand, LINE_RV, "line requires tuple of order 2", "line expects (ref, ref)");
}

RV RoundRectNode(Operand* operand, Operand*) {
  RV v = EvalOperand(operand);
  int32_t order = OrderOf(v);
  if (order != 2 && order != 3) Fail(operand, "roundrect requires tuple of order 2 or 3");
  // Without a third element the corner is 200 twids. A given corner must be an integer in twids
  // even when the size is in millimetres, as in (10.0, 20.0, 100), which gives 472, 944 and 100.
  int32_t w, h, corner = 200;
  if (!ReadPair(v, w, h)) Fail(operand, "roundrect expects tuple of format (ref, ref)");
  if (order == 3) {
    RV c = Element(v, 2);
    if (c->type != REF_RV) Fail(operand, "roundrect expects tuple of format (ref, ref)");
    corner = IntegerOf(c);
  }
  auto* r = NewGraphic<RoundRectGraphicValue>(ROUNDRECT_RV);
  r->width = w;
  r->height = h;
  r->corner = corner;
  return r;
}

RV PolygonNode(Operand* operand, Operand*) {
  RV v = Protect(EvalOperand(operand));
  if (v->type != TUPLE_RV) Fail(operand, "polygon requires tuple arg");
  int32_t n = AsTuple(v)->order;
  std::vector<int32_t> xy;
  for (int32_t i = 0; i < n; ++i) {
    RV point = Element(v, i);
    // Points have to be integers, in twids; millimetre numerics are not taken here. OrderOf is
    // tested first so that AllIntegers never reads past a shorter tuple.
    if (OrderOf(point) != 2 || !AllIntegers(point, 2)) Fail(operand, "polygon requires tuple of 2-tuples");
    xy.push_back(IntegerOf(Element(point, 0)));
    xy.push_back(IntegerOf(Element(point, 1)));
  }
  // The points are gathered first so that the size is known before allocating: three points are
  // six integers, or 24 extra bytes.
  auto* p = NewGraphic<PolygonGraphicValue>(POLYGON_RV, static_cast<int32_t>(xy.size() * sizeof(int32_t)));
  p->count = n;
  // An empty tuple makes a polygon of no points; the copy is then skipped, since the vector's data
  // may be null.
  if (!xy.empty()) std::memcpy(PolygonPoints(p), xy.data(), xy.size() * sizeof(int32_t));
  // Balances the Protect at the top; each normal way out of a builtin has to undo its own
  // protection.
  Pop();
  return p;
}

RV BitmapNode(Operand* operand, Operand*) {
  RV v = Protect(EvalOperand(operand));
  if (OrderOf(v) != 3) Fail(operand, "bitmap requires tuple of order 3");
  RV name = Element(v, 0);
  if (name->type != STRING_RV || Element(v, 1)->type != REF_RV || Element(v, 2)->type != REF_RV)
    Fail(operand, "bitmap expects tuple of format (string, ref, ref)");
  int32_t length = static_cast<int32_t>(std::strlen(StringText(name)));
  // The extra byte is for the terminating zero: "a.bmp" has 5 characters and takes 6 bytes after
  // the record.
  auto* b = NewGraphic<BitmapGraphicValue>(BITMAP_RV, length + 1);
  name = Element(v, 0);  // the allocation may have collected; the tuple is protected
  b->width = IntegerOf(Element(v, 1));
  b->height = IntegerOf(Element(v, 2));
  std::memcpy(reinterpret_cast<char*>(b + 1), StringText(name), static_cast<size_t>(length) + 1);
  Pop();
  return b;
}

RV PenNode(Operand* operand, Operand*) {
  RV v = EvalOperand(operand);
  int32_t order = OrderOf(v);
  if (order != 4 && order != 5) Fail(operand, "pen requires tuple of order 4 or 5");
  // Covers only the three colour components and the width; the optional style is checked by itself
  // below. It has to come before CheckedColour, which reads the components as integers without
  // testing them.
  if (!AllIntegers(v, 4)) Fail(operand, "pen expects tuple of format (ref, ref, ref, ref) format");
  uint32_t colour = CheckedColour(operand, v);
  int32_t width = IntegerOf(Element(v, 3));
  if (width < 0) Fail(operand, "width value out of range");
  // A pen of order 4 gets style 0.
  int32_t style = 0;
  if (order == 5) {
    RV s = Element(v, 4);
    if (s->type != REF_RV) Fail(operand, "pen expects optional 5th arg to be ref");
    style = IntegerOf(s);
  }
  auto* p = NewGraphic<PenGraphicValue>(PEN_RV);
  p->colour = colour;
  p->width = width;
  p->style = style;
  return p;
}

RV BrushNode(Operand* operand, Operand*) {
  RV v = EvalOperand(operand);
  // An empty tuple gives a hollow brush, which is also what getbrush returns for one.
  int32_t style = platform::kBsHollow;
  uint32_t colour = 0;
  if (OrderOf(v) != 0) {
    if (OrderOf(v) != 3) Fail(operand, "brush requires tuple of order 3");
    if (!AllIntegers(v, 3)) Fail(operand, "brush expects tuple of format (ref, ref, ref) format");
    colour = CheckedColour(operand, v);
    style = platform::kBsSolid;
  }
  {
    OWindow* w = Window();
    DisplayLock lock(w);
    // The result is dropped. The same style, colour and hatch are asked for again when PrintBrush
    // selects this brush, so the fields here must match the ones stored below.
    w->brush_cache->Get({style, colour, 0});
  }
  auto* b = NewGraphic<BrushGraphicValue>(BRUSH_RV);
  b->style = style;
  b->colour = colour;
  b->hatch = 0;
  return b;
}

RV FontNode(Operand* operand, Operand*) {
  // Protected because the face name is copied only after NewGraphic, which may collect.
  RV v = Protect(EvalOperand(operand));
  int32_t order = OrderOf(v);
  if (order < 2 || order > 4) Fail(operand, "font requires tuple of order 2, 3 or 4");
  RV face = Element(v, 0), size = Element(v, 1);
  if (face->type != STRING_RV || (size->type != REF_RV && size->type != NUM_RV))
    Fail(operand, "font requires tuple of form (string_rv, ref_rv)");
  // The default of 0 stands for the font's natural width, which RemakeWindowFont fills in when the
  // value is printed.
  double width = 0;
  if (order >= 3) {
    RV w = Element(v, 2);
    if (w->type != REF_RV && w->type != NUM_RV) Fail(operand, "font 3rd arg must be ref|num");
    width = ToDouble(w);
  }
  // The colour is fixed when the font value is made, not when it is printed: a later textcolour
  // does not alter this value, and printing the font brings the older colour back.
  uint32_t colour = Window()->text_colour;
  if (order == 4) {
    RV c = Element(v, 3);
    // A fourth element of any other shape is passed over without an error, and the window's colour
    // stays.
    if (OrderOf(c) == 3 && AllIntegers(c, 3)) colour = LowByteColour(c);
  }
  double points = ToDouble(size);
  int32_t length = static_cast<int32_t>(std::strlen(StringText(face)));
  auto* f = NewGraphic<FontGraphicValue>(FONT_RV, length + 1);
  f->size = points;
  f->width = width;
  f->colour = colour;
  // The face is read again through the protected tuple, as a pointer taken before the allocation
  // may no longer hold.
  std::memcpy(reinterpret_cast<char*>(f + 1), StringText(Element(v, 0)), static_cast<size_t>(length) + 1);
  Pop();
  return f;
}

RV TextColourNode(Operand* operand, Operand*) {
  RV v = EvalOperand(operand);
  if (OrderOf(v) != 3) Fail(operand, "textcolour requires tuple of order 3");
  if (!AllIntegers(v, 3)) Fail(operand, "textcolour tuple must have (ref, ref, ref) format");
  uint32_t colour = CheckedColour(operand, v);
  auto* c = NewGraphic<ColourGraphicValue>(TEXTCOLOUR_RV);
  c->colour = colour;
  return c;
}

RV FontAngleNode(Operand* operand, Operand*) {
  int32_t angle = IntegerOperand(operand, "fontangle requires ref");
  auto* a = NewGraphic<AngleGraphicValue>(FONTANGLE_RV);
  a->angle = angle;
  return a;
}

RV IndentNode(Operand* operand, Operand*) {
  int32_t n = IntegerOperand(operand, "indent requires ref");
  OWindow* w = Window();
  // Acts at once, without a value to print: both the left edge and the current x move to n, while
  // y stays.
  w->current_x = w->indent = n;
  if (OutputIsRemote()) WriteEscLine("indent %d\n", n);
  return UnitValue;
}

RV JustifyNode(Operand* operand, Operand*) {
  RV v = EvalOperand(operand);
  if (OrderOf(v) != 2 || !AllIntegers(v, 2)) Fail(operand, "justify requires tuple of (ref, ref)");
  int32_t h = IntegerOf(Element(v, 0)), vertical = IntegerOf(Element(v, 1));
  // The two choices use separate bits, so adding them loses nothing: 2 and 4 are stored as 6.
  if ((h != 1 && h != 2) || (vertical != 4 && vertical != 8))
    Fail(operand, "justify requires (LEFT || RIGHT, VERTICAL || HORIZONTAL)");
  Window()->justification = static_cast<uint16_t>(h + vertical);
  if (OutputIsRemote()) WriteEscLine("align %d %d\n", h, vertical);
  return UnitValue;
}

RV GetJustificationNode(Operand* operand, Operand*) {
  EvalOperand(operand);
  uint16_t word = Window()->justification;
  RV t = Protect(MakeTuple());
  // Takes the stored sum apart again: for 6, the low two bits give 2 and the next two give 4, the
  // pair justify was given.
  AppendValue(t, MakeInteger(word & 3));
  AppendValue(t, MakeInteger(word & 12));
  return Unprotect1(t);
}

RV YLineNode(Operand* operand, Operand*) {
  // Lasts until a font or font angle is printed, which works the line height out anew.
  Window()->line_height = IntegerOperand(operand, "yline requires ref arg");
  return UnitValue;
}

RV LeadingNode(Operand* operand, Operand*) {
  int32_t n = Argument<REF_RV>(operand, "leading");
  // Printing a font or font angle sets this back to 0.
  Window()->leading = n;
  if (OutputIsRemote()) WriteEscLine("leading %d\n", n);
  return UnitValue;
}

RV CurXNode(Operand* operand, Operand*) {
  // The operand's value is not used, but it is evaluated before the window is read, so a position
  // change it causes is already counted. The other readers of window state keep this order.
  EvalOperand(operand);
  return MakeInteger(Window()->current_x);
}

RV CurYNode(Operand* operand, Operand*) {
  EvalOperand(operand);
  return MakeInteger(Window()->current_y);
}

RV CurINode(Operand* operand, Operand*) {
  EvalOperand(operand);
  return MakeInteger(Window()->indent);
}

RV CurLNode(Operand* operand, Operand*) {
  EvalOperand(operand);
  OWindow* w = Window();
  // The full step from one line to the next: a height of 190 with a leading of 20 gives 210.
  return MakeInteger(AddInt32(w->line_height, w->leading));
}

RV LayerNode(Operand* operand, Operand*) {
  int32_t n = IntegerOperand(operand, "layer requires a ref");
  OWindow* w = Window();
  // Replaces only the layer bits. Bits of n outside the mask are dropped, so a large number cannot
  // disturb the window's other flags.
  w->flags = (w->flags & ~kWfLayerMask) | (static_cast<uint32_t>(n) & kWfLayerMask);
  return UnitValue;
}

RV GetLayerNode(Operand* operand, Operand*) {
  EvalOperand(operand);
  return MakeInteger(static_cast<int32_t>(Window()->flags & kWfLayerMask));
}

RV UnderlineTextNode(Operand* operand, Operand*) {
  Window()->underline = IntegerOperand(operand, "underlinetext requires ref rv");
  return UnitValue;
}

RV RcOffsetNode(Operand* operand, Operand*) {
  int32_t n = Argument<REF_RV>(operand, "rcoffset");
  Window()->right_click_offset = n;
  return UnitValue;
}

RV SetRopNode(Operand* operand, Operand*) {
  int32_t rop = IntegerOperand(operand, "setrop requires ref arg");
  OWindow* w = Window();
  // Returns the operation that was set before, so a script can put it back afterwards.
  return MakeInteger(std::exchange(w->raster_operation, rop));
}

RV GradientNode(Operand* operand, Operand*) {
  RV v = EvalOperand(operand);
  // An empty tuple sets the gradient colour to 0.
  int32_t colour = 0;
  if (OrderOf(v) != 0) {
    if (OrderOf(v) != 3) Fail(operand, "gradient requires tuple of order 3");
    if (!AllIntegers(v, 3)) Fail(operand, "gradient expects tuple of format (ref, ref, ref) format");
    colour = static_cast<int32_t>(LowByteColour(v));
  }
  Window()->gradient_colour = colour;
  return UnitValue;
}

RV TransparentNode(Operand* operand, Operand*) {
  RV v = EvalOperand(operand);
  OWindow* w = Window();
  int32_t order = OrderOf(v);
  if (order != 0 && order != 3) Fail(operand, "transparent requires tuple of order 0 or 3");
  if (order == 0) {
    // Only the flag is cleared; the colour set earlier stays in the window.
    w->flags &= ~kWfTransparentImages;
    return UnitValue;
  }
  if (!AllIntegers(v, 3)) Fail(operand, "transparent tuple must have (ref, ref, ref) format");
  static const char* const kMessages[] = {"transparent - red value out of range", "transparent - green value out of range",
                                          "transparent - blue value out of range"};
  uint32_t colour;
  int32_t bad;
  if (!ReadColour(v, colour, bad)) Fail(operand, kMessages[bad]);
  // The window changes only after every check has passed, so a bad argument leaves its
  // transparency as it was.
  w->transparent_colour = colour;
  w->flags |= kWfTransparentImages;
  return UnitValue;
}

RV HotColourNode(Operand* operand, Operand*) {
  auto [arguments, r, g, b] = Arguments<REF_RV, REF_RV, REF_RV>(operand, "hotcolour");
  Window()->hot_colour = platform::MakeColour(static_cast<uint32_t>(r), static_cast<uint32_t>(g),
                                              static_cast<uint32_t>(b));
  return UnitValue;
}

RV GetFontNode(Operand* operand, Operand*) {
  EvalOperand(operand);
  OWindow* w = Window();
  RV t = Protect(MakeTuple());
  // Face, size, width and colour come in the order the font builtin takes them, so the result can
  // be given back to it to restore the font.
  AppendValue(t, MakeString(w->font_face.c_str()));
  AppendValue(t, MakeNumeric(w->font_size));
  AppendValue(t, MakeNumeric(w->font_width));
  AppendValue(t, ColourTuple(w->text_colour));
  return Unprotect1(t);
}

RV GetTextColourNode(Operand* operand, Operand*) {
  EvalOperand(operand);
  return ColourTuple(Window()->text_colour);
}

RV GetPenNode(Operand* operand, Operand*) {
  EvalOperand(operand);
  OWindow* w = Window();
  // The five integers have the layout of a pen of order 5, so the result can be passed to the pen
  // builtin.
  RV t = Protect(MakeTuple());
  AppendValue(t, MakeInteger(static_cast<int32_t>(platform::RedOf(w->pen_colour))));
  AppendValue(t, MakeInteger(static_cast<int32_t>(platform::GreenOf(w->pen_colour))));
  AppendValue(t, MakeInteger(static_cast<int32_t>(platform::BlueOf(w->pen_colour))));
  AppendValue(t, MakeInteger(w->pen_width));
  AppendValue(t, MakeInteger(w->pen_style));
  return Unprotect1(t);
}

RV GetBrushNode(Operand* operand, Operand*) {
  EvalOperand(operand);
  OWindow* w = Window();
  const BrushEntry* entry = nullptr;
  {
    DisplayLock lock(w);
    entry = w->brush_cache->Lookup(w->brush);
  }
  // No entry and a hollow brush both give the empty tuple, which the brush builtin turns into a
  // hollow brush.
  if (!entry || entry->brush.style == platform::kBsHollow) return MakeTuple();
  return ColourTuple(entry->brush.colour);
}

// The menu bar's colour; a scheme without one falls back to the menu's, then to light grey.
RV MenuColourNode(Operand* operand, Operand*) {
  EvalOperand(operand);
  platform::Colour colour = platform::SystemColour(platform::kColorMenuBar);
  // A colour of 0 counts as not set, so a menu bar that is really black also takes this fallback.
  if (colour == 0) colour = platform::SystemColour(platform::kColorMenu);
  if (colour == 0) colour = platform::MakeColour(200, 200, 200);
  return ColourTuple(colour);
}

RV SysColourNode(Operand* operand, Operand*) {
  return ColourTuple(platform::SystemColour(IntegerOperand(operand, "syscolour requires ref")));
}

RV BoundingRectangleNode(Operand* operand, Operand*) {
  RV v = EvalOperand(operand);
  OWindow* w = Window();
  // Rect, ellipse and roundrect have no position of their own, so the current one is used: a rect
  // of (50, 30) at (100, 200) gives (100, 200, 50, 30). Nothing is drawn or moved.
  int32_t left = w->current_x, top = w->current_y, width = 0, height = 0;
  switch (v->type) {
    case RECT_RV:
    case ELLIPSE_RV:
      width = static_cast<PairGraphicValue*>(v)->a;
      height = static_cast<PairGraphicValue*>(v)->b;
      break;
    case ROUNDRECT_RV:
      width = static_cast<RoundRectGraphicValue*>(v)->width;
      height = static_cast<RoundRectGraphicValue*>(v)->height;
      break;
    case POLYGON_RV: {
      auto* p = static_cast<PolygonGraphicValue*>(v);
      std::vector<platform::Point> points;
      for (int32_t i = 0; i < p->count; ++i) points.push_back({PolygonPoints(p)[2 * i], PolygonPoints(p)[2 * i + 1]});
      // A polygon's points carry their own positions, so the current one is not used. With fewer
      // than three points the result is four zeros.
      TwidRect box = p->count >= 3 ? PolygonBounds(points) : TwidRect{};
      left = box.left;
      top = box.top;
      width = box.right - box.left;
      height = box.bottom - box.top;
      break;
    }
    default: Fail(operand, "boundingrectangle arg Invalid type");
  }
  RV t = Protect(MakeTuple());
  for (int32_t n : {left, top, width, height}) AppendValue(t, MakeInteger(n));
  return Unprotect1(t);
}

RV SwitchNode(Operand* operand, Operand*) {
  // The tuple stays protected while the chosen function runs, since that can allocate and its
  // argument belongs to this tuple.
  RV v = Protect(EvalOperand(operand));
  if (OrderOf(v) != 3) Fail(operand, "switch requires 3-tuple");
  RV index = Element(v, 0), functions = Element(v, 2);
  if (index->type != REF_RV) Fail(operand, "switch 1st arg not ref");
  if (functions->type != TUPLE_RV) Fail(operand, "switch 3rd arg not tuple");
  int32_t i = IntegerOf(index);
  // Only an index that is too large is an error; a negative one is raised to 0. With two
  // functions, 2 is refused and -3 runs the first.
  if (i >= AsTuple(functions)->order)
    ExecError("%s line %d, switch arg %d to large", operand->file, operand->line, i);
  RV chosen = Element(functions, std::max(i, 0));
  // The argument and all the functions were already evaluated as parts of the tuple; only the
  // chosen function is applied.
  RV result = ApplyValue(chosen, Element(v, 1));
  Pop();
  return result;
}
