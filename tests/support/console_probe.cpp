// console_probe.exe: runs a program in a console of its own, as a user runs it in a command
// prompt, and reports what the program left behind: the console's code pages before and
// after, the program's exit code, and the text on the screen.
//
//   console_probe.exe REPORT [--output-cp N] [--input-cp N] [--ctrl-c-on TEXT] [--alone TEXT]
//                     -- PROGRAM ARGS...
//
// --output-cp and --input-cp set the console's code pages before the program starts (the
// user's own, such as 936 or 437). --ctrl-c-on presses Ctrl-C in the console once TEXT is on
// the screen (the probe itself ignores it). --alone leaves the program alone in the console,
// as Explorer leaves a program that was double-clicked: the probe lets go of the console
// before the program runs; the program's output goes to a file instead of the screen, and
// once TEXT is in it while the program still runs, the probe presses Enter (a line on the
// program's input) and reports "waited-for-enter 1". REPORT gets, in UTF-8:
//
//   output-cp-before N
//   input-cp-before N
//   exit N                 (or "exit timeout" when the program did not end within 120 s)
//   output-cp-after N
//   input-cp-after N
//   screen
//   <each line of the console's screen buffer, trailing spaces cut>
//
// Exit code: 0 when the report was written, 2 on bad usage, 3 when the console or the
// program could not be had.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

namespace {

std::string utf8(const std::wstring& wide) {
  if (wide.empty()) return std::string();
  const int n = static_cast<int>(wide.size());
  const int len = WideCharToMultiByte(CP_UTF8, 0, wide.data(), n, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(len), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), n, out.data(), len, nullptr, nullptr);
  return out;
}

// One argument as CommandLineToArgvW reads it back.
std::wstring quoted(const std::wstring& arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos) return arg;
  std::wstring out = L"\"";
  std::size_t backslashes = 0;
  for (const wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, L'\\');
  return out + L"\"";
}

// The console's screen buffer, line by line.
std::vector<std::wstring> screen_lines(HANDLE out) {
  std::vector<std::wstring> lines;
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(out, &info)) return lines;
  std::wstring row(static_cast<size_t>(info.dwSize.X), L' ');
  for (SHORT y = 0; y < info.dwSize.Y; ++y) {
    DWORD read = 0;
    if (!ReadConsoleOutputCharacterW(out, row.data(), static_cast<DWORD>(row.size()), COORD{0, y}, &read)) break;
    std::wstring line = row.substr(0, read);
    while (!line.empty() && (line.back() == L' ' || line.back() == L'\0')) line.pop_back();
    lines.push_back(line);
  }
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

bool screen_holds(HANDLE out, const std::wstring& text) {
  for (const std::wstring& line : screen_lines(out)) {
    if (line.find(text) != std::wstring::npos) return true;
  }
  return false;
}

// The bytes of a file, empty when it cannot be read.
std::string file_text(const std::wstring& path) {
  const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::string();
  std::string text;
  char buffer[4096];
  DWORD n = 0;
  while (ReadFile(file, buffer, sizeof buffer, &n, nullptr) && n > 0) text.append(buffer, n);
  CloseHandle(file);
  return text;
}

BOOL WINAPI ignore_ctrl_c(DWORD event) { return event == CTRL_C_EVENT ? TRUE : FALSE; }

}  // namespace

