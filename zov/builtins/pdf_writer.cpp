// The PDF writer: walks the window's page cells and draws each item through the PDF
// library, one PDF page per page height of the window. Positions are twids from the top of
// the window's page; PDF points count from the bottom of the PDF page.
#include "zov/builtins/pdf_writer.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <map>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include "common/cons.h"
#include "platform/paths/paths.h"
#include "platform/window/message_box.h"
#include "zov/builtins/graphic_values.h"
#include "zov/builtins/pdf_fonts.h"
#include "zov/builtins/pdf_library.h"
#include "zov/core/arguments.h"
#include "zov/core/execerror.h"
#include "common/drawing/bitmap_cache.h"
#include "zov/window/caches.h"
#include "zov/window/display_list.h"
#include "zov/window/links.h"

namespace {

// Turns a window's list of drawn items into a PDF file. WritePdf creates the document, lets a
// PdfWriter add the first page, load the fonts and walk the page cells, then saves the result and
// shows a recorded error in a message box. The library's handler fills one LibraryError that
// WritePdf owns and the writer reads between items. The writer's page, page offset, font and text
// size carry over from item to item, so page and fonts must be ready before the walk, and items
// must come in page order.
constexpr char kBoxCaption[] = "HPDF Error";
// In twids, 1200 to the inch: 9900 * 72 / 1200 = 594 points and 14025 * 72 / 1200 = 841.5, near
// enough to A4 for AddPage to take the library's own A4 size.
constexpr int32_t kA4Width = 9900, kA4Height = 14025;
constexpr int32_t kNullPen = 5;
constexpr uint16_t kRightAligned = 2;
// Percent. The library's text widths are taken as unscaled, so code that places text by them
// multiplies by this over 100.
constexpr double kTextScaling = 95;
// The library takes horizontal scalings from 10 to 300 percent.
constexpr double kLeastScaling = 10;
constexpr char kDefaultFontFile[] = "Arial.ttf";

// The faces that have a file of their own; every other face is drawn with the default font.
struct FaceFile {
  const char* face;
  const char* file;
};
// Plain "Arial" needs no entry because the default font is its file. A face missing here, such as
// "Times New Roman Bold Italic", also gets the default. The two Lucida entries share one file,
// which LoadFont loads once.
constexpr FaceFile kFaceFiles[] = {
    {"Arial Bold", "ArialBD.ttf"},
    {"Arial Italic", "Ariali.ttf"},
    {"Arial Bold Italic", "Arialbi.ttf"},
    {"Courier New", "Cour.ttf"},
    {"Lucida Console", "LUCON.ttf"},
    {"Lucida Console Bold", "LUCON.ttf"},
    {"Times New Roman", "Times.ttf"},
    {"Times New Roman Bold", "Timesbd.ttf"},
    {"Times New Roman Italic", "Timesi.ttf"},
    {"Arial Narrow", "ARIALN.ttf"},
    {"Arial Narrow Bold", "ARIALNB.ttf"},
    {"Arial Narrow Italic", "ARIALNI.ttf"},
};

// The first error the library reported: its handler only records it, and the writer stops
// at its next check, so the library never jumps over our frames.
struct LibraryError {
  HPDF_STATUS number = HPDF_OK;
  HPDF_STATUS detail = 0;
};

// The data pointer is the LibraryError given to newDocument. WritePdf also calls this for failures
// of its own, so the rule that the first error stays holds for those too.
void RecordLibraryError(HPDF_STATUS number, HPDF_STATUS detail, void* data) {
  auto* error = static_cast<LibraryError*>(data);
  if (error->number != HPDF_OK) return;
  error->number = number;
  error->detail = detail;
}

void ShowErrorBox(OWindow* w, const std::string& text) {
  platform::MessageBox(w->hwnd, text, kBoxCaption, platform::MB_OK);
}

// The text without the first of each pair of ampersands, which screen text uses to show one.
std::string WithoutDoubledAmpersands(const std::string& text) {
  std::string shown;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '&' && i + 1 < text.size() && text[i + 1] == '&') continue;
    shown += text[i];
  }
  return shown;
}

