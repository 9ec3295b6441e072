/*
 * Turns a command's UTF-8 text into the bytes standard output is to carry and hands them to the
 * stream calls a subclass supplies. The public writers take the mutex and send standard output's
 * text through put_out, which settles the encoding; error text skips that step and stays UTF-8.
 * The mutex is not recursive, so put_out and end_bar take no lock and rely on their caller holding
 * it.
 */
#include "output.hpp"

#include "base/encoding.hpp"

namespace {

constexpr char k_utf8_bom[] = "\xEF\xBB\xBF";

// UTF-8 as GBK; a character without a GBK form becomes '?'.
std::string as_gbk(std::string_view utf8) {
  std::string gbk;
  if (utf8_to_gbk(utf8, gbk)) return gbk;
  gbk.clear();
  std::string unit;
  // The length comes from the lead byte: 0xE4 gives 3, 0xF0 gives 4, so a character without a GBK
  // form costs one '?', not one per byte. A sequence cut short by the end of the text is taken a
  // byte at a time.
  for (std::size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    std::size_t n = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    if (i + n > utf8.size()) n = 1;
    if (n == 1 && lead < 0x80) {
      gbk += utf8[i];
    } else if (utf8_to_gbk(utf8.substr(i, n), unit)) {
      gbk += unit;
    } else {
      gbk += '?';
    }
    i += n;
  }
  return gbk;
}

}  // namespace

void Output::put_out(std::string_view utf8) {
  if (utf8.empty()) return;
  // What standard output is does not change while a command runs: asked once.
  if (!out_shows_text_) out_shows_text_ = shows_text(ConsoleStream::out);
  const bool as_text = *out_shows_text_;
  // The mark goes out once, before the first non-empty text; choosing utf8_bom later adds none.
  if (!written_ && encoding_ == OutputEncoding::utf8_bom && !as_text) write(ConsoleStream::out, k_utf8_bom);
  written_ = true;
  if (encoding_ == OutputEncoding::gbk && !as_text) {
    write(ConsoleStream::out, as_gbk(utf8));
  } else {
    write(ConsoleStream::out, utf8);
  }
}

void Output::end_bar() {
  if (!bar_shown_) return;
  put_out("\n");
  bar_shown_ = false;
}

void Output::out(std::string_view utf8) {
  std::lock_guard<std::mutex> lock(mutex_);
  end_bar();
  put_out(utf8);
}

void Output::say(std::string_view utf8) {
  std::lock_guard<std::mutex> lock(mutex_);
  end_bar();
  put_out(utf8);
  flush_stream(ConsoleStream::out);
}

void Output::err(std::string_view utf8) {
  std::lock_guard<std::mutex> lock(mutex_);
  flush_stream(ConsoleStream::out);
  write(ConsoleStream::err, utf8);
  flush_stream(ConsoleStream::err);
}

void Output::flush() {
  std::lock_guard<std::mutex> lock(mutex_);
  flush_stream(ConsoleStream::out);
  flush_stream(ConsoleStream::err);
}

void Output::redraw(const std::string& utf8) {
  std::lock_guard<std::mutex> lock(mutex_);
  // No end_bar here: the carriage return puts the new text over the bar already on the line.
  put_out("\r" + utf8);
  bar_shown_ = true;
  flush_stream(ConsoleStream::out);
}

void Output::end_redraw() {
  std::lock_guard<std::mutex> lock(mutex_);
  end_bar();
  flush_stream(ConsoleStream::out);
}

bool Output::out_is_terminal() {
  // Without the lock: the progress asks after every entry stored.
  int known = out_is_terminal_.load(std::memory_order_acquire);
  // Two threads may both find -1 and both ask; each then stores 0 or 1.
  if (known < 0) {
    known = is_terminal(ConsoleStream::out) ? 1 : 0;
    out_is_terminal_.store(known, std::memory_order_release);
  }
  return known == 1;
}

void Output::set_encoding(OutputEncoding encoding) {
  std::lock_guard<std::mutex> lock(mutex_);
  encoding_ = encoding;
}

bool ConsoleOutput::out_is_utf8() const { return output_is_utf8(); }

void ConsoleOutput::write(ConsoleStream stream, std::string_view bytes) { console_write(stream, bytes); }

void ConsoleOutput::flush_stream(ConsoleStream stream) { console_flush(stream); }

bool ConsoleOutput::is_terminal(ConsoleStream stream) const { return console_is_terminal(stream); }

bool ConsoleOutput::shows_text(ConsoleStream stream) const { return console_shows_text(stream); }
