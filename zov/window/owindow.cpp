// Making and freeing the window record's own parts.
#include "zov/window/owindow.h"

#include "zov/window/caches.h"
#include "zov/window/display_list.h"
#include "zov/window/tooltip_table.h"

// Builds a window record with its caches and input queues, and takes it apart again. A new record
// starts with its display lock taken; ReleaseDisplayLock opens it once the window exists.
// FreeCells serves both the destructor, which takes no lock, and FreeDisplayList, which does.
OWindow::OWindow() = default;

namespace {

void FreeCells(OWindow* w) {
  // Cleared first: these would otherwise still point into the items freed below.
  w->selected_text_item = w->hover_item = w->hot_item = nullptr;
  w->focus_field = nullptr;
  for (PageCell* c = w->cells; c;) {
    PageCell* next_cell = c->next;
    for (DisplayItem* i = c->items; i;) {
      DisplayItem* next = i->next;
      FreeItem(w, i);
      i = next;
    }
    delete c;
    c = next_cell;
  }
  w->cells = w->last_cell = nullptr;
}

}  // namespace

OWindow::~OWindow() {
  FreeCells(this);
  if (tooltip_table) AvlDestroy(tooltip_table);
  DeleteProCon(keyboard_queue);
  DeleteProCon(mouse_queue);
  DeleteProCon(command_queue);
}

std::unique_ptr<OWindow> NewOWindowRecord() {
  auto w = std::make_unique<OWindow>();
  w->font_cache = std::make_unique<FontCache>();
  w->brush_cache = std::make_unique<BrushCache>();
  w->brush = w->brush_cache->Get({platform::kBsSolid, 0, 0});
  w->keyboard_queue = CreateProCon();
  w->command_queue = CreateProCon();
  w->mouse_queue = CreateProCon();
  w->start_time = w->end_time = platform::GetLocalTime();
  w->tray.id = kTrayIconId;
  w->tray.callback_message = kMsgTrayNotification;
  w->tray.tip = "Zov Service";
  return w;
}

void ReleaseDisplayLock(OWindow* w) { w->display_lock.Release(); }

void FreeDisplayList(OWindow* w) {
  DisplayLock lock(w);
  FreeCells(w);
}

// The semaphore has one unit and knows no owner, so a thread that takes the lock twice waits for
// ever.
DisplayLock::DisplayLock(OWindow* w) : w_(w) { platform::WaitFor(w->display_lock, platform::kInfinite); }
DisplayLock::~DisplayLock() { w_->display_lock.Release(); }