int main() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (argv == nullptr || argc < 2) {
    std::fputs("usage: console_probe REPORT [--output-cp N] [--input-cp N] [--ctrl-c-on TEXT] -- PROGRAM ARGS...\n",
               stderr);
    return 2;
  }
  const std::wstring report_path = argv[1];
  UINT output_cp = 0, input_cp = 0;
  std::wstring ctrl_c_on, enter_on;
  bool alone = false;
  int i = 2;
  for (; i < argc && std::wcscmp(argv[i], L"--") != 0; i += 2) {
    if (i + 1 >= argc) return 2;
    const std::wstring flag = argv[i];
    if (flag == L"--output-cp") {
      output_cp = static_cast<UINT>(std::wcstoul(argv[i + 1], nullptr, 10));
    } else if (flag == L"--input-cp") {
      input_cp = static_cast<UINT>(std::wcstoul(argv[i + 1], nullptr, 10));
    } else if (flag == L"--ctrl-c-on") {
      ctrl_c_on = argv[i + 1];
    } else if (flag == L"--alone") {
      alone = true;
      enter_on = argv[i + 1];
    } else {
      return 2;
    }
  }
  if (i + 1 >= argc) return 2;
  std::wstring command_line;
  for (int k = i + 1; k < argc; ++k) command_line += (command_line.empty() ? L"" : L" ") + quoted(argv[k]);

  // A console of the probe's own, whatever it was started with.
  FreeConsole();
  if (!AllocConsole()) return 3;
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  const HANDLE in = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                &inherit, OPEN_EXISTING, 0, nullptr);
  const HANDLE out = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 &inherit, OPEN_EXISTING, 0, nullptr);
  if (in == INVALID_HANDLE_VALUE || out == INVALID_HANDLE_VALUE) return 3;
  // Wide enough that no line of the program's wraps.
  SetConsoleScreenBufferSize(out, COORD{400, 500});
  if (output_cp != 0) SetConsoleOutputCP(output_cp);
  if (input_cp != 0) SetConsoleCP(input_cp);
  SetConsoleCtrlHandler(ignore_ctrl_c, TRUE);

  std::string report;
  report += "output-cp-before " + std::to_string(GetConsoleOutputCP()) + "\n";
  report += "input-cp-before " + std::to_string(GetConsoleCP()) + "\n";

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in;
  startup.hStdOutput = out;
  startup.hStdError = out;
  PROCESS_INFORMATION process{};
  HANDLE enter_pipe = nullptr;
  const std::wstring output_path = report_path + L".out";
  if (alone) {
    HANDLE pipe_read = nullptr;
    if (!CreatePipe(&pipe_read, &enter_pipe, &inherit, 0)) return 3;
    SetHandleInformation(enter_pipe, HANDLE_FLAG_INHERIT, 0);
    const HANDLE file = CreateFileW(output_path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                    CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 3;
    startup.hStdInput = pipe_read;
    startup.hStdOutput = startup.hStdError = file;
  }
  if (!CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, TRUE, alone ? CREATE_SUSPENDED : 0,
                      nullptr, nullptr, &startup, &process)) {
    return 3;
  }
  if (alone) {
    CloseHandle(startup.hStdInput);
    CloseHandle(startup.hStdOutput);
    FreeConsole();  // the program's console holds the program alone now
    ResumeThread(process.hThread);
  }
  bool waited_for_enter = false;
  const DWORD started = GetTickCount();
  bool pressed = ctrl_c_on.empty();
  DWORD waited = WAIT_TIMEOUT;
  while (GetTickCount() - started < 120000) {
    waited = WaitForSingleObject(process.hProcess, 50);
    if (waited != WAIT_TIMEOUT) break;
    if (!pressed && screen_holds(out, ctrl_c_on)) {
      GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
      pressed = true;
    }
    if (alone && !waited_for_enter && file_text(output_path).find(utf8(enter_on)) != std::string::npos) {
      waited_for_enter = WaitForSingleObject(process.hProcess, 0) == WAIT_TIMEOUT;
      DWORD n = 0;
      WriteFile(enter_pipe, "\r\n", 2, &n, nullptr);
    }
  }
  if (alone) report += std::string("waited-for-enter ") + (waited_for_enter ? "1" : "0") + "\n";
  DWORD code = 0;
  if (waited == WAIT_OBJECT_0 && GetExitCodeProcess(process.hProcess, &code)) {
    report += "exit " + std::to_string(code) + "\n";
  } else {
    TerminateProcess(process.hProcess, 1);
    report += "exit timeout\n";
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);

  report += "output-cp-after " + std::to_string(GetConsoleOutputCP()) + "\n";
  report += "input-cp-after " + std::to_string(GetConsoleCP()) + "\n";
  report += "screen\n";
  if (alone) {
    report += file_text(output_path);
  } else {
    for (const std::wstring& line : screen_lines(out)) report += utf8(line) + "\n";
  }

  const HANDLE file = CreateFileW(report_path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 3;
  DWORD written = 0;
  const BOOL ok = WriteFile(file, report.data(), static_cast<DWORD>(report.size()), &written, nullptr);
  CloseHandle(file);
  return ok && written == report.size() ? 0 : 3;
}
