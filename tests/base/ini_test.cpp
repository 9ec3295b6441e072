// INI settings: the same cases run against the Windows profile functions (under Wine) and
// against the POSIX reader and writer, which must agree with them.
#include "base/ini.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/temp_dir.hpp"
#include "support/utf16.hpp"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

// The tray window's settings file, section and key: GBK names.
constexpr char k_settings_file[] = "\\\xb5\xe3\xb2\xa5\xc5\xe4\xd6\xc3.ini";  // 点播配置.ini
// The names are spelled as GBK byte escapes, so the bytes passed to ini_read and ini_write do not
// depend on how the compiler decodes this source file.
constexpr char k_settings_section[] = "\xbb\xf9\xb1\xbe\xc9\xe8\xd6\xc3";     // 基本设置
// The literal is split because a hex escape takes in every hex digit that follows: joined up, \xa1
// and the F of FZQ would be read as one escape, \xa1F, which is too large for a char.
constexpr char k_settings_key[] =
    "\xc8\xa1"
    "FZQ\xca\xfd\xbe\xdd";  // 取FZQ数据

// GoogleTest builds a new fixture object for each test, so every case has its own TempDir, and
// file() names a file that does not exist until the test writes it. Tests of a missing file rely
// on that.
class Ini : public testing::Test {
 protected:
  // Gives the path alone and creates nothing. The backslash form is used on POSIX too, so the
  // reader and writer there have to accept it.
  Text file() const { return dir_.path() + "\\s.ini"; }
  // A file of its own per case: Wine caches a profile by name and time of change.
  static Text name(int i) { return "\\case" + std::to_string(i) + ".ini"; }
  TempDir dir_;
};

struct ReadCase {
  const char* name;
  // A std::string and not a C string, because the UTF-16 cases hold a zero byte in every ASCII
  // character and would be cut at the first one.
  std::string contents;
  const char* section;
  const char* key;
  // DEF tells two outcomes apart: it comes back when no matching key with an equals sign is found,
  // while a key that is there with nothing after the sign gives the empty text.
  const char* expected;  // with the default "DEF"
};

