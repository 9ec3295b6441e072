// What the stand-in host's parts share (testhost.cpp: the log, the timed actions, the
// message loop; testhost_probe.cpp: what the host sees of the plug-in; testhost_options.cpp:
// the command line).
#pragma once

#include <windows.h>
// windows.h first
#include <commctrl.h>
#include <psapi.h>
#include <shellapi.h>
#include <tlhelp32.h>
#include <winternl.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "plugin/tray_protocol.h"

namespace testhost {

constexpr char k_dll_class[] = TRAY_WINDOW_CLASS;
constexpr char k_host_class[] = "zuraded_testhost";
constexpr UINT k_dll_icon_id = TRAY_ICON_ID;
constexpr UINT WM_DLL_TRAY = TRAY_CALLBACK_MESSAGE;
constexpr UINT WM_DLL_APPLY_PERIOD = TRAY_APPLY_PERIOD_MESSAGE;
constexpr UINT WM_DLL_APPLY_ICON = TRAY_APPLY_ICON_MESSAGE;
constexpr UINT WM_HOST_ACTION = WM_APP + 1;  // wParam: index of an action for the UI thread
constexpr UINT_PTR k_heartbeat_timer = 1;
constexpr UINT_PTR k_stats_timer = 2;

enum class Kind {
  start_again,
  post_tray,
  command,
  probe,
  menu,
  menu_select,
  cancel_menu,
  unload,
  taskbar_restart,
  quit
};

struct Action {
  DWORD at_ms;  // since the start; or, when after is not empty, since the line it waits for
  Kind kind;
  long arg;
  std::string after;  // the start of a log line's event text; empty: timed from the start
  int nth = 1;        // the line it waits for is the nth that starts so
};

struct Options {
  std::string log_path;
  std::string quit_file;  // full path; empty: none
  DWORD quit_after = 10000;
  DWORD watchdog = 0;
  DWORD heartbeat = 250;
  DWORD stats = 0;
  bool start = true;
  std::vector<Action> actions;
  std::vector<Action> quit_on;  // all of them, then the quit
};

extern Options g_opt;
extern std::size_t g_quit_index;  // the quit action at quit-after, which --quit-on also runs
extern DWORD g_start_tick;
extern HMODULE g_dll;
extern HWND g_host_window;
extern std::atomic<int> g_heartbeats;
extern std::atomic<int> g_dll_timer_ticks;

DWORD elapsed();
// A line of the log: "<ms since start> <text>".
void log_line(const char* format, ...);
// Waits until the log holds n lines whose event text starts with prefix.
void wait_for_line(const std::string& prefix, int n);
std::string utf8(const wchar_t* w);
// Texts in the log are quoted; quotes, backslashes and control bytes are escaped.
std::string quoted(const std::string& s);
std::string class_of(HWND h);

// ---- what the host sees of the plug-in (testhost_probe.cpp) ----
// The plug-in's top-level windows in this process, found by their class.
std::vector<HWND> dll_windows();
// Logs the plug-in's windows, its tray icon and tooltip as the shell holds them, an open
// pop-up and the plug-in's balloon tips on show.
void probe();
// Logs the process's handle count, thread count and memory ("stats").
void log_stats();
HWND wait_for_popup(DWORD max_ms);
void log_menu(HWND popup);
void send_key(WORD vk);
void close_popup(HWND popup);

// ---- the command line (testhost_options.cpp) ----
bool parse(int argc, char** argv);
std::string own_directory();

}  // namespace testhost
