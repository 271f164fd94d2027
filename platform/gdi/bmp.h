// The headers of a BMP file: where its rows lie and how they are laid out, checked against
// the file's length, for readers and for code that changes the rows in place.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace platform {

constexpr size_t kBmpFileHeaderSize = 14;
constexpr size_t kBmpInfoHeaderSize = 40;

struct BmpLayout {
  uint32_t pixel_offset;  // where the first stored row starts
  uint32_t header_size;   // of the information header
  int32_t width;
  int32_t height;         // rows, whichever way they are stored
  bool top_down;          // the height field is negative: the first stored row is the top
  uint32_t bits;          // per pixel: 1, 4, 8, 16, 24 or 32
  uint32_t compression;   // none, or bit-field masks
  uint32_t used_colours;
  size_t row_size;        // bytes per stored row, padded to a multiple of 4
};

// The layout of an uncompressed BMP file whose headers, and every row of whose pixels,
// lie inside the bytes; nothing for anything else.
std::optional<BmpLayout> ReadBmpLayout(std::span<const uint8_t> bytes);

}  // namespace platform