// Each row is a whole file and one lookup in it. White space is trimmed first and then one
// matching pair of quotes goes, so '''' gives '' and "  q  " keeps its inner spaces. A lone quote
// has no partner and stays. The search ends at the first section of the name: with b=2 in a second
// [s], asking for b gives DEF.
TEST_F(Ini, ReadFollowsTheProfileRules) {
  const ReadCase cases[] = {
      {"white space around the value", "[s]\r\nk= \t v \t\r\n", "s", "k", "v"},
      {"inner spaces kept", "[s]\r\nk=a b  c\r\n", "s", "k", "a b  c"},
      {"double quotes removed", "[s]\r\nk=\"v\"\r\n", "s", "k", "v"},
      {"single quotes removed", "[s]\r\nk='v'\r\n", "s", "k", "v"},
      {"spaces inside quotes kept", "[s]\r\nk = \"  q  \" \r\n", "s", "k", "  q  "},
      {"only one pair removed", "[s]\r\nk=''''\r\n", "s", "k", "''"},
      {"inner quote kept", "[s]\r\nk=\"a\"b\"\r\n", "s", "k", "a\"b"},
      {"quotes that do not match", "[s]\r\nk=\"v'\r\n", "s", "k", "\"v'"},
      {"a lone quote", "[s]\r\nk=\"\r\n", "s", "k", "\""},
      {"empty quotes", "[s]\r\nk=\"\"\r\n", "s", "k", ""},
      {"empty value is no default", "[s]\r\nk=\r\n", "s", "k", ""},
      {"equals sign in the value", "[s]\r\nk=a=b\r\n", "s", "k", "a=b"},
      {"0x1A counts as white space", "[s]\r\nk=a\x1A\r\n", "s", "k", "a"},
      {"names ignore case", "[S]\r\nK=up\r\n", "s", "k", "up"},
      {"spaces inside the brackets", "[ s ]\r\n k =sp\r\n", "s", "k", "sp"},
      {"spaces around the asked names", "[s]\r\nk=sp\r\n", " s ", " k ", "sp"},
      {"indented lines", "  [s]  \r\n  k=lead\r\n", "s", "k", "lead"},
      {"LF line ends", "[s]\nk=lf\n", "s", "k", "lf"},
      {"CR line ends", "[s]\rk=cr\r", "s", "k", "cr"},
      {"no line break at the end", "[s]\r\nk=v", "s", "k", "v"},
      {"first key of a name wins", "[s]\r\nk=first\r\nk=second\r\n", "s", "k", "first"},
      {"only the first section of a name", "[s]\r\na=1\r\n[t]\r\nx=0\r\n[s]\r\nb=2\r\n", "s", "b", "DEF"},
      {"key without a value", "[s]\r\nk\r\n", "s", "k", "DEF"},
      {"semicolon starts no comment", "[s]\r\n;k=v\r\n", "s", ";k", "v"},
      {"semicolon line is no key k", "[s]\r\n;k=v\r\n", "s", "k", "DEF"},
      {"text after the bracket", "[s]x\r\nk=junk\r\n", "s", "k", "junk"},
      {"unclosed bracket is no section", "[s\r\nk=open\r\n", "s", "k", "DEF"},
      {"key of another section", "[s]\r\nk=1\r\n[t]\r\nj=2\r\n", "s", "j", "DEF"},
      {"missing section", "[s]\r\nk=1\r\n", "t", "k", "DEF"},
      {"missing key", "[s]\r\nk=1\r\n", "s", "x", "DEF"},
      {"UTF-8 byte order mark", "\xEF\xBB\xBF[s]\r\nk=bom\r\n", "s", "k", "bom"},
      {"GBK names and value", "[\xBB\xF9\xB1\xBE]\r\n\xC8\xA1=\xCA\xC7\r\n", "\xBB\xF9\xB1\xBE", "\xC8\xA1",
       "\xCA\xC7"},
      {"full-width spaces are no white space", "[s]\r\nk=\xA1\xA1x\xA1\xA1\r\n", "s", "k",
       "\xA1\xA1x\xA1\xA1"},
      // 基本 in UTF-8 is not the GBK name asked for.
      {"UTF-8 section without a mark", "[\xE5\x9F\xBA\xE6\x9C\xAC]\r\nk=u\r\n", "\xBB\xF9\xB1\xBE", "k",
       "DEF"},
  };
  // Raised before its first use, so the files start at case1.ini, and the read on the next line
  // uses the same number as the write.
  int i = 0;
  for (const ReadCase& c : cases) {
    dir_.write(name(++i), c.contents);
    // EXPECT and not ASSERT, so one failing row does not hide the rows after it; the row's name
    // says which one failed.
    EXPECT_EQ(ini_read(dir_.path() + name(i), c.section, c.key, "DEF"), c.expected) << c.name;
  }
}

// What Windows reads from a UTF-16 file: the text in the ANSI code page (GBK).
TEST_F(Ini, Utf16FileIsReadAsWindowsReadsIt) {
#ifdef _WIN32
  // The profile functions turn UTF-16 into the process's ANSI code page, and the expected bytes
  // are GBK, which is code page 936. Under another code page the rows with Chinese text could not
  // match.
  if (GetACP() != 936) GTEST_SKIP() << "needs the Chinese ANSI code page (LC_ALL=zh_CN.UTF-8)";
#endif
  // The replacement works per UTF-16 unit: U+1F600 takes two units, a surrogate pair, and gives
  // two question marks, while a lone surrogate gives one. The single byte 0x41 left at the end is
  // taken as the unit 0x0041, so odd becomes oddA. The last row passes false to leave out the byte
  // order mark; its zero bytes then stay between the letters, no section s is found and DEF comes
  // back.
  const ReadCase cases[] = {
      {"plain keys", utf16le(u"[servers]\r\nfeed_server_address=127.0.0.1:18077\r\n"), "servers",
       "feed_server_address", "127.0.0.1:18077"},
      {"GBK names and value", utf16le(u"[\u57FA\u672C\u8BBE\u7F6E]\r\n\u53D6FZQ\u6570\u636E=\u662F\r\n"),
       k_settings_section, k_settings_key, "\xCA\xC7"},
      {"trimmed and quoted", utf16le(u"[s]\r\n  k =  \"  v \"  \r\n"), "s", "k", "  v "},
      {"a value in Chinese with a space", utf16le(u"[s]\nk=127.0.0.1:18077 ; \u6D4B\u8BD5\n"), "s", "k",
       "127.0.0.1:18077 ; \xB2\xE2\xCA\xD4"},
      {"missing key", utf16le(u"[s]\r\nk=1\r\n"), "s", "x", "DEF"},
      {"a character GBK lacks", utf16le(u"[s]\r\nk=a\u0E01b\r\n"), "s", "k", "a?b"},
      {"a character outside the basic plane", utf16le(u"[s]\r\nk=\U0001F600\r\n"), "s", "k", "??"},
      {"a lone surrogate", utf16le(u"[s]\r\nk=x\xD800y\r\n"), "s", "k", "x?y"},
      {"an odd byte at the end, a unit of its own", utf16le(u"[s]\r\nk=odd") + "\x41", "s", "k", "oddA"},
      {"no mark: read byte for byte", utf16le(u"[s]\r\nk=v\r\n", false), "s", "k", "DEF"},
  };
  // Starts at 100 so that the file names, from case101.ini on, never repeat those of the other
  // table of read cases.
  int i = 100;
  for (const ReadCase& c : cases) {
    dir_.write(name(++i), c.contents);
    EXPECT_EQ(ini_read(dir_.path() + name(i), c.section, c.key, "DEF"), c.expected) << c.name;
  }
}

