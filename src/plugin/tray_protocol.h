/* The tray window's protocol: what the plug-in's window, its resource script and the
   stand-in host (tools/testhost) agree on, and the integration tests read. Plain C with
   plain numbers, so that the resource compiler and a Python script can read it too. */
#ifndef ZURADED_TRAY_PROTOCOL_H
#define ZURADED_TRAY_PROTOCOL_H

#define TRAY_WINDOW_CLASS "zuraded_tray"
/* The icon resource in the plug-in's module. */
#define IDI_TRAY 101
/* The shell icon's id (uID) and the callback message it sends to the window (WM_APP + 100). */
#define TRAY_ICON_ID 100
#define TRAY_CALLBACK_MESSAGE 0x8064
/* Posted to the window by a thread other than the window's (WM_APP + 101, WM_APP + 102): a
   timer period, or an icon or tooltip, set there for the window's thread to apply. */
#define TRAY_APPLY_PERIOD_MESSAGE 0x8065
#define TRAY_APPLY_ICON_MESSAGE 0x8066
/* Menu commands, as WM_COMMAND ids. */
#define TRAY_COMMAND_FEED 1001
#define TRAY_COMMAND_UPDATE 1002
#define TRAY_COMMAND_EXIT 1003

#endif
