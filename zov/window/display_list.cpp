// Page cells and the adders that build display items at the output position.
#include "zov/window/display_list.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>

#include "common/failure.h"
#include "platform/window/window.h"
#include "common/drawing/bitmap_cache.h"
#include "zov/window/caches.h"
#include "zov/window/caret.h"
#include "zov/window/drawing_device.h"
#include "zov/window/links.h"
#include "zov/window/scrolling.h"
#include "zov/window/twids.h"
#include "zov/window/win32_numbers.h"

namespace {

bool CellHolds(const PageCell* c, int32_t x, int32_t y) {
  return x >= c->rect.left && y >= c->rect.top && y <= c->rect.bottom;
}

// Which optional flag bits an adder of a kind takes from the window's flag words.
struct KindFlags {
  bool excluded_from_window;  // window flags 0x20: flags start at 4
  bool clickable;             // flags 2 0x40 -> 8
  bool excluded_from_flags2;  // flags 2 0x800 -> 4
  bool captured;              // 0x40 with a capture id and window flags 0x4000000
  bool edge_resizable;        // window flags 0x40000000 -> 0x80
  bool not_hit_testable;      // flags 2 0x2000000 -> 0x200
  bool hollow;                // hollow brush -> 0x800
  bool no_focus;              // flags 3 0x1 -> 0x1000
  // The capture id takes the place of the window's mouse id and kIfFromCapture is set. StartFlags
  // tests captured inside this case, so captured has no effect unless this is set too.
  bool takes_capture_id;
};

// Each row gives its values by position, in the order KindFlags declares them, so adding or moving
// a field means changing the rows as well. A line, for example, takes edge_resizable,
// not_hit_testable, no_focus and the capture id, and nothing else.
KindFlags FlagsOfKind(uint8_t kind) {
  switch (kind) {
    case kItemText: return {true, true, true, false, false, true, false, true, true};
    case kItemRectangle:
    case kItemRoundRect: return {false, true, true, true, true, true, true, true, true};
    case kItemIcon: return {false, true, true, true, true, true, false, true, true};
    case kItemEllipse: return {false, false, false, true, false, true, true, true, true};
    case kItemPolygon: return {false, false, false, true, false, true, false, true, true};
    case kItemLine: return {false, false, false, false, true, true, false, true, true};
    case kItemImage: return {false, false, false, false, true, true, false, false, true};
    case kItemMetafile: return {true, false, false, false, false, true, false, false, true};
    case kItemField:
    case kItemProgressBar: return {true, false, false, false, false, false, false, false, false};
    case kItemControl: return {true, false, false, false, false, false, false, false, true};
    // Bitmaps and PDF pages end up here: they carry just the window's layer bits and its mouse id.
    default: return {false, false, false, false, false, false, false, false, false};
  }
}

// Turns the window's present state into the flags of a new item and writes the item's mouse id
// through the reference. The result is a snapshot, so later changes to the window's flags leave
// existing items as they are.
uint16_t StartFlags(const OWindow* w, uint8_t kind, int32_t& mouse_id) {
  KindFlags k = FlagsOfKind(kind);
  uint16_t flags = w->flags & kWfLayerMask;
  mouse_id = w->mouse_id;
  // This assigns where the lines below add bits, so the layer bits are dropped. It has to come
  // before them, or it would wipe out their flags too.
  if (k.excluded_from_window && (w->flags & kWfNewItemsExcluded)) flags = kIfExcluded;
  // A capture id of 0 means there is none, and the item keeps the window's mouse id.
  if (k.takes_capture_id && w->capture_id) {
    mouse_id = w->capture_id;
    flags |= kIfFromCapture;
    if (k.captured && (w->flags & kWfCaptureFlag)) flags |= kIfCaptured;
  }
  if (k.clickable && (w->flags2 & kWf2Clickable)) flags |= kIfClickable;
  // Unlike the window flag above, this way of excluding an item keeps its layer bits.
  if (k.excluded_from_flags2 && (w->flags2 & kWf2Excluded)) flags |= kIfExcluded;
  if (k.edge_resizable && (w->flags & kWfEdgeResizable)) flags |= kIfEdgeResizable;
  if (k.not_hit_testable && (w->flags2 & kWf2NotHitTestable)) flags |= kIfNotHitTestable;
  if (k.hollow && w->brush_style == platform::kBsHollow) flags |= kIfHollowBrush;
  if (k.no_focus && (w->flags3 & kWf3NoFocusTake)) flags |= kIfNoFocusTake;
  return flags;
}

// Steps every adder starts with: a window hidden until its first output is shown (not for
// an item drawn on the drawing device), then the display lock is taken (also then: the
// window's caches of fonts and brushes are shared with its painting).
void BeginAdd(OWindow* w) {
  // Output to a drawing device leaves the flag set, so the window is still shown by its first
  // output that does not go to a device.
  if (!SelectedDrawingDevice() && (w->flags & kWfHiddenUntilOutput)) {
    // Cleared even when kWf3NeverShown prevents the showing, so later output does not come through
    // here again.
    w->flags &= ~kWfHiddenUntilOutput;
    if (!(w->flags3 & kWf3NeverShown)) {
      // A window made hidden (show command 0) is shown as an ordinary window.
      if (w->show_command <= 0) w->show_command = platform::SW_SHOW;
      if (w->hwnd) platform::ShowWindow(w->hwnd, w->show_command);
      else if (w->surface) w->surface->Show(true);
    }
    // Posted, not sent, so the adding thread does not wait for the window's thread to handle it.
    if (w->hwnd && !(w->flags & kWfNoFocusOnShow)) platform::PostMessage(w->hwnd, kMsgTakeFocus, 0, 0);
  }
  // The lock stays held when this returns. FinishAdd releases it, or BeginControlItem does, so an
  // adder that returned early in between would leave the display list locked.
  platform::WaitFor(w->display_lock, platform::kInfinite);
}

// Gives the last argument of FinishAdd's InvalidateTwidRect call. Bitmaps, images, polygons,
// fields, progress bars, PDF pages and controls answer false, as does a new kind until it is
// listed.
bool ErasesOnAdd(uint8_t kind) {
  switch (kind) {
    case kItemText:
    case kItemMetafile:
    case kItemIcon:
    case kItemRectangle:
    case kItemRoundRect:
    case kItemEllipse:
    case kItemLine: return true;
    default: return false;
  }
}

// Links the finished item into its cell and publishes it; releases the display lock. With
// a drawing device the item is drawn there instead and freed.
void FinishAdd(OWindow* w, DisplayItem* item, int32_t cell_x, int32_t cell_y) {
  // The item is gone after this branch, so callers must not touch it once FinishAdd returns with a
  // device selected.
  if (const DrawingDevice* device = SelectedDrawingDevice()) {
    DrawItemOnDevice(*device, w, item);
    w->display_lock.Release();
    return;
  }
  PageCell* cell = FindPageCell(w, cell_x, cell_y, false);
  // Appending at the tail keeps the cell in drawing order. The head is set only when there is no
  // tail, so items and tail must be null together; code that removes the last item has to clear
  // both.
  if (cell->tail) cell->tail->next = item;
  else cell->items = item;
  cell->tail = item;
  // These bounds only grow here. They cover the items' full rectangles, which may reach beyond the
  // cell's own rectangle.
  cell->largest_right = std::max(cell->largest_right, item->rect.right);
  cell->largest_bottom = std::max(cell->largest_bottom, item->rect.bottom);
  InvalidateTwidRect(w, item->rect, ErasesOnAdd(item->kind));
  // A progress bar or control placed beyond the present extent does not enlarge it here.
  if (item->kind != kItemProgressBar && item->kind != kItemControl) {
    w->extent_right = std::max(w->extent_right, item->rect.right);
    w->extent_bottom = std::max(w->extent_bottom, item->rect.bottom);
  }
  // Comes after the extent is updated and while the lock is still held.
  if (w->hwnd) UpdateScrollBars(w);
  w->display_lock.Release();
}

// The item belongs to the calling adder until FinishAdd takes it. Call this after BeginAdd, so
// that the window state it reads is covered by the display lock.
DisplayItem* NewItem(const OWindow* w, uint8_t kind) {
  auto* item = new DisplayItem();
  item->kind = kind;
  item->flags = StartFlags(w, kind, item->mouse_id);
  return item;
}

// Copies the drawing settings so that a later change of pen or colour does not alter items already
// added. The brush is a pointer to a shared entry, not a copy, and corner stays 0 for the caller
// to fill.
ShapeData CurrentShape(const OWindow* w) {
  ShapeData s;
  s.brush = w->brush;
  s.brush_colour = w->brush_colour;
  s.pen_width = w->pen_width;
  s.pen_colour = w->pen_colour;
  s.pen_style = w->pen_style;
  s.raster_operation = w->raster_operation;
  s.gradient_colour = w->gradient_colour;
  s.gradient_horizontal = w->gradient_horizontal;
  return s;
}

void AddBoxItem(OWindow* w, uint8_t kind, int32_t width, int32_t height, int32_t corner) {
  BeginAdd(w);
  DisplayItem* item = NewItem(w, kind);
  // The outline is centred on the box's edge, so the rectangle grows by half the pen on each side.
  // With a pen of 30 at x 1000 and a width of 500, it runs from 985 to 1515.
  int32_t p = w->pen_width / 2;
  int32_t x = w->current_x, y = w->current_y;
  item->rect = {SubInt32(x, p), SubInt32(y, p), AddInt32(AddInt32(x, p), width), AddInt32(AddInt32(y, p), height)};
  ShapeData shape = CurrentShape(w);
  shape.corner = corner;
  item->data = shape;
  FinishAdd(w, item, item->rect.left, item->rect.top);
}

// A measuring device for windows without a device of their own at hand.
platform::DeviceContext& MeasuringDevice() {
  // Each thread has its own device, so measuring needs no lock for it. The bitmap is declared
  // first because the device is built on it and must be destroyed before it. One pixel is enough,
  // since only text extents are asked for.
  thread_local platform::Bitmap scratch(1, 1);
  thread_local platform::DeviceContext device(scratch);
  return device;
}

// The field's font, as painting makes it, selected into the device; answers the font that
// was selected before. When the font cannot be made the device measures with its own.
std::shared_ptr<const platform::Font> SelectFieldFont(OWindow* w, const FieldData& field,
                                                      platform::DeviceContext& device) {
  FontEntry* entry = w->font_cache->Find(field.face, field.text_colour, 0, w->dpi_y, field.size, 0, 0,
                                         w->print_aspect_x, w->print_aspect_y);
  // The first call is made for its result, the font selected until now; the second selects the
  // cached font or puts that earlier one back. The device outlives the call, so callers must
  // reselect the returned font when they have measured.
  auto previous = device.SelectFont(nullptr);
  device.SelectFont(entry ? entry->font : previous);
  return previous;
}

}  // namespace

