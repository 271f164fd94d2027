// The "LISTBOX" and "COMBOBOX" controls over one list of texts: adding (sorted with the SORT
// styles), inserting, deleting, finding, the selection and its notifications. A combo box
// shows its text in a field; dropped, it grows over what lies below it to show the list.
// The editable combo box takes typed characters at the end of its text.
#include <algorithm>

#include "platform/base/cp1252.h"
#include "platform/gdi/system_colours.h"
#include "platform/window/control_support.h"
#include "platform/window/focus.h"

namespace platform {

namespace {

// Runs the list box and the combo box, each a window procedure working on the state that
// ControlFrame hands it. Both keep their texts in an ItemList, which knows nothing of windows: it
// answers the shared list messages and keeps selection and scroll position in step as items come
// and go. The combo box first translates such a message to its list box number, so one switch
// serves both. Keys and clicks select through SelectInListBox or SelectInCombo, which scroll,
// repaint and tell the parent; selecting an item by message uses the same functions without the
// notification.
struct Item {
  std::string text;
  int64_t data = 0;
};

// Lowers byte by byte in cp1252. Sorting and finding both compare these forms, so they agree on
// which texts are equal.
std::string Lower(const std::string& text) {
  std::string lower = text;
  for (char& c : lower) c = static_cast<char>(Cp1252Lower(static_cast<uint8_t>(c)));
  return lower;
}

struct ItemList {
  std::vector<Item> items;
  // -1 means no selection. It equals LB_ERR, so LB_GETCURSEL can return it as it stands.
  int32_t selected = -1;
  int32_t top = 0;  // the first item shown

  int32_t Count() const { return static_cast<int32_t>(items.size()); }
  bool Valid(int32_t index) const { return index >= 0 && index < Count(); }

  // Returns the index where the text ended up, which for a sorted list need not be the index asked
  // for.
  int32_t Insert(int32_t index, const std::string& text, bool sorted) {
    if (sorted) {
      std::string key = Lower(text);
      // The place is before the first item that sorts after the text, so equal texts keep the
      // order they were added in: "b" added to "A", "B", "C" gets index 2. With no greater item
      // this is the end.
      index = static_cast<int32_t>(std::find_if(items.begin(), items.end(),
                                                [&key](const Item& item) { return Lower(item.text) > key; }) -
                                   items.begin());
    } else if (index < 0 || index > Count()) {
      index = Count();
    }
    items.insert(items.begin() + index, Item{text, 0});
    // Keeps the same item selected: an insertion at 2 moves a selection of 2 to 3. With nothing
    // selected, -1 is below any index and stays.
    if (selected >= index) ++selected;
    return index;
  }

  int32_t Delete(int32_t index) {
    if (!Valid(index)) return LB_ERR;
    items.erase(items.begin() + index);
    // Deleting the selected item leaves nothing selected; deleting one above it moves the index
    // down, so a selection of 3 becomes 2 when item 1 goes.
    if (selected == index) selected = -1;
    else if (selected > index) --selected;
    // The inner max keeps the upper bound at 0 when the last item has gone, as std::clamp needs
    // bounds in order.
    top = std::clamp(top, 0, std::max(Count() - 1, 0));
    return Count();
  }

  // The first item after `after` (from the start when -1), wrapping, whose text begins with
  // (or, exact, equals) the text, ignoring case.
  int32_t Find(int32_t after, const std::string& text, bool exact) const {
    std::string key = Lower(text);
    for (int32_t n = 0; n < Count(); ++n) {
      // With 3 items and `after` 2 the search looks at 0, 1, 2, so the item it started after is
      // tried last. An empty list never enters the loop, and so never divides by zero.
      int32_t i = (after + 1 + n + Count()) % Count();
      std::string candidate = Lower(items[i].text);
      // An empty text is a prefix of everything, so without `exact` it finds the first item looked
      // at.
      if (exact ? candidate == key : candidate.compare(0, key.size(), key) == 0) return i;
    }
    return LB_ERR;
  }

  // Keeps the selection among the `rows` items shown.
  void ShowSelected(int32_t rows) {
    if (selected < 0) return;
    if (selected < top) top = selected;
    // Scrolls just far enough: with 5 rows, top 0 and item 7 selected, top becomes 3 and items 3
    // to 7 show.
    if (rows > 0 && selected >= top + rows) top = selected - rows + 1;
  }

