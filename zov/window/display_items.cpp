// Hit tests, removal and freeing of display items, and the display list as text.
#include <algorithm>
#include <cstdio>

#include "platform/window/window.h"
#include "common/drawing/bitmap_cache.h"
#include "zov/window/caches.h"
#include "zov/window/display_list.h"
#include "zov/window/field_items.h"
#include "zov/window/links.h"
#include "zov/window/twids.h"

namespace {

// The right and bottom edges lie outside, so rectangles that share an edge do not both claim a
// point on it, and an empty rectangle contains nothing.
bool PointInRect(const TwidRect& r, int32_t x, int32_t y) {
  return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

// Even-odd test of a point against a polygon, as an alternate-fill region does.
bool PointInPolygon(const std::vector<platform::Point>& pts, int32_t x, int32_t y) {
  bool inside = false;
  // j trails i by one and starts at the last point, which includes the closing edge. With no
  // points the wrapped start value is never used.
  for (size_t i = 0, j = pts.size() - 1; i < pts.size(); j = i++) {
    const platform::Point& a = pts[i];
    const platform::Point& b = pts[j];
    // Counts edges that cross the point's height to the right of it. Horizontal edges fail this
    // test, so the division below cannot be by zero. In the square from 0,0 to 10,10 the point 5,5
    // passes only the edge at x = 10: one flip, so it is inside.
    if ((a.y > y) != (b.y > y)) {
      double cross = (b.x - a.x) * static_cast<double>(y - a.y) / (b.y - a.y) + a.x;
      if (x < cross) inside = !inside;
    }
  }
  return inside;
}

bool OnLayer(const OWindow* w, const DisplayItem* item) {
  return (item->flags & kIfLayerMask) == (w->flags & kWfLayerMask);
}

// Forgets pointers into the list that removal would leave dangling.
void ClearSelections(OWindow* w, bool keep_focus_field) {
  // Callers do this before looking for items, so the selection goes even when nothing is removed
  // in the end.
  if (!keep_focus_field) w->focus_field = nullptr;
  w->selected_text_item = nullptr;
  w->hover_item = nullptr;
}

void InvalidateRemoved(OWindow* w, const TwidRect& r) {
  if (!(w->flags2 & kWf2NoInvalidateOnRemove)) InvalidateTwidRect(w, r, true);
}

// Unlinks every item of a cell for which `remove` answers true; stops after the first when
// `first_only`. Answers how many were removed.
template <typename Pred>
int RemoveFromCell(OWindow* w, PageCell* cell, const Pred& remove, bool first_only) {
  int removed = 0;
  DisplayItem* previous = nullptr;
  for (DisplayItem* i = cell->items; i;) {
    // Read now, because a removed item is deleted before the loop moves on.
    DisplayItem* next = i->next;
    if (remove(i)) {
      if (previous) previous->next = next;
      else cell->items = next;
      // Removing the last item moves the tail back to its predecessor, or to null when the cell
      // becomes empty.
      if (cell->tail == i) cell->tail = previous;
      // Copied because the area is invalidated only after the item has been deleted.
      TwidRect r = i->rect;
      FreeItem(w, i);
      InvalidateRemoved(w, r);
      ++removed;
      if (first_only) return removed;
    } else {
      // Advances only past items that stay, so a run of removed neighbours is unlinked from the
      // same predecessor.
      previous = i;
    }
    i = next;
  }
  return removed;
}

// The names are indexed by the item's kind, so their order must follow the kind numbers; 0 and
// numbers past the end give "?".
const char* KindName(uint8_t kind) {
  static const char* const names[] = {"?",      "text",  "bitmap",   "rect",    "field",
                                      "line",   "image", "progress", "ellipse", "polygon",
                                      "metafile", "control", "roundrect", "icon", "pdf"};
  return kind < sizeof(names) / sizeof(names[0]) ? names[kind] : "?";
}

std::string Quoted(const std::string& text);

// What the dump shows of bitmaps, pixel images, icons, PDF pages and metafiles: the file,
// the pixels' size and the key colour, the page, the metafile's length.
std::string DescribePicture(const DisplayItem* item) {
  char text[160];
  // The item holds a pointer to a cache entry, so get_if yields a pointer to that pointer.
  if (const auto* bitmap = std::get_if<BitmapEntry*>(&item->data)) return " file=" + Quoted((*bitmap)->name);
  if (const auto* image = std::get_if<ImageData>(&item->data)) {
    std::snprintf(text, sizeof text, " pixels=%dx%d", image->pixels.width(), image->pixels.height());
    std::string out = text;
    if (image->transparent) {
      std::snprintf(text, sizeof text, " key=0x%06x", image->transparent_colour);
      out += text;
    }
    return out;
  }
  if (const auto* icon = std::get_if<IconData>(&item->data)) {
    std::snprintf(text, sizeof text, " pixels=%dx%d", icon->icon.width(), icon->icon.height());
    return text;
  }
  if (const auto* pdf = std::get_if<PdfPageData>(&item->data)) {
    std::snprintf(text, sizeof text, " page=%d", pdf->page);
    return text;
  }
  if (const auto* metafile = std::get_if<MetafileData>(&item->data)) {
    std::snprintf(text, sizeof text, " bytes=%zu", metafile->bytes.size());
    return text;
  }
  return "";
}

// Escapes line breaks as well as quotes and backslashes, so that text with several lines still
// takes a single line in the dump.
std::string Quoted(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else out += c;
  }
  return out + "\"";
}

}  // namespace