PageCell* FindPageCell(OWindow* w, int32_t x, int32_t y, bool find_only) {
  // Trying the last cell first saves walking the list when successive items land in the same cell.
  // Code that frees a cell must not leave last_cell pointing at it.
  if (w->last_cell && CellHolds(w->last_cell, x, y)) return w->last_cell;
  for (PageCell* c = w->cells; c; c = c->next) {
    if (CellHolds(c, x, y)) {
      w->last_cell = c;
      return c;
    }
  }
  // A lookup that fails changes neither the list nor last_cell.
  if (find_only) return nullptr;
  auto* cell = new PageCell();
  // A page size below one twid would divide by zero; such a page is one twid.
  int32_t page_width = std::max(w->page_width, 1), page_height = std::max(w->page_height, 1);
  // Rounds the point down to a multiple of the page size. With pages of 12240 by 15840, the point
  // (500, 20000) gives a cell whose left is 0 and whose top is 15840.
  int32_t left = SubInt32(x, x % page_width), top = SubInt32(y, y % page_height);
  cell->rect = {left, top, AddInt32(left, page_width), AddInt32(top, page_height)};
  if (!w->cells) {
    w->cells = cell;
  } else {
    // The head stays first; the new cell goes before the first later band or further right
    // cell of its band.
    PageCell* c = w->cells;
    while (c->next && !(c->next->rect.top > top || (c->next->rect.top == top && c->next->rect.left > left))) c = c->next;
    // Here c is the cell the new one follows. With bands at 0 and 31680, a cell for 15840 goes
    // between them; when the walk reaches the end, c->next is null and the cell becomes the last.
    cell->next = c->next;
    c->next = cell;
  }
  w->last_cell = cell;
  // These cover cells from the moment they are made, even before an item is linked in;
  // RecomputeExtent counts only cells that have items.
  w->largest_cell_left = std::max(w->largest_cell_left, left);
  w->largest_cell_top = std::max(w->largest_cell_top, top);
  return cell;
}

