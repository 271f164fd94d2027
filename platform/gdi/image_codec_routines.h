// The routines of the PNG, JPEG, GIF and TIFF libraries that the picture readers and
// writers call, as a table filled when the first picture is read or written
// (graphics_library.cpp). The readers include image_codec_library.h, which sends the
// libraries' own names through this table.
#pragma once
#include <gif_lib.h>
#include <png.h>
#include <tiffio.h>

#include <cstddef>
#include <cstdio>

// jpeglib.h leans on size_t and FILE being declared before it.
#include <jpeglib.h>
#include <jerror.h>

#include "platform/gdi/library_table.h"

#define TARVO_PNG_ROUTINES(ROUTINE) \
  ROUTINE(png_image_begin_read_from_memory) \
  ROUTINE(png_image_finish_read) \
  ROUTINE(png_image_free) \
  ROUTINE(png_image_write_to_memory)

#define TARVO_JPEG_ROUTINES(ROUTINE) \
  ROUTINE(jpeg_CreateCompress) \
  ROUTINE(jpeg_CreateDecompress) \
  ROUTINE(jpeg_destroy_compress) \
  ROUTINE(jpeg_destroy_decompress) \
  ROUTINE(jpeg_finish_compress) \
  ROUTINE(jpeg_finish_decompress) \
  ROUTINE(jpeg_mem_dest) \
  ROUTINE(jpeg_mem_src) \
  ROUTINE(jpeg_read_header) \
  ROUTINE(jpeg_read_scanlines) \
  ROUTINE(jpeg_set_defaults) \
  ROUTINE(jpeg_set_quality) \
  ROUTINE(jpeg_start_compress) \
  ROUTINE(jpeg_start_decompress) \
  ROUTINE(jpeg_std_error) \
  ROUTINE(jpeg_write_scanlines)

#define TARVO_GIF_ROUTINES(ROUTINE) \
  ROUTINE(DGifCloseFile) \
  ROUTINE(DGifExtensionToGCB) \
  ROUTINE(DGifGetExtension) \
  ROUTINE(DGifGetExtensionNext) \
  ROUTINE(DGifGetImageDesc) \
  ROUTINE(DGifGetLine) \
  ROUTINE(DGifGetRecordType) \
  ROUTINE(DGifOpen)

#define TARVO_TIFF_ROUTINES(ROUTINE) \
  ROUTINE(TIFFClientOpenExt) \
  ROUTINE(TIFFClose) \
  ROUTINE(TIFFGetField) \
  ROUTINE(TIFFOpenOptionsAlloc) \
  ROUTINE(TIFFOpenOptionsFree) \
  ROUTINE(TIFFOpenOptionsSetErrorHandlerExtR) \
  ROUTINE(TIFFOpenOptionsSetMaxSingleMemAlloc) \
  ROUTINE(TIFFOpenOptionsSetWarningHandlerExtR) \
  ROUTINE(TIFFRGBAImageOK) \
  ROUTINE(TIFFReadRGBAImageOriented)

namespace platform {

struct ImageCodecRoutines {
  TARVO_PNG_ROUTINES(TARVO_ROUTINE_POINTER)
  TARVO_JPEG_ROUTINES(TARVO_ROUTINE_POINTER)
  TARVO_GIF_ROUTINES(TARVO_ROUTINE_POINTER)
  TARVO_TIFF_ROUTINES(TARVO_ROUTINE_POINTER)
};

template <>
const ImageCodecRoutines& LibraryTable<ImageCodecRoutines>::Load();

inline const ImageCodecRoutines& ImageCodecs() { return LibraryTable<ImageCodecRoutines>::Get(); }

}  // namespace platform
