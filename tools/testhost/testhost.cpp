// testhost.exe: a stand-in for the host terminal. Loads zuraded.dll from its own folder,
// calls StartUpgrade on its user-interface thread and runs a message loop. On the command
// line it can be told to poke the plug-in's window the way a user's clicks arrive, to call
// StartUpgrade again, to unload the library, and to report what it sees from outside: the
// plug-in's windows, its tray icon and tooltip as the shell holds them, the open pop-up
// menu, and the plug-in's timer ticks. Every observation is a line of the log (UTF-8):
//
//   <ms since start> <event> key=value ...
//
// After the plug-in's window has handled one of its timer ticks, commands or private
// messages in the host's message loop, the log says so ("dll-handled timer id=1",
// "dll-handled period" for a timer period set on another thread, "dll-handled icon" for an
// icon or tooltip set on another thread, "dll-handled command id=1001").
//
// Options (options that take one may be repeated). A time AT is either MS, milliseconds
// since the start, or TEXT[#N][+MS]: MS milliseconds after the N-th line of the log (default
// the first) whose event text starts with TEXT, e.g. "dll-handled period#2+100". Actions
// timed by the log run each on a thread of its own, as soon as their line is there:
//   --log PATH              log file (default testhost.log beside the program)
//   --quit-after MS         end the message loop (default 10000)
//   --quit-on AT            end the message loop then; given more than once, once all of them
//                           have come (quit-after stays the latest end)
//   --quit-on-file NAME     end the message loop as soon as a file NAME exists in the host's
//                           folder (looked for at every heartbeat), so that a test can end the
//                           run when its server has seen enough
//   --watchdog MS           end the process with exit code 3 (default quit-after + 10000)
//   --heartbeat MS          period of the host's own timer that logs "heartbeat" (default 250)
//   --stats MS              log the process's handle count, thread count and memory
//                           ("stats") every MS, for soak runs (default 0: never)
//   --no-start              do not call StartUpgrade at start
//   --start-again AT        call StartUpgrade again
//   --post-tray EVENT@AT    post the icon's callback message; EVENT is lbuttonup,
//                           lbuttondblclk, rbuttonup, contextmenu, mousemove or a number
//   --command ID@AT         post WM_COMMAND ID (1001 feed item, 1002 update, 1003 exit)
//   --exit-command AT       the same as --command 1003@AT
//   --probe AT              log the plug-in's windows, its tray icon and tooltip as the shell
//                           holds them, an open pop-up, the plug-in's balloon tips on show
//   --menu AT               log the items of the open pop-up menu, then close it
//   --menu-select N@AT      choose the N-th item (from 1) of the open pop-up with the keys
//   --cancel-menu AT        close an open pop-up menu
//   --unload AT             FreeLibrary the plug-in
//   --taskbar-restart AT    make the shell forget the plug-in's icon, then broadcast
//                           "TaskbarCreated" as a restarted shell does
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

namespace {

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

Options g_opt;
std::size_t g_quit_index = 0;  // the quit action at quit-after, which --quit-on also runs
DWORD g_start_tick = 0;
std::mutex g_log_lock;
std::condition_variable g_logged;  // a line was added to g_lines
std::vector<std::string> g_lines;  // the event texts logged so far, under g_log_lock
FILE* g_log = nullptr;
HMODULE g_dll = nullptr;
void(__stdcall* g_start_upgrade)() = nullptr;
HWND g_host_window = nullptr;
std::atomic<int> g_heartbeats{0};
std::atomic<int> g_dll_timer_ticks{0};

DWORD elapsed() { return GetTickCount() - g_start_tick; }

void log_line(const char* format, ...) {
  char text[2048];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof(text), format, args);
  va_end(args);
  std::lock_guard<std::mutex> lock(g_log_lock);
  if (g_log == nullptr) return;
  std::fprintf(g_log, "%lu %s\n", static_cast<unsigned long>(elapsed()), text);
  std::fflush(g_log);
  g_lines.emplace_back(text);
  g_logged.notify_all();
}