PageCell* NextCellAt(OWindow* w, int32_t x, int32_t y, PageCell* cell) {
  if (x < 0 || y < 0) Warning("Invalid twid coordinates for %d, %d", x, y);
  // Passes find_only as true, so searching never makes a cell.
  if (!cell) return FindPageCell(w, x, y, true);
  for (PageCell* c = cell->next; c; c = c->next) {
    if (CellHolds(c, x, y)) return c;
  }
  return nullptr;
}

void AddTextItem(OWindow* w, const std::string& text) {
  BeginAdd(w);
  DisplayItem* item = NewItem(w, kItemText);
  platform::DeviceContext& device = MeasuringDevice();
  int32_t dpi = (w->flags2 & kWf2PrintAt600) ? 600 : w->dpi_y;
  FontEntry* font = nullptr;
  // Also selects the font into the measuring device and answers the one it replaced, which must go
  // back in once the text is measured.
  auto previous = CreateFontCached(w->font_face, w->text_colour, w->font_angle, dpi, w->font_size, w->font_width, w,
                                   &device, &font);
  int32_t line_feeds = static_cast<int32_t>(std::count(text.begin(), text.end(), '\n'));
  platform::Size extent = device.GetTabbedTextExtent(text);
  device.SelectFont(previous);
  int32_t wpx = extent.cx, hpx = extent.cy;
  int32_t tw = PixelsToTwidsX(w, wpx);

  TextData data;
  data.text = text;
  data.font = font;
  data.justification = w->justification;
  data.width = tw;
  // The measured height counts as one line, and each line feed adds another: 16 pixels with two
  // line feeds makes 48 pixels before the conversion to twids.
  data.height = PixelsToTwidsY(w, MulInt32(hpx, line_feeds + 1));
  if (w->flags2 & kWf2TextFlag100) item->flags |= kIfText100;
  if (w->flags2 & kWf2TextInRect) item->flags |= kIfTextInRect;
  // Text that belongs to a link is clickable even when the window's own flags do not ask for it.
  if (!w->link_url.empty()) item->flags |= kIfClickable;

  int32_t x = w->current_x, y = w->current_y;
  uint16_t j = w->justification;
  bool placed = false;
  if ((j & 1) || j == 0) {
    // The angle is in tenths of a degree. The four corners of the turned text are worked out with
    // y growing downwards, and the rectangle is the smallest one around them. At 900, a text 1000
    // wide and 200 high starting at (2000, 3000) covers about (2000, 2000) to (2200, 3000).
    if (w->font_angle > 0) {
      double a = (w->font_angle / 10) * 0.017453292522222223;
      double width = tw, height = PixelsToTwidsY(w, hpx);
      double xs[4] = {double(x), x + std::cos(a) * width, x + std::sin(a) * height,
                      x + std::cos(a) * width + std::sin(a) * height};
      double ys[4] = {double(y), y - std::sin(a) * width, y + std::cos(a) * height,
                      y - std::sin(a) * width + std::cos(a) * height};
      item->rect = {TruncToInt32(*std::min_element(xs, xs + 4)), TruncToInt32(*std::min_element(ys, ys + 4)),
                    TruncToInt32(*std::max_element(xs, xs + 4)), TruncToInt32(*std::max_element(ys, ys + 4))};
      // The surrounding rectangle no longer tells where the text begins, so the starting point is
      // kept separately.
      data.start_x = x;
      data.start_y = y;
      w->current_x = item->rect.right;
      w->current_y = item->rect.bottom;
      // The output position has already moved to the rectangle's far corner, so the usual advance
      // below must be skipped.
      placed = true;
    } else if (w->clip_rect.right > 0) {
      // The clip rectangle replaces the measured one, so it also decides the item's cell and its
      // share of the extent. The advance below still uses the measured width.
      item->rect = w->clip_rect;
    } else {
      item->rect = {x, y, AddInt32(x, tw), AddInt32(y, data.height)};
    }
  } else {
    // With bit 2 the output position is the text's right edge. At x 500, a text 800 wide would
    // start at -300; the clamp below moves left to 0 and leaves right at 500.
    if (j & 2) item->rect = {SubInt32(x, tw), y, x, AddInt32(y, PixelsToTwidsY(w, hpx))};
    else item->rect = {x, y, AddInt32(x, tw), AddInt32(y, data.height)};
    item->rect.left = std::max(0, item->rect.left);
    item->rect.top = std::max(0, item->rect.top);
  }
  if (!placed) {
    // Bit 8, or no bits at all, continues on the same line by moving right past the text, except
    // that right-aligned text stays put. Otherwise bit 4 moves down a line. Bit 8 wins when both
    // are set, and a value of 1 alone moves nothing.
    if ((j & 8) || j == 0) {
      if (!(j & 2)) w->current_x = AddInt32(w->current_x, tw);
    } else if (j & 4) {
      w->current_y = AddInt32(w->current_y, w->line_height);
    }
  }
  item->data = std::move(data);
  if (!w->link_url.empty()) AddLinkEntry(w->link_url, item);
  FinishAdd(w, item, item->rect.left, item->rect.top);
  // Runs after FinishAdd has released the display lock, and with the output position already
  // advanced.
  ScrollToOutput(w, 0);
}

