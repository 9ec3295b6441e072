// The one way out of a command: standard output and standard error as a sink. A command
// writes UTF-8 text; the sink gives it the bytes its encoding asks for (standard output
// only; on a console that takes characters, the text as it is) and writes them to the
// console (console.hpp), or keeps them, for the tests. The fetch cycle reports from
// whatever thread runs it, so every call takes a lock.
#pragma once

#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "console.hpp"
#include "output_format.hpp"

class Output {
 public:
  virtual ~Output() = default;

  // Text on standard output, kept in the stream's buffer until flush().
  void out(std::string_view utf8);
  // Text on standard output, handed on at once (what a user waits to see).
  void say(std::string_view utf8);
  // A line on standard output, handed on at once.
  void line(const std::string& utf8) { say(utf8 + "\n"); }
  // Text on standard error, handed on at once (standard output's first).
  void err(std::string_view utf8);
  void flush();

  // A progress line redrawn in place (a carriage return, then the text); any other output
  // first ends it with a line feed.
  void redraw(const std::string& utf8);
  void end_redraw();

  // The bytes standard output is given from now on; a byte order mark goes before its
  // first byte.
  void set_encoding(OutputEncoding encoding);
  // Whether standard output is a terminal (a progress bar is drawn in place there); asked of
  // the system once, as the progress asks after every entry stored.
  bool out_is_terminal();
  // Whether standard output shows UTF-8 (block characters for the charts).
  virtual bool out_is_utf8() const = 0;

 protected:
  virtual void write(ConsoleStream stream, std::string_view bytes) = 0;
  virtual void flush_stream(ConsoleStream stream) = 0;
  virtual bool is_terminal(ConsoleStream stream) const = 0;
  virtual bool shows_text(ConsoleStream stream) const = 0;

 private:
  void put_out(std::string_view utf8);  // with the lock held
  void end_bar();                       // with the lock held

  std::mutex mutex_;
  OutputEncoding encoding_ = OutputEncoding::utf8;
  bool written_ = false;    // standard output has had a byte
  bool bar_shown_ = false;  // a redrawn line stands on standard output's current line
  std::optional<bool> out_shows_text_;
  std::atomic<int> out_is_terminal_{-1};  // -1: not asked yet
};

// The process's standard output and standard error.
class ConsoleOutput : public Output {
 public:
  bool out_is_utf8() const override;

 protected:
  void write(ConsoleStream stream, std::string_view bytes) override;
  void flush_stream(ConsoleStream stream) override;
  bool is_terminal(ConsoleStream stream) const override;
  bool shows_text(ConsoleStream stream) const override;
};

// Both streams kept in memory, as files would take them: for running commands in-process.
class CapturedOutput : public Output {
 public:
  std::string out_bytes;
  std::string err_bytes;
  bool merged = false;       // standard error goes into out_bytes too, as 2>&1 does
  bool terminal = false;     // what the command is told of standard output
  std::optional<bool> utf8;  // whether standard output shows UTF-8; by default as the console's

  bool out_is_utf8() const override { return utf8.value_or(output_is_utf8()); }

 protected:
  void write(ConsoleStream stream, std::string_view bytes) override {
    (stream == ConsoleStream::out || merged ? out_bytes : err_bytes).append(bytes);
  }
  void flush_stream(ConsoleStream) override {}
  bool is_terminal(ConsoleStream stream) const override { return terminal && stream == ConsoleStream::out; }
  bool shows_text(ConsoleStream) const override { return false; }
};