// Waits until the log holds n lines whose event text starts with prefix.
void wait_for_line(const std::string& prefix, int n) {
  std::unique_lock<std::mutex> lock(g_log_lock);
  g_logged.wait(lock, [&] {
    int seen = 0;
    for (const std::string& line : g_lines) {
      if (line.compare(0, prefix.size(), prefix) == 0) ++seen;
    }
    return seen >= n;
  });
}

std::string utf8(const wchar_t* w) {
  const int n = WideCharToMultiByte(CP_UTF8, 0, w, -1, nullptr, 0, nullptr, nullptr);
  if (n <= 1) return {};
  std::string s(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w, -1, s.data(), n, nullptr, nullptr);
  s.resize(static_cast<std::size_t>(n - 1));
  return s;
}

// Texts in the log are quoted; quotes, backslashes and control bytes are escaped.
std::string quoted(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char esc[8];
      std::snprintf(esc, sizeof(esc), "\\x%02x", c);
      out += esc;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

std::string class_of(HWND h) {
  char name[64] = {};
  GetClassNameA(h, name, sizeof(name));
  return name;
}

// ---- what the host sees of the plug-in ----

BOOL CALLBACK collect_dll_window(HWND h, LPARAM p) {
  DWORD pid = 0;
  GetWindowThreadProcessId(h, &pid);
  if (pid == GetCurrentProcessId() && class_of(h) == k_dll_class)
    reinterpret_cast<std::vector<HWND>*>(p)->push_back(h);
  return TRUE;
}

// The plug-in's top-level windows in this process, found by their class.
std::vector<HWND> dll_windows() {
  std::vector<HWND> windows;
  EnumWindows(collect_dll_window, reinterpret_cast<LPARAM>(&windows));
  return windows;
}

// Asks the shell whether it holds an icon of this window with the plug-in's id: a change
// that changes nothing succeeds only for an icon the shell knows.
bool shell_has_icon(HWND owner) {
  NOTIFYICONDATAW data{};
  data.cbSize = NOTIFYICONDATAW_V2_SIZE;
  data.hWnd = owner;
  data.uID = k_dll_icon_id;
  data.uFlags = 0;
  return Shell_NotifyIconW(NIM_MODIFY, &data) != FALSE;
}

struct ShellTip {
  std::string text;
  bool on_icon;  // a tool with a rectangle: an icon on show (the shell keeps removed ones)
};

struct TrayTooltips {
  HWND tray;
  std::vector<HWND> tooltips;
};

BOOL CALLBACK collect_tray_tooltip(HWND h, LPARAM p) {
  auto* e = reinterpret_cast<TrayTooltips*>(p);
  if (GetWindow(h, GW_OWNER) == e->tray && class_of(h) == TOOLTIPS_CLASSA) e->tooltips.push_back(h);
  return TRUE;
}

// Reads the tooltips of the shell's tray icons from the shell's process: a tool's text
// can only be read into memory of that process.
std::vector<ShellTip> shell_tray_tips(bool* tray_found) {
  std::vector<ShellTip> tips;
  HWND tray = FindWindowA("Shell_TrayWnd", nullptr);
  *tray_found = tray != nullptr;
  if (tray == nullptr) return tips;
  DWORD pid = 0;
  GetWindowThreadProcessId(tray, &pid);
  HANDLE process = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, pid);
  if (process == nullptr) return tips;
  constexpr SIZE_T k_text_chars = 512;
  auto* remote =
      static_cast<char*>(VirtualAllocEx(process, nullptr, 4096, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
  if (remote == nullptr) {
    CloseHandle(process);
    return tips;
  }
  auto* remote_text = reinterpret_cast<wchar_t*>(remote + 1024);
  TrayTooltips e{tray, {}};
  EnumWindows(collect_tray_tooltip, reinterpret_cast<LPARAM>(&e));
  for (HWND tip : e.tooltips) {
    const LRESULT count = SendMessageW(tip, TTM_GETTOOLCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
      TTTOOLINFOW ti{};
      ti.cbSize = TTTOOLINFOW_V2_SIZE;
      SIZE_T done = 0;
      WriteProcessMemory(process, remote, &ti, sizeof(ti), &done);
      if (!SendMessageW(tip, TTM_ENUMTOOLSW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(remote)))
        continue;
      ReadProcessMemory(process, remote, &ti, sizeof(ti), &done);
      const bool on_icon = ti.rect.right > ti.rect.left && ti.rect.bottom > ti.rect.top;
      ti.lpszText = remote_text;
      const wchar_t zero = 0;
      WriteProcessMemory(process, remote_text, &zero, sizeof(zero), &done);
      WriteProcessMemory(process, remote, &ti, sizeof(ti), &done);
      SendMessageW(tip, TTM_GETTEXTW, k_text_chars, reinterpret_cast<LPARAM>(remote));
      wchar_t text[k_text_chars] = {};
      ReadProcessMemory(process, remote_text, text, sizeof(text) - sizeof(wchar_t), &done);
      tips.push_back({utf8(text), on_icon});
    }
  }
  VirtualFreeEx(process, remote, 0, MEM_RELEASE);
  CloseHandle(process);
  return tips;
}

BOOL CALLBACK collect_own_balloon(HWND h, LPARAM p) {
  DWORD pid = 0;
  GetWindowThreadProcessId(h, &pid);
  if (pid == GetCurrentProcessId() && IsWindowVisible(h) && class_of(h) == TOOLTIPS_CLASSA) {
    wchar_t text[512] = {};
    GetWindowTextW(h, text, 511);
    *reinterpret_cast<std::string*>(p) += " balloon=" + quoted(utf8(text));
  }
  return TRUE;
}

void probe() {
  const std::vector<HWND> windows = dll_windows();
  int visible = 0, icons = 0;
  for (HWND h : windows) {
    if (IsWindowVisible(h)) ++visible;
    if (shell_has_icon(h)) ++icons;
  }
  bool tray_found = false;
  const std::vector<ShellTip> tips = shell_tray_tips(&tray_found);
  int shown = 0;
  std::string texts;
  for (const ShellTip& t : tips) {
    if (!t.on_icon) continue;
    ++shown;
    texts += " tip=" + quoted(t.text);
  }
  HWND popup = FindWindowA("#32768", nullptr);
  const int popup_open = popup != nullptr && IsWindowVisible(popup) ? 1 : 0;
  EnumWindows(collect_own_balloon, reinterpret_cast<LPARAM>(&texts));  // the plug-in's tips on show
  log_line("probe windows=%d visible=%d icons=%d tray=%d shown=%d popup=%d heartbeats=%d dll_ticks=%d%s",
           static_cast<int>(windows.size()), visible, icons, tray_found ? 1 : 0, shown, popup_open,
           g_heartbeats.load(), g_dll_timer_ticks.load(), texts.c_str());
}

// This process's handles from the system's handle list (Wine's GetProcessHandleCount gives
// 0); the handle count of the process when the list cannot be had.
DWORD handle_count() {
  using QuerySystemInformation = LONG(WINAPI*)(ULONG, PVOID, ULONG, PULONG);
  static const auto query = reinterpret_cast<QuerySystemInformation>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtQuerySystemInformation")));
  constexpr ULONG k_system_handle_information = 16;
  constexpr LONG k_info_length_mismatch = static_cast<LONG>(0xC0000004);
  static std::vector<char> buffer(1 << 20);
  LONG status = -1;
  for (int attempt = 0; query != nullptr && attempt < 6; ++attempt) {
    ULONG needed = 0;
    status = query(k_system_handle_information, buffer.data(), static_cast<ULONG>(buffer.size()), &needed);
    if (status != k_info_length_mismatch) break;
    buffer.resize(buffer.size() * 2);
  }
  if (status == 0) {
    const auto* info = reinterpret_cast<const SYSTEM_HANDLE_INFORMATION*>(buffer.data());
    DWORD mine = 0;
    for (ULONG i = 0; i < info->Count; ++i) {
      if (info->Handle[i].OwnerPid == GetCurrentProcessId()) ++mine;
    }
    return mine;
  }
  DWORD handles = 0;
  GetProcessHandleCount(GetCurrentProcess(), &handles);
  return handles;
}

// What a soak run watches: handles, threads and memory of this process. commit_kb is the
// private memory committed (PagefileUsage, which Wine fills; it leaves PrivateUsage 0).
void log_stats() {
  const DWORD handles = handle_count();
  int threads = 0;
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot != INVALID_HANDLE_VALUE) {
    THREADENTRY32 entry{};
    entry.dwSize = sizeof(entry);
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
      if (entry.th32OwnerProcessID == GetCurrentProcessId()) ++threads;
    }
    CloseHandle(snapshot);
  }
  // From kernel32 by name, so that the host needs no psapi import library.
  using MemoryInfo = BOOL(WINAPI*)(HANDLE, PPROCESS_MEMORY_COUNTERS, DWORD);
  static const auto memory_info = reinterpret_cast<MemoryInfo>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "K32GetProcessMemoryInfo")));
  PROCESS_MEMORY_COUNTERS memory{};
  memory.cb = sizeof(memory);
  if (memory_info != nullptr) memory_info(GetCurrentProcess(), &memory, sizeof(memory));
  log_line("stats handles=%lu threads=%d commit_kb=%lu working_set_kb=%lu heartbeats=%d dll_ticks=%d",
           static_cast<unsigned long>(handles), threads,
           static_cast<unsigned long>(memory.PagefileUsage / 1024),
           static_cast<unsigned long>(memory.WorkingSetSize / 1024), g_heartbeats.load(),
           g_dll_timer_ticks.load());
}

