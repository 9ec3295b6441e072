// The tray window: the plug-in's user-interface adapter. A hidden top-level window on the
// host's user-interface thread owns the tray icon, the tray menu, the balloon tip box and
// the fetch timer. Its messages run the portable handlers.
//
// Threads: the fetch-cycle thread sets the tooltip and the timer period. Those calls post a
// private message to the window, and the window's thread does the work, because Win32
// timers belong to the window's thread and the shell's icon should change from one thread
// only. The state they share is guarded by one mutex that is never held across a call that
// could dispatch messages; once the window is gone, the calls do nothing.
#include <windows.h>
// windows.h first
#include <commctrl.h>
#include <shellapi.h>

#include <atomic>
#include <cstring>
#include <mutex>

#include "app/handlers.hpp"
#include "app/product_texts.hpp"
#include "app/scheduler.hpp"
#include "app/ui.hpp"
#include "base/contain.hpp"
#include "base/fault.hpp"
#include "plugin/tray_protocol.h"
#include "plugin/tray_window.hpp"

namespace {

constexpr char k_class_name[] = TRAY_WINDOW_CLASS;
constexpr UINT k_icon_id = TRAY_ICON_ID;
constexpr UINT WM_TRAY_NOTIFY = TRAY_CALLBACK_MESSAGE;  // the icon's callback message
static_assert(WM_TRAY_NOTIFY == WM_APP + 100, "the callback message of the tray protocol");
constexpr UINT WM_APPLY_PERIOD = TRAY_APPLY_PERIOD_MESSAGE;  // a period was set on another thread
constexpr UINT WM_APPLY_ICON = TRAY_APPLY_ICON_MESSAGE;      // the icon or tooltip was set on another thread
static_assert(WM_APPLY_PERIOD == WM_APP + 101 && WM_APPLY_ICON == WM_APP + 102,
              "the tray protocol's messages");
constexpr UINT WM_QUEUED_DESTROY = WM_APP + 103;
constexpr UINT_PTR k_fetch_timer_id = 1;
constexpr UINT_PTR k_balloon_timer_id = 2;
constexpr UINT k_balloon_display_ms = 3000;
constexpr UINT_PTR k_balloon_tool_id = 1;
constexpr std::size_t k_tooltip_max = 62;

// The tray menu, in order. Win32 menu items have no visible flag, so the flag lives here and
// the pop-up is built from the visible items each time.
struct ItemSpec {
  MenuItem item;
  UINT command;
  const char* caption;
  bool visible;
};
constexpr ItemSpec k_items[] = {
    {MenuItem::feed, TRAY_COMMAND_FEED, k_item_feed, true},
    {MenuItem::update, TRAY_COMMAND_UPDATE, k_item_update, false},
    {MenuItem::exit, TRAY_COMMAND_EXIT, k_item_exit, true},
};

// ---- shared between threads (g_lock) ----
std::mutex g_lock;
HWND g_window = nullptr;
DWORD g_window_thread = 0;
std::atomic<std::int32_t> g_period{0};  // the period last set, applied or about to be
struct PendingIcon {
  bool waiting = false;
  bool with_icon = false;
  Text tooltip;
};
PendingIcon g_pending_icon;
std::atomic<bool> g_destroy_pending{false};

// ---- the window's thread only ----
HMENU g_menu = nullptr;  // the tray menu: holds the check marks
HWND g_balloon = nullptr;
HICON g_icon = nullptr;      // the icon the shell shows, kept for a re-created taskbar
bool g_icon_wanted = false;  // the icon should be in the tray
Text g_tooltip;
std::int32_t g_applied_period = 0;  // the period the Win32 timer runs with
bool g_in_popup = false;
UINT g_taskbar_created = 0;
ATOM g_class = 0;

HMODULE own_module() {
  static const HMODULE module = [] {
    HMODULE m = nullptr;
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCSTR>(&own_module), &m);
    return m;
  }();
  return module;
}

HWND current_window() {
  std::lock_guard<std::mutex> lock(g_lock);
  return g_window;
}

bool on_window_thread() {
  std::lock_guard<std::mutex> lock(g_lock);
  return g_window != nullptr && GetCurrentThreadId() == g_window_thread;
}

UINT command_of(MenuItem item) {
  for (const ItemSpec& spec : k_items)
    if (spec.item == item) return spec.command;
  return 0;
}

