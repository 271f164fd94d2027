// Interpreter windows on the desktop: CreateOWindow makes the record and starts the window's
// own thread, which makes the window of class "oWindow", runs its message loop and paints
// the display list into the window's surface.
#pragma once
#include <cstdint>
#include <string>

#include "zov/window/owindow.h"

// Makes the record (show command 0: hidden until the first item), links it, starts its
// thread and waits until the window exists.
OWindow* CreateOWindow(const std::string& title, int32_t show_command, uint32_t flags, uint32_t flags2,
                       uint32_t flags3, int32_t x, int32_t y, int32_t width, int32_t height, OWindow* parent);

// Destroys the window (its Destroy command) and waits for its thread to end.
void CloseOWindow(OWindow* w);
// Waits for the window's thread to end.
void WaitOWindowThread(OWindow* w);
// Releases what the window holds outside its record (its folder-change notifications), and
// what the routine set below releases; the window's destruction runs it, and so does a
// script that ends the process at once.
void DestroyOWindow(OWindow* w);
// Sets the routine DestroyOWindow runs for what a script holds outside its windows that a
// window's end lets go of (the disc burners). It may run on any window's thread.
void SetDestroyOWindowRelease(void (*release)());
// Takes the record off the window list and frees it with its items.
void UnlinkOWindow(OWindow* w);

// The interpreter's main window "Zov Execution": hidden until the script first draws into
// it, and the current output window.
OWindow* OpenMainWindow(uint32_t flags, uint32_t flags2, uint32_t flags3);
// The end of a run: the window is marked finished; a window that was never shown is closed;
// then the window thread is waited for (a shown window stays until the user closes it).
void FinishMainWindow(OWindow* w);