// ---- the pop-up menu ----

HWND wait_for_popup(DWORD max_ms) {
  const DWORD until = GetTickCount() + max_ms;
  do {
    HWND h = FindWindowA("#32768", nullptr);
    if (h != nullptr && IsWindowVisible(h)) return h;
    Sleep(20);
  } while (static_cast<LONG>(until - GetTickCount()) > 0);
  return nullptr;
}

void log_menu(HWND popup) {
  HMENU menu = reinterpret_cast<HMENU>(SendMessageW(popup, MN_GETHMENU, 0, 0));
  if (menu == nullptr) {
    log_line("menu none=1 reason=nohmenu");
    return;
  }
  const int count = GetMenuItemCount(menu);
  log_line("menu items=%d", count);
  for (int i = 0; i < count; ++i) {
    wchar_t text[256] = {};
    MENUITEMINFOW info{};
    info.cbSize = sizeof(info);
    info.fMask = MIIM_STRING | MIIM_STATE | MIIM_ID | MIIM_FTYPE;
    info.dwTypeData = text;
    info.cch = 255;
    GetMenuItemInfoW(menu, static_cast<UINT>(i), TRUE, &info);
    log_line("menu-item index=%d id=%u text=%s checked=%d grayed=%d separator=%d", i + 1, info.wID,
             quoted(utf8(text)).c_str(), (info.fState & MFS_CHECKED) ? 1 : 0,
             (info.fState & MFS_GRAYED) ? 1 : 0, (info.fType & MFT_SEPARATOR) ? 1 : 0);
  }
}