void AddRectItem(OWindow* w, int32_t width, int32_t height) { AddBoxItem(w, kItemRectangle, width, height, 0); }
void AddEllipseItem(OWindow* w, int32_t width, int32_t height) { AddBoxItem(w, kItemEllipse, width, height, 0); }
void AddRoundRectItem(OWindow* w, int32_t width, int32_t height, int32_t corner) {
  AddBoxItem(w, kItemRoundRect, width, height, corner);
}

void AddLineItem(OWindow* w, int32_t x2, int32_t y2) {
  BeginAdd(w);
  DisplayItem* item = NewItem(w, kItemLine);
  int32_t x = w->current_x, y = w->current_y;
  // At least 40 twids of margin go around the line, so even a level or upright one has a rectangle
  // with some area. With a pen of 15, a line from x 1000 to 2000 covers 960 to 2040.
  int32_t grow = std::max(w->pen_width, 40);
  item->rect = {SubInt32(std::min(x, x2), grow), SubInt32(std::min(y, y2), grow), AddInt32(std::max(x, x2), grow),
                AddInt32(std::max(y, y2), grow)};
  item->data = LineData{x2, y2, w->pen_width, w->pen_colour, x, y, w->raster_operation};
  // The cell is chosen by the line's starting point, not by the corner of the widened rectangle.
  FinishAdd(w, item, x, y);
}

