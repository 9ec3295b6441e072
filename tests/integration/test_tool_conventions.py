"""zuraded.exe under Wine (code page 936) as a Windows user calls it, in a folder named in
Chinese: /? and -? for the help, the program named zuraded.exe in it, --option=value, check
on the current folder, and CSV into a file that Excel reads (a UTF-8 byte order mark first;
--encoding for other bytes). A Chinese user reads it in Chinese unless --lang says otherwise
(the prefix's user language is Chinese).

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


HEALTHY, BROKEN = "<healthy>", "<broken>"  # stand for the folders of the installations in a row's arguments


class ToolInTheUsersLanguage(unittest.TestCase):
    """The same commands as a Chinese user runs them, and with --lang en: one run of each."""

    # (arguments, exit status, Chinese pieces, English pieces): every piece is in stdout (exit
    # status 0) or in stdout and stderr together, or in the lines the run added to the log (GBK).
    CASES = [
        (("/?",), 0, ("用法：zuraded.exe <命令> [选项]\n",), ("usage: zuraded.exe <command> [options]\n",)),
        (("feed", "/?"), 0, ("用法：zuraded.exe feed [--run-dir DIR]",), ("usage: zuraded.exe feed [--run-dir DIR]",)),
        (("check", "--bogus"), 2, ("zuraded: check: 没有 '--bogus' 这个选项\n运行 'zuraded.exe --help' 查看用法。\n",),
         ("zuraded: check: unknown option '--bogus'\nRun 'zuraded.exe --help' for usage.\n",)),
        (("check", "--run-dir", HEALTHY), 0,
         ("终端版本核对\n  通过：没有表明其他版本的标记文件，KVT_StockBrowser.dll 正好是 10,380,800 字节\n",
          "\n文件夹\n  data\\SH\\DAYSTAT    存在\n", "\n结果：一切正常\n"),
         ("host check\n  passes: no file in the folder marks another version, and KVT_StockBrowser.dll is 10,380,800 bytes\n",
          "\nfolders\n  data\\SH\\DAYSTAT    present\n", "\nresult: all is well\n")),
        (("check", "--run-dir", BROKEN), 1,
         ("未通过：这个终端不是 zuraded 适用的版本：它的 KVT_StockBrowser.dll 有 10,380,799 字节",
          "data\\SZ\\DAYSTAT    不存在：这个市场的资金流向数据无法保存\n", "\n结果：发现 2 个问题\n"),
         ("fails: this terminal's version is not the one zuraded is made for: its KVT_StockBrowser.dll is 10,380,799",
          "data\\SZ\\DAYSTAT    missing: the records of this market are lost\n", "\nresult: 2 problems\n")),
        (("check", "--data", "--run-dir", BROKEN), 1,
         ("  （所有记录中最新的日期是 2026-12-22，文件里记作日期数 20809）\n", "  data\\SZ\\DAYSTAT  不存在\n",
          "\n插件不再写入的日线统计文件：1 个\n  data\\SH\\DAYSTAT\\600001.DAT  51 字节：1 条完整记录，之后的 17 字节"
          "是一条没写完的记录（一次追加写入没有完成）\n", "\n运行 zuraded.exe repair --run-dir ", "\n结果：发现 3 个问题\n"),
         ("  (2026-12-22, day 20809, is the newest day of any record)\n", "  data\\SZ\\DAYSTAT  missing\n",
          "\ndaily statistics files the plug-in leaves alone: 1\n  data\\SH\\DAYSTAT\\600001.DAT  51 bytes: 1 whole "
          "record, then 17 bytes of a record cut short (an append that did not finish)\n",
          "\nzuraded.exe repair --run-dir ", "\nresult: 3 problems\n")),
        # The feed's server answers, the catalogue's refuses the connection.
        (("check", "--online", "--run-dir", HEALTHY), 1,
         ("\n联网检查\n  资金流向数据服务器 127.0.0.1:", "请求板块排行；最多等 90 秒\n",
          "  更新时间 2026-12-22 15:00:03，30 个条目\n", "\n  - full.ABK：127.0.0.1:", "\n结果：发现 3 个问题\n"),
         ("\nonline\n  feed server 127.0.0.1:", " for the block list; waiting at most 90 s\n",
          "  update time 2026-12-22 15:00:03, 30 entries\n", "\n  - full.ABK: no answer from 127.0.0.1:",
          "\nresult: 3 problems\n")),
        # The feed's output, and its lines in the log, which follow the same choice.
        (("feed", "--once", "--run-dir", HEALTHY), 0,
         ("托盘提示：FZQ处理器-更新时间【2026-12-22 15:00:03】\n", "板块排行已保存：共 30 条，写入 30 条，跳过 0 条\n",
          "\n这次运行不再更新；插件会在 2 分钟后再次更新\n",
          " 保存板块排行：共 30 条，写入 30 个，跳过 0 个，失败 0 个\n", " 2 分钟后再次更新\n"),
         ("tooltip: FZQ处理器-更新时间【2026-12-22 15:00:03】\n", "block list stored: 30 entries, 30 written, 0 skipped\n",
          "\nno next fetch in this run; the plug-in would fetch again in 2 minutes\n",
          " store block list: 30 entries, 30 written, 0 skipped, 0 failed\n", " next fetch in 2 minutes\n")),
        # The catalogue server of the installations refuses the connection.
        (("blocks", "--run-dir", HEALTHY), 1,
         ("行业.str：没有写入：板块目录没有下载到，或者是空的（服务器拒绝连接，或者无法访问服务器）\n",),
         ("行业.str: not written: the catalogue was not downloaded or is empty (connection refused or the server "
          "unreachable)\n",)),
    ]

    @classmethod
    def setUpClass(cls):
        cls.env = harness.wine_env()
        harness.ensure_wine_server(cls.env)
        cls.feed = harness.HttpServer(test_feed.sample_lists())

    @classmethod
    def tearDownClass(cls):
        cls.feed.close()

    def setUp(self):
        servers = ("127.0.0.1:%d" % self.feed.port, "127.0.0.1:%d" % harness.closed_port())
        self.healthy, self.broken = Installation(*servers), Installation(*servers)
        self.addCleanup(self.healthy.remove)
        self.addCleanup(self.broken.remove)
        with open(self.healthy.file("zuraded.ini"), "ab") as f:
            f.write(b"[log]\r\nfile=zuraded.log\r\n")
        # Broken: a data folder missing, the browser module of another version.
        os.rmdir(self.broken.file("data/SZ/DAYSTAT"))
        with open(self.broken.file(harness.BROWSER_MODULE), "r+b") as f:
            f.truncate(harness.BROWSER_MODULE_SIZE - 1)
        # And a daily statistics file whose last append did not finish (for check --data).
        day = test_feed.HEADER[4:]  # 2026-12-22, the header's and the record's
        self.broken.write("data/SH/DAYSTAT/600001.DAT", test_feed.HEADER + day + bytes(26) + bytes(17))

    def test_a_chinese_user_reads_chinese_and_lang_en_english(self):
        folders = {HEALTHY: self.healthy.wine, BROKEN: self.broken.wine}
        for args, status, chinese, english in self.CASES:
            args = tuple(folders.get(a, a) for a in args)
            for lang, pieces in ((None, chinese), ("en", english)):
                with self.subTest(args=args, lang=lang):
                    logged = self.log()
                    run, out, err = harness.run_tool((*args, "--lang", lang) if lang else args, self.healthy.parent,
                                                     self.healthy.parent, self.env, english=False)
                    shown = out.decode("utf-8") + ("" if status == 0 else err.decode("utf-8"))
                    shown = (shown + self.log()[len(logged):].decode("gbk")).replace("\r\n", "\n")
                    self.assertEqual(run, status, shown)
                    for piece in pieces:
                        self.assertIn(piece, shown)
                    # Neither language's verdict or usage hint leaks into the other's.
                    for other in (english if lang is None else chinese):
                        self.assertNotIn(other, shown)

    def log(self):
        path = self.healthy.file("zuraded.log")
        if not os.path.exists(path):
            return b""
        with open(path, "rb") as f:
            return f.read()


if __name__ == "__main__":
    unittest.main()
