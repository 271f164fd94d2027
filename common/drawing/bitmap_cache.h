// The bitmap cache: BMP files loaded once per process and remembered by file name, drawn
// scaled by the window threads while the interpreter or report thread may load more. The
// interpreter's windows and the report viewer share it.
#pragma once
#include <cstdint>
#include <mutex>
#include <string>

#include "platform/gdi/bitmap.h"
#include "platform/gdi/dc.h"

struct BitmapEntry {
  BitmapEntry* next = nullptr;  // the cache is a list, newest first
  std::string name;             // the name it was loaded by; no two entries share one
  std::mutex mutex;             // held while drawing or measuring the image
  platform::Bitmap image;
};

// The entry of that file name, loading the file the first time; null (with the last error
// set) when the file cannot be loaded, and then nothing is cached. Entries last as long as
// the process.
BitmapEntry* LoadBitmapCached(const std::string& name);

// Draws the image ANDed onto the device at (x, y) in device units. A missing size is
// completed from the image: both 0 its own size, one 0 the size keeping its aspect ratio.
// A null entry draws nothing.
void DrawBitmap(BitmapEntry* entry, platform::DeviceContext& dc, int32_t x, int32_t y, int32_t width,
                int32_t height);

// The width and height an image takes for a requested size, completed as DrawBitmap does;
// 1200 for a null entry.
int32_t BitmapWidth(BitmapEntry* entry, int32_t width, int32_t height);
int32_t BitmapHeight(BitmapEntry* entry, int32_t width, int32_t height);