void AddPolygonItem(OWindow* w, const std::vector<platform::Point>& points) {
  BeginAdd(w);
  DisplayItem* item = NewItem(w, kItemPolygon);
  // The points are absolute, so the output position plays no part, and the pen's width is not
  // added to the bounds.
  item->rect = PolygonBounds(points);
  item->data = PolygonData{CurrentShape(w), points};
  FinishAdd(w, item, item->rect.left, item->rect.top);
}

// Height comes before width here, the reverse of the other box adders. The answer points into the
// item itself, so it is valid only as long as the item lives.
ProgressBarData* AddProgressBarItem(OWindow* w, int32_t height, int32_t width) {
  BeginAdd(w);
  DisplayItem* item = NewItem(w, kItemProgressBar);
  int32_t p = w->pen_width, x = w->current_x, y = w->current_y;
  item->rect = {SubInt32(x, p), SubInt32(y, p), AddInt32(AddInt32(x, width), p), AddInt32(AddInt32(y, height), p)};
  item->data = ProgressBarData{w->brush, w->pen_colour, w->pen_width, 0, item->rect};
  auto* bar = &std::get<ProgressBarData>(item->data);
  // Asked before FinishAdd because with a device the item, and bar with it, is freed there.
  bool kept = !SelectedDrawingDevice();
  FinishAdd(w, item, item->rect.left, item->rect.top);
  return kept ? bar : nullptr;
}

