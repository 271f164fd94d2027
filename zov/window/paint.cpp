// PaintItem for every item kind, and the window's paint.
#include "zov/window/paint.h"

#include <algorithm>
#include <atomic>

#include "zov/window/background_graphic.h"
#include "common/drawing/bitmap_cache.h"
#include "zov/window/caches.h"
#include "zov/window/picture_helpers.h"
#include "zov/window/win32_numbers.h"

namespace {

// Draws a window's display list into its picture surface. PaintPending takes the waiting rectangle
// under the display lock and hands it to PaintWindow, which walks the cells, passes over those out
// of reach and calls PaintItem for the items that meet the area. PaintItem chooses a painter by
// the item's kind, and the painters turn twids into device units through the Converters they are
// given, so the same code serves screen and paper. PaintWindow takes the paint lock first, then
// the display lock, then the surface's lock.
constexpr platform::Colour kWhite = 0xFFFFFF;
constexpr platform::Colour kHighlightPen = 0xBFFFFF;

// A null entry becomes a hollow brush, so a shape without a brush leaves its inside unpainted.
platform::Brush BrushOf(const BrushEntry* entry) {
  return entry ? entry->brush : platform::Brush{platform::kBsHollow, 0, 0};
}

// True while printing with the aspect pair 10 and 19; the rectangle and line painters then
// multiply their right or end x by 0.802.
bool SqueezesRight(const OWindow* w) { return w->printing && w->print_aspect_x == 10 && w->print_aspect_y == 19; }

void PaintText(DisplayItem* item, OWindow* w, platform::DeviceContext& dc, const Converters& cv) {
  auto& text = std::get<TextData>(item->data);
  FontEntry* entry = text.font;
  if (!entry) return;
  // The screen font does not fit the printer's resolution, so a scaled one is asked for: at zoom
  // 1, size 10 becomes 9.4 and width 10 becomes 9.2.
  if (w->printing) {
    CreateFontCached(entry->face, entry->text_colour, entry->angle, w->print_dpi_x, entry->size * 0.94 * w->zoom,
                     entry->width * 0.92 * w->zoom, w, &dc);
  } else {
    dc.SelectFont(entry->font);
  }
  int32_t x = cv.x(w, item->rect.left), y = cv.y(w, item->rect.top);
  bool rotated = entry->angle > 0;
  // The selection shows while no field has the focus and the text is level. This branch returns
  // early, so the rectangle and right-aligned layouts below do not apply to a selected item.
  if (item == w->selected_text_item && !w->focus_field && entry->angle == 0) {
    const std::string& s = text.text;
    // Start and length are clamped to the text, as substr throws when the start lies past the end.
    // With 5 characters, start 3 and length 10, the length becomes 2; start 9 becomes 5 and
    // selects nothing.
    size_t start = std::min<size_t>(std::max(0, w->selected_start), s.size());
    size_t length = std::min<size_t>(std::max(0, w->selected_length), s.size() - start);
    std::string before = s.substr(0, std::min<size_t>(start, 255));
    std::string selected = s.substr(start, std::min<size_t>(length, 4095));
    std::string after = s.substr(start + length, 4095);
    dc.SetBkMode(platform::kTransparent);
    dc.SetTextColour(entry->text_colour);
    dc.TextOut(x, y, before);
    x += TabbedTextWidth(dc, before);
    // Opaque mode fills the ground behind the white letters with black; the mode and colour are
    // set back before the rest of the text is drawn.
    dc.SetBkMode(platform::kOpaque);
    dc.SetBkColour(0);
    dc.SetTextColour(kWhite);
    dc.TextOut(x, y, selected);
    x += TabbedTextWidth(dc, selected);
    dc.SetBkMode(platform::kTransparent);
    dc.SetTextColour(entry->text_colour);
    dc.TextOut(x, y, after);
    return;
  }
  dc.SetBkMode(platform::kTransparent);
  dc.SetTextColour(entry->text_colour);
  if (item->flags & kIfTextInRect) {
    platform::Rect r{x, y, cv.x(w, item->rect.right), cv.y(w, item->rect.bottom)};
    uint32_t format = w->printing ? platform::kDtExpandTabs : platform::kDtEditControl | platform::kDtExpandTabs;
    dc.DrawText(text.text, r, format);
  } else if (w->printing && (text.justification & 2)) {
    // With right alignment the x passed to TextOut is the text's right end. The old alignment is
    // put back because later items draw through the same device context.
    uint32_t saved = dc.SetTextAlign(platform::kTaRight);
    if (rotated) dc.TextOut(cv.x(w, text.start_x), cv.y(w, text.start_y), text.text);
    else dc.TextOut(cv.x(w, item->rect.right), y, text.text);
    dc.SetTextAlign(saved);
  } else if (rotated) {
    // Rotated text hangs from its own start point, as the corner of its bounding rectangle is not
    // where the first letter begins.
    dc.TabbedTextOut(cv.x(w, text.start_x), cv.y(w, text.start_y), text.text);
  } else {
    dc.TabbedTextOut(x, y, text.text);
  }
}

void SelectShapeTools(OWindow* w, platform::DeviceContext& dc, const ShapeData& s, const Converters& cv) {
  dc.SelectBrush(BrushOf(s.brush));
  dc.SelectPen({s.pen_style, cv.size(w, s.pen_width), s.pen_colour});
  // The raster operation stays set on the device context after the shape is drawn; PaintItem puts
  // the copy operation back.
  dc.SetRop2(s.raster_operation);
}

void PaintRectangle(DisplayItem* item, OWindow* w, platform::DeviceContext& dc, const Converters& cv) {
  const auto& s = std::get<ShapeData>(item->data);
  // The pen straddles the outline, so the outline moves in by half its width to keep the stroke
  // inside the item's rectangle: with edges 100 and 500 and a pen of 20, it runs from 110 to 490.
  int32_t h = s.pen_width / 2;
  const TwidRect& r = item->rect;
  int32_t left = cv.x(w, r.left + h), top = cv.y(w, r.top + h), bottom = cv.y(w, r.bottom - h);
  int32_t right = cv.x(w, r.right - h);
  // A gradient colour of 0 means no gradient, so black cannot be the gradient's second colour. A
  // gradient is drawn without an outline and without the squeeze below.
  if (s.gradient_colour) {
    dc.GradientFillRect({left, top, right, bottom}, s.brush_colour, static_cast<platform::Colour>(s.gradient_colour),
                        s.gradient_horizontal != 0);
    return;
  }
  // Applied to the converted edge while the left one stays: a right edge at 1000 moves to 802.
  if (SqueezesRight(w)) right = TruncToInt32(right * 0.802);
  SelectShapeTools(w, dc, s, cv);
  dc.Rectangle(left, top, right, bottom);
}

void PaintLine(DisplayItem* item, OWindow* w, platform::DeviceContext& dc, const Converters& cv) {
  const auto& l = std::get<LineData>(item->data);
  dc.SelectPen({platform::kPsSolid, cv.size(w, l.pen_width), l.pen_colour});
  dc.SetRop2(l.raster_operation);
  platform::Point previous = dc.MoveTo(cv.x(w, l.start_x), cv.y(w, l.start_y));
  // Unlike the rectangle's edge, the end is squeezed in twids, before conversion; the start is
  // left as it is.
  int32_t end_x = SqueezesRight(w) ? TruncToInt32(l.end_x * 0.802) : l.end_x;
  dc.LineTo(cv.x(w, end_x), cv.y(w, l.end_y));
  // Puts the current position back where it was before the line.
  dc.MoveTo(previous.x, previous.y);
}

void PaintProgressBar(DisplayItem* item, OWindow* w, platform::DeviceContext& dc, const Converters& cv) {
  const auto& bar = std::get<ProgressBarData>(item->data);
  int32_t p = bar.pen_width;
  const TwidRect& r = item->rect;
  dc.SelectBrush({platform::kBsSolid, kWhite, 0});
  dc.SelectPen({platform::kPsSolid, cv.size(w, p), bar.pen_colour});
  // The frame and its white ground come first, set in by the whole pen width; the filled part is
  // then painted over them.
  dc.Rectangle(cv.x(w, r.left + p), cv.y(w, r.top + p), cv.x(w, r.right - p), cv.y(w, r.bottom - p));
  // The null pen keeps the filled part from getting a border. With left 0, a pen of 10 and a
  // filled width of 300, the fill runs from 10 to 290.
  dc.SelectPen({platform::kPsNull, 0, 0});
  dc.SelectBrush(BrushOf(bar.brush));
  dc.Rectangle(cv.x(w, r.left + p), cv.y(w, r.top + p), cv.x(w, r.left + bar.filled_width - p), cv.y(w, r.bottom - p));
}

void PaintShape(DisplayItem* item, OWindow* w, platform::DeviceContext& dc, const Converters& cv) {
  const auto& s = std::get<ShapeData>(item->data);
  int32_t h = s.pen_width / 2;
  const TwidRect& r = item->rect;
  SelectShapeTools(w, dc, s, cv);
  int32_t left = cv.x(w, r.left + h), top = cv.y(w, r.top + h), right = cv.x(w, r.right - h),
          bottom = cv.y(w, r.bottom - h);
  if (item->kind == kItemEllipse) {
    dc.Ellipse(left, top, right, bottom);
  } else {
    // One corner size serves as both width and height, which makes the corners' arcs circular
    // where both axes have the same scale.
    int32_t corner = cv.size(w, s.corner);
    dc.RoundRect(left, top, right, bottom, corner, corner);
  }
}

void PaintPolygon(DisplayItem* item, OWindow* w, platform::DeviceContext& dc, const Converters& cv) {
  const auto& p = std::get<PolygonData>(item->data);
  SelectShapeTools(w, dc, p.shape, cv);
  std::vector<platform::Point> points;
  points.reserve(p.points.size());
  // The points are converted one by one, without the pen inset of the other shapes. The item's
  // rectangle plays no part here, but PaintWindow uses it to decide whether the polygon is
  // painted.
  for (const platform::Point& pt : p.points) points.push_back({cv.x(w, pt.x), cv.y(w, pt.y)});
  dc.Polygon(points);
}

// The prompt left of the box, the box framed from 24 twids left of it, the value at the
// box's bottom (at its right edge in a right-aligned field); the focus field is filled white.
void PaintField(DisplayItem* item, OWindow* w, platform::DeviceContext& dc, const Converters& cv) {
  const auto& f = std::get<FieldData>(item->data);
  int32_t dpi = w->printing ? w->print_dpi_y : w->dpi_y;
  FontEntry* entry = w->font_cache->Find(f.face, f.text_colour, 0, dpi, f.size, 0, w->printing, w->print_aspect_x,
                                         w->print_aspect_y);
  // Without a font the whole field is left out, its box included.
  if (!entry) return;
  dc.SelectFont(entry->font);
  // Focus is matched by the address of this record, so the field's data must not move in memory
  // while it has the focus.
  dc.SelectBrush(w->focus_field == &f ? platform::Brush{platform::kBsSolid, kWhite, 0} : BrushOf(f.brush));
  dc.SelectPen(f.pen);
  dc.SetBkMode(platform::kTransparent);
  dc.SetTextColour(f.text_colour);
  dc.TextOut(cv.x(w, item->rect.left), cv.y(w, item->rect.top), f.prompt);
  dc.Rectangle(cv.x(w, f.box.left - 24), cv.y(w, f.box.top), cv.x(w, f.box.right), cv.y(w, f.box.bottom));
  platform::Rect box{cv.x(w, f.box.left), cv.y(w, f.box.top), cv.x(w, f.box.right), cv.y(w, f.box.bottom)};
  uint32_t align = f.style == kFieldRightAligned ? platform::kDtRight : platform::kDtLeft;
  // The bottom flag takes effect only together with the single-line flag.
  dc.DrawText(f.value, box, platform::kDtSingleLine | platform::kDtBottom | align);
}

void PaintBitmap(DisplayItem* item, OWindow* w, platform::DeviceContext& dc, const Converters& cv) {
  const TwidRect& r = item->rect;
  int32_t left = cv.x(w, r.left), top = cv.y(w, r.top);
  // Width and height are differences of converted edges, so items that share an edge in twids
  // share it in pixels too.
  DrawBitmap(std::get<BitmapEntry*>(item->data), dc, left, top, cv.x(w, r.right) - left, cv.y(w, r.bottom) - top);
}

// A picture object draws itself through its alpha; keyed images and the PNG decoder's
// pixels leave out their key colour on the screen; on paper every pixel is copied.
void PaintImage(DisplayItem* item, OWindow* w, platform::DeviceContext& dc, const Converters& cv) {
  const auto& image = std::get<ImageData>(item->data);
  const TwidRect& r = item->rect;
  int32_t left = cv.x(w, image.x), top = cv.y(w, image.y);
  // The picture starts at its own point but ends at the rectangle's right and bottom edges, so its
  // size depends on both.
  int32_t width = cv.x(w, r.right) - left, height = cv.y(w, r.bottom) - top;
  bool keyed = (image.transparent || (item->flags & kIfOwnedPixels)) && !w->printing;
  if (keyed && !(item->flags & kIfPictureObject))
    MaskedStretchBlit(dc, image.pixels, left, top, width, height, image.transparent_colour);
  else
    dc.StretchBitmap(image.pixels, {0, 0, image.pixels.width(), image.pixels.height()},
                     {left, top, left + width, top + height}, platform::kSrcCopy);
}

void PaintIcon(DisplayItem* item, OWindow* w, platform::DeviceContext& dc, const Converters& cv) {
  const auto& icon = std::get<IconData>(item->data).icon;
  const TwidRect& r = item->rect;
  int32_t left = cv.x(w, r.left), top = cv.y(w, r.top);
  // The extent is converted as a size and added to the corner, so the icon's pixel size does not
  // change with its position.
  platform::Rect to{left, top, AddInt32(left, cv.size(w, r.right - r.left)), AddInt32(top, cv.size(w, r.bottom - r.top))};
  dc.StretchBitmap(icon, {0, 0, icon.width(), icon.height()}, to, platform::kSrcCopy);
}

// A device in the advanced mode is a page turned a quarter (a rotated fax page): the
// rectangle's x and y are exchanged, taken back through its transform, and exchanged back.
// The drawing stays inside the item's rectangle: the metafile's last row and column of
// bounds fall on its right and bottom edges, which would otherwise show or not as the
// window happened to be painted.
void PaintMetafile(DisplayItem* item, OWindow* w, platform::DeviceContext& dc, const Converters& cv) {
  const TwidRect& r = item->rect;
  platform::Rect to{cv.x(w, r.left), cv.y(w, r.top), cv.x(w, r.right), cv.y(w, r.bottom)};
  if (dc.graphics_mode() == platform::kGmAdvanced) {
    platform::Point a = dc.DeviceToLogical({to.top, to.left}), b = dc.DeviceToLogical({to.bottom, to.right});
    // With a transform that changes nothing, the edges 10, 20, 110, 220 come back as 10, 220, 110,
    // 20: top and bottom trade places, so the clip below has to sort them.
    to = {a.y, b.x, b.y, a.x};
  }
  std::shared_ptr<cairo_region_t> clip = dc.SaveClip();
  dc.IntersectClipRect({std::min(to.left, to.right), std::min(to.top, to.bottom), std::max(to.left, to.right),
                        std::max(to.top, to.bottom)});
  platform::PlayMetafile(dc, std::get<MetafileData>(item->data).bytes, to);
  // Without this the items painted next would be cut to this metafile's rectangle.
  dc.RestoreClip(clip);
}

bool Intersects(const TwidRect& a, const TwidRect& b) { return !platform::IntersectRects(a, b).IsEmpty(); }

// Null until SetPdfPageRenderer is called; until then PDF items paint nothing.
std::atomic<PdfPageRenderer> pdf_page_renderer{nullptr};

// The page at the item's corner, at the device's pixels per point.
void PaintPdfPage(DisplayItem* item, OWindow* w, platform::DeviceContext& dc, const Converters& cv) {
  // Read once, so that the null test and the call use the same pointer even if another thread sets
  // a new one in between.
  PdfPageRenderer render = pdf_page_renderer;
  if (!render) return;
  // 1200 twids make an inch and 72 points do too: where an inch is 96 pixels, the scale is 96 /
  // 72, about 1.33 pixels per point.
  platform::Bitmap page = render(std::get<PdfPageData>(item->data).page, cv.size(w, 1200) / 72.0);
  if (page.IsEmpty()) return;
  int32_t x = cv.x(w, item->rect.left), y = cv.y(w, item->rect.top);
  dc.StretchBitmap(page, {0, 0, page.width(), page.height()}, {x, y, x + page.width(), y + page.height()});
}

}  // namespace

