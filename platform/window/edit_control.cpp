// The "EDIT" and "RichEdit20A" controls: single- and multi-line text with a selection, a
// caret, scrolling that keeps the caret in view, typing, the edit messages, and for the
// rich edit the character and paragraph formats of edit_model.
#include <algorithm>

#include "platform/base/cp1252.h"
#include "platform/gdi/system_colours.h"
#include "platform/window/edit_model.h"
#include "platform/window/focus.h"
#include "platform/window/keyboard.h"
#include "platform/window/mouse.h"

namespace platform {

namespace {

// Runs both edit controls on one EditState. Proc receives the messages, and keys, mouse and edit
// messages change the text, anchor or caret, after which the view is scrolled to the caret and
// repainted. Positions are indexes into the text, and the selection lies between anchor and caret.
// MetricsOf and CharXs measure lines for painting, caret placing and hit testing alike, so the
// three agree. Line starts are worked out from the text when needed, not stored, and must be
// fetched again after an edit.
constexpr int32_t kMargin = 2;

struct LineMetrics {
  int32_t height;
  int32_t ascent;
};

Rect TextArea(uint32_t style, int32_t width, int32_t height) {
  int32_t inset = (style & WS_BORDER) ? 1 : 0;
  // With a border, a 100 by 20 control gets 3, 2, 97, 18: one pixel of border, then the margin at
  // the sides and one pixel above and below.
  return Rect{inset + kMargin, inset + 1, width - inset - kMargin, height - inset - 1};
}

Rect TextArea(HWND hwnd) {
  Rect client;
  GetClientRect(hwnd, &client);
  return TextArea(static_cast<uint32_t>(ControlStyle(hwnd)), client.Width(), client.Height());
}

bool Multiline(HWND hwnd) { return (ControlStyle(hwnd) & ES_MULTILINE) != 0; }

// Used for measuring as well as drawing, so the caret and hit tests fit the asterisks, not the
// hidden text.
char Shown(HWND hwnd, char c) { return (ControlStyle(hwnd) & ES_PASSWORD) ? '*' : c; }

// A plain edit has one font, so one character stands for the line. An empty line has no character
// and is measured at the index just past the text. In a rich edit, height and ascent are each the
// largest found, so characters of different sizes share a baseline.
LineMetrics MetricsOf(EditState& e, const std::vector<int32_t>& starts, int32_t line) {
  int32_t from = starts[line], to = LineEnd(e, starts, line);
  if (!e.rich || from == to) {
    const Font& f = CharFont(e, from == to ? static_cast<int32_t>(e.text.size()) : from);
    return {LineHeight(f), f.metrics().ascent};
  }
  LineMetrics m{0, 0};
  for (int32_t i = from; i < to; ++i) {
    const Font& f = CharFont(e, i);
    m.height = std::max(m.height, LineHeight(f));
    m.ascent = std::max(m.ascent, f.metrics().ascent);
  }
  return m;
}

// The x of each character boundary of a line, from the line's start.
std::vector<int32_t> CharXs(HWND hwnd, EditState& e, int32_t from, int32_t to) {
  // The result has one entry more than the line has characters. It is never empty, and its last
  // entry is the line's width.
  std::vector<int32_t> xs = {0};
  for (int32_t i = from; i < to; ++i) {
    const Font& f = CharFont(e, i);
    int32_t x = xs.back();
    if (e.text[i] == '\t') {
      // Tabs go on to the next multiple of eight average widths. At width 7 the stop is 56, so x
      // 60 goes to 60 + 56 - 4 = 112. The minimum of 1 keeps the remainder from dividing by zero.
      int32_t stop = std::max(8 * f.metrics().average_char_width, 1);
      xs.push_back(x + stop - x % stop);
    } else {
      char c = Shown(hwnd, e.text[i]);
      xs.push_back(x + TextWidth(f, std::string_view(&c, 1)));
    }
  }
  return xs;
}

uint8_t Alignment(HWND hwnd, const EditState& e, const std::vector<int32_t>& starts, int32_t line) {
  if (e.rich) return LineAlign(e, starts, line);
  uint32_t style = static_cast<uint32_t>(ControlStyle(hwnd));
  // ES_RIGHT is tested first, so it wins when both styles are set.
  if (style & ES_RIGHT) return PFA_RIGHT;
  if (style & ES_CENTER) return PFA_CENTER;
  return PFA_LEFT;
}

int32_t AlignOffset(uint8_t align, int32_t areaWidth, int32_t lineWidth) {
  // In an area of 200, a line of 150 is moved by 50 for right and 25 for centre. A line wider than
  // the area is not moved, so its start stays reachable by scrolling.
  int32_t room = std::max(areaWidth - lineWidth, 0);
  if (align == PFA_RIGHT) return room;
  if (align == PFA_CENTER) return room / 2;
  return 0;
}

// Where a character boundary shows: x and the top of its line, in client pixels, and the
// line's metrics.
struct CaretPlace {
  int32_t x;
  int32_t y;
  LineMetrics metrics;
};

CaretPlace PlaceOf(HWND hwnd, EditState& e, int32_t index) {
  Rect area = TextArea(hwnd);
  std::vector<int32_t> starts = LineStarts(e.text);
  int32_t line = LineOf(starts, index);
  int32_t y = area.top;
  // Heights are added from the first visible line down to the target. For a line above the view
  // the next loop subtracts instead, which gives a y above the text area. Only one of the two
  // loops runs.
  for (int32_t l = e.firstLine; l < line; ++l) y += MetricsOf(e, starts, l).height;
  for (int32_t l = line; l < e.firstLine; ++l) y -= MetricsOf(e, starts, l).height;
  int32_t end = LineEnd(e, starts, line);
  std::vector<int32_t> xs = CharXs(hwnd, e, starts[line], end);
  // An index inside the line break is shown at the line's end, as xs has no entry beyond it.
  int32_t x = area.left - e.scrollX + AlignOffset(Alignment(hwnd, e, starts, line), area.Width(), xs.back()) +
              xs[std::min(index, end) - starts[line]];
  return {x, y, MetricsOf(e, starts, line)};
}

// The reverse of PlaceOf, with the same scroll and alignment. A point above the area gives the
// first visible line and one below the text gives the last line, so a drag outside the control
// still finds a valid index.
int32_t CharFromPoint(HWND hwnd, EditState& e, Point p) {
  Rect area = TextArea(hwnd);
  std::vector<int32_t> starts = LineStarts(e.text);
  const int32_t lines = static_cast<int32_t>(starts.size());
  // firstLine may lie past the end after text was removed, so it is brought into range before
  // lines are measured.
  int32_t line = std::min(e.firstLine, lines - 1);
  // y is the bottom edge of the current line; the walk goes on while the point is at or below it
  // and lines remain.
  for (int32_t y = area.top + MetricsOf(e, starts, line).height; p.y >= y && line + 1 < lines;) {
    ++line;
    y += MetricsOf(e, starts, line).height;
  }
  int32_t from = starts[line], to = LineEnd(e, starts, line);
  std::vector<int32_t> xs = CharXs(hwnd, e, from, to);
  int32_t x = p.x - area.left + e.scrollX - AlignOffset(Alignment(hwnd, e, starts, line), area.Width(), xs.back());
  int32_t best = 0;
  for (size_t i = 1; i < xs.size(); ++i) {
    // The nearer boundary wins. With boundaries 0, 10 and 20, an x of 14 gives 1 and 15 gives 2.
    if (x >= (xs[i - 1] + xs[i]) / 2) best = static_cast<int32_t>(i);
  }
  return from + best;
}

void KeepCaretInView(HWND hwnd, EditState& e) {
  Rect area = TextArea(hwnd);
  std::vector<int32_t> starts = LineStarts(e.text);
  int32_t line = LineOf(starts, e.caret);
  if (line < e.firstLine) e.firstLine = line;
  for (;;) {
    int32_t bottom = 0;
    for (int32_t l = e.firstLine; l <= line; ++l) bottom += MetricsOf(e, starts, l).height;
    if (bottom <= area.Height() || e.firstLine >= line) break;
    ++e.firstLine;
  }
  // PlaceOf has taken scrollX off, so it is added back to compare places before scrolling.
  int32_t x = PlaceOf(hwnd, e, e.caret).x - area.left + e.scrollX;
  if (x < e.scrollX) e.scrollX = x;
  // In an area 100 wide, a caret at 130 gives a scroll of 31 and shows in the last column, 99.
  if (x > e.scrollX + area.Width() - 1) e.scrollX = x - area.Width() + 1;
}

int32_t Previous(const EditState& e, int32_t i) {
  // A line break is two characters but one step, so the caret does not stop between them.
  if (i >= 2 && e.text.compare(static_cast<size_t>(i - 2), 2, "\r\n") == 0) return i - 2;
  return std::max(i - 1, 0);
}

int32_t Next(const EditState& e, int32_t i) {
  // The index must not exceed the text size, as compare throws beyond it. At the size itself
  // nothing matches and the index stays put.
  if (e.text.compare(static_cast<size_t>(i), 2, "\r\n") == 0) return i + 2;
  return std::min(i + 1, static_cast<int32_t>(e.text.size()));
}

// With Shift held the selection stretches to the new place.
void MoveCaret(HWND hwnd, EditState& e, int32_t to) {
  // The caret is set before the anchor, the insert style and the scroll, which all depend on it.
  e.caret = std::clamp(to, 0, static_cast<int32_t>(e.text.size()));
  if (!(GetKeyState(VK_SHIFT) & 0x8000)) e.anchor = e.caret;
  TakeInsertStyleAtCaret(e);
  KeepCaretInView(hwnd, e);
  InvalidateRect(hwnd, nullptr, false);
}

void Changed(HWND hwnd, EditState& e) {
  // Scrolling comes first, so the parent's handlers find the view already settled. EN_UPDATE is
  // sent before the repaint is requested and EN_CHANGE after it.
  KeepCaretInView(hwnd, e);
  NotifyParent(hwnd, EN_UPDATE);
  InvalidateRect(hwnd, nullptr, false);
  NotifyParent(hwnd, EN_CHANGE);
}

bool ReadOnly(HWND hwnd) { return (ControlStyle(hwnd) & ES_READONLY) != 0; }

// The caret's line moved up or down by `lines`, at the same x.
int32_t VerticalMove(HWND hwnd, EditState& e, int32_t lines) {
  CaretPlace at = PlaceOf(hwnd, e, e.caret);
  std::vector<int32_t> starts = LineStarts(e.text);
  // Clamping keeps Up on the first line and Down on the last on the same line.
  int32_t line = std::clamp(LineOf(starts, e.caret) + lines, 0, static_cast<int32_t>(starts.size()) - 1);
  int32_t first = e.firstLine;
  e.firstLine = line;  // measure on the target line as if it were at the top
  int32_t index = CharFromPoint(hwnd, e, {at.x, TextArea(hwnd).top});
  // The real first line is put back, as MoveCaret decides afterwards whether to scroll.
  e.firstLine = first;
  return index;
}

void KeyDown(HWND hwnd, EditState& e, uint32_t key) {
  std::vector<int32_t> starts = LineStarts(e.text);
  int32_t line = LineOf(starts, e.caret);
  // Without Shift, Left and Right first collapse a selection. For 3 to 7, Left goes to 3 and Right
  // to 7, whichever end the caret is on.
  const bool selection = e.anchor != e.caret && !(GetKeyState(VK_SHIFT) & 0x8000);
  switch (key) {
    case VK_LEFT: MoveCaret(hwnd, e, selection ? e.SelStart() : Previous(e, e.caret)); break;
    case VK_RIGHT: MoveCaret(hwnd, e, selection ? e.SelEnd() : Next(e, e.caret)); break;
    case VK_HOME: MoveCaret(hwnd, e, starts[line]); break;
    case VK_END: MoveCaret(hwnd, e, LineEnd(e, starts, line)); break;
    case VK_UP:
    case VK_DOWN:
      if (Multiline(hwnd)) MoveCaret(hwnd, e, VerticalMove(hwnd, e, key == VK_UP ? -1 : 1));
      break;
    case VK_DELETE:
      if (ReadOnly(hwnd) || (e.anchor == e.caret && e.caret == static_cast<int32_t>(e.text.size()))) break;
      // With no selection, the next character is selected and then replaced by nothing, so a line
      // break goes as a whole.
      if (e.anchor == e.caret) e.anchor = Next(e, e.caret);
      ReplaceSelection(e, "");
      Changed(hwnd, e);
      break;
    default:
      break;
  }
}

void Char(HWND hwnd, EditState& e, uint8_t c) {
  if (ReadOnly(hwnd)) return;
  uint32_t style = static_cast<uint32_t>(ControlStyle(hwnd));
  std::string typed;
  if (c == '\b') {
    // Backspace selects the character before the caret and lets the empty `typed` replace it. An
    // existing selection is removed as it is.
    if (e.anchor == e.caret) {
      if (e.caret == 0) return;
      e.anchor = Previous(e, e.caret);
    }
  } else if (c == '\r' || c == '\n') {
    if (!(style & ES_MULTILINE)) return;
    // Enter stores both characters, the form that Previous and Next treat as one step.
    typed = "\r\n";
  } else if (c == '\t') {
    if (!(style & ES_MULTILINE)) return;
    typed = "\t";
  } else if (c < 0x20 || c == 0x7F) {
    return;
  } else {
    // This filter applies to typed characters only; text set by EM_REPLACESEL or WM_SETTEXT does
    // not pass through here.
    if ((style & ES_NUMBER) && (c < '0' || c > '9')) return;
    if (style & ES_UPPERCASE) c = Cp1252Upper(c);
    if (style & ES_LOWERCASE) c = Cp1252Lower(c);
    typed.assign(1, static_cast<char>(c));
  }
  ReplaceSelection(e, typed);
  Changed(hwnd, e);
}

void Paint(HWND hwnd, EditState& e) {
  const uint32_t style = static_cast<uint32_t>(ControlStyle(hwnd));
  // A read-only or disabled edit asks its parent for colours as a static control does.
  const bool grey = (style & ES_READONLY) || !IsWindowEnabled(hwnd);
  ControlColours colours = AskColours(hwnd, grey ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT,
                                      {SystemColour(8), grey ? SystemColour(15) : SystemColour(5)});
  PaintControl(hwnd, [&](DeviceContext& dc, int32_t width, int32_t height) {
    // Filled before clipping, so the margins and border area get the background too.
    dc.FillRect({0, 0, width, height}, Brush{kBsSolid, colours.background, 0});
    if (style & WS_BORDER) DrawControlBorder(dc, width, height);
    Rect area = TextArea(style, width, height);
    dc.IntersectClipRect(area);
    dc.SetBkMode(kTransparent);
    dc.SetTextAlign(kTaBaseline);
    std::vector<int32_t> starts = LineStarts(e.text);
    int32_t y = area.top;
    for (int32_t line = e.firstLine; line < static_cast<int32_t>(starts.size()) && y < area.bottom; ++line) {
      LineMetrics m = MetricsOf(e, starts, line);
      int32_t from = starts[line], to = LineEnd(e, starts, line);
      std::vector<int32_t> xs = CharXs(hwnd, e, from, to);
      int32_t x0 = area.left - e.scrollX + AlignOffset(Alignment(hwnd, e, starts, line), area.Width(), xs.back());
      // The selection is kept without the focus but not highlighted.
      auto selected = [&e](int32_t i) { return e.focused && i >= e.SelStart() && i < e.SelEnd(); };
      // Each turn draws the longest run alike in selection and style. In plain "abcdef" with 2 to
      // 4 selected, the runs are "ab", "cd" and "ef".
      for (int32_t i = from; i < to;) {
        int32_t j = i + 1;
        while (j < to && selected(j) == selected(i) && (!e.rich || e.charStyles[j] == e.charStyles[i])) ++j;
        Rect box{x0 + xs[i - from], y, x0 + xs[j - from], y + m.height};
        Colour ink = e.rich ? e.styles[e.charStyles[i]].colour : colours.text;
        if (selected(i)) {
          dc.FillRect(box, Brush{kBsSolid, SystemColour(13), 0});
          ink = SystemColour(14);
        }
        std::string shown = e.text.substr(i, j - i);
        // A tab is drawn as a space; its width comes from the box, which xs has already measured.
        for (char& c : shown) c = c == '\t' ? ' ' : Shown(hwnd, c);
        dc.SelectFont(e.rich ? StyleFont(e, e.charStyles[i]) : e.font);
        dc.SetTextColour(ink);
        // The baseline is the line's ascent and not the run's, so small and large fonts stand on
        // one line.
        dc.TextOut(box.left, y + m.ascent, shown);
        i = j;
      }
      y += m.height;
    }
    if (e.focused) {
      CaretPlace caret = PlaceOf(hwnd, e, e.caret);
      dc.SelectPen(Pen{kPsSolid, 1, colours.text});
      dc.MoveTo(caret.x, caret.y);
      dc.LineTo(caret.x, caret.y + caret.metrics.height);
    }
  });
}

void SetText(HWND hwnd, EditState& e, const std::string& text) {
  e.text = text;
  if (e.rich) {
    // charStyles and charAligns hold one entry for each character, so they must change size
    // together with the text.
    e.charStyles.assign(text.size(), e.insertStyle);
    e.charAligns.assign(text.size(), e.insertAlign);
  }
  // The old positions may lie past the new text, so caret and scroll go back to the start. No
  // EN_CHANGE is sent from here.
  e.anchor = e.caret = 0;
  e.firstLine = e.scrollX = 0;
  e.modified = false;
  InvalidateRect(hwnd, nullptr, true);
}

// The rich edit shows all its text in a font it is given.
void TakeFontForAllText(EditState& e) {
  // The font replaces every attribute but the colour, which is kept from the insert style. Then
  // all characters, and those typed next, point at the new style.
  TextStyle style = StyleOfFont(*e.font);
  style.colour = e.styles[e.insertStyle].colour;
  e.insertStyle = InternStyle(e, style);
  std::fill(e.charStyles.begin(), e.charStyles.end(), e.insertStyle);
}

LRESULT SetSelection(HWND hwnd, EditState& e, int32_t start, int32_t end) {
  const int32_t size = static_cast<int32_t>(e.text.size());
  // A negative start drops the selection at the caret. A negative or too large end means the end
  // of the text, so 0 and -1 select all. An end below the start is kept, which puts the caret
  // before the anchor.
  if (start < 0) {
    e.anchor = e.caret;
  } else {
    e.anchor = std::min(start, size);
    e.caret = (end < 0 || end > size) ? size : end;
  }
  TakeInsertStyleAtCaret(e);
  KeepCaretInView(hwnd, e);
  InvalidateRect(hwnd, nullptr, false);
  return 1;
}

LRESULT EditMessage(HWND hwnd, EditState& e, uint32_t message, WPARAM wParam, LPARAM lParam) {
  std::vector<int32_t> starts;
  // Line starts are computed once, on first use. A case that edits the text must not call this
  // both before and after the edit, or it would read stale starts.
  auto lineStarts = [&]() -> const std::vector<int32_t>& {
    if (starts.empty()) starts = LineStarts(e.text);
    return starts;
  };
  auto lineOrCaret = [&](WPARAM w) {
    return static_cast<int32_t>(w) < 0 ? LineOf(lineStarts(), e.caret) : static_cast<int32_t>(w);
  };
  switch (message) {
    case EM_GETSEL: {
      uint32_t start = static_cast<uint32_t>(e.SelStart()), end = static_cast<uint32_t>(e.SelEnd());
      if (wParam) *reinterpret_cast<uint32_t*>(wParam) = start;
      if (lParam) *reinterpret_cast<uint32_t*>(lParam) = end;
      // Each position keeps only 16 bits here: 3 to 7 gives 0x00070003, but 70000 would read as
      // 4464. The pointers receive the full values.
      return static_cast<LRESULT>((start & 0xFFFF) | ((end & 0xFFFF) << 16));
    }
    case EM_SETSEL:
      return SetSelection(hwnd, e, static_cast<int32_t>(wParam), static_cast<int32_t>(lParam));
    case EM_REPLACESEL:
      // The read-only style is not consulted, so a program can still change text the user cannot
      // type into.
      ReplaceSelection(e, TextOf(lParam));
      Changed(hwnd, e);
      return 0;
    case EM_GETMODIFY:
      return e.modified ? 1 : 0;
    case EM_SETMODIFY:
      e.modified = wParam != 0;
      return 0;
    case EM_GETLINECOUNT:
      return static_cast<LRESULT>(lineStarts().size());
    case EM_LINEINDEX: {
      int32_t line = lineOrCaret(wParam);
      // A line past the last answers -1.
      return line < static_cast<int32_t>(lineStarts().size()) ? lineStarts()[line] : -1;
    }
    case EM_LINELENGTH: {
      // wParam is a character index, not a line number; a negative one stands for the caret.
      int32_t index = static_cast<int32_t>(wParam) < 0 ? e.caret : static_cast<int32_t>(wParam);
      int32_t line = LineOf(lineStarts(), std::min(index, static_cast<int32_t>(e.text.size())));
      return LineEnd(e, lineStarts(), line) - lineStarts()[line];
    }
    case EM_LINEFROMCHAR: {
      int32_t index = static_cast<int32_t>(wParam) < 0 ? e.caret : static_cast<int32_t>(wParam);
      return LineOf(lineStarts(), std::min(index, static_cast<int32_t>(e.text.size())));
    }
    case EM_LIMITTEXT:
      // Zero means the largest limit. Text already in the control is not cut.
      e.limit = wParam == 0 ? 0x7FFFFFFE : static_cast<int32_t>(std::min<WPARAM>(wParam, 0x7FFFFFFE));
      return 0;
    case EM_GETFIRSTVISIBLELINE:
      return e.firstLine;
    case EM_SETREADONLY: {
      uint32_t style = static_cast<uint32_t>(ControlStyle(hwnd));
      // The style word is the only record of read-only, so typing and painting follow it at once.
      SetWindowLongPtr(hwnd, GWL_STYLE, wParam ? (style | ES_READONLY) : (style & ~ES_READONLY));
      InvalidateRect(hwnd, nullptr, true);
      return 1;
    }
    case EM_SCROLLCARET:
      KeepCaretInView(hwnd, e);
      InvalidateRect(hwnd, nullptr, false);
      return 1;
    case EM_CHARFROMPOS: {
      // The rich edit takes a pointer to a point and answers a plain index. The plain edit takes
      // packed coordinates and answers the index in the low word and the line in the high word.
      if (e.rich) return lParam ? CharFromPoint(hwnd, e, *reinterpret_cast<const Point*>(lParam)) : 0;
      int32_t index = CharFromPoint(hwnd, e, {XOfLParam(lParam), YOfLParam(lParam)});
      return MakeLParam(static_cast<uint32_t>(index), static_cast<uint32_t>(LineOf(lineStarts(), index)));
    }
    default:
      break;
  }
  LRESULT result;
  // Rich messages are tried only after the shared cases, so a message handled above does not reach
  // RichEditMessage.
  if (e.rich && RichEditMessage(hwnd, e, message, wParam, lParam, &result)) return result;
  return DefWindowProc(hwnd, message, wParam, lParam);
}

std::shared_ptr<EditState> NewEdit(HWND hwnd, const CreateStruct& create, bool rich) {
  auto state = std::make_shared<EditState>();
  state->rich = rich;
  if (rich) {
    // The style table needs its first entry before SetText runs, as every character stores an
    // index into it.
    state->styles = {StyleOfFont(*state->font)};
    state->limit = 32767;
  }
  SetText(hwnd, *state, create.name ? create.name : "");
  return state;
}

LRESULT Proc(HWND hwnd, uint32_t message, WPARAM wParam, LPARAM lParam, bool rich) {
  // `rich` matters only when the state is made; from then on the flag inside the state decides.
  auto make = [hwnd, rich](const CreateStruct& create) { return NewEdit(hwnd, create, rich); };
  return ControlFrame<EditState>(hwnd, message, wParam, lParam, make, [&](EditState& e) -> LRESULT {
    if (HandleCommonMessage(hwnd, e, message, wParam, lParam)) {
      // The common handler runs first, so that e.font is up to date when the rich edit restyles
      // its text from it.
      if (message == WM_SETFONT && e.rich) TakeFontForAllText(e);
      return 0;
    }
    switch (message) {
      case WM_PAINT:
        Paint(hwnd, e);
        return 0;
      case WM_SETTEXT:
        SetText(hwnd, e, TextOf(lParam));
        return DefWindowProc(hwnd, message, wParam, lParam);
      case WM_GETTEXT:
        return CopyText(e.text, wParam, lParam);
      case WM_GETTEXTLENGTH:
        return static_cast<LRESULT>(e.text.size());
      case WM_GETDLGCODE: {
        // These answers steer the dialog keys: arrows stay with the edit, and Tab into it selects
        // all its text.
        LRESULT code = DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
        uint32_t style = static_cast<uint32_t>(ControlStyle(hwnd));
        // With this code Enter makes a new line instead of pressing the default button, but Tab
        // and Escape come to the edit as well.
        if ((style & ES_MULTILINE) && (style & ES_WANTRETURN)) code |= DLGC_WANTALLKEYS;
        return code;
      }
      case WM_SETFOCUS:
      case WM_KILLFOCUS:
        e.focused = message == WM_SETFOCUS;
        // Any change of focus ends a drag, so later mouse moves do not stretch the selection.
        e.dragging = false;
        InvalidateRect(hwnd, nullptr, false);
        NotifyParent(hwnd, e.focused ? EN_SETFOCUS : EN_KILLFOCUS);
        return 0;
      case WM_ENABLE:
        InvalidateRect(hwnd, nullptr, true);
        return 0;
      case WM_KEYDOWN:
        KeyDown(hwnd, e, static_cast<uint32_t>(wParam));
        return 0;
      case WM_CHAR:
        Char(hwnd, e, static_cast<uint8_t>(wParam));
        return 0;
      case WM_LBUTTONDOWN:
      case WM_LBUTTONDBLCLK:
        // The focus must come before the drag starts, because WM_SETFOCUS clears `dragging`.
        if (!e.focused) SetFocus(hwnd);
        MoveCaret(hwnd, e, CharFromPoint(hwnd, e, {XOfLParam(lParam), YOfLParam(lParam)}));
        e.dragging = true;
        // Capture keeps moves and the button's release coming when the pointer leaves the control.
        SetCapture(hwnd);
        return 0;
      case WM_MOUSEMOVE:
        if (e.dragging) {
          // Only the caret follows the mouse; the anchor stays where the button went down, and the
          // text between is selected.
          e.caret = CharFromPoint(hwnd, e, {XOfLParam(lParam), YOfLParam(lParam)});
          KeepCaretInView(hwnd, e);
          InvalidateRect(hwnd, nullptr, false);
        }
        return 0;
      case WM_LBUTTONUP:
        if (e.dragging) {
          e.dragging = false;
          ReleaseCapture();
        }
        return 0;
      default:
        return EditMessage(hwnd, e, message, wParam, lParam);
    }
  });
}

}  // namespace

LRESULT EditProc(HWND hwnd, uint32_t message, WPARAM wParam, LPARAM lParam) {
  return Proc(hwnd, message, wParam, lParam, false);
}

LRESULT RichEditProc(HWND hwnd, uint32_t message, WPARAM wParam, LPARAM lParam) {
  return Proc(hwnd, message, wParam, lParam, true);
}

}  // namespace platform
