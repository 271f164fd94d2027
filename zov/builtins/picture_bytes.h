// Picture files changed or measured on their bytes, for image values: a BMP turned a
// quarter turn or given one pixel, and the size a PNG or GIF header gives. Every position is
// checked against the layout the headers give, and the headers against the bytes' length.
#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/gdi/types.h"

// The BMP turned a quarter turn, clockwise as it shows: source pixel (x, y), rows as stored
// from the bottom, goes to column y of stored row W - 1 - x. The headers and colour table
// are kept, with width and height exchanged and the file size (and an image size that is
// not 0) following the new rows; 16-bit pixels are not turned (their rows are left zero).
// Nothing for a damaged or top-down BMP.
std::optional<std::vector<uint8_t>> RotatedBmp(std::span<const uint8_t> bytes);

// Sets pixel (x, y), y counting stored rows from the bottom, of a 24-bit BMP; false, changing
// nothing, for another depth, a damaged BMP or a pixel outside it.
bool SetBmpPixel(std::span<uint8_t> bytes, int32_t x, int32_t y, platform::Colour colour);

// The size in pixels a PNG's header chunk or a GIF's logical screen gives (the format is
// the picture library's number); false for bytes too short to hold it or that are not such
// a file.
bool HeaderPictureSize(int32_t format, std::span<const uint8_t> bytes, int32_t& width, int32_t& height);
