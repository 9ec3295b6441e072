// GBK to UTF-8 for the console, with iconv.
#include <iconv.h>

#include <string>

#include "cli.hpp"

bool gbk_decode(const std::string& gbk, std::string& utf8) {
  iconv_t cd = iconv_open("UTF-8", "GBK");
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  // A double-byte unit becomes at most three bytes and ASCII stays one, hence 3/2: 10 bytes get
  // room for 19.
  std::string out(gbk.size() * 3 / 2 + 4, '\0');
  char* in = const_cast<char*>(gbk.data());
  size_t in_left = gbk.size();
  char* o = out.data();
  size_t o_left = out.size();
  const size_t r = iconv(cd, &in, &in_left, &o, &o_left);
  iconv_close(cd);
  // A unit cut off at the end fails too; utf8 then keeps its old value.
  if (r == static_cast<size_t>(-1) || in_left != 0) return false;
  out.resize(out.size() - o_left);
  utf8 = out;
  return true;
}