// A file that Notepad saved as "UTF-8 with BOM": the text in the ANSI code page (GBK), as
// Windows reads it. (Without the mark, Windows reads the bytes as GBK and loses some.)
TEST_F(Ini, Utf8FileWithItsMarkIsReadAsUtf8) {
#ifdef _WIN32
  if (GetACP() != 936) GTEST_SKIP() << "needs the Chinese ANSI code page (LC_ALL=zh_CN.UTF-8)";
#endif
  const ReadCase cases[] = {
      // [基本设置] 取FZQ数据=是
      {"GBK names and value",
       "\xEF\xBB\xBF[\xE5\x9F\xBA\xE6\x9C\xAC\xE8\xAE\xBE\xE7\xBD\xAE]\r\n\xE5\x8F\x96"
       "FZQ\xE6\x95\xB0\xE6\x8D\xAE=\xE6\x98\xAF\r\n",
       k_settings_section, k_settings_key, "\xCA\xC7"},
      // 127.0.0.1：8080, the full-width colon A3BA in GBK
      {"a full-width colon",
       "\xEF\xBB\xBF[s]\r\nk=127.0.0.1\xEF\xBC\x9A"
       "8080\r\n",
       "s", "k",
       "127.0.0.1\xA3\xBA"
       "8080"},
  };
  int i = 200;
  for (const ReadCase& c : cases) {
    dir_.write(name(++i), c.contents);
    EXPECT_EQ(ini_read(dir_.path() + name(i), c.section, c.key, "DEF"), c.expected) << c.name;
  }
}

#ifndef _WIN32
// Written, a UTF-8 file stays UTF-8 with its mark, as a UTF-16 one stays UTF-16.
TEST_F(Ini, WriteKeepsAUtf8FileInUtf8) {
  dir_.write("\\s.ini", "\xEF\xBB\xBF[s]\r\nk=\xE6\x98\xAF\r\n");
  ASSERT_TRUE(ini_write(file(), "s", "j", "\xB2\xE2"));  // 测 in GBK
  EXPECT_EQ(dir_.read("\\s.ini"), "\xEF\xBB\xBF[s]\r\nk=\xE6\x98\xAF\r\nj=\xE6\xB5\x8B\r\n");
  EXPECT_EQ(ini_read(file(), "s", "j"), "\xB2\xE2");
}
#endif

