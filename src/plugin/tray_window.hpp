// The lifetime of the plug-in's tray window (Win32 only, implemented in tray_window_win32.cpp
// beside the user-interface operations), for StartUpgrade. Once a window has been created, the
// library stays loaded until the process ends.
#pragma once

// Whether a tray window exists, destroyed or not.
bool tray_window_exists();
// Whether the exit command asked for the window's destruction and it has not happened yet.
bool tray_window_destroy_pending();
// Creates the window on the calling thread; its creation handler runs inside this call.
// False when the window could not be created.
bool tray_window_create();
// Restores the existing window if it is minimised, else makes it the active window; it
// stays invisible.
void tray_window_bring_forward();
// Carries out a pending destruction now (on the window's thread). True when no window is
// left afterwards.
bool tray_window_destroy_now();