DisplayItem* BeginControlItem(OWindow* w, const TwidRect& rect) {
  BeginAdd(w);
  DisplayItem* item = NewItem(w, kItemControl);
  item->rect = rect;
  // The lock is let go with the item still unlinked, so the list does not know it yet. The caller
  // holds it and must pass it to FinishControlItem, which links or deletes it.
  w->display_lock.Release();
  return item;
}

void FinishControlItem(OWindow* w, DisplayItem* item, platform::HWND hwnd) {
  if (hwnd == 0) {
    delete item;
    return;
  }
  item->data = ControlData{hwnd};
  // Takes the lock directly instead of through BeginAdd, whose showing of the window was done in
  // the first step. FinishAdd expects the lock held and releases it.
  platform::WaitFor(w->display_lock, platform::kInfinite);
  FinishAdd(w, item, item->rect.left, item->rect.top);
}

FieldData* AddFieldItem(OWindow* w, FieldData field, int32_t x, int32_t y, int32_t width) {
  BeginAdd(w);
  DisplayItem* item = NewItem(w, kItemField);
  // Set before SelectFieldFont, which looks the font up by this colour as well.
  field.text_colour = w->text_colour;
  platform::DeviceContext& device = MeasuringDevice();
  auto previous = SelectFieldFont(w, field, device);
  platform::Size prompt = device.GetTextExtent(field.prompt);
  platform::Size blank = device.GetTextExtent(" ");
  int32_t value_width = PixelsToTwidsX(w, device.GetTextExtent(field.value).cx);
  device.SelectFont(previous);

  // The box is a tenth taller than a line: a line height of 240 gives 264.
  field.box = {x, y, AddInt32(x, width), AddInt32(y, TruncToInt32(w->line_height * 1.1))};
  if (field.prompt.empty()) {
    item->rect = {x, y, field.box.right, AddInt32(y, PixelsToTwidsY(w, blank.cy))};
  } else {
    // The prompt stands to the left of the box with a gap of 48 twids. For a box at x 3000 and a
    // prompt 900 wide, the item starts at 2052.
    item->rect = {SubInt32(SubInt32(x, PixelsToTwidsX(w, prompt.cx)), 48), y, field.box.right,
                  AddInt32(y, PixelsToTwidsY(w, prompt.cy))};
  }
  field.caret_x = field.style == kFieldRightAligned ? SubInt32(field.box.right, value_width) : field.box.left;
  field.brush = w->brush;
  // The window keeps its pen width in twids, while the field's pen takes pixels.
  field.pen = {w->pen_style, TwidsToPixelsX(w, w->pen_width), w->pen_colour};
  field.underline = w->underline;
  item->data = std::move(field);
  // Taken after the move, so it points at the item's own record; field must not be used from here
  // on.
  auto* record = &std::get<FieldData>(item->data);
  if (SelectedDrawingDevice()) {
    FinishAdd(w, item, item->rect.left, item->rect.top);
    return nullptr;
  }
  if (!w->focus_field) {
    w->focus_field = record;
    w->current_x = record->caret_x == record->box.left ? record->box.left : record->box.right;
    w->current_y = record->box.top;
    // The window thread makes the field's caret; it may need the display list meanwhile.
    if (w->hwnd) {
      // Keeping the lock while waiting for the window thread could leave each waiting for the
      // other. During this gap the item is reachable through focus_field but is not in a cell yet.
      // The lock is taken again because FinishAdd releases it.
      w->display_lock.Release();
      SendFieldCaret(w, item);
      platform::WaitFor(w->display_lock, platform::kInfinite);
    }
  }
  InvalidateFieldRect(w, record->box);
  FinishAdd(w, item, item->rect.left, item->rect.top);
  return record;
}