// How a file is saved, as its bytes tell; and its names, whatever the saving.
TEST_F(Ini, EncodingAndNamesOfAFile) {
  const struct {
    const char* name;
    std::string contents;  // empty: no file
    IniEncoding encoding;
  } cases[] = {
      {"no file", "", IniEncoding::missing},
      {"ASCII", "[servers]\r\nfeed_server_adress=a\r\n", IniEncoding::ansi},
      {"GBK", "[servers]\r\nfeed_server_adress=\xB2\xE2\r\n", IniEncoding::ansi},
      {"UTF-8 with its mark", "\xEF\xBB\xBF[servers]\r\nfeed_server_adress=\xE6\xB5\x8B\r\n",
       IniEncoding::utf8_marked},
      {"UTF-8 without a mark", "[servers]\r\nfeed_server_adress=\xE6\xB5\x8B\r\n",
       IniEncoding::utf8_unmarked},
      {"UTF-16", utf16le(u"[servers]\r\nfeed_server_adress=\u6D4B\r\n"), IniEncoding::utf16},
  };
  int i = 300;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ++i;
    if (!c.contents.empty()) dir_.write(name(i), c.contents);
    EXPECT_EQ(ini_file_encoding(dir_.path() + name(i)), c.encoding);
    const std::vector<IniName> names = ini_names(dir_.path() + name(i));
    if (c.contents.empty()) {
      EXPECT_TRUE(names.empty());
      continue;
    }
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[0].section, "servers");
    EXPECT_EQ(names[0].key, "");
    EXPECT_EQ(names[1].section, "servers");
    EXPECT_EQ(names[1].key, "feed_server_adress");
    // The bytes of a value in a file read byte for byte, whatever the profile functions make of them.
    if (c.encoding == IniEncoding::utf8_unmarked) {
      EXPECT_EQ(names[1].raw_value, "\xE6\xB5\x8B");
    }
  }
}

// Windows writes a UTF-16 file in UTF-16.
TEST_F(Ini, WriteKeepsAUtf16FileInUtf16) {
#ifdef _WIN32
  if (GetACP() != 936) GTEST_SKIP() << "needs the Chinese ANSI code page (LC_ALL=zh_CN.UTF-8)";
#endif
  dir_.write("\\s.ini", utf16le(u"[s]\r\nk=1\r\n"));
  // ASSERT, because the comparisons that follow mean nothing if the write did not take place.
  ASSERT_TRUE(ini_write(file(), "s", "k", "2"));
  // The whole file is compared, byte order mark included, so a file turned into GBK or given a
  // second mark would fail here.
  EXPECT_EQ(dir_.read("\\s.ini"), utf16le(u"[s]\r\nk=2\r\n"));
  ASSERT_TRUE(ini_write(file(), k_settings_section, k_settings_key, "\xCA\xC7"));
  // The section and key were passed in as GBK bytes and must arrive as UTF-16 units: \xc8\xa1
  // becomes U+53D6, while the letters FZQ just widen to two bytes each.
  EXPECT_EQ(dir_.read("\\s.ini"),
            utf16le(u"[s]\r\nk=2\r\n[\u57FA\u672C\u8BBE\u7F6E]\r\n\u53D6FZQ\u6570\u636E=\u662F\r\n"));
  // The default differs from the stored value, so a lookup that found nothing could not pass for a
  // good one.
  EXPECT_EQ(ini_read(file(), k_settings_section, k_settings_key, "1"), "\xCA\xC7");
}

TEST_F(Ini, MissingFileGivesTheDefault) {
  EXPECT_EQ(ini_read(file(), "s", "k", "1"), "1");
  EXPECT_EQ(ini_read(file(), "s", "k"), "");
  // A missing folder on the way to the file is treated like a missing file: the default comes back
  // and no error is reported.
  EXPECT_EQ(ini_read(dir_.path() + "\\no\\such.ini", "s", "k", "1"), "1");
  // Reading must not leave an empty file behind.
  EXPECT_FALSE(dir_.exists("\\s.ini"));
}

// The file does not exist here, so what comes back is the default itself. Only its end is trimmed:
// "1  " gives "1", but "  1" keeps its leading spaces.
TEST_F(Ini, TrailingSpacesOfTheDefaultAreDropped) {
  EXPECT_EQ(ini_read(file(), "s", "k", "1  "), "1");
  EXPECT_EQ(ini_read(file(), "s", "k", "  1"), "  1");
}

TEST_F(Ini, EmptyNamesGiveTheEmptyTextEvenWithADefault) {
  // The file holds bait for the empty names: a key above any section, which an empty section name
  // might match, and a line with nothing before its equals sign, which an empty key might match.
  // Neither top nor v may come back.
  dir_.write("\\s.ini", "k=top\r\n[s]\r\n=v\r\nk=1\r\n");
  EXPECT_EQ(ini_read(file(), "s", "", "DEF"), "");
  // A name of nothing but white space counts as empty, since names are trimmed before they are
  // looked at.
  EXPECT_EQ(ini_read(file(), "s", " \t", "DEF"), "");
  EXPECT_EQ(ini_read(file(), "", "k", "DEF"), "");
  EXPECT_EQ(ini_read("", "s", "k", "DEF"), "");
  EXPECT_EQ(ini_read(" ", "s", "k", "DEF"), "");
}

