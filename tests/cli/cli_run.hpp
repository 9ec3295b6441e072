// Runs the zuraded command as a process and collects its exit status, stdout and stderr.
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

#include "support/temp_dir.hpp"

#ifndef _WIN32
#include <sys/wait.h>
#endif

struct CliRun {
  int status = -1;
  std::string out;
  std::string err;
};

// A path that the build gave in its own form, as this platform's shell takes it.
inline std::string cli_native_path(std::string p) {
#ifdef _WIN32
  if (!p.empty() && p[0] == '/') p = "Z:" + p;  // Wine maps Z: to the root
  for (char& ch : p) {
    if (ch == '/') ch = '\\';
  }
#endif
  return p;
}

// One argument for the shell: no expansion of '$' (as in data\B$\DAYSTAT) or spaces.
inline std::string cli_quote(const std::string& arg) {
#ifdef _WIN32
  return "\"" + arg + "\"";
#else
  std::string out = "'";
  for (const char ch : arg) {
    if (ch == '\'') {
      out += "'\\''";
    } else {
      out += ch;
    }
  }
  return out + "'";
#endif
}

inline CliRun run_cli(const std::vector<std::string>& args) {
  TempDir capture;
  const std::string out = capture.join("\\out.txt");
  const std::string err = capture.join("\\err.txt");
  // The program's path stays unquoted so that cmd.exe keeps the quotes of the arguments.
  std::string command = cli_native_path(ZR_CLI_BINARY);
  for (const std::string& a : args) command += " " + cli_quote(a);
  command += " > " + cli_quote(out) + " 2> " + cli_quote(err);
  CliRun run;
#ifdef _WIN32
  run.status = std::system(command.c_str());
#else
  const int raw = std::system(command.c_str());
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
#endif
  run.out = capture.read("\\out.txt");
  run.err = capture.read("\\err.txt");
#ifdef _WIN32
  // The Windows runtime writes text streams with CR LF.
  for (std::string* s : {&run.out, &run.err}) {
    std::string plain;
    for (std::size_t i = 0; i < s->size(); ++i) {
      if ((*s)[i] == '\r' && i + 1 < s->size() && (*s)[i + 1] == '\n') continue;
      plain += (*s)[i];
    }
    *s = plain;
  }
#endif
  return run;
}

// Runs of spaces as one space, so that tests need not count the columns' padding.
inline std::string squeeze_spaces(const std::string& text) {
  std::string out;
  for (const char ch : text) {
    if (ch == ' ' && !out.empty() && out.back() == ' ') continue;
    out += ch;
  }
  return out;
}
