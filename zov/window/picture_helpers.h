// Picture helpers shared by painting, the value printer and the tip window: a stretched
// copy that leaves out a key colour, and a picture loaded from a file's bytes in memory.
#pragma once
#include <cstdint>
#include <span>

#include "platform/gdi/dc.h"

// Copies the whole source to (x, y, width, height) of the device so that source pixels of
// the key colour leave the destination unchanged. Answers false, drawing nothing, for a
// size that is not positive or a source without pixels. A picture the picture library
// decoded is a bitmap already, so drawing it keyed by a colour is this same call; one whose
// see-through parts are its alpha is drawn by a plain stretched copy, which shows through.
bool MaskedStretchBlit(platform::DeviceContext& dc, const platform::Bitmap& source, int32_t x, int32_t y,
                       int32_t width, int32_t height, platform::Colour key);

// The picture of a BMP, JPEG or GIF file's bytes, its size in pixels its own; empty when
// the bytes hold none. A picture draws itself whole into a rectangle, through its alpha.
platform::Bitmap LoadPictureFromMemory(std::span<const uint8_t> bytes);
