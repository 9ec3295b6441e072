// The parser of the command table, the help made from it, and the context a command runs
// with.
#include "command.hpp"

#include <zuraded_version.h>  // written by the build (cmake/version.cmake)

#include <algorithm>
#include <exception>

#include "app/activity_log.hpp"
#include "base/messages.hpp"
#include "base/system.hpp"
#include "cli.hpp"
#include "escaping.hpp"

namespace {

constexpr std::size_t k_help_width = 79;     // columns the help fills at most
constexpr std::size_t k_help_synopsis = 24;  // an option longer than this has its help below it

bool is_help_word(const std::string& a) { return a == "--help" || a == "-h" || a == "-?" || a == "/?"; }

std::string joined_choices(const std::vector<const char*>& choices) {
  std::string out;
  for (std::size_t i = 0; i < choices.size(); ++i) {
    if (i == 0) {
      out = choices[i];
    } else if (i + 1 == choices.size()) {
      out = message(Msg::rule_choice_last, {{"choices", out}, {"last", choices[i]}});
    } else {
      out = message(Msg::rule_choice_next, {{"choices", out}, {"next", choices[i]}});
    }
  }
  return out;
}

// Decimal digits only, within [min, max].
bool digits_within(const std::string& text, long long min, long long max, long long& out) {
  if (text.empty() || text.size() > 18) return false;
  long long v = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  if (v < min || v > max) return false;
  out = v;
  return true;
}

// What the rule wants, as the usage error says it.
std::string wanted(const Option& o) {
  const ValueRule& r = o.rule;
  if (o.kind == OptionKind::number) {
    const std::string min = std::to_string(r.min);
    const std::string max = std::to_string(r.max);
    return r.unit ? message(Msg::rule_number_of, {{"unit", r.unit}, {"min", min}, {"max", max}})
                  : message(Msg::rule_number, {{"min", min}, {"max", max}});
  }
  if (!r.choices.empty()) return joined_choices(r.choices);
  return r.wants ? r.wants : text(Msg::rule_a_value);
}

bool acceptable(const Option& o, const std::string& v) {
  const ValueRule& r = o.rule;
  if (o.kind == OptionKind::number) {
    long long n = 0;
    return digits_within(v, r.min, r.max, n);
  }
  if (!r.choices.empty()) {
    return std::any_of(r.choices.begin(), r.choices.end(), [&](const char* c) { return v == c; });
  }
  return r.valid == nullptr || r.valid(v);
}

const Option* find_option(const Command& c, const std::string& flag) {
  for (const Option& o : c.options) {
    if (flag == o.flag) return &o;
  }
  return nullptr;
}

// A choice's index as the value its target takes.
template <class Value>
void store_choice(const OptionTarget& target, CommandOptions& options, std::size_t index) {
  if (const auto* t = std::get_if<std::optional<Value> CommandOptions::*>(&target))
    options.*(*t) = static_cast<Value>(index);
}

// Stores a value (checked already) in the option's target.
void store(const Option& o, CommandOptions& options, const std::string& v) {
  if (const auto* flag = std::get_if<bool CommandOptions::*>(&o.target)) {
    options.*(*flag) = true;
  } else if (const auto* text = std::get_if<std::optional<std::string> CommandOptions::*>(&o.target)) {
    options.*(*text) = v;
  } else if (const auto* number = std::get_if<std::optional<long long> CommandOptions::*>(&o.target)) {
    long long n = 0;
    digits_within(v, o.rule.min, o.rule.max, n);
    options.*(*number) = n;
  } else {
    const std::size_t index = static_cast<std::size_t>(
        std::find_if(o.rule.choices.begin(), o.rule.choices.end(), [&](const char* c) { return v == c; }) -
        o.rule.choices.begin());
    store_choice<OutputFormat>(o.target, options, index);
    store_choice<OutputEncoding>(o.target, options, index);
    store_choice<std::size_t>(o.target, options, index);
  }
}

enum class Parsed { run, help, bad };

Parsed parse(Context& ctx, const Args& args) {
  const Command& c = ctx.command;
  CommandOptions& options = ctx.options;
  std::vector<const Option*> given;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (is_help_word(a)) return Parsed::help;
    if (a.size() < 2 || a[0] != '-') {
      if (c.operand == nullptr) {
        ctx.usage_error(message(Msg::usage_unknown_option, {{"option", printable_path(a)}}));
        return Parsed::bad;
      }
      if (!options.operands.empty()) {
        ctx.usage_error(message(Msg::usage_one_operand_only, {{"operand", c.operand}}));
        return Parsed::bad;
      }
      options.operands.push_back(a);
      continue;
    }
    std::string flag = a;
    std::optional<std::string> value;
    const std::size_t eq = a.find('=');
    if (a.rfind("--", 0) == 0 && eq != std::string::npos) {
      flag = a.substr(0, eq);
      value = a.substr(eq + 1);
    }
    const Option* o = find_option(c, flag);
    if (o == nullptr) {
      ctx.usage_error(message(Msg::usage_unknown_option, {{"option", printable_path(value ? flag : a)}}));
      return Parsed::bad;
    }
    if (o->kind == OptionKind::flag) {
      if (value) {
        ctx.usage_error(message(Msg::usage_no_value_taken, {{"flag", flag}}));
        return Parsed::bad;
      }
      store(*o, options, "");
      given.push_back(o);
      continue;
    }
    if (!value) {
      if (o->rule.when_left_out != nullptr) {
        // The word after it is the value when it is one, or when the operand is there
        // already and the word is no option.
        const bool next = i + 1 < args.size() &&
                          (acceptable(*o, args[i + 1]) ||
                           (!options.operands.empty() && !args[i + 1].empty() && args[i + 1][0] != '-'));
        value = next ? args[++i] : std::string(o->rule.when_left_out);
      } else if (i + 1 >= args.size()) {
        ctx.usage_error(message(Msg::usage_value_needed, {{"flag", flag}}));
        return Parsed::bad;
      } else {
        value = args[++i];
      }
    }
    if (o->kind == OptionKind::path && value->empty()) {
      const bool dir = std::string(o->value_name ? o->value_name : "") == "DIR";
      ctx.usage_error(message(dir ? Msg::usage_directory_needed : Msg::usage_file_needed, {{"flag", flag}}));
      return Parsed::bad;
    }
    if (o->kind != OptionKind::path && !acceptable(*o, *value)) {
      ctx.usage_error(message(Msg::usage_wants,
                              {{"flag", flag}, {"rule", wanted(*o)}, {"value", printable_path(*value)}}));
      return Parsed::bad;
    }
    store(*o, options, *value);
    given.push_back(o);
  }
  if (c.operand != nullptr && options.operands.empty()) {
    ctx.usage_error(message(Msg::usage_which_operand, {{"operand", c.operand}}));
    return Parsed::bad;
  }
  for (const Option* o : given) {
    if (o->not_with == nullptr) continue;
    for (const Option* other : given) {
      if (std::string(other->flag) == o->not_with) {
        ctx.usage_error(message(Msg::usage_not_together, {{"flag", o->flag}, {"other", o->not_with}}));
        return Parsed::bad;
      }
    }
  }
  return Parsed::run;
}

