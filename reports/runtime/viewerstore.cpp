// The viewer's items, fonts and print state, and how output builds them.
#include "reports/runtime/viewerstore.h"

#include <algorithm>
#include <cstdlib>

#include "common/failure.h"
#include "platform/base/arith.h"
#include "platform/base/cp1252.h"

namespace {

// Turns report bytes and layout calls into positioned items. Char gathers printable bytes into one
// pending run, which a change of position or font, a shape or EndRun files through AddText. Append
// links the finished item at the end of its slot's list with a release store, so readers on other
// threads can follow the links without a lock; this relies on a single writing thread. Erase
// unlinks items but keeps them in retired_ until the store is destroyed.
constexpr char kFirstFace[] = "Courier New";
constexpr int32_t kFirstSize = 8;
constexpr int32_t kPrinterNarrowSize = 8;
constexpr uint8_t kEscape = 27;

int32_t Clamp(int64_t value) { return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX)); }

int32_t Measure(const std::shared_ptr<const platform::Font>& font, std::string_view text) {
  return font ? PixelsToTwids(font->MeasureUtf8(platform::Cp1252ToUtf8(text)), kScreenDpi) : 0;
}

}  // namespace

int32_t TwidsToPixels(int32_t twids, int32_t dpi) {
  // Rounding the magnitude keeps both signs symmetric: at 96 dpi, 7 twids give 1 pixel and -7 give
  // -1, while 6 give 0. The 64-bit type also holds the magnitude of INT32_MIN.
  int64_t magnitude = (std::llabs(int64_t{twids}) * dpi + kTwidsPerInch / 2) / kTwidsPerInch;
  return Clamp(twids < 0 ? -magnitude : magnitude);
}

int32_t PixelsToTwids(int32_t pixels, int32_t dpi) {
  int64_t magnitude = (std::llabs(int64_t{pixels}) * kTwidsPerInch + dpi / 2) / dpi;
  return Clamp(pixels < 0 ? -magnitude : magnitude);
}

int32_t AddTwids(int32_t a, int32_t b) { return Clamp(int64_t{a} + b); }

// Slots are centred on multiples of 1,200: y 599 is in slot 0, and 600 to 1799 are in slot 1. The
// sum is 64-bit because y + 600 can exceed an int32.
int32_t SlotOf(int32_t y) { return y < 0 ? 0 : static_cast<int32_t>((int64_t{y} + 600) / kTwidsPerInch); }

platform::LogFont ViewerLogFont(std::string_view face, int32_t size, int32_t dpi, bool printer) {
  platform::LogFont font;
  font.height = -DoubleToInt32(size * 0.0138 * dpi);
  if (printer && size == kPrinterNarrowSize) font.width = -font.height * 10 / 18;
  font.weight = platform::kFwNormal;
  font.face = std::string(face);
  return font;
}

// Adding a font here gives index 0 an entry, so CurrentFont can dereference FontAt before the
// report chooses a font.
ViewerStore::ViewerStore() { font_ = AddFont(kFirstFace, kFirstSize); }

ViewerStore::~ViewerStore() {
  for (int32_t slot = 0; slot <= LastSlot(); ++slot) {
    for (ViewerItem* item = First(slot); item;) {
      ViewerItem* next = item->next.load(std::memory_order_relaxed);
      delete item;
      item = next;
    }
  }
}

void ViewerStore::Char(uint8_t byte) {
  if (inCommand_) {
    // The line feed that ends a command is swallowed with it and does not move the position.
    inCommand_ = byte != '\n';
    return;
  }
  switch (byte) {
    case '\r':
      return Coord(0, y_);
    case '\n':
      return Coord(x_, AddTwids(y_, CurrentFont().lineHeight));
    case '\f': {
      int64_t height = PageHeight();
      // Goes to the next page top even from a page top: with a height of 14025, y 14025 and y
      // 15000 both lead to 28050.
      return Coord(0, Clamp((y_ / height + 1) * height));
    }
    case kEscape:
      inCommand_ = true;
      return;
    default:
      pending_ += static_cast<char>(byte);
      runX_ = x_;
      runY_ = y_;
  }
}

void ViewerStore::Move(int32_t x, int32_t y) {
  runX_ = x_;
  runY_ = y_;
  x_ = x;
  y_ = y;
  Grow(x, y);
  if (firstMove_) {
    firstMove_ = false;
    runX_ = x;
    runY_ = y;
  }
}

void ViewerStore::Coord(int32_t x, int32_t y) {
  int32_t oldX = x_, oldY = y_;
  Move(x, y);
  // A move to the same position leaves the run open, so the bytes before and after it share one
  // item.
  if (!pending_.empty() && (x != oldX || y != oldY)) AddText();
}

void ViewerStore::Rect(int32_t width, int32_t height) {
  // Text printed before the rectangle stays where it was printed.
  EndRun();
  // NewItem takes the size from the distance moved: from (100, 200), a 300 by 50 rectangle leaves
  // the position at (400, 250).
  Move(AddTwids(x_, width), AddTwids(y_, height));
  Append(NewItem(kRectangleKind));
}

void ViewerStore::Bitmap(const std::string& file, int32_t width, int32_t height) {
  EndRun();
  Move(AddTwids(x_, width), AddTwids(y_, height));
  BitmapEntry* entry = LoadBitmapCached(file);
  // The position has already moved, so a picture that cannot be loaded does not shift the layout
  // after it.
  if (!entry) return;
  ViewerItem* item = NewItem(kBitmapKind);
  item->bitmap = entry;
  if (item->width == 0 && item->height == 0) {
    item->width = PixelsToTwids(BitmapWidth(entry, 0, 0), kScreenDpi);
    item->height = PixelsToTwids(BitmapHeight(entry, 0, 0), kScreenDpi);
  } else if (item->width == 0 || item->height == 0) {
    // Both calls need the size as requested, and item->width is overwritten before the second one.
    int32_t w = item->width, h = item->height;
    item->width = BitmapWidth(entry, w, h);
    item->height = BitmapHeight(entry, w, h);
  }
  Append(item);
}