// Polygons are tested in client pixels, with corners and point converted the same way; the other
// kinds are tested in twids against their rectangle. Fewer than three points enclose no area and
// are never hit.
bool ItemHit(const OWindow* w, const DisplayItem* item, int32_t x, int32_t y) {
  if (item->kind == kItemPolygon) {
    const auto& poly = std::get<PolygonData>(item->data);
    if (poly.points.size() < 3) return false;
    std::vector<platform::Point> client;
    for (const platform::Point& p : poly.points) client.push_back({TwidsToClientX(w, p.x), TwidsToClientY(w, p.y)});
    return PointInPolygon(client, TwidsToClientX(w, x), TwidsToClientY(w, y));
  }
  return PointInRect(item->rect, x, y);
}

// Expects x and y in twids. Nothing is hit inside the frozen rectangle. The first cell with a hit
// decides, and cells after it are not searched.
DisplayItem* ItemAt(OWindow* w, int32_t x, int32_t y) {
  if (PointInRect(w->frozen_rect, x, y)) return nullptr;
  for (PageCell* c = NextCellAt(w, x, y, nullptr); c; c = NextCellAt(w, x, y, c)) {
    DisplayItem* found = nullptr;
    // The first pass looks at lines only, so a line wins over whatever else covers the point, even
    // an item later in the list. The second pass runs only when no line was hit.
    for (int pass = 0; pass < 2 && !found; ++pass) {
      for (DisplayItem* i = c->items; i; i = i->next) {
        if (pass == 0 && i->kind != kItemLine) continue;
        if (!(i->mouse_id || (i->flags & kIfClickable))) continue;
        if (i->flags & kIfNotHitTestable) continue;
        if (pass == 1 && i->kind == kItemText && (i->flags & kIfFromCapture)) continue;
        // The search goes on after a hit, so the item latest in the list wins.
        if (ItemHit(w, i, x, y)) found = i;
      }
    }
    if (found) return found;
  }
  return nullptr;
}

// Only the top left corner counts: an item that reaches into the rectangle but starts outside it
// stays. Items on another layer stay too, unless the window flag lifts that rule.
bool ItemInRect(const OWindow* w, const DisplayItem* item, const TwidRect& r) {
  if (!OnLayer(w, item) && !(w->flags3 & kWf3RemoveIgnoresLayers)) return false;
  return PointInRect(r, item->rect.left, item->rect.top);
}

bool ItemAtPoint(const OWindow* w, const DisplayItem* item, platform::Point p) {
  return OnLayer(w, item) && item->rect.left == p.x && item->rect.top == p.y;
}

// The item must already be unlinked from its cell, since it is deleted here. Each window pointer
// to it is cleared first, including the focus field, which points into the item's own data.
void FreeItem(OWindow* w, DisplayItem* item) {
  if (w->hover_item == item) w->hover_item = nullptr;
  if (w->selected_text_item == item) w->selected_text_item = nullptr;
  if (w->hot_item == item) w->hot_item = nullptr;
  if (const auto* field = std::get_if<FieldData>(&item->data)) {
    if (w->focus_field == field) w->focus_field = nullptr;
    UnlinkFieldOfRecord(w, field);
  }
  if (const auto* control = std::get_if<ControlData>(&item->data)) platform::DestroyWindow(control->hwnd);
  RemoveLinkEntry(item);
  delete item;
}

// The item is only compared with those in the list until it is found, so null or an unknown
// pointer removes nothing, though the selection and the focus field are still cleared.
void RemoveItem(OWindow* w, DisplayItem* item) {
  DisplayLock lock(w);
  ClearSelections(w, false);
  for (PageCell* c = w->cells; c; c = c->next) {
    if (RemoveFromCell(w, c, [item](DisplayItem* i) { return i == item; }, true)) return;
  }
}