// The columns a text fills on a console: a character of three or four UTF-8 bytes (Chinese
// among them) two, any other one.
std::size_t columns(const std::string& text) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if ((c & 0xC0) == 0x80) continue;
    n += c >= 0xE0 ? 2 : 1;
  }
  return n;
}

// Words of text laid out in lines of at most `width` columns; the lines after the first
// start with `indent`.
std::string wrapped(const std::string& first, const std::vector<std::string>& words, std::size_t indent) {
  std::string out = first;
  std::size_t column = columns(first);
  bool line_start = first.empty() || first.back() == ' ';
  bool line_has_word = false;
  for (const std::string& w : words) {
    if (line_has_word && column + 1 + w.size() > k_help_width) {
      out += "\n" + std::string(indent, ' ');
      column = indent;
      line_start = true;
    }
    if (!line_start) {
      out += " ";
      ++column;
    }
    out += w;
    column += w.size();
    line_start = false;
    line_has_word = true;
  }
  return out;
}

std::string option_synopsis(const Option& o) {
  std::string s = o.flag;
  if (o.kind != OptionKind::flag) {
    const std::string v = o.value_name ? o.value_name : "VALUE";
    s += o.rule.when_left_out ? " [" + v + "]" : " " + v;
  }
  return s;
}

// The words after the command's name in its usage line.
std::vector<std::string> synopsis_words(const Command& c) {
  std::vector<std::string> words;
  if (c.synopsis != nullptr) {
    const std::string s = c.synopsis;
    for (std::size_t at = 0; at < s.size();) {
      std::size_t end = s.find(' ', at);
      if (end == std::string::npos) end = s.size();
      // "[--a B]" stays one word
      std::string w = s.substr(at, end - at);
      while (end < s.size() && std::count(w.begin(), w.end(), '[') > std::count(w.begin(), w.end(), ']')) {
        std::size_t next = s.find(' ', end + 1);
        if (next == std::string::npos) next = s.size();
        w += s.substr(end, next - end);
        end = next;
      }
      words.push_back(w);
      at = end + 1;
    }
    return words;
  }
  if (c.operand != nullptr) words.push_back(c.operand);
  for (const Option& o : c.options) words.push_back("[" + option_synopsis(o) + "]");
  return words;
}

}  // namespace