  // The messages common to both controls, given by their list box numbers.
  std::optional<LRESULT> Message(uint32_t message, WPARAM wParam, LPARAM lParam, bool sorted) {
    // The cast turns a wParam of 0xFFFFFFFF into -1, which makes a search start at the first item
    // and an insertion go to the end.
    int32_t index = static_cast<int32_t>(wParam);
    switch (message) {
      case LB_ADDSTRING: return Insert(-1, TextOf(lParam), sorted);
      // An insertion names its own place, so it passes false and skips sorting even in a control
      // with a SORT style.
      case LB_INSERTSTRING: return Insert(index, TextOf(lParam), false);
      case LB_DELETESTRING: return Delete(index);
      case LB_RESETCONTENT:
        items.clear();
        selected = -1;
        top = 0;
        return 0;
      case LB_GETCOUNT: return Count();
      case LB_GETCURSEL: return selected;
      // The message has no room for a buffer size, so the limit passed is the item's length plus
      // one; the caller must have made the buffer large enough, as with LB_GETTEXTLEN.
      case LB_GETTEXT: return Valid(index) ? CopyText(items[index].text, items[index].text.size() + 1, lParam) : LB_ERR;
      case LB_GETTEXTLEN: return Valid(index) ? static_cast<LRESULT>(items[index].text.size()) : LB_ERR;
      case LB_FINDSTRING: return Find(index, TextOf(lParam), false);
      case LB_FINDSTRINGEXACT: return Find(index, TextOf(lParam), true);
      case LB_GETITEMDATA: return Valid(index) ? items[index].data : LB_ERR;
      case LB_SETITEMDATA:
        if (!Valid(index)) return LB_ERR;
        items[index].data = lParam;
        return 0;
      // No value means the message isn't a list message, and the list box goes on to its own
      // switch.
      default: return std::nullopt;
    }
  }
};

// The list box number of a combo box message that means the same.
uint32_t ListMessageOf(uint32_t message) {
  // 0 stands for no counterpart. CB_SETCURSEL and CB_SELECTSTRING are left out because in a combo
  // box they change the field's text as well.
  switch (message) {
    case CB_ADDSTRING: return LB_ADDSTRING;
    case CB_INSERTSTRING: return LB_INSERTSTRING;
    case CB_DELETESTRING: return LB_DELETESTRING;
    case CB_RESETCONTENT: return LB_RESETCONTENT;
    case CB_GETCOUNT: return LB_GETCOUNT;
    case CB_GETCURSEL: return LB_GETCURSEL;
    case CB_GETLBTEXT: return LB_GETTEXT;
    case CB_GETLBTEXTLEN: return LB_GETTEXTLEN;
    case CB_FINDSTRING: return LB_FINDSTRING;
    case CB_FINDSTRINGEXACT: return LB_FINDSTRINGEXACT;
    case CB_GETITEMDATA: return LB_GETITEMDATA;
    case CB_SETITEMDATA: return LB_SETITEMDATA;
    default: return 0;
  }
}

// Drawing, hit testing and row counts all use this height; they must go on sharing it or clicks
// would land on the wrong item.
int32_t ItemHeight(const Font& font) { return LineHeight(font) + 2; }

// Draws items from the list's top into a box, the selected one highlighted.
void DrawItems(DeviceContext& dc, const ItemList& list, const Font& font, Rect box, Colour ink, bool focused) {
  const int32_t step = ItemHeight(font);
  dc.SetBkMode(kTransparent);
  // A row is drawn if its top lies inside the box, so the last one may be only partly visible.
  for (int32_t i = list.top, y = box.top; i < list.Count() && y < box.bottom; ++i, y += step) {
    Rect row{box.left, y, box.right, y + step};
    bool selected = i == list.selected;
    if (selected) dc.FillRect(row, Brush{kBsSolid, SystemColour(13), 0});
    dc.SetTextColour(selected ? SystemColour(14) : ink);
    Rect text{row.left + 2, row.top, row.right - 2, row.bottom};
    dc.DrawText(list.items[i].text, text, kDtLeft | kDtVCenter | kDtSingleLine);
    // The hollow brush leaves the inside alone, so the dotted frame can go on after the text
    // without covering it.
    if (selected && focused) {
      dc.SelectPen(Pen{kPsDot, 1, SystemColour(14)});
      dc.SelectBrush(Brush{kBsHollow, 0, 0});
      dc.Rectangle(row.left, row.top, row.right, row.bottom);
    }
  }
}

struct ListBoxState : ControlBase {
  ItemList list;
};

int32_t VisibleRows(HWND hwnd, const Font& font) {
  Rect client;
  GetClientRect(hwnd, &client);
  // Counts whole rows, a client height of 100 with rows of 18 giving 5, and at least 1, so that
  // Page Up and Page Down still move in a very low box.
  return std::max(client.Height() / ItemHeight(font), 1);
}

// Clamps the index, so key handling may pass positions past either end. -1 can't be used here to
// clear the selection; it would select item 0.
void SelectInListBox(HWND hwnd, ListBoxState& l, int32_t index, bool notify) {
  // Without items the upper bound below would be -1, under the lower one, which std::clamp doesn't
  // allow.
  if (l.list.Count() == 0) return;
  index = std::clamp(index, 0, l.list.Count() - 1);
  bool changed = index != l.list.selected;
  l.list.selected = index;
  l.list.ShowSelected(VisibleRows(hwnd, *l.font));
  InvalidateRect(hwnd, nullptr, false);
  // Reaching for an item past the end leaves the selection unchanged, so the parent hears nothing.
  // The state is already updated when the parent is told, so it can ask for the new selection.
  if (changed && notify && (ControlStyle(hwnd) & LBS_NOTIFY)) NotifyParent(hwnd, LBN_SELCHANGE);
}

void ListBoxKey(HWND hwnd, ListBoxState& l, uint32_t key) {
  const int32_t rows = VisibleRows(hwnd, *l.font);
  const int32_t at = l.list.selected;
  switch (key) {
    // With nothing selected Up takes the first item. Down needs no such case, because -1 + 1 is 0.
    case VK_UP: SelectInListBox(hwnd, l, at < 0 ? 0 : at - 1, true); break;
    case VK_DOWN: SelectInListBox(hwnd, l, at + 1, true); break;
    case VK_PRIOR: SelectInListBox(hwnd, l, at - rows, true); break;
    case VK_NEXT: SelectInListBox(hwnd, l, at + rows, true); break;
    case VK_HOME: SelectInListBox(hwnd, l, 0, true); break;
    case VK_END: SelectInListBox(hwnd, l, l.list.Count() - 1, true); break;
    default: break;
  }
}

struct ComboState : ControlBase {
  ItemList list;
  std::string text;
  bool dropped = false;
  int32_t fullHeight = 0;   // the height given at creation: the field and the dropped list
  int32_t fieldHeight = 0;
};

// The low two bits hold the combo box kind as a number, not as flags, so they are compared whole.
bool Editable(HWND hwnd) { return (static_cast<uint32_t>(ControlStyle(hwnd)) & 0x3) != CBS_DROPDOWNLIST; }

void Resize(HWND hwnd, int32_t height) {
  Rect place;
  GetWindowRect(hwnd, &place);
  MoveWindow(hwnd, place.left, place.top, place.Width(), height, true);
}

// Opens or closes the list by changing the window's height. Asking for the state it is already in
// does nothing, so callers may close without checking and the parent gets no second notification.
void Drop(HWND hwnd, ComboState& c, bool drop) {
  if (drop == c.dropped) return;
  // The parent is told before the rows are worked out, so items it adds in answer are there when
  // the selection is scrolled into view.
  if (drop) NotifyParent(hwnd, CBN_DROPDOWN);
  c.dropped = drop;
  int32_t rows = std::max((c.fullHeight - c.fieldHeight) / ItemHeight(*c.font), 1);
  c.list.ShowSelected(rows);
  // With a field of 22 and rows of 18, a creation height of 120 opens to 120. One of only 22 opens
  // to 22 + 18 + 2 = 42, enough for one row and the lines around it.
  Resize(hwnd, drop ? std::max(c.fullHeight, c.fieldHeight + ItemHeight(*c.font) + 2) : c.fieldHeight);
  if (!drop) NotifyParent(hwnd, CBN_CLOSEUP);
}

// Sets selection and field text together. Index -1 clears both; any other index outside the list
// is ignored.
void SelectInCombo(HWND hwnd, ComboState& c, int32_t index, bool notify) {
  if (!c.list.Valid(index) && index != -1) return;
  bool changed = index != c.list.selected;
  c.list.selected = index;
  c.text = index >= 0 ? c.list.items[index].text : "";
  c.list.ShowSelected(std::max((c.fullHeight - c.fieldHeight) / ItemHeight(*c.font), 1));
  InvalidateRect(hwnd, nullptr, false);
  if (changed && notify) NotifyParent(hwnd, CBN_SELCHANGE);
}

void PaintCombo(HWND hwnd, ComboState& c) {
  // The parent may choose the colours; the pair given here is the default.
  ControlColours colours = AskColours(hwnd, WM_CTLCOLOREDIT, {SystemColour(8), SystemColour(5)});
  PaintControl(hwnd, [&](DeviceContext& dc, int32_t width, int32_t height) {
    dc.FillRect({0, 0, width, height}, Brush{kBsSolid, colours.background, 0});
    dc.SelectFont(c.font);
    // The button is a square as wide as the field is high. At width 150 and field height 22 the
    // arrow's centre is at x 139, y 11.
    const int32_t button = c.fieldHeight;
    DrawControlBorder(dc, width, c.fieldHeight);
    dc.FillRect({width - button, 1, width - 1, c.fieldHeight - 1}, Brush{kBsSolid, SystemColour(15), 0});
    dc.SelectPen(Pen{kPsSolid, 1, SystemColour(8)});
    dc.SelectBrush(Brush{kBsSolid, SystemColour(8), 0});
    int32_t mid = width - button / 2, middle = c.fieldHeight / 2;
    Point arrow[] = {{mid - 4, middle - 2}, {mid + 4, middle - 2}, {mid, middle + 2}};
    dc.Polygon(arrow);
    Rect field{3, 0, width - button - 2, c.fieldHeight};
    // Only a closed combo box without typing marks its field as focused; an editable one shows a
    // caret instead.
    bool highlight = c.focused && !Editable(hwnd) && !c.dropped;
    if (highlight) dc.FillRect({2, 2, width - button - 1, c.fieldHeight - 2}, Brush{kBsSolid, SystemColour(13), 0});
    dc.SetBkMode(kTransparent);
    dc.SetTextColour(highlight ? SystemColour(14) : colours.text);
    dc.DrawText(c.text, field, kDtLeft | kDtVCenter | kDtSingleLine);
    if (c.focused && Editable(hwnd)) {
      // The caret stands after the last character, since typing happens only there. The limit
      // keeps it out of the button when the text is too long.
      int32_t x = std::min(3 + TextWidth(*c.font, c.text), width - button - 2);
      dc.SelectPen(Pen{kPsSolid, 1, colours.text});
      dc.MoveTo(x, 3);
      dc.LineTo(x, c.fieldHeight - 3);
    }
    if (c.dropped) {
      DrawControlBorder(dc, width, height);
      dc.SelectPen(Pen{kPsSolid, 1, SystemColour(16)});
      dc.MoveTo(0, c.fieldHeight);
      dc.LineTo(width, c.fieldHeight);
      DrawItems(dc, c.list, *c.font, {1, c.fieldHeight + 1, width - 1, height - 1}, colours.text, false);
    }
  });
}

std::shared_ptr<ComboState> NewCombo(const CreateStruct& create) {
  auto state = std::make_shared<ComboState>();
  state->fieldHeight = LineHeight(*state->font) + 6;
  // The creation height must be kept here, because WM_CREATE then shrinks the window to the field.
  state->fullHeight = create.height;
  return state;
}

void ComboKey(HWND hwnd, ComboState& c, uint32_t key) {
  switch (key) {
    // Stops at the first item. From no selection it also gives 0, which SelectInCombo ignores when
    // the list is empty.
    case VK_UP: SelectInCombo(hwnd, c, std::max(c.list.selected - 1, 0), true); break;
    case VK_DOWN: SelectInCombo(hwnd, c, std::min(c.list.selected + 1, c.list.Count() - 1), true); break;
    case VK_F1 + 3: Drop(hwnd, c, !c.dropped); break;  // F4
    case VK_RETURN:
    case VK_ESCAPE: Drop(hwnd, c, false); break;
    default: break;
  }
}

void ComboChar(HWND hwnd, ComboState& c, uint8_t ch) {
  // Enter, Escape and Tab also arrive as characters; of the codes below 0x20 only backspace gets
  // through.
  if (!Editable(hwnd) || (ch < 0x20 && ch != '\b')) return;
  if (ch == '\b') {
    if (c.text.empty()) return;
    // In cp1252 one byte is one character, so this removes a whole one.
    c.text.pop_back();
  } else {
    c.text += static_cast<char>(ch);
  }
  InvalidateRect(hwnd, nullptr, false);
  NotifyParent(hwnd, CBN_EDITCHANGE);
}

void ComboPress(HWND hwnd, ComboState& c, int32_t y, bool twice) {
  if (!c.focused) SetFocus(hwnd);
  // While the list is closed any press opens it; while it is open a press on the field closes it
  // without selecting.
  if (y < c.fieldHeight || !c.dropped) {
    Drop(hwnd, c, !c.dropped);
    return;
  }
  // The 1 is the line between field and list, as in PaintCombo. With field 22, rows of 18 and top
  // 3, a press at y 60 gives 37 / 18 = 2, so item 5.
  int32_t index = c.list.top + (y - c.fieldHeight - 1) / ItemHeight(*c.font);
  if (c.list.Valid(index)) SelectInCombo(hwnd, c, index, true);
  if (twice) NotifyParent(hwnd, CBN_DBLCLK);
  Drop(hwnd, c, false);
}

}  // namespace

LRESULT ListBoxProc(HWND hwnd, uint32_t message, WPARAM wParam, LPARAM lParam) {
  auto make = NewState<ListBoxState>;
  return ControlFrame<ListBoxState>(hwnd, message, wParam, lParam, make, [&](ListBoxState& l) -> LRESULT {
    if (HandleCommonMessage(hwnd, l, message, wParam, lParam)) return 0;
    const bool sorted = (ControlStyle(hwnd) & LBS_SORT) != 0;
    // Runs ahead of the switch below, which holds only the messages that need the window, such as
    // those that scroll to the selection.
    if (auto answer = l.list.Message(message, wParam, lParam, sorted)) {
      InvalidateRect(hwnd, nullptr, true);
      return *answer;
    }
    switch (message) {
      case WM_PAINT: {
        ControlColours colours = AskColours(hwnd, WM_CTLCOLORLISTBOX, {SystemColour(8), SystemColour(5)});
        const bool border = (ControlStyle(hwnd) & WS_BORDER) != 0;
        PaintControl(hwnd, [&](DeviceContext& dc, int32_t width, int32_t height) {
          dc.FillRect({0, 0, width, height}, Brush{kBsSolid, colours.background, 0});
          if (border) DrawControlBorder(dc, width, height);
          dc.SelectFont(l.font);
          int32_t inset = border ? 1 : 0;
          DrawItems(dc, l.list, *l.font, {inset, inset, width - inset, height - inset}, colours.text, l.focused);
        });
        return 0;
      }
      case WM_GETDLGCODE:
        return DLGC_WANTARROWS | DLGC_WANTCHARS;
      case WM_SETFOCUS:
      case WM_KILLFOCUS:
        l.focused = message == WM_SETFOCUS;
        InvalidateRect(hwnd, nullptr, false);
        return 0;
      case WM_KEYDOWN:
        ListBoxKey(hwnd, l, static_cast<uint32_t>(wParam));
        return 0;
      case WM_LBUTTONDOWN:
      case WM_LBUTTONDBLCLK: {
        if (!l.focused) SetFocus(hwnd);
        int32_t index = l.list.top + YOfLParam(lParam) / ItemHeight(*l.font);
        // Checked here because SelectInListBox would clamp a click below the last item to that
        // item.
        if (l.list.Valid(index)) SelectInListBox(hwnd, l, index, true);
        if (message == WM_LBUTTONDBLCLK && (ControlStyle(hwnd) & LBS_NOTIFY)) NotifyParent(hwnd, LBN_DBLCLK);
        return 0;
      }
      case LB_SETCURSEL:
        // Clearing is handled apart from SelectInListBox, and the answer is LB_ERR although it
        // worked, as on Windows.
        if (static_cast<int32_t>(wParam) == -1) {
          l.list.selected = -1;
          InvalidateRect(hwnd, nullptr, false);
          return LB_ERR;
        }
        if (!l.list.Valid(static_cast<int32_t>(wParam))) return LB_ERR;
        SelectInListBox(hwnd, l, static_cast<int32_t>(wParam), false);
        return l.list.selected;
      case LB_SELECTSTRING: {
        int32_t found = l.list.Find(static_cast<int32_t>(wParam), TextOf(lParam), false);
        if (found >= 0) SelectInListBox(hwnd, l, found, false);
        return found;
      }
      case LB_GETTOPINDEX:
        return l.list.top;
      case LB_SETTOPINDEX:
        if (!l.list.Valid(static_cast<int32_t>(wParam))) return LB_ERR;
        l.list.top = static_cast<int32_t>(wParam);
        InvalidateRect(hwnd, nullptr, false);
        return 0;
      default:
        return DefWindowProc(hwnd, message, wParam, lParam);
    }
  });
}

LRESULT ComboBoxProc(HWND hwnd, uint32_t message, WPARAM wParam, LPARAM lParam) {
  return ControlFrame<ComboState>(hwnd, message, wParam, lParam, NewCombo, [&](ComboState& c) -> LRESULT {
    if (HandleCommonMessage(hwnd, c, message, wParam, lParam)) {
      if (message == WM_SETFONT) {
        c.fieldHeight = LineHeight(*c.font) + 6;
        // An open list keeps its height; Drop uses the new field height when it closes.
        if (!c.dropped) Resize(hwnd, c.fieldHeight);
      }
      return 0;
    }
    if (uint32_t listMessage = ListMessageOf(message)) {
      const bool sorted = (ControlStyle(hwnd) & CBS_SORT) != 0;
      // The answer can be read unchecked only because ItemList::Message has a case for every
      // number ListMessageOf gives. A new entry there needs a case too.
      LRESULT answer = *c.list.Message(listMessage, wParam, lParam, sorted);
      // Emptying the list clears the field in both kinds. Deleting the selected item clears it
      // only where the field can show nothing but an item; typed text stays.
      if (listMessage == LB_RESETCONTENT || (listMessage == LB_DELETESTRING && c.list.selected < 0 && !Editable(hwnd)))
        c.text.clear();
      InvalidateRect(hwnd, nullptr, true);
      return answer;
    }
    switch (message) {
      case WM_CREATE:
        Resize(hwnd, c.fieldHeight);
        return 0;
      case WM_PAINT:
        PaintCombo(hwnd, c);
        return 0;
      case WM_SETTEXT: {
        std::string text = TextOf(lParam);
        if (!Editable(hwnd)) {
          // Without an editable field the text must equal an item, ignoring case, and that item
          // becomes the selection.
          int32_t found = c.list.Find(-1, text, true);
          if (found < 0) return CB_ERR;
          SelectInCombo(hwnd, c, found, false);
          return 1;
        }
        c.text = text;
        InvalidateRect(hwnd, nullptr, false);
        return 1;
      }
      case WM_GETTEXT:
        return CopyText(c.text, wParam, lParam);
      case WM_GETTEXTLENGTH:
        return static_cast<LRESULT>(c.text.size());
      case WM_GETDLGCODE:
        // While the list is open it asks for all keys, so that in a dialog Enter and Escape close
        // the list rather than press the dialog's buttons.
        return DLGC_WANTARROWS | DLGC_WANTCHARS | (c.dropped ? uint32_t{DLGC_WANTALLKEYS} : 0u);
      case WM_SETFOCUS:
      case WM_KILLFOCUS:
        c.focused = message == WM_SETFOCUS;
        // An open list covers what lies below it, so it can't stay open once the focus has gone.
        if (!c.focused) Drop(hwnd, c, false);
        InvalidateRect(hwnd, nullptr, false);
        return 0;
      case WM_KEYDOWN:
        ComboKey(hwnd, c, static_cast<uint32_t>(wParam));
        return 0;
      case WM_CHAR:
        ComboChar(hwnd, c, static_cast<uint8_t>(wParam));
        return 0;
      case WM_LBUTTONDOWN:
      case WM_LBUTTONDBLCLK:
        ComboPress(hwnd, c, YOfLParam(lParam), message == WM_LBUTTONDBLCLK);
        return 0;
      case CB_SETCURSEL:
        if (static_cast<int32_t>(wParam) != -1 && !c.list.Valid(static_cast<int32_t>(wParam))) return CB_ERR;
        // Selecting by message doesn't notify the parent. -1 clears the field, and the value
        // returned is then -1, the same as CB_ERR.
        SelectInCombo(hwnd, c, static_cast<int32_t>(wParam), false);
        return c.list.selected;
      case CB_SELECTSTRING: {
        int32_t found = c.list.Find(static_cast<int32_t>(wParam), TextOf(lParam), false);
        if (found >= 0) SelectInCombo(hwnd, c, found, false);
        return found;
      }
      case CB_SHOWDROPDOWN:
        Drop(hwnd, c, wParam != 0);
        return 1;
      case CB_GETDROPPEDSTATE:
        return c.dropped ? 1 : 0;
      default:
        return DefWindowProc(hwnd, message, wParam, lParam);
    }
  });
}

}  // namespace platform