void send_key(WORD vk) {
  INPUT in[2] = {};
  in[0].type = INPUT_KEYBOARD;
  in[0].ki.wVk = vk;
  in[1] = in[0];
  in[1].ki.dwFlags = KEYEVENTF_KEYUP;
  SendInput(2, in, sizeof(INPUT));
}

void close_popup(HWND popup) {
  for (HWND w : dll_windows()) PostMessageA(w, WM_CANCELMODE, 0, 0);
  if (popup != nullptr) PostMessageA(popup, WM_KEYDOWN, VK_ESCAPE, 0);
}

// ---- timed actions ----

void run_on_driver(const Action& a, std::size_t index) {
  switch (a.kind) {
    case Kind::post_tray: {
      const std::vector<HWND> windows = dll_windows();
      for (HWND w : windows) PostMessageA(w, WM_DLL_TRAY, k_dll_icon_id, static_cast<LPARAM>(a.arg));
      log_line("post-tray message=0x%lx windows=%d", static_cast<unsigned long>(a.arg),
               static_cast<int>(windows.size()));
      break;
    }
    case Kind::command: {
      const std::vector<HWND> windows = dll_windows();
      for (HWND w : windows) PostMessageA(w, WM_COMMAND, static_cast<WPARAM>(a.arg), 0);
      log_line("command id=%ld windows=%d", a.arg, static_cast<int>(windows.size()));
      break;
    }
    case Kind::probe:
      probe();
      break;
    case Kind::menu: {
      HWND popup = wait_for_popup(3000);
      if (popup == nullptr) {
        log_line("menu none=1");
        break;
      }
      log_menu(popup);
      close_popup(popup);
      break;
    }
    case Kind::menu_select: {
      HWND popup = wait_for_popup(3000);
      if (popup == nullptr) {
        log_line("menu-select none=1");
        break;
      }
      for (long i = 0; i < a.arg; ++i) send_key(VK_DOWN);
      send_key(VK_RETURN);
      log_line("menu-select index=%ld", a.arg);
      break;
    }
    case Kind::cancel_menu: {
      HWND popup = FindWindowA("#32768", nullptr);
      close_popup(popup != nullptr && IsWindowVisible(popup) ? popup : nullptr);
      log_line("cancel-menu open=%d", popup != nullptr && IsWindowVisible(popup) ? 1 : 0);
      break;
    }
    case Kind::taskbar_restart: {
      const std::vector<HWND> windows = dll_windows();
      int forgotten = 0;
      for (HWND w : windows) {
        NOTIFYICONDATAW data{};
        data.cbSize = NOTIFYICONDATAW_V2_SIZE;
        data.hWnd = w;
        data.uID = k_dll_icon_id;
        if (Shell_NotifyIconW(NIM_DELETE, &data)) ++forgotten;
      }
      const UINT taskbar_created = RegisterWindowMessageA("TaskbarCreated");
      DWORD_PTR result = 0;
      SendMessageTimeoutA(HWND_BROADCAST, taskbar_created, 0, 0, SMTO_ABORTIFHUNG, 2000, &result);
      log_line("taskbar-restart forgotten=%d", forgotten);
      break;
    }
    case Kind::quit: {
      HWND popup = FindWindowA("#32768", nullptr);
      if (popup != nullptr && IsWindowVisible(popup)) close_popup(popup);
      PostMessageA(g_host_window, WM_HOST_ACTION, index, 0);
      break;
    }
    case Kind::start_again:
    case Kind::unload:
      PostMessageA(g_host_window, WM_HOST_ACTION, index, 0);
      break;
  }
}

