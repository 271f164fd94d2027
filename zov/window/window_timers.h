// The window's timers: the status tick every second (status title, the end-of-run beeps,
// wake-ups, repaint), the 100 ms tick (folder changes), the exit countdown's timer, and the
// script's own timers, whose ticks reach the script as commands. The private messages by which the interpreter
// thread has the window thread start and stop them are here too.
#pragma once
#include <locale.h>

#include <cstdint>
#include <functional>

#include "platform/base/clock.h"
#include "platform/window/messages.h"
#include "zov/window/owindow.h"

enum : uint64_t {
  kStatusTimer = 105,   // every second, with window flags 0x10
  kTickTimer = 106,     // every 100 ms
  kExitTimer = 114,     // every second while an exit countdown runs
};

// Private messages the interpreter thread sends to a window for its timers.
enum : uint32_t {
  kMsgStartTickTimer = 32776,   // a child window starts its 100 ms timer once
  kMsgStatusTimer = 32778,      // wParam with 0x10: timer 105 follows window flags 0x10
  kMsgSetTimer = 32796,         // wParam the timer id, lParam the period (<= 0 stops it)
  kMsgClearResizeSignal = 32822,
};

enum : uint32_t { kWfTickTimerStarted = 0x10000 };

// The process exits with this code when the exit countdown runs out.
constexpr int32_t kExitCountdownCode = 22;

// On the window thread once the window exists: the status and 100 ms timers, unless the
// window is a child.
void StartWindowTimers(OWindow* w);
// WM_TIMER.
void WindowTimer(OWindow* w, uint64_t id);
// The private messages above; false for any other message.
bool TimerMessage(OWindow* w, uint32_t message, platform::WPARAM wParam, platform::LPARAM lParam,
                  platform::LRESULT* result);

// Interpreter side: starts (seconds >= 0) or stops (seconds < 0) the process-wide exit
// countdown, counted by the window's exit timer.
void SetExitCountdown(OWindow* w, int32_t seconds);
int32_t ExitCountdown();
// Interpreter side: a timer of the script's own, its ticks queued as the id; a period of 0
// or less stops it.
void SetScriptTimer(OWindow* w, int32_t id, int32_t period_ms);

// Interpreter side: the window releases `release` once at the day number and second of the
// day, then again after each step.
void ScheduleWakeup(OWindow* w, std::function<void()> release, int32_t day, int32_t second, int32_t day_step,
                    int32_t second_step);
// Serves a wake-up schedule at the given moment: releases its semaphore and moves it on when
// the moment has come. The status tick calls it with the present day and second.
void ServeWakeup(WakeupSchedule& schedule, int32_t today, int32_t second_of_day);

// The status title: "title, start, Running at now, 1 page." and so on, the times as given.
std::string StatusTitle(const std::string& title, const std::string& start, const char* word, const std::string& end,
                        int32_t pages);
// A time of day in a strftime format with the locale's names (AM and PM, ...). The status
// title shows its times in the user's format (LC_TIME's; "%H:%M:%S" in the C locale).
std::string TimeOfDayText(const std::string& format, const platform::SystemTime& t, locale_t locale);

// Watches a folder for the script: its changes reach the command queue as `command`.
void AddChangeNotification(OWindow* w, std::unique_ptr<platform::FolderWatch> watch, int32_t command);
// The window is destroyed: its notifications are closed.
void CloseChangeNotifications(OWindow* w);
