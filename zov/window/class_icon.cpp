// The class icon, kept for windows made after it was set.
#include "zov/window/class_icon.h"

#include <mutex>

#include "zov/window/windows.h"

namespace {

std::mutex class_icon_lock;
platform::Bitmap class_icon;

}  // namespace

void SetOWindowClassIcon(const platform::Bitmap& icon) {
  {
    std::lock_guard<std::mutex> lock(class_icon_lock);
    class_icon = icon.Copy();
  }
  for (OWindow* w = FirstOWindow(); w; w = w->next) {
    if (w->surface) w->surface->SetIcon(icon);
  }
}

void ShowOWindowClassIcon(OWindow* w) {
  std::lock_guard<std::mutex> lock(class_icon_lock);
  if (!class_icon.IsEmpty() && w->surface) w->surface->SetIcon(class_icon);
}