void AddBitmapItem(OWindow* w, const std::string& name, int32_t width, int32_t height) {
  BitmapEntry* entry = LoadBitmapCached(name);
  if (!entry) {
    // The fallback is chosen before BeginAdd because AddTextItem takes and releases the lock
    // itself.
    AddTextItem(w, "File Not Found: " + name);
    return;
  }
  BeginAdd(w);
  DisplayItem* item = NewItem(w, kItemBitmap);
  int32_t x = w->current_x, y = w->current_y;
  item->rect = {x, y, AddInt32(x, BitmapWidth(entry, width, height)), AddInt32(y, BitmapHeight(entry, width, height))};
  // Only the pointer to the cached entry is stored, so the entry must outlive the item.
  item->data = entry;
  FinishAdd(w, item, x, y);
}

void AddImageItem(OWindow* w, platform::Bitmap pixels, bool transparent, platform::Colour key, ImageSource source) {
  if (w->flags & kWfTransparentImages) {
    transparent = true;
    key = w->transparent_colour;
  }
  // A keyed image ignores the alpha channel; what was see-through takes the key colour, so
  // it stays see-through.
  if (transparent && pixels.HasAlpha()) pixels = pixels.Opaque(key);
  BeginAdd(w);
  DisplayItem* item = NewItem(w, kItemImage);
  if (source == ImageSource::kPngDecoder) item->flags |= kIfOwnedPixels;
  if (source == ImageSource::kPictureObject) item->flags |= kIfPictureObject;
  int32_t x = w->current_x, y = w->current_y;
  // Sizes are read here, before the pixels are moved into the item. The scale is applied after the
  // conversion to twids: 100 pixels that make 1500 twids become 750 at a scale of 0.5.
  item->rect = {x, y, AddInt32(x, TruncToInt32(PixelsToTwidsX(w, pixels.width()) * w->image_scale_x)),
                AddInt32(y, TruncToInt32(PixelsToTwidsY(w, pixels.height()) * w->image_scale_y))};
  if (!SelectedDrawingDevice()) {
    PageCell* cell = FindPageCell(w, x, y, false);
    // One transparent image marks the whole cell, and later opaque images do not clear the mark.
    // The point is the one FinishAdd uses, so both reach the same cell.
    if (!cell->blend) cell->blend = transparent;
  }
  item->data = ImageData{x, y, transparent, key, std::move(pixels)};
  FinishAdd(w, item, x, y);
}

