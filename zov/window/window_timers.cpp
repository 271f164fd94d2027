// The window's timers and the private messages that start and stop them.
#include "zov/window/window_timers.h"

#include <langinfo.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "platform/base/cp1252.h"
#include "platform/processes/thisprocess.h"
#include "platform/window/beep.h"
#include "platform/window/window.h"
#include "zov/core/dates.h"
#include "zov/window/hover.h"
#include "zov/window/input_queues.h"
#include "zov/window/tip_window.h"
#include "zov/window/window_commands.h"
#include "zov/window/win32_numbers.h"

namespace {

constexpr uint32_t kStatusPeriodMs = 1000;
constexpr uint32_t kTickPeriodMs = 100;
constexpr uint32_t kExitPeriodMs = 1000;
constexpr int32_t kSecondsPerDay = 86400;
constexpr int32_t kTipTicks = 50;  // how long a tip stays shown

// Seconds left before the process exits; negative: no countdown.
std::atomic<int32_t> exit_countdown{-1};

// The end of a run sounds two falling notes.
constexpr uint32_t kBeepMs = 200;
constexpr uint32_t kFirstBeepHz = 704;
constexpr uint32_t kSecondBeepHz = 684;

// The user's time format: LC_TIME's as the environment names it, read into a locale of its
// own so that the process's locale stays the C one every other routine relies on.
struct UserTimeFormat {
  locale_t locale;
  std::string format;
  bool utf8;  // the locale's names are UTF-8, the title's text Windows-1252
};

const UserTimeFormat& TheUserTimeFormat() {
  static const UserTimeFormat user = [] {
    // LC_CTYPE too: it names the character set of LC_TIME's names.
    locale_t locale = newlocale(LC_TIME_MASK | LC_CTYPE_MASK, "", static_cast<locale_t>(0));
    if (!locale) locale = newlocale(LC_TIME_MASK | LC_CTYPE_MASK, "C", static_cast<locale_t>(0));
    const char* format = nl_langinfo_l(T_FMT, locale);
    const char* codeset = nl_langinfo_l(CODESET, locale);
    return UserTimeFormat{locale, format && *format ? format : "%H:%M:%S", codeset && !std::strcmp(codeset, "UTF-8")};
  }();
  return user;
}

std::string UserTimeText(const platform::SystemTime& t) {
  const UserTimeFormat& user = TheUserTimeFormat();
  std::string text = TimeOfDayText(user.format, t, user.locale);
  return user.utf8 ? platform::Utf8ToCp1252(text) : text;
}

int32_t SecondOfDay(const platform::SystemTime& t) { return t.hour * 3600 + t.minute * 60 + t.second; }

void StatusTick(OWindow* w) {
  const char* word = " Running at ";
  if (w->finished) {
    word = " Completed at ";
    platform::KillTimer(w->hwnd, kStatusTimer);
    if (!(w->flags & kWfNoBeeps)) {
      platform::Beep(kFirstBeepHz, kBeepMs);
      platform::Beep(kSecondBeepHz, kBeepMs);
    }
  } else {
    w->end_time = platform::GetLocalTime();
  }
  std::string title =
      StatusTitle(w->title, UserTimeText(w->start_time), word, UserTimeText(w->end_time), WindowPageCount(w));
  platform::SetWindowText(w->hwnd, title);
  if (w->surface) w->surface->SetTitle(title);
  if (w->repaint_pending) {
    w->repaint_pending = 0;
    platform::InvalidateRect(w->hwnd, nullptr, true);
  }
  platform::SystemTime now = platform::GetLocalTime();
  std::lock_guard<std::mutex> guard(w->schedule_lock);
  ServeWakeup(w->wakeup, TodayDayNumber(), SecondOfDay(now));
}

// While the script runs: every folder that changed reports its command, and waits for the
// next change, and a tip shown for 50 ticks hides. Once it has finished: the cursor over
// the items.
void HundredMsTick(OWindow* w) {
  if (w->finished) {
    SetFinishedCursor(w);
    return;
  }
  {
    std::lock_guard<std::mutex> guard(w->schedule_lock);
    for (ChangeNotification& n : w->change_notifications) {
      if (!n.watch->Wait(0)) continue;
      platform::PostMessage(w->hwnd, platform::WM_COMMAND, static_cast<uint32_t>(n.command), 0);
      n.watch->Rearm();
    }
  }
  w->ticks = AddInt32(w->ticks, 1);
  if (SubInt32(w->ticks, w->last_move_tick) >= kTipTicks && TipShown(w)) HideTip(w);
}

void ExitTick() {
  int32_t left = exit_countdown.load();
  if (left < 0) return;
  if (left == 0 || exit_countdown.fetch_sub(1) == 1) platform::ExitProcess(kExitCountdownCode);
}

}  // namespace