// Runs the actions timed from the start, in the order of their times.
DWORD WINAPI driver_thread(LPVOID) {
  for (std::size_t i = 0; i < g_opt.actions.size(); ++i) {
    const Action& a = g_opt.actions[i];
    if (!a.after.empty()) continue;
    const DWORD now = elapsed();
    if (a.at_ms > now) Sleep(a.at_ms - now);
    run_on_driver(a, i);
  }
  return 0;
}

// Ends the message loop once every --quit-on has come.
DWORD WINAPI quit_on_thread(LPVOID) {
  for (const Action& a : g_opt.quit_on) {
    if (!a.after.empty()) wait_for_line(a.after, a.nth);
    const DWORD now = elapsed();
    if (a.after.empty() && a.at_ms > now) Sleep(a.at_ms - now);
    if (!a.after.empty() && a.at_ms > 0) Sleep(a.at_ms);
  }
  log_line("quit-on met=1");
  run_on_driver({0, Kind::quit, 0, {}, 1}, g_quit_index);
  return 0;
}

// Runs one action timed by a line of the log.
DWORD WINAPI waiting_driver_thread(LPVOID index) {
  const std::size_t i = reinterpret_cast<std::size_t>(index);
  const Action& a = g_opt.actions[i];
  wait_for_line(a.after, a.nth);
  if (a.at_ms > 0) Sleep(a.at_ms);
  run_on_driver(a, i);
  return 0;
}