// ---- tray icon ----

NOTIFYICONDATAA icon_data(HWND window) {
  NOTIFYICONDATAA data{};
  data.cbSize = NOTIFYICONDATAA_V2_SIZE;
  data.hWnd = window;
  data.uID = k_icon_id;
  return data;
}

bool shell_add_or_modify(HWND window, HICON icon, const Text& tooltip, bool modify_first) {
  NOTIFYICONDATAA data = icon_data(window);
  data.uFlags = NIF_ICON | NIF_MESSAGE | NIF_TIP;
  data.uCallbackMessage = WM_TRAY_NOTIFY;
  data.hIcon = icon;
  std::memcpy(data.szTip, tooltip.data(), tooltip.size());  // at most 62 bytes, then NUL
  if (modify_first && Shell_NotifyIconA(NIM_MODIFY, &data)) return true;
  return Shell_NotifyIconA(NIM_ADD, &data) != FALSE;
}

void remove_tray_icon(HWND window) {
  if (g_icon_wanted) {
    NOTIFYICONDATAA data = icon_data(window);
    Shell_NotifyIconA(NIM_DELETE, &data);
  }
  g_icon_wanted = false;
  if (g_icon != nullptr) DestroyIcon(g_icon);
  g_icon = nullptr;
  g_tooltip.clear();
}

// A fresh icon from the library's own resource on every call; the shell keeps its own copy,
// so the previous one is released once the shell has the new one.
void apply_tray_icon(HWND window, bool with_icon, const Text& tooltip) {
  HICON icon = nullptr;
  if (with_icon) {
    icon = static_cast<HICON>(LoadImageA(own_module(), MAKEINTRESOURCEA(IDI_TRAY), IMAGE_ICON,
                                         GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON),
                                         LR_DEFAULTCOLOR));
  }
  if (icon == nullptr) {
    remove_tray_icon(window);
    return;
  }
  shell_add_or_modify(window, icon, tooltip, g_icon_wanted);
  // Kept wanted even when the shell refused (no taskbar yet): "TaskbarCreated" adds it.
  g_icon_wanted = true;
  if (g_icon != nullptr) DestroyIcon(g_icon);
  g_icon = icon;
  g_tooltip = tooltip;
}

void apply_pending_icon(HWND window) {
  PendingIcon pending;
  {
    std::lock_guard<std::mutex> lock(g_lock);
    if (!g_pending_icon.waiting) return;
    pending = g_pending_icon;
    g_pending_icon = PendingIcon{};
  }
  apply_tray_icon(window, pending.with_icon, pending.tooltip);
}

// ---- fetch timer ----

#ifndef ZURADED_TIMER_DIVISOR
#define ZURADED_TIMER_DIVISOR 1
#endif
static_assert(ZURADED_TIMER_DIVISOR >= 1, "the fetch timer's divisor");

// The Win32 timer's interval for a period: the period itself; in a soak build
// (ZURADED_TIMER_DIVISOR above 1) that many times shorter, while the periods that the logic
// sets and reads stay what they are.
UINT timer_interval(std::int32_t period) {
  const std::int32_t interval = period / ZURADED_TIMER_DIVISOR;
  return static_cast<UINT>(interval > 0 ? interval : 1);
}

// Runs on the window's thread: brings the Win32 timer to the period last set.
void apply_period(HWND window) {
  const std::int32_t period = g_period.load();
  if (period == g_applied_period) return;
  KillTimer(window, k_fetch_timer_id);
  if (period > 0) SetTimer(window, k_fetch_timer_id, timer_interval(period), nullptr);
  g_applied_period = period;
}

// ---- balloon tip box ----

TTTOOLINFOA balloon_tool(HWND window) {
  TTTOOLINFOA tool{};
  tool.cbSize = TTTOOLINFOA_V2_SIZE;  // accepted by every version of the common controls
  tool.uFlags = TTF_TRACK | TTF_ABSOLUTE;
  tool.hwnd = window;
  tool.uId = k_balloon_tool_id;
  return tool;
}

