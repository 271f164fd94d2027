// The find dialog's searches through the window's text items.
#include "zov/window/find_command.h"

#include <cstring>

#include "platform/window/message_box.h"
#include "platform/window/window.h"
#include "zov/window/caches.h"
#include "zov/window/display_list.h"
#include "zov/window/scrolling.h"
#include "zov/window/twids.h"

namespace {

constexpr size_t kFindTextRoom = 64;

struct Hit {
  DisplayItem* item = nullptr;
  size_t at = 0;
};

size_t Occurrence(const std::string& text, const std::string& pattern, bool match_case) {
  if (!match_case) return FindSubstring(text, pattern);
  const char* found = std::strstr(text.c_str(), pattern.c_str());
  return found ? static_cast<size_t>(found - text.c_str()) : std::string::npos;
}

// The first text item holding the pattern after `after` (from the start when null) in list
// order, cell by cell. Under the display lock.
Hit NextHit(OWindow* w, const DisplayItem* after, const std::string& pattern, bool match_case) {
  bool searching = after == nullptr;
  for (PageCell* cell = w->cells; cell; cell = cell->next) {
    for (DisplayItem* item = cell->items; item; item = item->next) {
      if (!searching) {
        searching = item == after;
        continue;
      }
      if (item->kind != kItemText) continue;
      size_t at = Occurrence(std::get<TextData>(item->data).text, pattern, match_case);
      if (at != std::string::npos) return {item, at};
    }
  }
  return {};
}

// The hit's line stands an inch below the top of the window, with the lines above it for
// context; the view is repainted from the new origin.
void ShowHit(OWindow* w, const TwidRect& rect) {
  int32_t top = TwidsToPixelsY(w, rect.top);
  w->scroll_y = top > w->dpi_y ? top - w->dpi_y : top;
  UpdateVScrollBar(w);
  platform::InvalidateRect(w->hwnd, nullptr, !(w->flags2 & kWf2NoErase));
}

void SearchNext(OWindow* w) {
  const std::string pattern = w->find_request.findWhat;
  const bool match_case = (w->find_request.flags & platform::FR_MATCHCASE) != 0;
  Hit hit;
  TwidRect found;
  {
    DisplayLock lock(w);
    hit = NextHit(w, w->selected_text_item, pattern, match_case);
    w->selected_text_item = hit.item;
    if (hit.item) {
      w->selected_start = static_cast<int32_t>(hit.at);
      w->selected_length = static_cast<int32_t>(pattern.size());
      found = hit.item->rect;
    }
  }
  if (hit.item) {
    ShowHit(w, found);
    return;
  }
  platform::HWND dialog = w->find_dialog.exchange(0);
  if (dialog) platform::DestroyWindow(dialog);
  platform::InvalidateRect(w->hwnd, nullptr, !(w->flags2 & kWf2NoErase));
  platform::MessageBox(w->hwnd, "String not found", "Find . . .                 ", platform::MB_OK);
}

}  // namespace

void OpenFindDialog(OWindow* w) {
  if (w->find_dialog) return;
  w->find_request.owner = w->hwnd;
  w->find_request.flags = platform::FR_HIDEUPDOWN | platform::FR_HIDEWHOLEWORD;
  w->find_request.findWhatLimit = kFindTextRoom;
  w->find_dialog = platform::FindText(&w->find_request);
}

void FindMessage(OWindow* w) {
  if (w->find_request.flags & platform::FR_DIALOGTERM) {
    w->find_dialog = 0;
    return;
  }
  if (w->find_request.flags & platform::FR_FINDNEXT) SearchNext(w);
}