DWORD WINAPI watchdog_thread(LPVOID) {
  Sleep(g_opt.watchdog);
  log_line("watchdog fired=1");
  ExitProcess(3);
}

void call_start_upgrade(const char* which) {
  if (g_start_upgrade == nullptr) {
    log_line("%s skipped=1 reason=noentry", which);
    return;
  }
  const DWORD before = elapsed();
  g_start_upgrade();
  log_line("%s returned=1 took=%lu windows=%d", which, static_cast<unsigned long>(elapsed() - before),
           static_cast<int>(dll_windows().size()));
}

void run_on_ui(const Action& a) {
  switch (a.kind) {
    case Kind::start_again:
      call_start_upgrade("start-again");
      break;
    case Kind::unload: {
      const BOOL freed = g_dll != nullptr ? FreeLibrary(g_dll) : FALSE;
      g_dll = nullptr;
      g_start_upgrade = nullptr;
      log_line("unload freed=%d still_loaded=%d windows=%d", freed ? 1 : 0,
               GetModuleHandleA("zuraded.dll") != nullptr ? 1 : 0, static_cast<int>(dll_windows().size()));
      break;
    }
    case Kind::quit:
      PostQuitMessage(0);
      break;
    default:
      break;
  }
}

// Sees every message the host's thread takes from its queue, so the plug-in's timer ticks
// and commands show in the log without touching the plug-in.
LRESULT CALLBACK message_hook(int code, WPARAM remove, LPARAM lparam) {
  if (code == HC_ACTION && remove == PM_REMOVE) {
    const MSG* m = reinterpret_cast<const MSG*>(lparam);
    if (m->hwnd != nullptr &&
        (m->message == WM_TIMER || m->message == WM_COMMAND || m->message == WM_DLL_TRAY) &&
        class_of(m->hwnd) == k_dll_class) {
      if (m->message == WM_TIMER) {
        g_dll_timer_ticks.fetch_add(1);
        log_line("dll-timer id=%lu", static_cast<unsigned long>(m->wParam));
      } else if (m->message == WM_COMMAND) {
        log_line("dll-command id=%lu", static_cast<unsigned long>(LOWORD(m->wParam)));
      } else {
        log_line("dll-tray message=0x%lx", static_cast<unsigned long>(m->lParam));
      }
    }
  }
  return CallNextHookEx(nullptr, code, remove, lparam);
}

// What the plug-in's window has just handled in the host's message loop.
void log_handled(const MSG& m) {
  if (m.hwnd == nullptr) return;
  const bool watched = m.message == WM_TIMER || m.message == WM_COMMAND || m.message == WM_DLL_APPLY_PERIOD ||
                       m.message == WM_DLL_APPLY_ICON;
  if (!watched || class_of(m.hwnd) != k_dll_class) return;
  if (m.message == WM_TIMER) {
    log_line("dll-handled timer id=%lu", static_cast<unsigned long>(m.wParam));
  } else if (m.message == WM_COMMAND) {
    log_line("dll-handled command id=%lu", static_cast<unsigned long>(LOWORD(m.wParam)));
  } else {
    log_line("dll-handled %s", m.message == WM_DLL_APPLY_PERIOD ? "period" : "icon");
  }
}

LRESULT CALLBACK host_proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_TIMER && wp == k_heartbeat_timer) {
    log_line("heartbeat n=%d", g_heartbeats.fetch_add(1) + 1);
    if (!g_opt.quit_file.empty() && GetFileAttributesA(g_opt.quit_file.c_str()) != INVALID_FILE_ATTRIBUTES) {
      g_opt.quit_file.clear();
      log_line("quit-file found=1");
      PostQuitMessage(0);
    }
    return 0;
  }
  if (msg == WM_TIMER && wp == k_stats_timer) {
    log_stats();
    return 0;
  }
  if (msg == WM_HOST_ACTION && wp < g_opt.actions.size()) {
    run_on_ui(g_opt.actions[wp]);
    return 0;
  }
  return DefWindowProcA(h, msg, wp, lp);
}