HWND create_balloon(HWND window) {
  INITCOMMONCONTROLSEX init{sizeof(INITCOMMONCONTROLSEX), ICC_WIN95_CLASSES};
  InitCommonControlsEx(&init);
  // Owned by the tray window, so it goes when the window goes.
  HWND balloon = CreateWindowExA(
      WS_EX_TOPMOST, TOOLTIPS_CLASSA, nullptr,
      WS_POPUP | TTS_BALLOON | TTS_ALWAYSTIP | TTS_NOFADE | TTS_NOANIMATE | TTS_NOPREFIX, CW_USEDEFAULT,
      CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, window, nullptr, own_module(), nullptr);
  if (balloon == nullptr) return nullptr;
  TTTOOLINFOA tool = balloon_tool(window);
  char empty[] = "";
  tool.lpszText = empty;
  SendMessageA(balloon, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&tool));
  SendMessageA(balloon, TTM_SETDELAYTIME, TTDT_INITIAL, 0);
  SendMessageA(balloon, TTM_SETMAXTIPWIDTH, 0, 400);
  return balloon;
}

void hide_balloon(HWND window) {
  KillTimer(window, k_balloon_timer_id);
  if (g_balloon == nullptr) return;
  TTTOOLINFOA tool = balloon_tool(window);
  SendMessageA(g_balloon, TTM_TRACKACTIVATE, FALSE, reinterpret_cast<LPARAM>(&tool));
}

// ---- the window ----

void attach_window(HWND window) {
  std::lock_guard<std::mutex> lock(g_lock);
  g_window = window;
  g_window_thread = GetCurrentThreadId();
  g_period.store(0);
  g_pending_icon = PendingIcon{};
}

void detach_window(HWND window) {
  KillTimer(window, k_fetch_timer_id);
  KillTimer(window, k_balloon_timer_id);
  remove_tray_icon(window);
  {
    std::lock_guard<std::mutex> lock(g_lock);
    g_window = nullptr;
    g_window_thread = 0;
    g_period.store(0);
    g_pending_icon = PendingIcon{};
  }
  g_destroy_pending.store(false);
  g_applied_period = 0;
  g_balloon = nullptr;  // owned: destroyed with the window
  if (g_menu != nullptr) DestroyMenu(g_menu);
  g_menu = nullptr;
}

// The event a mouse message on the icon stands for; false for other mouse activity, which is
// no notification.
bool tray_event(LPARAM mouse_message, TrayEvent& event) {
  switch (LOWORD(mouse_message)) {
    case WM_LBUTTONUP:
      event = TrayEvent::left_up;
      return true;
    case WM_LBUTTONDBLCLK:
      event = TrayEvent::double_click;
      return true;
    case WM_RBUTTONUP:
    case WM_CONTEXTMENU:
      event = TrayEvent::right_up;
      return true;
    default:
      return false;
  }
}

void run_command(UINT command) {
  fault_point(FaultPoint::menu_command);
  switch (command) {
    case TRAY_COMMAND_FEED:
      on_feed_toggle();
      break;
    case TRAY_COMMAND_UPDATE:
      on_update_command();
      break;
    case TRAY_COMMAND_EXIT:
      on_exit_command();
      break;
    default:
      break;
  }
}

LRESULT handle_message(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_CREATE:
      attach_window(window);
      on_window_created();
      return 0;
    case WM_TRAY_NOTIFY:
      if (wparam == k_icon_id) {
        TrayEvent event;
        if (tray_event(lparam, event)) on_tray_notification(event);
      }
      return 0;
    case WM_ACTIVATE:
      if (LOWORD(wparam) == WA_INACTIVE) on_window_deactivated();
      break;
    case WM_COMMAND:
      if (lparam == 0) run_command(LOWORD(wparam));  // menu items and posted commands
      return 0;
    case WM_TIMER:
      // A tick already queued when the timer was stopped is dropped.
      if (wparam == k_fetch_timer_id && g_applied_period > 0) on_timer_tick();
      if (wparam == k_balloon_timer_id) hide_balloon(window);
      return 0;
    case WM_APPLY_PERIOD:
      apply_period(window);
      return 0;
    case WM_APPLY_ICON:
      apply_pending_icon(window);
      return 0;
    case WM_QUEUED_DESTROY:
      if (g_destroy_pending.load()) DestroyWindow(window);
      return 0;
    case WM_DESTROY:
      detach_window(window);
      return 0;
    default:
      if (message == g_taskbar_created && message != 0) {
        // The shell restarted and lost every icon: put ours back with its current tooltip.
        if (g_icon_wanted && g_icon != nullptr) shell_add_or_modify(window, g_icon, g_tooltip, false);
        return 0;
      }
      break;
  }
  return DefWindowProcA(window, message, wparam, lparam);
}