void ViewerStore::Font(std::string_view face, int32_t size) {
  // The NUL keeps face and size apart; without it "Arial1" at 2 and "Arial" at 12 would share a
  // key.
  std::string key = std::string(face) + '\0' + std::to_string(size);
  auto found = fontIndex_.find(key);
  int32_t index = found != fontIndex_.end() ? found->second : -1;
  // An unknown font gives -1, which differs from font_, so the run is filed while font_ still
  // names the font it was printed in.
  if (!pending_.empty() && index != font_) AddText();
  font_ = index >= 0 ? index : AddFont(face, size);
}

int32_t ViewerStore::AddFont(std::string_view face, int32_t size) {
  if (static_cast<size_t>(fontCount_) >= decltype(fonts_)::kCapacity) FatalError("too many fonts in one report");
  ViewerFont& font = fonts_.At(static_cast<size_t>(fontCount_));
  font.face = std::string(face);
  font.size = size;
  font.screen = platform::Font::Create(ViewerLogFont(face, size, kScreenDpi, false));
  if (font.screen) {
    const platform::TextMetrics& metrics = font.screen->metrics();
    font.lineHeight = PixelsToTwids(metrics.height, kScreenDpi);
    font.averageWidth = PixelsToTwids(metrics.average_char_width, kScreenDpi);
    font.internalLeading = PixelsToTwids(metrics.internal_leading, kScreenDpi);
  }
  fontIndex_[std::string(face) + '\0' + std::to_string(size)] = fontCount_;
  return fontCount_++;
}

void ViewerStore::Page(int32_t width, int32_t height) {
  pageWidth_.store(width, std::memory_order_relaxed);
  // A page without height would leave no next page to feed to.
  if (height > 0) pageHeight_.store(height, std::memory_order_relaxed);
}

void ViewerStore::EndRun() {
  if (!pending_.empty()) AddText();
}

void ViewerStore::AddText() {
  ViewerItem* item = NewItem(font_);
  item->text = std::move(pending_);
  // A moved-from string has an unspecified value, so it is emptied explicitly for the next run.
  pending_.clear();
  item->width = TextWidth(item->text);
  item->height = CurrentFont().lineHeight;
  Append(item);
}

ViewerItem* ViewerStore::NewItem(int32_t kind) {
  auto* item = new ViewerItem;
  item->x = runX_;
  item->y = runY_;
  item->kind = kind;
  item->width = Clamp(int64_t{x_} - runX_);
  item->height = Clamp(int64_t{y_} - runY_);
  return item;
}

void ViewerStore::Append(ViewerItem* item) {
  Grow(AddTwids(item->x, item->width), AddTwids(item->y, CurrentFont().lineHeight));
  int32_t index = SlotOf(item->y);
  Slot& slot = slots_.At(static_cast<size_t>(index));
  if (slot.tail) {
    // From this store on, readers may reach the item, so its fields must be final; just its next
    // link changes later.
    slot.tail->next.store(item, std::memory_order_release);
  } else {
    slot.head.store(item, std::memory_order_release);
  }
  slot.tail = item;
  if (index > lastSlot_.load(std::memory_order_relaxed)) lastSlot_.store(index, std::memory_order_release);
  if (added_) added_(*item);
}

void ViewerStore::Grow(int32_t x, int32_t y) {
  if (y > lowest_.load(std::memory_order_relaxed)) lowest_.store(y, std::memory_order_relaxed);
  if (x > rightmost_.load(std::memory_order_relaxed)) rightmost_.store(x, std::memory_order_relaxed);
}

void ViewerStore::Erase(int32_t right, int32_t bottom) {
  int32_t last = std::min(SlotOf(bottom), LastSlot());
  for (int32_t index = SlotOf(y_); index <= last; ++index) {
    Slot& slot = slots_.At(static_cast<size_t>(index));
    ViewerItem* previous = nullptr;
    for (ViewerItem* item = slot.head.load(std::memory_order_relaxed); item;) {
      ViewerItem* next = item->next.load(std::memory_order_relaxed);
      if (item->x >= x_ && item->x <= right && item->y >= y_ && item->y <= bottom) {
        (previous ? previous->next : slot.head).store(next, std::memory_order_release);
        // Without this the next Append would link its item behind the retired one, where a walk
        // from the head would not find it.
        if (slot.tail == item) slot.tail = previous;
        retired_.emplace_back(item);
      } else {
        previous = item;
      }
      item = next;
    }
  }
  if (erased_) erased_();
}

int32_t ViewerStore::TextWidth(std::string_view text) const { return Measure(CurrentFont().screen, text); }

// Counted from the lowest position ever reached, which Erase does not reduce: with a height of
// 14025, 14024 is on page 1 and 14025 on page 2.
int32_t ViewerStore::PageCount() const { return Lowest() / PageHeight() + 1; }

int32_t ViewerStore::LastPageTop() const { return Lowest() / PageHeight() * PageHeight(); }

ViewerItem* ViewerStore::First(int32_t slot) const {
  if (slot < 0) return nullptr;
  const Slot* entry = slots_.Find(static_cast<size_t>(slot));
  return entry ? entry->head.load(std::memory_order_acquire) : nullptr;
}

const ViewerFont* ViewerStore::FontAt(int32_t index) const {
  return index < 0 ? nullptr : fonts_.Find(static_cast<size_t>(index));
}
