// The selected bitmap and drawing items straight onto a device.
#include "zov/window/drawing_device.h"

#include <memory>
#include <utility>

#include "zov/window/display_list.h"
#include "zov/window/paint.h"

namespace {

// The bitmap a script draws into: one at a time, whatever window selected it.
struct SelectedBitmap {
  platform::Bitmap pixels;
  platform::DeviceContext dc{pixels};
  DrawingDevice device{&dc, 0, 0};

  explicit SelectedBitmap(platform::Bitmap p) : pixels(std::move(p)) {}
};

std::unique_ptr<SelectedBitmap> selected;

void DropSelectedBitmap() {
  if (!selected) return;
  ForgetDrawingDevice(&selected->device);
  selected.reset();
}

}  // namespace

void DrawItemOnDevice(const DrawingDevice& device, OWindow* w, DisplayItem* item) {
  bool at_600 = w->flags2 & kWf2PrintAt600;
  w->print_dpi_x = at_600 ? 600 : device.dpi_x;
  w->print_dpi_y = at_600 ? 600 : device.dpi_y;
  PaintItem(item, w, *device.dc, kPageConverters);
  FreeItem(w, item);
}

void SelectBitmapDevice(OWindow* w, const platform::Bitmap& pixels) {
  DropSelectedBitmap();
  // A device of the window's kind has no transparency: see-through parts come out white.
  selected = std::make_unique<SelectedBitmap>(pixels.Opaque(0xFFFFFF));
  selected->device.dpi_x = w->dpi_x;
  selected->device.dpi_y = w->dpi_y;
  w->flags3 |= kWf3BitmapSelected;
  SelectOutputDevice(&selected->device);
}

bool BitmapDeviceSelected(const OWindow* w) { return (w->flags3 & kWf3BitmapSelected) && selected; }

platform::Bitmap ReleaseBitmapDevice(OWindow* w) {
  w->flags3 &= ~kWf3BitmapSelected;
  if (!selected) return platform::Bitmap();
  // The device holds its own reference to the pixels until it goes.
  platform::Bitmap pixels = std::move(selected->pixels);
  DropSelectedBitmap();
  return pixels;
}