// Nothing a handler throws (memory running out, most likely) may unwind into the host's
// message loop: the message then counts as handled, and a window whose creation failed is
// not made.
LRESULT CALLBACK tray_window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  LRESULT result = 0;
  if (contained([&] { result = handle_message(window, message, wparam, lparam); })) return result;
  return message == WM_CREATE ? -1 : 0;
}

// The window's procedure lives in this module, and a window can receive a message at any
// moment, also while another thread drops the module's last reference. So once the class
// exists the module stays mapped until the process ends, whoever frees it.
void pin_own_module() {
  HMODULE m = nullptr;
  GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                     reinterpret_cast<LPCSTR>(&pin_own_module), &m);
}

bool register_class() {
  if (g_class != 0) return true;
  pin_own_module();
  WNDCLASSEXA wc{};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = tray_window_proc;
  wc.hInstance = own_module();
  wc.lpszClassName = k_class_name;
  g_class = RegisterClassExA(&wc);
  g_taskbar_created = RegisterWindowMessageA("TaskbarCreated");
  return g_class != 0;
}

HMENU build_tray_menu() {
  HMENU menu = CreateMenu();
  if (menu == nullptr) return nullptr;
  for (const ItemSpec& spec : k_items) AppendMenuA(menu, MF_STRING, spec.command, spec.caption);
  return menu;
}

// ---- the user-interface operations ----

void tray_icon_set(bool with_icon, const Text& tooltip) {
  const Text tip = tooltip.substr(0, k_tooltip_max);
  HWND window;
  {
    std::lock_guard<std::mutex> lock(g_lock);
    window = g_window;
    if (window == nullptr) return;
    if (GetCurrentThreadId() != g_window_thread) {
      // The latest request wins; the window's thread picks it up.
      g_pending_icon = PendingIcon{true, with_icon, tip};
      PostMessageA(window, WM_APPLY_ICON, 0, 0);
      return;
    }
    g_pending_icon = PendingIcon{};  // an older request from another thread is superseded
  }
  apply_tray_icon(window, with_icon, tip);
}

void tray_menu_popup() {
  HWND window = current_window();
  // A notification that arrives while the pop-up is open opens no second one.
  if (window == nullptr || g_menu == nullptr || g_in_popup || !on_window_thread()) return;
  HMENU popup = CreatePopupMenu();
  if (popup == nullptr) return;
  for (const ItemSpec& spec : k_items) {
    if (!spec.visible) continue;
    const UINT state = GetMenuState(g_menu, spec.command, MF_BYCOMMAND);
    UINT flags = MF_STRING;
    if (state != static_cast<UINT>(-1)) flags |= state & (MF_CHECKED | MF_GRAYED | MF_DISABLED);
    AppendMenuA(popup, flags, spec.command, spec.caption);
  }
  POINT pt{};
  GetCursorPos(&pt);
  // The window must be in the foreground, or the pop-up neither takes keys nor closes when
  // the user clicks elsewhere.
  SetForegroundWindow(window);
  g_in_popup = true;
  TrackPopupMenu(popup, TPM_RIGHTALIGN | TPM_LEFTBUTTON, pt.x - 5, pt.y - 5, 0, window, nullptr);
  g_in_popup = false;
  // Lets the foreground switch complete, so that the next pop-up opens at the first click.
  PostMessageA(window, WM_NULL, 0, 0);
  DestroyMenu(popup);
}

int menu_item_checked(MenuItem item) {
  if (g_menu == nullptr) return 0;
  const UINT state = GetMenuState(g_menu, command_of(item), MF_BYCOMMAND);
  return state != static_cast<UINT>(-1) && (state & MF_CHECKED) != 0 ? 1 : 0;
}

void menu_item_set_checked(MenuItem item, bool checked) {
  if (g_menu == nullptr) return;
  CheckMenuItem(g_menu, command_of(item), MF_BYCOMMAND | (checked ? MF_CHECKED : MF_UNCHECKED));
}

void window_hide() {
  HWND window = current_window();
  if (window != nullptr) ShowWindow(window, SW_HIDE);
}

void window_destroy() {
  HWND window = current_window();
  if (window == nullptr) return;
  g_destroy_pending.store(true);
  PostMessageA(window, WM_QUEUED_DESTROY, 0, 0);
}

