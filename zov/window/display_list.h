// The display list: page-sized cells, each holding the drawn items whose top-left corner
// falls in it, in drawing order. Adders append at a cell's tail in constant time.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "platform/gdi/dc.h"
#include "platform/gdi/metafile.h"
#include "platform/window/messages.h"
#include "zov/window/owindow.h"

// Item kinds.
enum : uint8_t {
  kItemText = 1,
  kItemBitmap = 2,
  kItemRectangle = 3,
  kItemField = 4,
  kItemLine = 5,
  kItemImage = 6,
  kItemProgressBar = 7,
  kItemEllipse = 8,
  kItemPolygon = 9,
  kItemMetafile = 10,
  kItemControl = 11,
  kItemRoundRect = 12,
  kItemIcon = 13,
  kItemPdf = 14,
};

// Item flags.
enum : uint16_t {
  kIfLayerMask = 0x3,
  kIfExcluded = 0x4,
  kIfClickable = 0x8,
  kIfHover = 0x10,
  kIfFromCapture = 0x20,
  kIfCaptured = 0x40,
  kIfEdgeResizable = 0x80,
  kIfText100 = 0x100,
  kIfNotHitTestable = 0x200,
  kIfTextInRect = 0x400,
  kIfHollowBrush = 0x800,
  kIfNoFocusTake = 0x1000,
  kIfOwnedPixels = 0x2000,
  kIfPictureObject = 0x4000,
};

struct TextData {
  std::string text;
  FontEntry* font = nullptr;
  uint16_t justification = 0;
  int32_t start_x = 0, start_y = 0;  // rotated text only
  int32_t width = 0, height = 0;     // twids
};

// Rectangles, round rectangles and ellipses.
struct ShapeData {
  BrushEntry* brush = nullptr;
  platform::Colour brush_colour = 0;
  int32_t pen_width = 0;
  platform::Colour pen_colour = 0;
  int32_t pen_style = 0;
  int32_t raster_operation = platform::kR2CopyPen;
  int32_t gradient_colour = 0;
  int32_t gradient_horizontal = 0;
  int32_t corner = 0;  // round rectangles
};

struct LineData {
  int32_t end_x = 0, end_y = 0;
  int32_t pen_width = 0;
  platform::Colour pen_colour = 0;
  int32_t start_x = 0, start_y = 0;
  int32_t raster_operation = platform::kR2CopyPen;
};

struct PolygonData {
  ShapeData shape;
  std::vector<platform::Point> points;  // absolute twids
};

struct ProgressBarData {
  BrushEntry* brush = nullptr;
  platform::Colour pen_colour = 0;
  int32_t pen_width = 0;
  int32_t filled_width = 0;  // twids
  TwidRect rect;
};

// The record of an input field's item: what is shown, and where the value is edited.
struct FieldData {
  std::string prompt;
  std::string value;
  std::string face;
  double size = 0;
  platform::Colour text_colour = 0;
  uint16_t style = 0;  // kFieldRightAligned: the value is right-aligned
  BrushEntry* brush = nullptr;
  platform::Pen pen;
  TwidRect box;
  int32_t caret_x = 0;
  uint16_t replace = 0;  // the next typed character replaces the value
  uint16_t modified = 0;
  int32_t reserved = 0;
  int32_t enter_command = -1;  // queued when Enter is pressed in the field; none when negative
  int32_t underline = 0;
};
constexpr uint16_t kFieldRightAligned = 2;

struct BitmapEntry;

// Pixel images: decoded pixels the item owns, drawn leaving out the key colour when the
// transparent flag is set.
struct ImageData {
  int32_t x = 0, y = 0;
  int32_t transparent = 0;
  platform::Colour transparent_colour = 0;
  platform::Bitmap pixels;
};

// Icons: the item's own copy, with its transparency.
struct IconData {
  platform::Bitmap icon;
};

// The height of an A4 page, the square a PDF page item takes.
constexpr int32_t kPdfPageSquare = 14025;
// A page of the loaded PDF document, counting from 1.
struct PdfPageData {
  int32_t page = 0;
};

// Child controls: the control's window, destroyed with the item.
struct ControlData {
  platform::HWND hwnd = 0;
};

// Metafiles: the item's own copy of a checked metafile's bytes.
struct MetafileData {
  std::vector<uint8_t> bytes;
};

