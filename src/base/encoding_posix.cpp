// GBK and UTF-8 on POSIX systems, with iconv ("CP936", the code page's own name).
#include <iconv.h>

#include "base/encoding.hpp"

namespace {

// One conversion direction, opened once per thread: opening a descriptor costs more than
// the conversion of a path.
class Converter {
 public:
  Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~Converter() {
    if (cd_ != reinterpret_cast<iconv_t>(-1)) iconv_close(cd_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  // Converts all of in into at most max_out bytes; false when in is not valid in the source
  // encoding.
  bool convert(std::string_view in, std::size_t max_out, std::string& out) {
    if (cd_ == reinterpret_cast<iconv_t>(-1)) return false;
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    out.assign(max_out, '\0');
    char* src = const_cast<char*>(in.data());
    std::size_t src_left = in.size();
    char* dst = out.data();
    std::size_t dst_left = out.size();
    if (iconv(cd_, &src, &src_left, &dst, &dst_left) == static_cast<std::size_t>(-1) || src_left != 0) {
      return false;
    }
    if (iconv(cd_, nullptr, nullptr, &dst, &dst_left) == static_cast<std::size_t>(-1)) return false;
    out.resize(out.size() - dst_left);
    return true;
  }

 private:
  iconv_t cd_;
};

}  // namespace

// A GBK byte becomes at most 3 bytes of UTF-8 (a double-byte unit at most 3, the single byte
// 0x80 the euro sign's 3); UTF-8 never becomes longer in GBK.
bool gbk_to_utf8(std::string_view gbk, std::string& utf8) {
  thread_local Converter c("UTF-8", "CP936");
  return c.convert(gbk, gbk.size() * 3 + 4, utf8);
}

bool utf8_to_gbk(std::string_view utf8, std::string& gbk) {
  thread_local Converter c("CP936", "UTF-8");
  return c.convert(utf8, utf8.size() + 4, gbk);
}