bool window_alive() { return current_window() != nullptr && !g_destroy_pending.load(); }

void timer_set_period(std::int32_t period_ms) {
  if (period_ms < 0) period_ms = 0;
  HWND window;
  {
    std::lock_guard<std::mutex> lock(g_lock);
    window = g_window;
    if (window == nullptr) return;
    if (g_period.load() == period_ms) return;  // the running countdown goes on
    g_period.store(period_ms);
    if (GetCurrentThreadId() != g_window_thread) {
      // The window's thread applies whatever period is last set when the message arrives.
      PostMessageA(window, WM_APPLY_PERIOD, 0, 0);
      return;
    }
  }
  apply_period(window);
}

std::int32_t timer_get_period() { return g_period.load(); }

bool balloon_tip_show(std::int32_t x, std::int32_t y, const Text& text, int icon_index, bool auto_close) {
  HWND window = current_window();
  if (window == nullptr || !on_window_thread()) return false;
  if (g_balloon == nullptr) g_balloon = create_balloon(window);
  if (g_balloon == nullptr) return false;
  hide_balloon(window);  // a tip still showing goes first
  TTTOOLINFOA tool = balloon_tool(window);
  Text copy = text;
  tool.lpszText = copy.data();
  SendMessageA(g_balloon, TTM_UPDATETIPTEXTA, 0, reinterpret_cast<LPARAM>(&tool));
  if (icon_index >= TTI_INFO && icon_index <= TTI_ERROR) {
    char no_title[] = "";
    SendMessageA(g_balloon, TTM_SETTITLEA, static_cast<WPARAM>(icon_index),
                 reinterpret_cast<LPARAM>(no_title));
  }
  SendMessageA(g_balloon, TTM_TRACKPOSITION, 0,
               MAKELPARAM(static_cast<WORD>(x & 0xFFFF), static_cast<WORD>(y & 0xFFFF)));
  SendMessageA(g_balloon, TTM_TRACKACTIVATE, TRUE, reinterpret_cast<LPARAM>(&tool));
  if (auto_close) SetTimer(window, k_balloon_timer_id, k_balloon_display_ms, nullptr);
  return true;
}

MousePosition mouse_position() {
  POINT p;
  if (!GetCursorPos(&p)) return {};
  return {static_cast<std::int32_t>(p.x), static_cast<std::int32_t>(p.y)};
}

// The table of the user-interface port.
constexpr UiPort k_tray_port = {
    .tray_icon_set = tray_icon_set,
    .tray_menu_popup = tray_menu_popup,
    .menu_item_checked = menu_item_checked,
    .menu_item_set_checked = menu_item_set_checked,
    .window_hide = window_hide,
    .window_destroy = window_destroy,
    .window_alive = window_alive,
    .timer_set_period = timer_set_period,
    .timer_get_period = timer_get_period,
    .balloon_tip_show = balloon_tip_show,
    .mouse_position = mouse_position,
};

}  // namespace

// ---- the window's lifetime ----

bool tray_window_exists() { return current_window() != nullptr; }

bool tray_window_destroy_pending() { return tray_window_exists() && g_destroy_pending.load(); }

bool tray_window_create() {
  if (tray_window_exists() || !register_class()) return false;
  ui_register(&k_tray_port);   // before creation: the creation handler works through the port
  g_menu = build_tray_menu();  // before creation: the creation handler sets a check mark
  // Hidden, zero-sized and without an owner; a top-level window rather than a message-only
  // one, so that it can be activated and found like any window of the host.
  HWND window = CreateWindowExA(WS_EX_TOOLWINDOW, k_class_name, "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                own_module(), nullptr);
  if (window == nullptr && g_menu != nullptr) {
    DestroyMenu(g_menu);
    g_menu = nullptr;
  }
  return window != nullptr;
}

void tray_window_bring_forward() {
  HWND window = current_window();
  if (window == nullptr) return;
  if (IsIconic(window)) {
    ShowWindow(window, SW_RESTORE);
    ShowWindow(window, SW_HIDE);  // restored, but still never seen
  } else {
    SetActiveWindow(window);
  }
}

bool tray_window_destroy_now() {
  HWND window = current_window();
  if (window != nullptr) DestroyWindow(window);
  return !tray_window_exists();
}