// The text's lines: broken at each line feed, a carriage return before it dropped.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
    // For "a\r\nb" the feed is at 2 and the cut at 1, giving "a" and then "b". The test against
    // start keeps an empty line from looking back into the line before it or ahead of the text.
    size_t cut = end > start && text[end - 1] == '\r' ? end - 1 : end;
    lines.push_back(text.substr(start, cut - start));
    start = end + 1;
  }
  // The rest after the last feed is a line even when empty, so the result has at least one entry
  // and a final feed adds an empty line.
  lines.push_back(text.substr(start));
  return lines;
}

// The PNG drawn for a bitmap item: beside the BMP, in the program folder unless the BMP's
// name is a full path.
std::optional<std::string> PngOfBitmap(const std::string& name) {
  if (name.size() < 3) return std::nullopt;
  bool full = (name.size() > 1 && name[1] == ':') || name[0] == '\\' || name[0] == '/';
  // Swaps the last three characters, so "logo.bmp" becomes "logo.png"; the length test above keeps
  // the subtraction from wrapping round.
  std::string png = (full ? "" : std::string(ProgramDirectoryPath())) + name.substr(0, name.size() - 3) + "png";
  std::optional<std::string> path = platform::MapPath(png);
  // An unreadable PNG is sorted out here because the library would report an error for it, and
  // that would end the whole document. This way only the one picture is left out.
  if (!path || access(path->c_str(), R_OK) != 0) return std::nullopt;
  return path;
}

class PdfWriter {
 public:
  PdfWriter(const PdfLibrary& pdf, HPDF_Doc doc, const LibraryError& error, OWindow* w, int32_t scaling)
      : pdf_(pdf), doc_(doc), error_(error), w_(w), scaling_(scaling),
        width_(w->page_width), height_(w->page_height) {}

  // Looks at the recorded error and at the library's own status, so a failure seen in either place
  // stops the walk.
  bool Failed() const { return error_.number != HPDF_OK || pdf_.getError(doc_) != HPDF_OK; }

  void SetInformation(const std::string& name) {
    pdf_.setInfo(doc_, HPDF_INFO_AUTHOR, "Quillan Computer");
    pdf_.setInfo(doc_, HPDF_INFO_CREATOR, "TARVO");
    // The title is the name as the caller gave it, not the mapped Linux path.
    pdf_.setInfo(doc_, HPDF_INFO_TITLE, name.c_str());
    pdf_.setInfo(doc_, HPDF_INFO_SUBJECT, "TARVO WYSIWYG Document");
  }

  void AddPage() {
    page_ = pdf_.addPage(doc_);
    // Either orientation of the A4 size counts; the shorter height marks landscape.
    if ((width_ == kA4Width && height_ == kA4Height) || (width_ == kA4Height && height_ == kA4Width)) {
      pdf_.setSize(page_, HPDF_PAGE_SIZE_A4, height_ < width_ ? HPDF_PAGE_LANDSCAPE : HPDF_PAGE_PORTRAIT);
    } else {
      // A width of 10200 twids gives 10200 * 72 / 1200 = 612 points.
      pdf_.setWidth(page_, static_cast<HPDF_REAL>(width_ * 72.0 / 1200));
      pdf_.setHeight(page_, static_cast<HPDF_REAL>(height_ * 72.0 / 1200));
    }
    // The scaling belongs to the page's graphics state, which starts afresh with each page, so it
    // is set again here.
    pdf_.setHorizontalScaling(page_, static_cast<HPDF_REAL>(scaling_));
    // Read back and not computed, because the A4 preset differs slightly from the converted twids.
    // X, Y and Height rely on these two values.
    page_height_ = pdf_.getHeight(page_);
    page_width_ = pdf_.getWidth(page_);
  }