void StartWindowTimers(OWindow* w) {
  if (w->flags & kWfChild) return;
  if (w->flags & kWfStatusTitle) platform::SetTimer(w->hwnd, kStatusTimer, kStatusPeriodMs);
  platform::SetTimer(w->hwnd, kTickTimer, kTickPeriodMs);
}

void WindowTimer(OWindow* w, uint64_t id) {
  if (w->flags & kWfClosing) return;
  switch (id) {
    case kStatusTimer: StatusTick(w); break;
    case kTickTimer: HundredMsTick(w); break;
    case kExitTimer: ExitTick(); break;
    default:
      platform::PostMessage(w->hwnd, platform::WM_COMMAND, static_cast<uint32_t>(id), 0);
      break;
  }
}

bool TimerMessage(OWindow* w, uint32_t message, platform::WPARAM wParam, platform::LPARAM lParam,
                  platform::LRESULT* result) {
  *result = 0;
  switch (message) {
    case kMsgStartTickTimer:
      if ((w->flags & kWfChild) && !(w->flags & kWfTickTimerStarted)) {
        platform::SetTimer(w->hwnd, kTickTimer, kTickPeriodMs);
        w->flags |= kWfTickTimerStarted;
      }
      return true;
    case kMsgStatusTimer:
      if (!(wParam & kWfStatusTitle)) return true;
      if (w->flags & kWfStatusTitle) platform::SetTimer(w->hwnd, kStatusTimer, kStatusPeriodMs);
      else platform::KillTimer(w->hwnd, kStatusTimer);
      return true;
    case kMsgSetTimer: {
      int32_t period = static_cast<int32_t>(static_cast<uint64_t>(lParam));
      uint64_t id = static_cast<uint32_t>(wParam);
      if (period > 0) platform::SetTimer(w->hwnd, id, static_cast<uint32_t>(period));
      else platform::KillTimer(w->hwnd, id);
      return true;
    }
    case kMsgClearResizeSignal:
      ClearResizeSignal(w);
      return true;
    default:
      return false;
  }
}

void SetExitCountdown(OWindow* w, int32_t seconds) {
  exit_countdown.store(seconds);
  platform::SendMessage(w->hwnd, kMsgSetTimer, kExitTimer, seconds >= 0 ? kExitPeriodMs : 0);
}

int32_t ExitCountdown() { return exit_countdown.load(); }

void SetScriptTimer(OWindow* w, int32_t id, int32_t period_ms) {
  platform::SendMessage(w->hwnd, kMsgSetTimer, static_cast<uint32_t>(id), period_ms);
}

void ScheduleWakeup(OWindow* w, std::function<void()> release, int32_t day, int32_t second, int32_t day_step,
                    int32_t second_step) {
  std::lock_guard<std::mutex> guard(w->schedule_lock);
  w->wakeup = WakeupSchedule{std::move(release), day, second, day_step, second_step};
}

void ServeWakeup(WakeupSchedule& schedule, int32_t today, int32_t second_of_day) {
  if (schedule.day < 0 || schedule.second < 0 || !schedule.release) return;
  // The moment is compared as (day, second), so a schedule whose step carried it into the
  // next day is due there and not only once the clock passes its second again.
  bool due = today > schedule.day || (today == schedule.day && second_of_day >= schedule.second);
  if (!due) return;
  schedule.day = AddInt32(schedule.day, schedule.day_step);
  schedule.second = AddInt32(schedule.second, schedule.second_step);
  if (schedule.second >= kSecondsPerDay) {
    schedule.second -= kSecondsPerDay;
    schedule.day = AddInt32(schedule.day, 1);
  }
  schedule.release();
}

std::string TimeOfDayText(const std::string& format, const platform::SystemTime& t, locale_t locale) {
  std::tm parts{};
  parts.tm_hour = t.hour;
  parts.tm_min = t.minute;
  parts.tm_sec = t.second;
  char text[128];
  size_t length = strftime_l(text, sizeof text, format.c_str(), &parts, locale);
  return std::string(text, length);
}

std::string StatusTitle(const std::string& title, const std::string& start, const char* word, const std::string& end,
                        int32_t pages) {
  std::string text = title + ", " + start + "," + word + end;
  if (pages == 1) return text + ", 1 page.";
  char tail[24];
  snprintf(tail, sizeof tail, ",%d pages.", pages);
  return text + tail;
}

void AddChangeNotification(OWindow* w, std::unique_ptr<platform::FolderWatch> watch, int32_t command) {
  std::lock_guard<std::mutex> guard(w->schedule_lock);
  w->change_notifications.push_back(ChangeNotification{std::move(watch), command});
}

void CloseChangeNotifications(OWindow* w) {
  std::lock_guard<std::mutex> guard(w->schedule_lock);
  w->change_notifications.clear();
}
