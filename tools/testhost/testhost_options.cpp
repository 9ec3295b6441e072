// The stand-in host's command line (the options are listed in testhost.cpp).
#include "testhost.hpp"

namespace testhost {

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

}  // namespace testhost