  // The default font first: without it no face has a font.
  void LoadFonts(const std::string& folder) {
    default_font_ = LoadFont(folder, kDefaultFontFile);
    for (const FaceFile& face : kFaceFiles) {
      HPDF_Font font = LoadFont(folder, face.file);
      // Keyed by the interned name, so DrawText finds a face by comparing pointers after interning
      // the item's face name in the same way.
      fonts_[InternName(face.face)] = font ? font : default_font_;
    }
    font_ = default_font_;
  }

  // Each cell's items in list order; a page is added for each page height an item lies
  // below the pages so far, so every item lands on the page of its own cell.
  void WriteItems() {
    for (PageCell* cell = w_->cells; cell && !Failed(); cell = cell->next) {
      // The end of the page the cell starts on: with a height of 14025, a cell top of 14025 gives
      // (1 + 1) * 14025 = 28050.
      int64_t page_end = (int64_t{cell->rect.top} / height_ + 1) * height_;
      for (DisplayItem* item = cell->items; item && !Failed(); item = item->next) {
        // An item that starts beyond its cell's page is passed over, so it cannot add pages too
        // early. Items placed exactly at 0, 0 are not drawn either.
        if (item->rect.top >= page_end || (item->rect.left == 0 && item->rect.top == 0)) continue;
        // With a height of 14025, an item at 30000 while offset_ is 0 adds two pages: offset_
        // becomes 14025, then 28050, and the item lies 1950 down the page. The offset does not go
        // back, so an item of an earlier page met later would land above the page's top edge.
        while (item->rect.top - offset_ >= height_ && !Failed()) {
          AddPage();
          offset_ += height_;
        }
        if (!Failed()) Draw(*item);
      }
    }
  }

 private:
  // Twids to points: across, down from the page's top, heights, and text box sizes.
  double X(double t) const { return t * page_width_ / width_; }
  // Turns the axis over. On a page 12000 twids and 720 points high, 1200 twids down gives (12000 -
  // 1200) * 720 / 12000 = 648 points from the bottom.
  double Y(double t) const { return (height_ - t) * page_height_ / height_; }
  double Height(double t) const { return t * page_height_ / height_; }
  // The fixed 1200 twids to 72 points, whatever size the library gave the page; X, Y and Height
  // follow the actual page.
  static double Pt(double t) { return t * 72 / 1200; }
  // Takes a position in the whole window and removes the pages before the current one, which Y
  // does not do by itself.
  double Top(int32_t t) const { return Y(static_cast<double>(t) - static_cast<double>(offset_)); }

  HPDF_Font LoadFont(const std::string& folder, const char* file) {
    auto loaded = files_.find(file);
    if (loaded != files_.end()) return loaded->second;
    HPDF_Font font = nullptr;
    // A file the folder lacks leaves the font null without troubling the library, so no error is
    // recorded for it. HPDF_FALSE means the font's data is not embedded in the PDF.
    if (std::optional<std::string> path = PdfFontFile(folder, file)) {
      if (const char* name = pdf_.loadTrueTypeFont(doc_, path->c_str(), HPDF_FALSE))
        font = pdf_.getFont(doc_, name, "WinAnsiEncoding");
    }
    // Failures are kept as null too, so a file is tried once per document.
    files_[file] = font;
    return font;
  }

  void SetFill(platform::Colour c) {
    // Red is in the lowest byte, so 0x0000FF gives 1, 0, 0.
    pdf_.setFillColour(page_, (c & 0xFF) / 255.0f, ((c >> 8) & 0xFF) / 255.0f, ((c >> 16) & 0xFF) / 255.0f);
  }
  void SetStroke(platform::Colour c) {
    pdf_.setStrokeColour(page_, (c & 0xFF) / 255.0f, ((c >> 8) & 0xFF) / 255.0f, ((c >> 16) & 0xFF) / 255.0f);
  }
  void SetLineWidth(int32_t pen_width) { pdf_.setLineWidth(page_, static_cast<HPDF_REAL>(X(pen_width))); }

