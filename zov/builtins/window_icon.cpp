// icon "file.ico": loads the icon file at the default icon size and makes it the class icon
// of the current window; answers "" or the error name of why the file could not be loaded.
#include "zov/builtins/window_icon.h"

#include <vector>

#include "common/failure.h"
#include "platform/base/lasterror.h"
#include "platform/files/file.h"
#include "platform/gdi/icon.h"
#include "zov/builtins/builtin_arguments.h"
#include "zov/builtins/graphic_values.h"
#include "zov/window/class_icon.h"

namespace {

// Icon files are small; anything larger is not one.
constexpr int64_t kMaxIconFileSize = 16 << 20;

}  // namespace

bool ReadIconFile(const std::string& path, std::vector<uint8_t>& bytes) {
  platform::FileHandle file =
      platform::OpenFile(path, platform::kGenericRead, platform::kShareRead, platform::kOpenExisting);
  if (file == platform::kInvalidFile) return false;
  int64_t size = platform::FileSize(file);
  bool ok = size >= 0 && size <= kMaxIconFileSize;
  if (ok) {
    bytes.resize(static_cast<size_t>(size));
    uint32_t done = 0;
    ok = platform::ReadFile(file, bytes.data(), static_cast<uint32_t>(size), &done);
    bytes.resize(done);
  }
  platform::CloseFile(file);
  if (!ok && size > kMaxIconFileSize) platform::SetLastError(platform::kErrorInvalidData);
  return ok;
}

RV IconNode(Operand* operand, Operand*) {
  std::string path = StringArgument(operand, "icon requires string");
  std::vector<uint8_t> bytes;
  if (!ReadIconFile(path, bytes)) return MakeString(LastErrorName());
  platform::Bitmap icon = platform::DecodeIcon(bytes);
  if (icon.IsEmpty()) return MakeString(LastErrorName());
  // Requests to a window go under its ready semaphore once its thread has made it.
  OWindow* w = DrawingWindow();
  if (w->hwnd) platform::WaitFor(w->ready, platform::kInfinite);
  SetOWindowClassIcon(icon);
  if (w->hwnd) w->ready.Release();
  return MakeString("");
}
