// JPEG files through libjpeg: baseline and progressive, grey, colour and CMYK, read into
// and written from bitmaps. libjpeg reports a damaged file by calling its error routine,
// which must not return: it jumps back to the function that started the work, and only
// plain C structures and memory reached through references live across that jump.
#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/base/lasterror.h"
#include "platform/gdi/bitmap.h"
#include "platform/gdi/graphics_library.h"
#include "platform/gdi/image_codec_library.h"

namespace platform {
namespace {

struct JpegErrors {
  jpeg_error_mgr manager;
  jmp_buf jump;
};

[[noreturn]] void JumpBack(j_common_ptr info) { longjmp(reinterpret_cast<JpegErrors*>(info->err)->jump, 1); }

// Warnings are not written anywhere. A file that ends before its picture does is refused,
// not padded: a few bytes could otherwise claim tens of millions of pixels and keep the
// reader filling them.
void Silence(j_common_ptr) {}
void RefuseEarlyEnd(j_common_ptr info, int level) {
  if (level < 0 && info->err->msg_code == JWRN_JPEG_EOF) JumpBack(info);
}

void UseErrors(JpegErrors& errors) {
  jpeg_std_error(&errors.manager);
  errors.manager.error_exit = JumpBack;
  errors.manager.emit_message = RefuseEarlyEnd;
  errors.manager.output_message = Silence;
}

// A CMYK row to cairo's pixel words. Files written by Adobe's programs store the inks
// inverted.
void CmykToPixels(const uint8_t* cmyk, uint32_t* out, int32_t width, bool inverted) {
  for (int32_t x = 0; x < width; ++x, cmyk += 4) {
    uint32_t c = cmyk[0], m = cmyk[1], y = cmyk[2], k = cmyk[3];
    if (!inverted) c = 255 - c, m = 255 - m, y = 255 - y, k = 255 - k;
    out[x] = 0xFF000000u | ((c * k / 255) << 16) | ((m * k / 255) << 8) | (y * k / 255);
  }
}

bool DecodeInto(std::span<const uint8_t> bytes, Bitmap& out, std::vector<uint8_t>& cmyk_row) {
  jpeg_decompress_struct info;
  JpegErrors errors;
  info.err = &errors.manager;
  UseErrors(errors);
  if (setjmp(errors.jump)) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, bytes.data(), bytes.size());
  jpeg_read_header(&info, TRUE);
  if (int64_t{info.image_width} * info.image_height > kMaxBitmapPixels) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
  // Cairo's pixel words lie in memory as blue, green, red and a fourth byte.
  info.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRX;
  jpeg_start_decompress(&info);
  int32_t width = static_cast<int32_t>(info.output_width);
  out = Bitmap(width, static_cast<int32_t>(info.output_height));
  if (out.IsEmpty()) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  if (cmyk) cmyk_row.resize(static_cast<size_t>(width) * 4);
  cairo_surface_flush(out.surface());
  while (info.output_scanline < info.output_height) {
    uint32_t* row = out.Row(static_cast<int32_t>(info.output_scanline));
    JSAMPROW target = cmyk ? cmyk_row.data() : reinterpret_cast<JSAMPROW>(row);
    jpeg_read_scanlines(&info, &target, 1);
    if (cmyk) CmykToPixels(cmyk_row.data(), row, width, info.saw_Adobe_marker);
  }
  cairo_surface_mark_dirty(out.surface());
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return true;
}

bool EncodeInto(const Bitmap& bitmap, int32_t quality, unsigned char*& buffer, unsigned long& size) {
  jpeg_compress_struct info;
  JpegErrors errors;
  info.err = &errors.manager;
  UseErrors(errors);
  if (setjmp(errors.jump)) {
    jpeg_destroy_compress(&info);
    return false;
  }
  jpeg_create_compress(&info);
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = static_cast<JDIMENSION>(bitmap.width());
  info.image_height = static_cast<JDIMENSION>(bitmap.height());
  info.input_components = 4;
  info.in_color_space = JCS_EXT_BGRX;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality, TRUE);
  // Colour at full resolution: forms, drawings and text have sharp coloured edges.
  for (int i = 0; i < info.num_components; ++i) info.comp_info[i].h_samp_factor = info.comp_info[i].v_samp_factor = 1;
  jpeg_start_compress(&info, TRUE);
  cairo_surface_flush(bitmap.surface());
  while (info.next_scanline < info.image_height) {
    auto row = reinterpret_cast<JSAMPROW>(const_cast<uint32_t*>(bitmap.Row(static_cast<int32_t>(info.next_scanline))));
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  return true;
}

}  // namespace

Bitmap Bitmap::DecodeJpeg(std::span<const uint8_t> bytes) {
  Bitmap out;
  std::vector<uint8_t> cmyk_row;
  if (!DecodeInto(bytes, out, cmyk_row)) {
    SetLastError(kErrorInvalidData);
    return Bitmap();
  }
  SetLastError(kErrorSuccess);
  return out;
}

std::vector<uint8_t> Bitmap::EncodeJpeg(int32_t quality) const {
  if (IsEmpty()) return {};
  // Transparent parts are laid on white, as on paper.
  Bitmap flattened;
  if (HasAlpha()) flattened = Opaque(0xFFFFFF);
  const Bitmap& opaque = HasAlpha() ? flattened : *this;
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  bool encoded = EncodeInto(opaque, quality, buffer, size);
  std::vector<uint8_t> out;
  if (encoded) out.assign(buffer, buffer + size);
  std::free(buffer);
  return out;
}

}  // namespace platform