std::string hint_folder(const Context& context) {
  return printable_path(context.options.run_dir ? context.run_dir.typed : context.run_dir.system);
}

std::string run_dir_argument(const std::string& folder) {
  if (path_separator() == '\\') {
    std::string quoted = folder;
    if (!quoted.empty() && quoted.back() == '\\') quoted += '\\';
    return "--run-dir \"" + quoted + "\"";
  }
  std::string quoted = "'";
  for (const char c : folder) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return "--run-dir " + quoted + "'";
}

std::string platform_text(const std::string& text) {
  std::string out;
  const std::string program = program_name();
  const char sep = path_separator();
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The program's name where it stands as a word: "zuraded check", "'zuraded --help'",
    // "用法：zuraded" (after a character beyond ASCII).
    if (text.compare(i, 8, "zuraded ") == 0 &&
        (i == 0 || text[i - 1] == ' ' || text[i - 1] == '\'' || text[i - 1] == '(' || text[i - 1] == '\n' ||
         static_cast<unsigned char>(text[i - 1]) >= 0x80)) {
      out += program + " ";
      i += 7;
      continue;
    }
    // "DIR/zuraded.ini": a path in the system's spelling.
    if (text[i] == '/' && i >= 3 && text.compare(i - 3, 3, "DIR") == 0) {
      out += sep;
      continue;
    }
    out += text[i];
  }
  return out;
}

const Command* find_command(const std::string& name) {
  for (const Command& c : commands()) {
    if (name == c.name) return &c;
  }
  return nullptr;
}

std::string command_help(const Command& c) {
  const std::string head = text(Msg::help_usage_head) + std::string(program_name()) + " " + c.name;
  std::string out = wrapped(head, synopsis_words(c), columns(head) + 1) + "\n";
  if (c.description != nullptr) out += "\n" + std::string(c.description);
  if (!c.options.empty()) {
    out += "\n";
    std::size_t column = 0;
    for (const Option& o : c.options) {
      const std::size_t n = option_synopsis(o).size();
      if (n <= k_help_synopsis) column = std::max(column, 2 + n + 2);
    }
    for (const Option& o : c.options) {
      std::string left = "  " + option_synopsis(o);
      const std::string help = o.help ? o.help : "";
      std::size_t at = 0;
      bool first = true;
      do {
        std::size_t end = help.find('\n', at);
        if (end == std::string::npos) end = help.size();
        const std::string piece = help.substr(at, end - at);
        if (first && left.size() + 1 > column) {
          out += left + "\n";
          left.clear();
        }
        if (!first || left.empty()) left = std::string(column, ' ');
        left.resize(column, ' ');
        out += left + piece + "\n";
        first = false;
        at = end + 1;
      } while (at < help.size());
    }
  }
  if (c.epilogue != nullptr) out += "\n" + std::string(c.epilogue);
  return platform_text(out);
}

std::string tool_usage() {
  std::string out = text(Msg::help_tool_usage_line);
  for (const Command& c : commands()) {
    std::string name = "  " + std::string(c.name);
    name.resize(12, ' ');
    out += wrapped(name, synopsis_words(c), 12) + "\n" + std::string(12, ' ') + c.summary + "\n";
  }
  out += text(Msg::help_tool_usage_end);
  return platform_text(out);
}

int Context::usage_error(const std::string& message) {
  output.err("zuraded: " + std::string(command.name) + ": " + message + "\n" +
             platform_text(std::string(text(Msg::usage_hint)) + "\n"));
  return 2;
}

bool Context::enter_run_dir() {
  run_dir.typed = options.run_dir.value_or(".");
  std::string why;
  const std::optional<std::string> system = ::enter_run_dir(run_dir.typed, &why);
  if (!system) {
    usage_error(message(Msg::run_dir_refused, {{"dir", printable_path(run_dir.typed)}, {"why", why}}));
    return false;
  }
  run_dir.system = *system;
  run_dir.core = run_directory();
  return true;
}

Settings Context::settings_with_flags() const {
  Settings s = settings_load(run_dir.core);
  if (options.feed_server) {
    s.feed_server_address = *options.feed_server;
    s.feed_server_source = SettingSource::flag;
  }
  if (options.catalogue_server) {
    s.catalogue_server_address = *options.catalogue_server;
    s.catalogue_server_source = SettingSource::flag;
  }
  if (options.pace_ms) {
    s.entry_pause_ms = static_cast<std::int32_t>(*options.pace_ms);
    s.entry_pause_source = SettingSource::flag;
  }
  if (options.feed_proxy) {
    s.feed_proxy = *options.feed_proxy;
    s.feed_proxy_source = SettingSource::flag;
  }
  return s;
}