// ---- command line ----

long tray_event(const std::string& name) {
  if (name == "lbuttonup") return WM_LBUTTONUP;
  if (name == "lbuttondblclk") return WM_LBUTTONDBLCLK;
  if (name == "rbuttonup") return WM_RBUTTONUP;
  if (name == "rbuttondown") return WM_RBUTTONDOWN;
  if (name == "contextmenu") return WM_CONTEXTMENU;
  if (name == "mousemove") return WM_MOUSEMOVE;
  return std::strtol(name.c_str(), nullptr, 0);
}

// An action at AT: MS since the start, or TEXT[#N][+MS] after a line of the log.
Action action_at(const std::string& at, Kind kind, long arg) {
  Action a{0, kind, arg, {}, 1};
  const bool plain = !at.empty() && at.find_first_not_of("0123456789") == std::string::npos;
  if (plain) {
    a.at_ms = static_cast<DWORD>(std::strtoul(at.c_str(), nullptr, 10));
    return a;
  }
  std::string text = at;
  const std::size_t plus = text.rfind('+');
  if (plus != std::string::npos && plus + 1 < text.size() &&
      text.find_first_not_of("0123456789", plus + 1) == std::string::npos) {
    a.at_ms = static_cast<DWORD>(std::strtoul(text.c_str() + plus + 1, nullptr, 10));
    text.resize(plus);
  }
  const std::size_t hash = text.rfind('#');
  if (hash != std::string::npos && hash + 1 < text.size() &&
      text.find_first_not_of("0123456789", hash + 1) == std::string::npos) {
    a.nth = std::atoi(text.c_str() + hash + 1);
    text.resize(hash);
  }
  a.after = text.empty() ? std::string("?") : text;
  return a;
}

// "VALUE@AT" into its two parts.
bool split_at(const std::string& s, std::string* value, std::string* at) {
  const std::size_t sign = s.find('@');
  if (sign == std::string::npos) return false;
  *value = s.substr(0, sign);
  *at = s.substr(sign + 1);
  return true;
}

bool parse(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string o = argv[i];
    const bool has_value = i + 1 < argc;
    const std::string v = has_value ? argv[i + 1] : "";
    auto ms = [&] { return static_cast<DWORD>(std::strtoul(v.c_str(), nullptr, 10)); };
    std::string value, at;
    if (o == "--no-start") {
      g_opt.start = false;
      continue;
    }
    if (!has_value) return false;
    ++i;
    if (o == "--log") {
      g_opt.log_path = v;
    } else if (o == "--quit-after") {
      g_opt.quit_after = ms();
    } else if (o == "--quit-on") {
      g_opt.quit_on.push_back(action_at(v, Kind::quit, 0));
    } else if (o == "--quit-on-file") {
      g_opt.quit_file = v;
    } else if (o == "--watchdog") {
      g_opt.watchdog = ms();
    } else if (o == "--heartbeat") {
      g_opt.heartbeat = ms();
    } else if (o == "--stats") {
      g_opt.stats = ms();
    } else if (o == "--start-again") {
      g_opt.actions.push_back(action_at(v, Kind::start_again, 0));
    } else if (o == "--probe") {
      g_opt.actions.push_back(action_at(v, Kind::probe, 0));
    } else if (o == "--menu") {
      g_opt.actions.push_back(action_at(v, Kind::menu, 0));
    } else if (o == "--cancel-menu") {
      g_opt.actions.push_back(action_at(v, Kind::cancel_menu, 0));
    } else if (o == "--unload") {
      g_opt.actions.push_back(action_at(v, Kind::unload, 0));
    } else if (o == "--taskbar-restart") {
      g_opt.actions.push_back(action_at(v, Kind::taskbar_restart, 0));
    } else if (o == "--exit-command") {
      g_opt.actions.push_back(action_at(v, Kind::command, TRAY_COMMAND_EXIT));
    } else if (o == "--post-tray" && split_at(v, &value, &at)) {
      g_opt.actions.push_back(action_at(at, Kind::post_tray, tray_event(value)));
    } else if (o == "--command" && split_at(v, &value, &at)) {
      g_opt.actions.push_back(action_at(at, Kind::command, std::strtol(value.c_str(), nullptr, 0)));
    } else if (o == "--menu-select" && split_at(v, &value, &at)) {
      g_opt.actions.push_back(action_at(at, Kind::menu_select, std::strtol(value.c_str(), nullptr, 0)));
    } else {
      return false;
    }
  }
  g_opt.actions.push_back({g_opt.quit_after, Kind::quit, 0, {}, 1});
  std::stable_sort(g_opt.actions.begin(), g_opt.actions.end(),
                   [](const Action& a, const Action& b) { return a.at_ms < b.at_ms; });
  for (std::size_t i = 0; i < g_opt.actions.size(); ++i) {
    if (g_opt.actions[i].kind == Kind::quit) g_quit_index = i;
  }
  if (g_opt.watchdog == 0) g_opt.watchdog = g_opt.quit_after + 10000;
  return true;
}

