// Content types by extension, one table row each.
#include "Selvok/contenttypes.h"

#include "Selvok/request.h"

namespace {

// Maps a file's extension to its Content-Type by scanning a fixed table from the top, with
// text/html as the fallback. The views refer to string literals, so a returned type stays valid
// for the whole run.
struct ContentTypeRow {
  std::string_view extension;
  std::string_view type;
};

constexpr ContentTypeRow kContentTypes[] = {
    {".jpg", "image/jpeg"},
    {".jpeg", "image/jpeg"},
    {".gif", "image/gif"},
    {".png", "image/png"},
    {".bmp", "image/x-windows-bmp"},
    {".css", "text/css"},
    {".pdf", "application/pdf"},
    {".mp3", "audio/mpeg"},
    {".mp4", "video/mpeg"},
    {".mpg", "video/mpeg"},
    {".doc", "application/ms-word"},
    {".docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
    {".xls", "application/ms-excel"},
    {".xml", "application/xml"},
    {".xsd", "application/xml"},
    {".exe", "application/octet-stream"},
    {".etr", "application/octet-stream"},
    {".tuple", "application/octet-stream"},
    {".xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
    {".apk", "application/vnd.android.package-archive"},
    {".ico", "image/vnd.microsoft.icon"},
};

}  // namespace

std::string_view ContentTypeOf(std::string_view extension) {
  for (const ContentTypeRow& row : kContentTypes) {
    // The whole extension has to match, dot included: ".PNG" gives image/png, while "png" or
    // ".min.css" falls through to text/html.
    if (EqualIgnoringCase(extension, row.extension)) return row.type;
  }
  return "text/html";
}