  void Draw(const DisplayItem& item) {
    // The kind decides which alternative std::get asks for. The two must agree, or std::get throws
    // std::bad_variant_access. Other kinds draw nothing.
    switch (item.kind) {
      case kItemText: return DrawText(item, std::get<TextData>(item.data));
      case kItemLine: return DrawLine(std::get<LineData>(item.data));
      case kItemRectangle: return DrawRectangle(item, std::get<ShapeData>(item.data));
      case kItemRoundRect: return DrawRoundRectangle(item, std::get<ShapeData>(item.data));
      case kItemEllipse: return DrawEllipse(item, std::get<ShapeData>(item.data));
      case kItemPolygon: return DrawPolygon(std::get<PolygonData>(item.data));
      case kItemBitmap: return DrawBitmap(item, std::get<BitmapEntry*>(item.data));
      case kItemImage: return DrawPixels(item, std::get<ImageData>(item.data).pixels);
      default: return;
    }
  }

  // Where a text's measured box lies, in points.
  struct TextBox {
    // The point x, y is the start of the baseline, not a corner of the box, and y grows upwards.
    double x, y, width, height;
  };

  void DrawText(const DisplayItem& item, const TextData& text) {
    const FontEntry* entry = text.font;
    // A text without a font entry or face name keeps the font and size of the text before it.
    if (entry && !entry->face.empty()) {
      auto face = fonts_.find(InternName(entry->face.c_str()));
      font_ = face != fonts_.end() ? face->second : default_font_;
      // An entry size of 10 is drawn at 9.1 points.
      size_ = entry->size * 0.91;
    }
    std::string shown = WithoutDoubledAmpersands(text.text);
    pdf_.beginText(page_);
    // Must come before anything is measured, since the page's textWidth uses the current font and
    // size.
    pdf_.setFontAndSize(page_, font_, static_cast<HPDF_REAL>(size_));
    // Set for each text because DrawTextLine may have left a squeezed scaling behind.
    pdf_.setHorizontalScaling(page_, kTextScaling);
    SetFill(entry ? entry->text_colour : 0);
    // The baseline lies one font size below the item's top: 9.1 points are 9.1 * 1200 / 72, about
    // 152 twids.
    TextBox box{X(item.rect.left), Y(item.rect.top - offset_ + size_ * 1200 / 72), Pt(text.width), Pt(text.height)};
    // The entry's angle is in tenths of a degree, so 900 gives 90; 1 to 9 give 0 and are drawn as
    // a plain line.
    int32_t angle = entry ? entry->angle / 10 : 0;
    if (item.flags & kIfTextInRect) DrawTextBlock(item, shown, box);
    else if (angle <= 0) DrawTextLine(item, text, shown, box);
    else DrawRotatedText(shown, box, angle);
    pdf_.endText(page_);
  }

