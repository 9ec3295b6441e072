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
#include "testhost.hpp"

namespace testhost {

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

}  // namespace testhost

using namespace testhost;

namespace {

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