void SetPdfPageRenderer(PdfPageRenderer renderer) { pdf_page_renderer = renderer; }

void PaintItem(DisplayItem* item, OWindow* w, platform::DeviceContext& dc, const Converters& convert) {
  switch (item->kind) {
    case kItemText: PaintText(item, w, dc, convert); break;
    case kItemRectangle: PaintRectangle(item, w, dc, convert); break;
    case kItemLine: PaintLine(item, w, dc, convert); break;
    case kItemProgressBar: PaintProgressBar(item, w, dc, convert); break;
    case kItemEllipse:
    case kItemRoundRect: PaintShape(item, w, dc, convert); break;
    case kItemPolygon: PaintPolygon(item, w, dc, convert); break;
    case kItemField: PaintField(item, w, dc, convert); break;
    case kItemBitmap: PaintBitmap(item, w, dc, convert); break;
    case kItemImage: PaintImage(item, w, dc, convert); break;
    case kItemIcon: PaintIcon(item, w, dc, convert); break;
    case kItemPdf: PaintPdfPage(item, w, dc, convert); break;
    case kItemMetafile: PaintMetafile(item, w, dc, convert); break;
    default: break;
  }
  dc.SetRop2(platform::kR2CopyPen);
  if (item->flags & kIfHover) {
    const TwidRect& r = item->rect;
    // The right and bottom edges do not count as inside. If the pointer has left, the flag is
    // dropped and the area is marked for painting again; otherwise the highlight is drawn over the
    // item.
    bool inside = w->last_mouse.x >= r.left && w->last_mouse.x < r.right && w->last_mouse.y >= r.top &&
                  w->last_mouse.y < r.bottom;
    if (!inside) {
      item->flags &= ~kIfHover;
      InvalidateTwidRect(w, r, true);
    } else {
      dc.SelectPen({platform::kPsSolid, 1, kHighlightPen});
      dc.SelectBrush({platform::kBsSolid, w->hot_colour, 0});
      // This operation shows the highlight colour on white and its inverse on black, so the item
      // stays visible through it: 0x65DFFE gives 0x9A2001 on black. Drawing it a second time over
      // the same pixels would remove it.
      dc.SetRop2(platform::kR2NotXorPen);
      dc.Rectangle(convert.x(w, r.left), convert.y(w, r.top), convert.x(w, r.right), convert.y(w, r.bottom));
      dc.SetRop2(platform::kR2CopyPen);
      w->hover_rect = r;
    }
  }
}