  // Whole text with its line breaks: lines a line step apart while they stay within the
  // item's depth; a tab moves on by the width of four blanks.
  void DrawTextBlock(const DisplayItem& item, const std::string& shown, const TextBox& box) {
    const double scale = kTextScaling / 100;
    // Font widths come in thousandths of the font size. Blanks measuring 1112 at size 9.1 give
    // 1112 * 9.1 / 1000 * 0.95, about 9.6 points.
    double tab = pdf_.fontTextWidth(font_, reinterpret_cast<const HPDF_BYTE*>("    "), 4).width * size_ / 1000 * scale;
    // With 1200 twids to the inch, 1440 makes the step 1.2 times the font size.
    double step = Height(size_ * 1440 / 72);
    // One step is taken off so that a line is drawn only when its full step fits. An item of 36
    // points with a step of 10.92 leaves 25.08, so lines at 0, 10.92 and 21.84 are drawn and the
    // one at 32.76 is not.
    double depth = (item.rect.bottom - item.rect.top) * 72.0 / 1200 - step;
    AddLink(item, box);
    double y = box.y;
    for (const std::string& line : Lines(shown)) {
      if (box.y - y > depth) break;
      double x = box.x;
      size_t start = 0;
      // Tabs advance from the end of the last part, not to fixed stops. An empty part between two
      // tabs draws nothing, but each tab still counts.
      for (size_t end = line.find('\t');; end = line.find('\t', start)) {
        std::string part = line.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!part.empty()) {
          pdf_.textOut(page_, static_cast<HPDF_REAL>(x), static_cast<HPDF_REAL>(y), part.c_str());
          x += pdf_.textWidth(page_, part.c_str()) * scale;
        }
        if (end == std::string::npos) break;
        x += tab;
        start = end + 1;
      }
      y -= step;
    }
  }

  void DrawTextLine(const DisplayItem& item, const TextData& text, std::string& shown, TextBox box) {
    size_t tabs = shown.find_first_not_of('\t');
    // A text of nothing but tabs is erased whole.
    tabs = tabs == std::string::npos ? shown.size() : tabs;
    // Each leading tab moves the start by 30 points. The box is this method's own copy, so the
    // link below starts where the text does.
    box.x += 30.0 * tabs;
    shown.erase(0, tabs);
    // Width before horizontal scaling. In the branch that is not right-aligned, 120 points in a
    // box of 90 are set at 90 * 100 / 120 = 75 percent.
    double width = pdf_.textWidth(page_, shown.c_str());
    if (text.justification & kRightAligned) {
      // Ends at the item's right edge, measured as drawn: at the text's horizontal scaling.
      double right = X(item.rect.right);
      // With the right edge at 500 and a width of 100, the text starts at 500 - 95 = 405.
      pdf_.textOut(page_, static_cast<HPDF_REAL>(right - width * kTextScaling / 100), static_cast<HPDF_REAL>(box.y),
                   shown.c_str());
    } else {
      // Squeezed to the width the window measured for it.
      if (width > box.width)
        pdf_.setHorizontalScaling(page_, static_cast<HPDF_REAL>(std::max(box.width * 100 / width, kLeastScaling)));
      pdf_.textOut(page_, static_cast<HPDF_REAL>(box.x), static_cast<HPDF_REAL>(box.y), shown.c_str());
    }
    AddLink(item, box);
  }

  void DrawRotatedText(const std::string& shown, const TextBox& box, int32_t angle) {
    double a, b, c, d, x = box.x, y = box.y;
    // The right angles use exact matrix values and move the origin so that the turned text covers
    // its box. For 90 degrees, a box at 100, 500 of 80 by 10 starts at 107, 430, and a run of 80
    // upwards ends at 510. Other angles turn about the unmoved start.
    switch (angle) {
      case 90:
        a = 0, b = 1, c = -1, d = 0;
        x = box.x + 0.7 * box.height;
        y = box.y - box.width + box.height;
        break;
      case 180:
        a = -1, b = 0, c = 0, d = -1;
        x = box.x + box.width;
        y = box.y + 0.7 * box.height;
        break;
      case 270:
        a = 0, b = -1, c = 1, d = 0;
        x = box.x + 0.5 * box.height;
        y = box.y + box.height;
        break;
      default: {
        double r = angle * 3.141592 / 180;
        a = std::cos(r), b = std::sin(r), c = -std::sin(r), d = std::cos(r);
      }
    }
    // The matrix holds the position as well as the turn, so the text is shown where it stands and
    // not through textOut, which takes a position of its own.
    pdf_.setTextMatrix(page_, static_cast<HPDF_REAL>(a), static_cast<HPDF_REAL>(b), static_cast<HPDF_REAL>(c),
                       static_cast<HPDF_REAL>(d), static_cast<HPDF_REAL>(x), static_cast<HPDF_REAL>(y));
    pdf_.showText(page_, shown.c_str());
  }

  void AddLink(const DisplayItem& item, const TextBox& box) {
    std::string url = LinkOfItem(&item);
    if (url.empty()) return;
    // Left, bottom, right, top. The area drops a quarter of the height below the baseline to take
    // in descenders: y 500 and height 12 give 497 to 509.
    HPDF_Rect area{static_cast<HPDF_REAL>(box.x), static_cast<HPDF_REAL>(box.y - box.height / 4),
                   static_cast<HPDF_REAL>(box.x + box.width),
                   static_cast<HPDF_REAL>(box.y + box.height - box.height / 4)};
    pdf_.createUriLink(page_, area, url.c_str());
  }

  void DrawLine(const LineData& line) {
    // Width and colour come before moveTo here and in the shapes below, because PDF allows no
    // state changes between starting a path and painting it.
    SetLineWidth(line.pen_width);
    SetStroke(line.pen_colour);
    pdf_.moveTo(page_, static_cast<HPDF_REAL>(X(line.start_x)), static_cast<HPDF_REAL>(Top(line.start_y)));
    pdf_.lineTo(page_, static_cast<HPDF_REAL>(X(line.end_x)), static_cast<HPDF_REAL>(Top(line.end_y)));
    pdf_.stroke(page_);
  }

  // Inset by half the pen, so the outline lies inside the item as on the screen.
  void DrawRectangle(const DisplayItem& item, const ShapeData& shape) {
    // This pen style leaves out the fill along with the outline.
    if (shape.pen_style == kNullPen) return;
    double w = X(shape.pen_width);
    SetLineWidth(shape.pen_width);
    SetStroke(shape.pen_colour);
    SetFill(shape.brush_colour);
    // A stroke is centred on its path. With a pen of 2 points, an item from 10 to 110 gets a path
    // from 11 to 109, which is 98 wide.
    double left = X(item.rect.left) + w / 2, top = Top(item.rect.top) - w / 2;
    double bottom = Top(item.rect.bottom) + w / 2;
    pdf_.rectangle(page_, static_cast<HPDF_REAL>(left), static_cast<HPDF_REAL>(bottom),
                   static_cast<HPDF_REAL>(X(item.rect.right) - X(item.rect.left) - w),
                   static_cast<HPDF_REAL>(top - bottom));
    if (item.flags & kIfHollowBrush) pdf_.stroke(page_);
    else pdf_.fillStroke(page_);
  }

  // An outline with quarter arcs of a fixed radius at the corners, never filled.
  void DrawRoundRectangle(const DisplayItem& item, const ShapeData& shape) {
    if (shape.pen_style == kNullPen) return;
    double r = X(100), w = X(shape.pen_width);
    SetLineWidth(shape.pen_width);
    SetStroke(shape.pen_colour);
    double left = X(item.rect.left) + w, top = Top(item.rect.top) - w;
    double right = X(item.rect.right), bottom = Top(item.rect.bottom);
    auto f = [](double v) { return static_cast<HPDF_REAL>(v); };
    // The path runs clockwise from the left edge. The library's arc angles count clockwise from
    // the top, so 270 to 360 is the upper left corner, and each arc begins where the line before
    // it ended.
    pdf_.moveTo(page_, f(left), f(top - r));
    pdf_.arc(page_, f(left + r), f(top - r), f(r), 270, 360);
    pdf_.lineTo(page_, f(right - r), f(top));
    pdf_.arc(page_, f(right - r), f(top - r), f(r), 0, 90);
    pdf_.lineTo(page_, f(right), f(bottom + r));
    pdf_.arc(page_, f(right - r), f(bottom + r), f(r), 90, 180);
    pdf_.lineTo(page_, f(left + r), f(bottom));
    pdf_.arc(page_, f(left + r), f(bottom + r), f(r), 180, 270);
    pdf_.lineTo(page_, f(left), f(top - r));
    pdf_.stroke(page_);
  }

  void DrawEllipse(const DisplayItem& item, const ShapeData& shape) {
    const TwidRect& r = item.rect;
    SetLineWidth(shape.pen_width);
    SetStroke(shape.pen_colour);
    SetFill(shape.brush_colour);
    // Centre and half axes, the latter less half the pen: 600 twids wide with a pen of 20 gives
    // 300 - 10 = 290 twids, or 17.4 points.
    pdf_.ellipse(page_, static_cast<HPDF_REAL>(X(r.left + (r.right - r.left) / 2)),
                 static_cast<HPDF_REAL>(Top(r.top + (r.bottom - r.top) / 2)),
                 static_cast<HPDF_REAL>(Pt((r.right - r.left) / 2 - shape.pen_width / 2)),
                 static_cast<HPDF_REAL>(Pt((r.bottom - r.top) / 2 - shape.pen_width / 2)));
    if (item.flags & kIfHollowBrush) pdf_.closePathStroke(page_);
    else pdf_.closePathFillStroke(page_);
  }

  void DrawPolygon(const PolygonData& polygon) {
    // Taking the first point of an empty list would be undefined.
    if (polygon.points.empty()) return;
    SetLineWidth(polygon.shape.pen_width);
    SetStroke(polygon.shape.pen_colour);
    SetFill(polygon.shape.brush_colour);
    const platform::Point& first = polygon.points.front();
    pdf_.moveTo(page_, static_cast<HPDF_REAL>(X(first.x)), static_cast<HPDF_REAL>(Top(first.y)));
    for (size_t i = 1; i < polygon.points.size(); ++i) {
      const platform::Point& p = polygon.points[i];
      pdf_.lineTo(page_, static_cast<HPDF_REAL>(X(p.x)), static_cast<HPDF_REAL>(Top(p.y)));
    }
    // The fill closes itself, but the stroke follows just the points given; a closing edge is
    // drawn when the last point repeats the first.
    pdf_.fillStroke(page_);
  }

  // The item's size, or what the picture's own size completes of it.
  void DrawPicture(HPDF_Image image, const TwidRect& r, int32_t own_width, int32_t own_height) {
    if (!image) return;
    // Sixty-four bits keep the products below from overflowing.
    int64_t width = int64_t{r.right} - r.left, height = int64_t{r.bottom} - r.top;
    if (width == 0 && height == 0) {
      width = own_width;
      height = own_height;
    } else if (width == 0 && own_height > 0) {
      // A height of 600 with an own size of 200 by 100 gives a width of 600 * 200 / 100 = 1200.
      // The test for a nonzero own height guards the division.
      width = height * own_width / own_height;
    } else if (height == 0 && own_width > 0) {
      height = width * own_height / own_width;
    }
    // The library places a picture by its lower left corner, hence top plus height. Both sides go
    // through X, so one scale applies and the proportions stay.
    pdf_.drawImage(page_, image, static_cast<HPDF_REAL>(X(r.left)),
                   static_cast<HPDF_REAL>(Y(static_cast<double>(r.top) + height - offset_)),
                   static_cast<HPDF_REAL>(X(width)), static_cast<HPDF_REAL>(X(height)));
  }

  void DrawBitmap(const DisplayItem& item, BitmapEntry* entry) {
    if (!entry) return;
    // Held while the entry's name and image size are read and the PNG is loaded.
    std::lock_guard<std::mutex> lock(entry->mutex);
    if (std::optional<std::string> png = PngOfBitmap(entry->name))
      DrawPicture(pdf_.loadPngFile(doc_, png->c_str()), item.rect, entry->image.width(), entry->image.height());
  }

  void DrawPixels(const DisplayItem& item, const platform::Bitmap& pixels) {
    std::vector<uint8_t> png = pixels.EncodePng();
    // No encoded bytes means no picture, and the document goes on.
    if (png.empty()) return;
    HPDF_Image image = pdf_.loadPngMemory(doc_, png.data(), static_cast<HPDF_UINT>(png.size()));
    DrawPicture(image, item.rect, pixels.width(), pixels.height());
  }

  const PdfLibrary& pdf_;
  HPDF_Doc doc_;
  const LibraryError& error_;
  OWindow* w_;
  int32_t scaling_;
  int32_t width_, height_;
  HPDF_Page page_ = nullptr;
  // Zero until the first AddPage, so nothing can be placed before it.
  double page_width_ = 0, page_height_ = 0;
  // Twids from the window's top to the top of the current PDF page, in whole page heights.
  int64_t offset_ = 0;
  std::map<std::string, HPDF_Font> files_;
  std::map<ConsCell*, HPDF_Font> fonts_;
  HPDF_Font default_font_ = nullptr;
  HPDF_Font font_ = nullptr;
  double size_ = 8 * 0.91;
};

