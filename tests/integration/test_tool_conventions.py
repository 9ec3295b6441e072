"""zuraded.exe under Wine (code page 936) as a Windows user calls it, in a folder named in
Chinese: /? and -? for the help, the program named zuraded.exe in it, --option=value, check
on the current folder, and CSV into a file that Excel reads (a UTF-8 byte order mark first;
--encoding for other bytes).

The tool's output goes to files, never to a pipe (see test_tool_folders)."""

import os
import unittest

import harness
import test_blocks
import test_feed
from test_tool_folders import Installation

BOM = b"\xef\xbb\xbf"


class ToolAsWindowsUsersCallIt(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.env = harness.wine_env()
        harness.ensure_wine_server(cls.env)

    def setUp(self):
        closed = "127.0.0.1:%d" % harness.closed_port()
        self.install = Installation(closed, closed)
        self.addCleanup(self.install.remove)
        self.install.write("userdata/SelfData/行业.str", test_blocks.FIRST_ENTRIES["行业"])
        # One record of the header's day.
        self.install.write("data/SH/DAYSTAT/600000.DAT", test_feed.HEADER + test_feed.HEADER[4:] + bytes(26))

    def tool(self, *args, cwd=None, english=True):
        """(exit status, stdout's bytes, stderr as text) of zuraded.exe with args."""
        status, out, err = harness.run_tool(args, self.install.parent, cwd or self.install.path, self.env,
                                            english=english)
        return status, out, err.decode("utf-8").replace("\r\n", "\n")

    def test_a_chinese_user_reads_the_help_and_usage_errors_in_chinese_unless_lang_says(self):
        # The prefix's zh_CN locale is a Chinese user interface language.
        cases = [
            (("/?",), 0, "用法：zuraded.exe <命令> [选项]\n", "usage: zuraded.exe <command> [options]\n"),
            (("feed", "/?"), 0, "用法：zuraded.exe feed [--run-dir DIR]", "usage: zuraded.exe feed [--run-dir DIR]"),
            (("check", "--bogus"), 2, "zuraded: check: 没有 '--bogus' 这个选项\n运行 'zuraded.exe --help' 查看用法。\n",
             "zuraded: check: unknown option '--bogus'\nRun 'zuraded.exe --help' for usage.\n"),
        ]
        for args, status, chinese, english in cases:
            for lang, expected in ((None, chinese), ("zh", chinese), ("en", english)):
                with self.subTest(args=args, lang=lang):
                    run = self.tool(*args, *(("--lang", lang) if lang else ()), english=False)
                    self.assertEqual(run[0], status, run)
                    shown = run[1].decode("utf-8").replace("\r\n", "\n") if status == 0 else run[2]
                    self.assertIn(expected, shown)

    def test_help_words_print_the_help_naming_zuraded_exe(self):
        status, usage, err = self.tool("--help")
        self.assertEqual((status, err), (0, ""))
        self.assertTrue(usage.startswith(b"usage: zuraded.exe <command> [options]"), usage)
        for word in ("/?", "-?"):
            with self.subTest(word):
                self.assertEqual(self.tool(word), (0, usage, ""))
                status, out, err = self.tool("feed", word)
                self.assertEqual((status, err), (0, ""))
                self.assertTrue(out.startswith(b"usage: zuraded.exe feed [--run-dir DIR]"), out)
                self.assertIn(b"DIR\\zuraded.ini", out)

    def test_check_without_run_dir_checks_the_current_folder(self):
        status, here, err = self.tool("check")
        self.assertEqual((status, err), (0, ""), here)
        self.assertIn(("run directory  %s\r\n" % self.install.wine).encode("utf-8"), here)
        self.assertIn(b"result: all is well", here)
        status, named, err = self.tool("check", "--run-dir=" + self.install.wine, cwd=self.install.parent)
        self.assertEqual((status, named, err), (0, here, ""))

    def test_csv_into_a_file_starts_with_the_byte_order_mark(self):
        lists = "userdata\\SelfData\\行业.str"
        status, csv, err = self.tool("blocklist", lists, "--format=csv")
        self.assertEqual((status, err), (0, ""))
        self.assertTrue(csv.startswith(BOM + b"code,name\r\nSH600000,"), csv)
        self.assertIn("银行".encode("utf-8"), csv)
        self.assertEqual(csv.count(BOM), 1)
        cases = [
            ("utf-8", csv[len(BOM):]),
            ("utf-8-bom", csv),
            ("gbk", csv[len(BOM):].decode("utf-8").encode("gbk")),
        ]
        for encoding, expected in cases:
            with self.subTest(encoding):
                self.assertEqual(self.tool("blocklist", lists, "--format", "csv", "--encoding", encoding),
                                 (0, expected, ""))
        status, days, err = self.tool("daystat", "data\\SH\\DAYSTAT\\600000.DAT", "--format", "csv")
        self.assertEqual((status, err), (0, ""))
        self.assertTrue(days.startswith(BOM + b"date,day,"), days)
        # A table is not CSV: no mark unless asked for.
        status, table, err = self.tool("blocklist", lists)
        self.assertEqual((status, err), (0, ""))
        self.assertFalse(table.startswith(BOM), table)


if __name__ == "__main__":
    unittest.main()