TEST_F(Ini, LeadingControlBytesAndSpacesOfTheNamesAreSkipped) {
  dir_.write("\\s.ini", "[s]\r\nk=1\r\n");
  // One call covers all three names: two spaces before the path, the control byte 0x01 before the
  // section and a tab before the key. Any of them left in place would give DEF.
  EXPECT_EQ(ini_read("  " + file(), "\x01s", "\tk", "DEF"), "1");
}

TEST_F(Ini, ValueIsCutAt10239Bytes) {
  // 12000 bytes is 1761 over the limit. The excess is dropped from the end without an error, and
  // the default is not used in its place.
  dir_.write("\\s.ini", "[s]\r\nk=" + std::string(12000, 'x') + "\r\n");
  EXPECT_EQ(ini_read(file(), "s", "k"), std::string(10239, 'x'));
}

// Holds one write and the exact bytes of the file before and after it, so a change to any other
// line fails the row as well.
struct WriteCase {
  const char* name;
  std::string before;  // empty: no file
  const char* section;
  const char* key;
  const char* value;
  std::string after;
};

// The writer changes the first matching key in the first matching section, and keeps the file's
// own spelling of the key. Without such a key it adds one after the section's last line, and
// without the section it appends both at the end. A last line with no break gets one first: "[s]",
// "a=1" plus k becomes three full lines. Quotes are stored as given, although a later read takes
// one pair off.
TEST_F(Ini, WriteCreatesOrReplacesWithCrLfLines) {
  const WriteCase cases[] = {
      {"new file", "", "s", "k", "v", "[s]\r\nk=v\r\n"},
      {"replaced value", "[s]\r\nk=old\r\n", "s", "k", "new", "[s]\r\nk=new\r\n"},
      {"spelling in the file kept", "[S]\r\nK=1\r\n", "s", "k", "2", "[S]\r\nK=2\r\n"},
      {"new key after the section's last", "[s]\r\na=1\r\n[t]\r\nx=1\r\n", "s", "k", "new",
       "[s]\r\na=1\r\nk=new\r\n[t]\r\nx=1\r\n"},
      {"new key at the end without a break", "[s]\r\na=1", "s", "k", "new", "[s]\r\na=1\r\nk=new\r\n"},
      {"new section at the end", "[s]\r\na=1\r\n", "u", "k", "new", "[s]\r\na=1\r\n[u]\r\nk=new\r\n"},
      {"new section without a break", "[s]\r\na=1", "u", "k", "new", "[s]\r\na=1\r\n[u]\r\nk=new\r\n"},
      {"bare key gets its value", "[s]\r\nk\r\n", "s", "k", "v", "[s]\r\nk=v\r\n"},
      {"empty value", "[s]\r\nk=1\r\n", "s", "k", "", "[s]\r\nk=\r\n"},
      {"first of two sections", "[s]\r\nk=1\r\n[s]\r\nk=2\r\n", "s", "k", "3",
       "[s]\r\nk=3\r\n[s]\r\nk=2\r\n"},
      {"byte order mark kept", "\xEF\xBB\xBF[s]\r\nk=1\r\n", "s", "k", "3", "\xEF\xBB\xBF[s]\r\nk=3\r\n"},
      {"quotes written as given", "", "s", "k", "\"q\"", "[s]\r\nk=\"q\"\r\n"},
      {"leading spaces of the value dropped", "", "s", "k", "  v", "[s]\r\nk=v\r\n"},
      {"GBK bytes as given", "", k_settings_section, k_settings_key, "1",
       "[\xBB\xF9\xB1\xBE\xC9\xE8\xD6\xC3]\r\n\xC8\xA1\x46\x5A\x51\xCA\xFD\xBE\xDD=1\r\n"},
  };
  int i = 0;
  for (const WriteCase& c : cases) {
    ++i;
    // With an empty before nothing is written, so ini_write has to create the file itself.
    if (!c.before.empty()) dir_.write(name(i), c.before);
    EXPECT_TRUE(ini_write(dir_.path() + name(i), c.section, c.key, c.value)) << c.name;
    EXPECT_EQ(dir_.read(name(i)), c.after) << c.name;
  }
}