std::string own_directory() {
  char path[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string p = path;
  const std::size_t slash = p.find_last_of('\\');
  return slash == std::string::npos ? std::string{} : p.substr(0, slash);
}

}  // namespace

int main(int argc, char** argv) {
  g_start_tick = GetTickCount();
  const bool parsed = parse(argc, argv);
  const std::string dir = own_directory();
  if (g_opt.log_path.empty()) g_opt.log_path = dir + "\\testhost.log";
  if (!g_opt.quit_file.empty()) g_opt.quit_file = dir + "\\" + g_opt.quit_file;
  g_log = std::fopen(g_opt.log_path.c_str(), "w");
  if (!parsed) {
    log_line("usage error=1");
    return 2;
  }
  CloseHandle(CreateThread(nullptr, 0, watchdog_thread, nullptr, 0, nullptr));

  WNDCLASSEXA wc{};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = host_proc;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = k_host_class;
  RegisterClassExA(&wc);
  g_host_window = CreateWindowExA(0, k_host_class, "testhost", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                  wc.hInstance, nullptr);
  SetWindowsHookExA(WH_GETMESSAGE, message_hook, nullptr, GetCurrentThreadId());
  if (g_opt.heartbeat > 0) SetTimer(g_host_window, k_heartbeat_timer, g_opt.heartbeat, nullptr);
  if (g_opt.stats > 0) SetTimer(g_host_window, k_stats_timer, g_opt.stats, nullptr);

  const std::string dll_path = dir + "\\zuraded.dll";
  g_dll = LoadLibraryA(dll_path.c_str());
  const DWORD load_error = g_dll == nullptr ? GetLastError() : 0;
  if (g_dll != nullptr)
    g_start_upgrade =
        reinterpret_cast<void(__stdcall*)()>(reinterpret_cast<void*>(GetProcAddress(g_dll, "StartUpgrade")));
  log_line("load ok=%d error=%lu entry=%d", g_dll != nullptr ? 1 : 0, static_cast<unsigned long>(load_error),
           g_start_upgrade != nullptr ? 1 : 0);
  if (g_opt.start) call_start_upgrade("start");

  CloseHandle(CreateThread(nullptr, 0, driver_thread, nullptr, 0, nullptr));
  for (std::size_t i = 0; i < g_opt.actions.size(); ++i) {
    if (!g_opt.actions[i].after.empty())
      CloseHandle(CreateThread(nullptr, 0, waiting_driver_thread, reinterpret_cast<LPVOID>(i), 0, nullptr));
  }
  if (!g_opt.quit_on.empty()) CloseHandle(CreateThread(nullptr, 0, quit_on_thread, nullptr, 0, nullptr));
  MSG msg;
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
    log_handled(msg);
  }
  log_line("quit heartbeats=%d dll_ticks=%d windows=%d", g_heartbeats.load(), g_dll_timer_ticks.load(),
           static_cast<int>(dll_windows().size()));
  {
    std::lock_guard<std::mutex> lock(g_log_lock);
    std::fclose(g_log);
    g_log = nullptr;
  }
  return 0;
}
