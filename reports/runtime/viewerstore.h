// What the report viewer holds: the report's output as items (text runs, rectangles and
// bitmaps) placed in twids on an endless sheet and filed by line slot, one slot per 1,200
// twids of height; the fonts the runs use; and the print state that output moves. The
// report thread adds; painting, Find, Save and Print read without a lock, since an item is
// linked (a release store) only once it is complete and readers follow links with acquire.
// Erased items are unlinked but kept, so a reader standing on one still finds its way on.
#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/drawing/bitmap_cache.h"
#include "platform/gdi/fonts.h"

constexpr int32_t kTwidsPerInch = 1200;
constexpr int32_t kScreenDpi = 96;

// Device units and twids: pixels = sign x ((|t| x dpi + 600) / 1200), and back.
int32_t TwidsToPixels(int32_t twids, int32_t dpi);
int32_t PixelsToTwids(int32_t pixels, int32_t dpi);

// A sum of positions, held to the range of an int32.
int32_t AddTwids(int32_t a, int32_t b);

// The slot of a y position: (y + 600) / 1200; positions above the sheet go to slot 0.
int32_t SlotOf(int32_t y);

constexpr int32_t kRectangleKind = -1;
constexpr int32_t kBitmapKind = -2;

struct ViewerItem {
  std::atomic<ViewerItem*> next{nullptr};
  int32_t x = 0;
  int32_t y = 0;
  int32_t kind = 0;  // a font index for a text run, or kRectangleKind, kBitmapKind
  int32_t width = 0;
  int32_t height = 0;
  BitmapEntry* bitmap = nullptr;
  std::string text;
  bool IsText() const { return kind >= 0; }
};

struct ViewerFont {
  std::string face;
  int32_t size = 0;
  // Measured on the screen when the font was added, in twids.
  int32_t lineHeight = 0;
  int32_t averageWidth = 0;
  int32_t internalLeading = 0;
  std::shared_ptr<const platform::Font> screen;
};

// The font a report asks for on a device: height -(size x 0.0138 x dpi) pixels; a printer's
// size 8 is narrowed to a width of height x 10 / 18.
platform::LogFont ViewerLogFont(std::string_view face, int32_t size, int32_t dpi, bool printer);

// A table that grows in chunks whose addresses never change, so a reader needs no lock: an
// entry's chunk is published with release before anything that refers to the entry.
template <typename T, size_t kChunk, size_t kChunks>
class GrowingTable {
 public:
  static constexpr size_t kCapacity = kChunk * kChunks;
  GrowingTable() = default;
  ~GrowingTable() {
    for (auto& chunk : chunks_) delete[] chunk.load(std::memory_order_relaxed);
  }
  GrowingTable(const GrowingTable&) = delete;
  GrowingTable& operator=(const GrowingTable&) = delete;
  // The writer's entry, its chunk made on first use.
  T& At(size_t index) {
    std::atomic<T*>& chunk = chunks_[index / kChunk];
    T* entries = chunk.load(std::memory_order_relaxed);
    if (!entries) {
      entries = new T[kChunk]();
      chunk.store(entries, std::memory_order_release);
    }
    return entries[index % kChunk];
  }
  // A reader's entry; null when its chunk was never made.
  const T* Find(size_t index) const {
    if (index >= kCapacity) return nullptr;
    const T* entries = chunks_[index / kChunk].load(std::memory_order_acquire);
    return entries ? &entries[index % kChunk] : nullptr;
  }

 private:
  std::array<std::atomic<T*>, kChunks> chunks_{};
};

class ViewerStore {
 public:
  ViewerStore();
  ~ViewerStore();
  ViewerStore(const ViewerStore&) = delete;
  ViewerStore& operator=(const ViewerStore&) = delete;

  // Told of every item added (to show it) and of every erase (to repaint), on the report
  // thread.
  void OnItemAdded(std::function<void(const ViewerItem&)> added) { added_ = std::move(added); }
  void OnErased(std::function<void()> erased) { erased_ = std::move(erased); }

  // Output, on the report thread. A byte: carriage return, line feed and form feed move
  // the position; ESC starts a command line, which is not shown, up to its line feed; any
  // other byte joins the pending run, which printing never moves.
  void Char(uint8_t byte);
  void Coord(int32_t x, int32_t y);
  void Rect(int32_t width, int32_t height);
  void Bitmap(const std::string& file, int32_t width, int32_t height);
  void Font(std::string_view face, int32_t size);
  void Page(int32_t width, int32_t height);
  // The pending run becomes an item where it was printed.
  void EndRun();
  // Removes the items whose top left corner lies from the current position to (right,
  // bottom).
  void Erase(int32_t right, int32_t bottom);

  // Queries of report code, on the report thread.
  int32_t X() const { return x_; }
  int32_t Y() const { return y_; }
  const ViewerFont& CurrentFont() const { return *FontAt(font_); }
  int32_t TextWidth(std::string_view text) const;

  // Any thread.
  int32_t PageWidth() const { return pageWidth_.load(std::memory_order_relaxed); }
  int32_t PageHeight() const { return pageHeight_.load(std::memory_order_relaxed); }
  int32_t Lowest() const { return lowest_.load(std::memory_order_relaxed); }
  int32_t Rightmost() const { return rightmost_.load(std::memory_order_relaxed); }
  // The page of the lowest printed position, from 1.
  int32_t PageCount() const;
  // The top of the page that holds the lowest printed position.
  int32_t LastPageTop() const;
  // The first item of a slot, and the highest slot that was ever given one.
  ViewerItem* First(int32_t slot) const;
  int32_t LastSlot() const { return lastSlot_.load(std::memory_order_acquire); }
  const ViewerFont* FontAt(int32_t index) const;

 private:
  struct Slot {
    std::atomic<ViewerItem*> head{nullptr};
    ViewerItem* tail = nullptr;  // report thread only
  };
  // Slots down to the lowest position an int32 can give; fonts by the million.
  static constexpr size_t kSlotChunk = 1024;
  static constexpr size_t kSlots = (static_cast<size_t>(INT32_MAX) + 600) / kTwidsPerInch + 1;
  static constexpr size_t kFontChunk = 256;

  void Move(int32_t x, int32_t y);
  void Grow(int32_t x, int32_t y);
  void AddText();
  // An item at the run start, its size the distance to the current position.
  ViewerItem* NewItem(int32_t kind);
  void Append(ViewerItem* item);
  int32_t AddFont(std::string_view face, int32_t size);

  GrowingTable<Slot, kSlotChunk, (kSlots + kSlotChunk - 1) / kSlotChunk> slots_;
  GrowingTable<ViewerFont, kFontChunk, 4096> fonts_;
  std::unordered_map<std::string, int32_t> fontIndex_;
  int32_t fontCount_ = 0;
  std::vector<std::unique_ptr<ViewerItem>> retired_;

  int32_t x_ = 0;
  int32_t y_ = 0;
  int32_t runX_ = 0;
  int32_t runY_ = 0;
  std::string pending_;
  bool firstMove_ = true;
  bool inCommand_ = false;
  std::atomic<int32_t> font_{0};
  std::atomic<int32_t> pageWidth_{9900};
  std::atomic<int32_t> pageHeight_{14025};
  std::atomic<int32_t> lowest_{0};
  std::atomic<int32_t> rightmost_{0};
  std::atomic<int32_t> lastSlot_{-1};
  std::function<void(const ViewerItem&)> added_;
  std::function<void()> erased_;
};