void PaintWindow(OWindow* w, const platform::Rect& update, bool erase) {
  if (!w->surface || (w->flags & kWfClosing)) return;
  platform::WaitFor(w->paint_lock, platform::kInfinite);
  {
    DisplayLock list_lock(w);
    std::lock_guard<std::mutex> surface_lock(w->surface->lock());
    platform::DeviceContext dc(w->surface->surface());
    dc.IntersectClipRect(update);
    if (erase) dc.FillRect(update, {platform::kBsSolid, w->background, 0});
    // Items are stored in twids of the scrolled page, so the update rectangle is converted once
    // and compared with them in that form.
    TwidRect area{PixelsToTwidsXScrolled(w, update.left), PixelsToTwidsYScrolled(w, update.top),
                  PixelsToTwidsXScrolled(w, update.right), PixelsToTwidsYScrolled(w, update.bottom)};
    for (PageCell* c = w->cells; c; c = c->next) {
      bool top_in = area.top >= c->rect.top && area.top < c->rect.bottom;
      bool bottom_in = area.bottom >= c->rect.top && area.bottom < c->rect.bottom;
      // Catches cells that the area spans without either edge lying in them, and items that stick
      // out of their cell. For a cell from 1000 to 2000 and an area from 800 to 2500 both edge
      // tests fail, and a largest bottom of 1900 lets it through. This test may admit too much, as
      // each item is checked again below.
      bool reaches = c->largest_bottom >= area.top && c->largest_right >= area.left;
      if (!(top_in || bottom_in || reaches)) continue;
      // List order is drawing order: a later item covers an earlier one.
      for (DisplayItem* i = c->items; i; i = i->next) {
        if (Intersects(i->rect, area)) PaintItem(i, w, dc, kScreenConverters);
      }
    }
    // A rectangle shrunk to a point means nothing is pressed. The white XOR pen inverts the pixels
    // under the frame, so it shows on both light and dark ground.
    if (!RectIsPoint(w->pressed_rect) && Intersects(w->pressed_rect, area)) {
      dc.SelectPen({platform::kPsInsideFrame, 2, kWhite});
      dc.SelectBrush({platform::kBsHollow, 0, 0});
      dc.SetRop2(platform::kR2XorPen);
      const TwidRect& r = w->pressed_rect;
      dc.Rectangle(TwidsToClientX(w, r.left), TwidsToClientY(w, r.top), TwidsToClientX(w, r.right),
                   TwidsToClientY(w, r.bottom));
    }
    PaintBackgroundGraphic(w, dc, area);
  }
  w->paint_lock.Release();
  // Comes after the locks taken above are given back, so adders need not wait while the picture is
  // shown.
  w->surface->Present(update);
}

void PaintPending(OWindow* w) {
  platform::Rect update;
  bool erase = false;
  {
    // The request is copied and cleared in one step, so a rectangle added during the paint waits
    // for the next call. The scope must end before PaintWindow, which takes the same lock itself
    // and would otherwise wait for ever.
    DisplayLock lock(w);
    update = w->pending_paint;
    erase = w->pending_erase;
    w->pending_paint = {};
    w->pending_erase = false;
  }
  if (!update.IsEmpty()) PaintWindow(w, update, erase);
}