void AddIconItem(OWindow* w, const platform::Bitmap& icon) {
  BeginAdd(w);
  DisplayItem* item = NewItem(w, kItemIcon);
  int32_t x = w->current_x, y = w->current_y;
  item->rect = {x, y, AddInt32(x, PixelsToTwidsX(w, icon.width())), AddInt32(y, PixelsToTwidsY(w, icon.height()))};
  // The item gets its own copy, so the caller keeps its icon and may release it.
  item->data = IconData{icon.Copy()};
  FinishAdd(w, item, x, y);
}

int32_t FieldTextWidth(OWindow* w, const FieldData& field, const std::string& text) {
  platform::DeviceContext& device = MeasuringDevice();
  auto previous = SelectFieldFont(w, field, device);
  // Measures with tabs expanded, whereas AddFieldItem measures the value without that.
  int32_t width = PixelsToTwidsX(w, device.GetTabbedTextExtent(text).cx);
  device.SelectFont(previous);
  return width;
}

void AddPdfItem(OWindow* w, int32_t page, int32_t x, int32_t y) {
  BeginAdd(w);
  DisplayItem* item = NewItem(w, kItemPdf);
  item->rect = {x, y, AddInt32(x, kPdfPageSquare), AddInt32(y, kPdfPageSquare)};
  item->data = PdfPageData{page};
  FinishAdd(w, item, x, y);
}

void AddMetafileItem(OWindow* w, std::span<const uint8_t> metafile, const platform::MetafileHeader& header) {
  BeginAdd(w);
  DisplayItem* item = NewItem(w, kItemMetafile);
  int32_t x = w->current_x, y = w->current_y;
  int32_t width = SubInt32(header.bounds.right, header.bounds.left);
  int32_t height = SubInt32(header.bounds.bottom, header.bounds.top);
  // Here the scale is applied to the pixel size before the conversion to twids, the other way
  // round from AddImageItem.
  item->rect = {x, y, AddInt32(x, PixelsToTwidsX(w, TruncToInt32(width * w->image_scale_x))),
                AddInt32(y, PixelsToTwidsY(w, TruncToInt32(height * w->image_scale_y)))};
  item->data = MetafileData{{metafile.begin(), metafile.end()}};
  FinishAdd(w, item, x, y);
}

TwidRect PolygonBounds(const std::vector<platform::Point>& points) {
  // Left and top start at the largest value so that the first point replaces them. Without points
  // the result is inverted, with left and top above right and bottom.
  TwidRect r{0x7FFFFFFF, 0x7FFFFFFF, 0, 0};
  for (const platform::Point& p : points) {
    r.left = std::min(r.left, p.x);
    r.top = std::min(r.top, p.y);
    r.right = std::max(r.right, p.x);
    r.bottom = std::max(r.bottom, p.y);
  }
  return r;
}

void RecomputeExtent(OWindow* w) {
  // Adding only ever raises these values, so after items are removed they have to be rebuilt from
  // zero. The cells' own largest_right and largest_bottom are not touched.
  w->extent_right = w->extent_bottom = w->largest_cell_left = w->largest_cell_top = 0;
  for (PageCell* c = w->cells; c; c = c->next) {
    if (!c->items) continue;
    w->largest_cell_left = std::max(w->largest_cell_left, c->rect.left);
    w->largest_cell_top = std::max(w->largest_cell_top, c->rect.top);
    for (DisplayItem* i = c->items; i; i = i->next) {
      w->extent_right = std::max(w->extent_right, i->rect.right);
      w->extent_bottom = std::max(w->extent_bottom, i->rect.bottom);
    }
  }
}

// The answer is a position, not a yes or no: the lowest bottom edge among items that start within
// the first page's width. It is 0 when there are none, so it can also be tested as a condition.
int32_t WindowHasItems(OWindow* w) {
  int32_t bottom = 0;
  for (PageCell* c = w->cells; c; c = c->next)
    for (DisplayItem* i = c->items; i; i = i->next)
      if (i->rect.left < w->page_width) bottom = std::max(bottom, i->rect.bottom);
  return bottom;
}