// Writes beside the target and renames, so a failed or interrupted save leaves any earlier
// file of that name whole.
bool SaveDocument(const PdfLibrary& pdf, HPDF_Doc doc, const std::string& path) {
  // In the target's own folder, because rename works only within one file system; the process
  // number keeps two processes from sharing a part file.
  std::string part = path + ".part" + std::to_string(getpid());
  if (pdf.saveToFile(doc, part.c_str()) == HPDF_OK && std::rename(part.c_str(), path.c_str()) == 0) return true;
  std::remove(part.c_str());
  return false;
}

}  // namespace

int32_t WritePdf(OWindow* w, const std::string& name, int32_t scaling) {
  const PdfLibrary* pdf = LoadPdfLibrary();
  // The library keeps this address from newDocument on, so the record must outlive the document.
  LibraryError error;
  // A library that could not be loaded ends in the same box as a document that could not be made.
  HPDF_Doc doc = pdf ? pdf->newDocument(RecordLibraryError, &error) : nullptr;
  if (!doc) {
    ShowErrorBox(w, "error: cannot create PdfDoc object\n");
    return 1;
  }
  if (std::optional<std::string> path = platform::MapPath(name)) {
    // Covers the walk and the save, and ends with this block, so the error box below does not wait
    // with the lock held.
    DisplayLock lock(w);
    PdfWriter writer(*pdf, doc, error, w, scaling);
    writer.SetInformation(name);
    writer.AddPage();
    writer.LoadFonts(PdfFontsFolder());
    writer.WriteItems();
    // Nothing is saved after a failure. The general file error is recorded only when the library
    // has not named one itself, as when the rename fails.
    if (!writer.Failed() && !SaveDocument(*pdf, doc, *path) && error.number == HPDF_OK)
      RecordLibraryError(HPDF_FILE_IO_ERROR, errno, &error);
    // Picks up an error that shows in the library's status but did not reach the handler.
    if (error.number == HPDF_OK && writer.Failed()) RecordLibraryError(pdf->getError(doc), 0, &error);
  } else {
    RecordLibraryError(HPDF_FILE_OPEN_ERROR, ENOENT, &error);
  }
  pdf->free(doc);
  if (error.number == HPDF_OK) return 0;
  char text[80];
  // The casts match the formats, as the library's status type is wider than unsigned on 64-bit
  // Linux.
  std::snprintf(text, sizeof text, "ERROR: error_no=%04X, detail_no=%u\n", static_cast<unsigned>(error.number),
                static_cast<unsigned>(error.detail));
  ShowErrorBox(w, text);
  return 1;
}

RV SavePdfNode(Operand* operand, Operand*) {
  auto [arguments, name, scaling] = Arguments<STRING_RV, REF_RV>(operand, "savepdf");
  // The script gets WritePdf's 0 or 1 as an integer.
  return MakeInteger(WritePdf(DrawingWindow(), std::string(name.data()), scaling));
}