std::optional<int> Context::prepare() {
  const unsigned needs = command.needs;
  if ((needs & needs_run_dir) != 0 && !enter_run_dir()) return 2;
  if ((needs & needs_settings) != 0) settings = settings_with_flags();
  if ((needs & needs_refused_told) != 0) warn_refused_settings(settings);
  if ((needs & needs_log) != 0) activity_log_open(run_dir.core, settings);
  if ((needs & needs_input) != 0) {
    const std::string& file = options.operands.front();
    std::string error;
    if (!input.open(file, error)) {
      output.err("zuraded: " + std::string(command.name) + ": " +
                 message(Msg::usage_cannot_read, {{"file", printable_path(file)}, {"error", error}}) + "\n");
      return 1;
    }
  }
  if ((needs & needs_output_form) != 0)
    output.set_encoding(output_encoding(options.encoding, options.format.value_or(OutputFormat::table)));
  return std::nullopt;
}

void Context::warn_refused_settings(const Settings& settings) {
  const std::string warning = text(Msg::warning_head);
  const std::string encoding = ini_encoding_text(settings.ini_encoding, message_language());
  if (!encoding.empty()) output.err(warning + encoding + "\n");
  for (const UnknownSetting& u : settings.unknown)
    output.err(warning + unknown_setting_text(u, message_language()) + "\n");
  for (const RefusedSetting& r : settings.refused) {
    output.err(warning + refused_setting_text(r, settings.ini_encoding, message_language()) + "\n");
  }
}

namespace {
// The language the line asks for with --lang (the last one that names a language), chosen
// before anything is said, so that the usage errors before it and the help speak it too.
void choose_language(const Args& args) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::optional<Language> l;
    if (args[i] == k_lang_flag && i + 1 < args.size()) {
      l = language_named(args[i + 1]);
    } else if (args[i].rfind(std::string(k_lang_flag) + "=", 0) == 0) {
      l = language_named(args[i].substr(std::char_traits<char>::length(k_lang_flag) + 1));
    }
    if (l) set_message_language(*l);
  }
}

int top_usage_error(Output& output, const std::string& message) {
  output.err("zuraded: " + message + "\n" + platform_text(std::string(text(Msg::usage_hint)) + "\n"));
  return 2;
}
}  // namespace

int run_double_clicked(const std::string& own_folder, Output& output, void (*wait_for_enter)()) {
  output.say(platform_text(message(
      Msg::double_click_head,
      {{"example", run_dir_argument(path_separator() == '\\' ? "D:\\..." : "/path/to/the/terminal")}})));
  const int status = run_command_line({"check", "--run-dir", own_folder}, output);
  output.say(text(Msg::double_click_enter));
  output.flush();
  wait_for_enter();
  return status;
}

int run_command_line(const Args& given, Output& output) {
  choose_language(given);
  Args args = given;
  // "--lang zh" before the command chooses the language of the whole line too.
  while (!args.empty() && (args[0] == k_lang_flag || args[0].rfind(std::string(k_lang_flag) + "=", 0) == 0)) {
    const bool joined = args[0] != k_lang_flag;
    const std::string value = joined ? args[0].substr(std::char_traits<char>::length(k_lang_flag) + 1)
                                     : (args.size() > 1 ? args[1] : std::string());
    if (!language_named(value)) {
      if (!joined && args.size() < 2)
        return top_usage_error(output, message(Msg::usage_value_needed, {{"flag", k_lang_flag}}));
      return top_usage_error(output, message(Msg::usage_wants, {{"flag", k_lang_flag},
                                                                {"rule", joined_choices(k_lang_names)},
                                                                {"value", printable_path(value)}}));
    }
    args.erase(args.begin(), args.begin() + (joined ? 1 : 2));
  }
  if (args.empty()) {
    output.err(tool_usage());
    return 2;
  }
  const std::string& name = args[0];
  if (is_help_word(name) || name == "help") {
    output.say(tool_usage());
    return 0;
  }
  if (name == "--version") {
    output.say("zuraded " ZURADED_VERSION "\n");
    return 0;
  }
  const Command* command = find_command(name);
  if (command == nullptr)
    return top_usage_error(output, message(Msg::usage_unknown_command, {{"command", printable_path(name)}}));
  Context ctx(*command, output);
  int status = 1;
  try {
    switch (parse(ctx, Args(args.begin() + 1, args.end()))) {
      case Parsed::help:
        output.say(command_help(*command));
        status = 0;
        break;
      case Parsed::bad:
        status = 2;
        break;
      case Parsed::run:
        if (const std::optional<int> ended = ctx.prepare()) {
          status = *ended;
        } else {
          status = command->run(ctx);
        }
        break;
    }
  } catch (const std::exception& e) {
    output.err(std::string("zuraded: ") + e.what() + "\n");
    status = 1;
  }
  output.flush();
  return status;
}