TEST_F(Ini, WrittenValueReadsBack) {
  ASSERT_TRUE(ini_write(file(), k_settings_section, k_settings_key, "0"));
  // The default is the opposite of the value written, so the 0 can only come from the file.
  EXPECT_EQ(ini_read(file(), k_settings_section, k_settings_key, "1"), "0");
  ASSERT_TRUE(ini_write(file(), k_settings_section, k_settings_key, "1"));
  EXPECT_EQ(ini_read(file(), k_settings_section, k_settings_key, "1"), "1");
  ASSERT_TRUE(ini_write(file(), "servers", "feed_server_address", "127.0.0.1:8080"));
  EXPECT_EQ(ini_read(file(), "servers", "feed_server_address"), "127.0.0.1:8080");
  EXPECT_EQ(ini_read(file(), k_settings_section, k_settings_key, "1"), "1");
}

TEST_F(Ini, WriteIntoAMissingDirectoryFailsAndCreatesNothing) {
  EXPECT_FALSE(ini_write(dir_.path() + "\\no\\s.ini", "s", "k", "1"));
  // The writer creates a missing file but never a missing folder.
  EXPECT_FALSE(dir_.exists("\\no"));
  // Empty path, section or key: the writer reports failure, where the reader answers with the
  // empty text. The last check shows that the refusal comes without creating the file.
  EXPECT_FALSE(ini_write("", "s", "k", "1"));
  EXPECT_FALSE(ini_write(file(), "", "k", "1"));
  EXPECT_FALSE(ini_write(file(), "s", "", "1"));
  EXPECT_FALSE(dir_.exists("\\s.ini"));
}

TEST_F(Ini, SettingsFileWithAGbkName) {
#ifdef _WIN32
  if (GetACP() != 936) GTEST_SKIP() << "needs the Chinese ANSI code page (LC_ALL=zh_CN.UTF-8)";
#endif
  // The constant starts with its own backslash, so it is joined to the folder's path as it is.
  const Text path = dir_.path() + k_settings_file;
  ASSERT_TRUE(ini_write(path, k_settings_section, k_settings_key, "0"));
  EXPECT_TRUE(dir_.exists(k_settings_file));
  EXPECT_EQ(ini_read(path, k_settings_section, k_settings_key, "1"), "0");
}

#ifndef _WIN32
// A UTF-16 file with a character that GBK lacks cannot be written back whole: it stays as it
// was. (Windows writes it through its own UTF-16 form.)
TEST_F(Ini, PosixWriteLeavesAUtf16FileItCannotKeepWholeAlone) {
  // U+0E01 sits in the very value that would be replaced, and the write is still refused: what
  // counts is whether the file as it stands converts to GBK without loss, not what would be left
  // after the change.
  const std::string before = utf16le(u"[s]\r\nk=\u0E01\r\n");
  dir_.write("\\s.ini", before);
  EXPECT_FALSE(ini_write(file(), "s", "k", "2"));
  EXPECT_EQ(dir_.read("\\s.ini"), before);
}

// Wine rewrites the whole file in its own layout; the POSIX writer, like Windows itself,
// touches only the line it changes or adds.
TEST_F(Ini, PosixWriteKeepsTheOtherLinesAsTheyWere) {
  // Plain LF line ends, a note, blank lines and loose spacing, so that any tidying of the
  // untouched lines shows up.
  dir_.write("\\s.ini", "; note\n\n[s]\n k = old \n\n[t]\nx = 1\n");
  ASSERT_TRUE(ini_write(file(), "s", "k", "new"));
  // The changed line is built anew: " k = old " loses its indent and inner spaces and becomes
  // k=new, but it keeps the LF it ended with.
  EXPECT_EQ(dir_.read("\\s.ini"), "; note\n\n[s]\nk=new\n\n[t]\nx = 1\n");
  ASSERT_TRUE(ini_write(file(), "t", "y", "2"));
  // An added line ends in CR LF even where the rest of the file uses LF, and x = 1 keeps its
  // spaces because its line was not the one changed.
  EXPECT_EQ(dir_.read("\\s.ini"), "; note\n\n[s]\nk=new\n\n[t]\nx = 1\ny=2\r\n");
}
#endif

}  // namespace