// Removes at most one item, the first in list order whose top left corner is exactly the point.
// The focus field survives unless it belongs to that item.
void RemoveItemAtPoint(OWindow* w, platform::Point p) {
  DisplayLock lock(w);
  w->selected_text_item = nullptr;
  w->hover_item = nullptr;
  for (PageCell* c = w->cells; c; c = c->next) {
    if (!PointInRect(c->rect, p.x, p.y)) continue;
    if (RemoveFromCell(w, c, [&](DisplayItem* i) { return ItemAtPoint(w, i, p); }, true)) return;
  }
}

void RemoveItemsInRect(OWindow* w, const TwidRect& r) {
  DisplayLock lock(w);
  ClearSelections(w, false);
  // Must come before the hover rectangle is reset, or the area that needs repainting would be
  // lost.
  InvalidateRemoved(w, w->hover_rect);
  w->hover_rect = {};
  for (PageCell* c = w->cells; c; c = c->next) {
    if (platform::IntersectRects(c->rect, r).IsEmpty()) continue;
    RemoveFromCell(w, c, [&](DisplayItem* i) { return ItemInRect(w, i, r); }, false);
  }
}

// An id of 0 matches the items that were given no mouse id.
void RemoveItemsById(OWindow* w, int32_t id) {
  // The paint lock is taken before the display lock and released after it, hence the inner block.
  // Waiting for it the other way round could deadlock against a thread that uses this order.
  platform::WaitFor(w->paint_lock, platform::kInfinite);
  {
    DisplayLock lock(w);
    ClearSelections(w, false);
    for (PageCell* c = w->cells; c; c = c->next) {
      RemoveFromCell(w, c, [id](DisplayItem* i) { return i->mouse_id == id; }, false);
    }
  }
  w->paint_lock.Release();
}

// Writes a line for each cell and, indented below it, a line for each of its items in list order.
// The display lock is held throughout, so the text shows the list at a single moment.
std::string DumpDisplayList(OWindow* w) {
  DisplayLock lock(w);
  std::string out;
  char line[256];
  for (PageCell* c = w->cells; c; c = c->next) {
    std::snprintf(line, sizeof line, "cell %d %d %d %d\n", c->rect.left, c->rect.top, c->rect.right, c->rect.bottom);
    out += line;
    for (DisplayItem* i = c->items; i; i = i->next) {
      std::snprintf(line, sizeof line, "  %s %d %d %d %d flags=0x%x id=%d", KindName(i->kind), i->rect.left,
                    i->rect.top, i->rect.right, i->rect.bottom, i->flags, i->mouse_id);
      out += line;
      if (const auto* t = std::get_if<TextData>(&i->data)) {
        out += " " + Quoted(t->text);
        if (t->font) {
          // snprintf cuts the output to the buffer, so a very long face name is shortened; the
          // item's text is appended directly and has no such limit.
          std::snprintf(line, sizeof line, " font=\"%s\" %g colour=0x%06x", t->font->face.c_str(), t->font->size,
                        t->font->text_colour);
          out += line;
        }
      } else if (const auto* s = std::get_if<ShapeData>(&i->data)) {
        std::snprintf(line, sizeof line, " pen=%d,0x%06x,%d brush=0x%06x", s->pen_width, s->pen_colour, s->pen_style,
                      s->brush_colour);
        out += line;
      } else if (const auto* l = std::get_if<LineData>(&i->data)) {
        std::snprintf(line, sizeof line, " from=%d,%d to=%d,%d pen=%d,0x%06x", l->start_x, l->start_y, l->end_x,
                      l->end_y, l->pen_width, l->pen_colour);
        out += line;
      } else if (const auto* f = std::get_if<FieldData>(&i->data)) {
        // Formatted first but appended after the prompt and the value, so the box follows them in
        // the output.
        std::snprintf(line, sizeof line, " box=%d,%d,%d,%d caret=%d enter=%d", f->box.left, f->box.top, f->box.right,
                      f->box.bottom, f->caret_x, f->enter_command);
        out += " " + Quoted(f->prompt) + " " + Quoted(f->value) + line;
        if (w->focus_field == f) out += " focus";
      } else if (const auto* control = std::get_if<ControlData>(&i->data)) {
        out += " hwnd=" + std::to_string(control->hwnd);
      } else if (const auto* p = std::get_if<PolygonData>(&i->data)) {
        out += " points=";
        for (size_t k = 0; k < p->points.size(); ++k) {
          // The separator goes before each point but the first, as in points=0,0;10,0;10,10.
          std::snprintf(line, sizeof line, "%s%d,%d", k ? ";" : "", p->points[k].x, p->points[k].y);
          out += line;
        }
      }
      // Adds nothing for the kinds described above, for which it answers an empty string.
      out += DescribePicture(i);
      out += "\n";
    }
  }
  return out;
}
