// What the stand-in host sees of the plug-in from outside: its windows, its tray icon and
// tooltip as the shell holds them, its balloons, the open pop-up menu and its items, and the
// process's own handles, threads and memory.
#include "testhost.hpp"

namespace testhost {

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

}  // namespace testhost