struct DisplayItem {
  DisplayItem* next = nullptr;
  TwidRect rect;
  uint8_t kind = 0;
  uint16_t flags = 0;
  int32_t mouse_id = 0;
  std::variant<std::monostate, TextData, ShapeData, LineData, PolygonData, ProgressBarData, FieldData, BitmapEntry*,
               ImageData, IconData, PdfPageData, ControlData, MetafileData>
      data;
};

struct PageCell {
  PageCell* next = nullptr;
  TwidRect rect;
  DisplayItem* items = nullptr;
  DisplayItem* tail = nullptr;  // last item, so appending is constant time
  int32_t largest_right = 0;
  int32_t largest_bottom = 0;
  int32_t blend = 0;
};

// The cell holding (x, y); with find_only false a missing cell is made.
PageCell* FindPageCell(OWindow* w, int32_t x, int32_t y, bool find_only);
// The next cell after `cell` (from the start when null) that holds (x, y).
PageCell* NextCellAt(OWindow* w, int32_t x, int32_t y, PageCell* cell);

// Adders: each builds one item at the window's output position, under the display lock.
// While the output has a drawing device they draw the item there and keep nothing; the
// adders that answer the item's record then answer null.
void AddTextItem(OWindow* w, const std::string& text);
void AddRectItem(OWindow* w, int32_t width, int32_t height);
void AddEllipseItem(OWindow* w, int32_t width, int32_t height);
void AddRoundRectItem(OWindow* w, int32_t width, int32_t height, int32_t corner);
void AddLineItem(OWindow* w, int32_t x2, int32_t y2);
void AddPolygonItem(OWindow* w, const std::vector<platform::Point>& points);
ProgressBarData* AddProgressBarItem(OWindow* w, int32_t height, int32_t width);
// An input field whose box starts at (x, y); the record comes with prompt, value, face,
// size, style and enter command filled. The first field of a window takes the focus and
// the output position moves to its caret. Answers the item's record.
FieldData* AddFieldItem(OWindow* w, FieldData field, int32_t x, int32_t y, int32_t width);
// The width in twids of a text in a field's font. The caller holds the display lock.
int32_t FieldTextWidth(OWindow* w, const FieldData& field, const std::string& text);

// A bitmap file at the requested size (twids; a 0 is completed from the image), or the text
// "File Not Found: NAME" when the file cannot be loaded.
void AddBitmapItem(OWindow* w, const std::string& name, int32_t width, int32_t height);
// Where a pixel image's pixels came from: the picture library; the PNG decoder (the item
// owns them, and they are drawn leaving out the key colour); or a picture object, which
// draws itself through its alpha.
enum class ImageSource { kPictureLibrary, kPngDecoder, kPictureObject };
// Pixels decoded from an image value. The window's transparent colour, when set, overrides
// the caller's key.
void AddImageItem(OWindow* w, platform::Bitmap pixels, bool transparent, platform::Colour key, ImageSource source);
void AddIconItem(OWindow* w, const platform::Bitmap& icon);
// A page of the loaded PDF document at (x, y), in a square of an A4 page's height.
void AddPdfItem(OWindow* w, int32_t page, int32_t x, int32_t y);
// A control item in two steps around the control's creation on the window thread, which
// must not wait for the display lock: the item with its rectangle (twids), then, given the
// control's window, the item linked into the list (dropped when there is no control).
DisplayItem* BeginControlItem(OWindow* w, const TwidRect& rect);
void FinishControlItem(OWindow* w, DisplayItem* item, platform::HWND hwnd);
// A metafile the caller has checked, at its bounds' size (one pixel a device unit) times the
// window's image scale.
void AddMetafileItem(OWindow* w, std::span<const uint8_t> metafile, const platform::MetafileHeader& header);

bool ItemHit(const OWindow* w, const DisplayItem* item, int32_t x, int32_t y);
DisplayItem* ItemAt(OWindow* w, int32_t x, int32_t y);
bool ItemInRect(const OWindow* w, const DisplayItem* item, const TwidRect& r);
bool ItemAtPoint(const OWindow* w, const DisplayItem* item, platform::Point p);

void FreeItem(OWindow* w, DisplayItem* item);
void RemoveItem(OWindow* w, DisplayItem* item);
void RemoveItemAtPoint(OWindow* w, platform::Point p);
void RemoveItemsInRect(OWindow* w, const TwidRect& r);
void RemoveItemsById(OWindow* w, int32_t id);

void RecomputeExtent(OWindow* w);
int32_t WindowHasItems(OWindow* w);
TwidRect PolygonBounds(const std::vector<platform::Point>& points);

// The display list as text, one line per cell and per item: what tests assert on.
std::string DumpDisplayList(OWindow* w);
