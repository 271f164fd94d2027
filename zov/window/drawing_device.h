// Drawing devices: while the output has one, every adder draws its item into the device at
// once, with the printing converters, and keeps nothing in the display list. A bitmap
// selected as the output is such a device: the script draws into a picture and takes the
// picture back when it selects the window again.
#pragma once
#include <cstdint>

#include "platform/gdi/dc.h"
#include "zov/core/output.h"
#include "zov/window/owindow.h"

struct DisplayItem;

struct DrawingDevice {
  platform::DeviceContext* dc;
  int32_t dpi_x, dpi_y;  // the device's resolution
};

// Paints the item on the device and frees it. The window prints at the device's resolution
// (600 dots per inch when its flags ask for that).
void DrawItemOnDevice(const DrawingDevice& device, OWindow* w, DisplayItem* item);

// Makes a copy of the pixels the output's drawing device, at the window's resolution, and
// marks the window; a bitmap selected before is dropped.
void SelectBitmapDevice(OWindow* w, const platform::Bitmap& pixels);
bool BitmapDeviceSelected(const OWindow* w);
// The selected bitmap's pixels as drawn; the bitmap is released and the mark cleared.
platform::Bitmap ReleaseBitmapDevice(OWindow* w);
