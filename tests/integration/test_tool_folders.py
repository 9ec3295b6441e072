"""zuraded.exe under Wine (code page 936) in the user's own folder: named in Chinese, with a
space, spelled with backslashes or slashes, with a trailing separator or none, absolute or
relative to the current folder. Every command finds its files there, writes them there, and
names the folder in its messages as it was typed.

The tool's output goes to files, never to a pipe: a Wine service started by the first
program of a server keeps inherited pipes open."""

import os
import shutil
import tempfile
import unittest

import harness
import test_blocks
import test_feed

FOLDER = "Stock Terminal 股票"
TORN = test_feed.HEADER + bytes(28) + bytes(17)  # one whole record, then 17 bytes of one cut short


class Installation:
    """A terminal's folder named FOLDER inside a temporary folder: the browser module of the
    expected size, the four data folders, zuraded.ini naming the given servers."""

    def __init__(self, feed_server, catalogue_server, length=None, folder=FOLDER):
        """length: the folder's full path under Wine is made that many characters long, with a
        folder between the temporary one and the installation's own."""
        root = os.path.join(harness.BUILD_DIR, "test-tmp", "integration")
        os.makedirs(root, exist_ok=True)
        self.parent = tempfile.mkdtemp(prefix="folders-", dir=root)
        self.path = os.path.join(self.parent, folder)
        if length is not None:
            padding = length - len("Z:" + self.path) - 1
            assert 0 < padding < 250, padding
            self.path = os.path.join(self.parent, "p" * padding, folder)
        for folder in ("data/SH/DAYSTAT", "data/SZ/DAYSTAT", "data/B$/DAYSTAT", "userdata/SelfData"):
            os.makedirs(os.path.join(self.path, folder))
        with open(os.path.join(self.path, harness.BROWSER_MODULE), "wb") as f:
            f.truncate(harness.BROWSER_MODULE_SIZE)  # sparse
        self.write("zuraded.ini", harness.gbk(
            "[servers]\r\nfeed_server_address=%s\r\ncatalogue_server_address=%s\r\n[feed]\r\nentry_pause_ms=0\r\n"
            % (feed_server, catalogue_server)))
        self.wine = "Z:" + self.path.replace("/", "\\")  # Wine's name of the folder

    def file(self, relative):
        return os.path.join(self.path, *relative.split("/"))

    def write(self, relative, data):
        with open(self.file(relative), "wb") as f:
            f.write(data)

    def read(self, relative):
        with open(self.file(relative), "rb") as f:
            return f.read()

    def clear_data(self):
        for market in test_feed.MARKETS:
            folder = self.file("data/%s/DAYSTAT" % market)
            for name in os.listdir(folder):
                os.remove(os.path.join(folder, name))

    def spellings(self):
        """(what, the folder as typed, the current folder of the run) of every spelling."""
        slashes = self.wine.replace("\\", "/")
        return [
            ("backslashes", self.wine, None),
            ("slashes", slashes, None),
            ("a trailing backslash", self.wine + "\\", None),
            ("a trailing slash", slashes + "/", None),
            ("the current folder", ".", self.path),
            ("relative to the current folder", FOLDER, self.parent),
        ]

    def forms(self):
        """The spellings, and the other forms that Windows reads as the same folder: the
        namespaces' prefixes, and a space at the end, which the system drops."""
        return self.spellings() + [
            ("the \\\\?\\ prefix", "\\\\?\\" + self.wine, None),
            ("the \\\\.\\ prefix", "\\\\.\\" + self.wine, None),
            ("a trailing space", self.wine + " ", None),
        ]

    def remove(self):
        shutil.rmtree(self.parent, ignore_errors=True)


class Run:
    def __init__(self, returncode, out, err):
        self.returncode = returncode
        self.out = out
        self.err = err

    def __repr__(self):
        return "exit %d\n--- stdout\n%s--- stderr\n%s" % (self.returncode, self.out, self.err)


class ToolInTheUsersFolder(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.env = harness.wine_env()
        harness.ensure_wine_server(cls.env)
        cls.feed = harness.HttpServer(test_feed.sample_lists())
        cls.catalogue = harness.HttpServer(test_blocks.sample_bodies())

    @classmethod
    def tearDownClass(cls):
        cls.feed.close()
        cls.catalogue.close()

    def setUp(self):
        self.install = Installation("127.0.0.1:%d" % self.feed.port, "127.0.0.1:%d" % self.catalogue.port)
        self.addCleanup(self.install.remove)

    def tool(self, *args, cwd=None):
        """zuraded.exe with args, its output in files; stdout and stderr decoded as UTF-8."""
        status, *streams = harness.run_tool(args, self.install.parent, cwd or self.install.parent, self.env)
        texts = []
        for data in streams:
            try:
                texts.append(data.decode("utf-8").replace("\r\n", "\n"))
            except UnicodeDecodeError:
                self.fail("%s: the output is not UTF-8: %r" % (" ".join(args), data))
        return Run(status, *texts)

    def test_check_finds_the_installation_and_its_files(self):
        self.install.write("data/SH/DAYSTAT/600000.DAT", test_feed.HEADER + bytes(28))
        self.install.write("点播配置.ini", harness.settings_bytes("1"))
        for what, typed, cwd in self.install.forms():
            with self.subTest(what):
                run = self.tool("check", "--run-dir", typed, "--data", cwd=cwd)
                self.assertEqual(run.returncode, 0, run)
                self.assertIn("run directory  %s\n" % self.install.wine, run.out)
                self.assertIn("passes: no file in the folder marks another version", run.out)
                for folder in ("data\\SH\\DAYSTAT", "data\\SZ\\DAYSTAT", "data\\B$\\DAYSTAT", "userdata\\SelfData"):
                    self.assertRegex(run.out, r"\n  %s +present\n" % folder.replace("\\", r"\\").replace("$", r"\$"))
                self.assertRegex(run.out, r"feed_server_address +127\.0\.0\.1:%d +zuraded\.ini" % self.feed.port)
                self.assertIn("[基本设置] 取FZQ数据 = 1: the feed is switched on", run.out)
                self.assertRegex(run.out, r"\n  data\\SH\\DAYSTAT +1 +1\n")
                self.assertIn("result: all is well", run.out)
                self.assertEqual(run.err, "")

    def test_feed_writes_the_data_files_into_the_folder(self):
        for what, typed, cwd in self.install.forms():
            with self.subTest(what):
                self.install.clear_data()
                run = self.tool("feed", "--once", "--run-dir", typed, cwd=cwd)
                self.assertEqual(run.returncode, 0, run)
                self.assertIn("run directory: %s\n" % self.install.wine, run.out)
                self.assertIn("block list stored: 30 entries, 30 written, 0 skipped", run.out)
                self.assertIn("stock list stored: 50 entries, 50 written, 0 skipped", run.out)
                self.assertEqual(run.err, "")
                written = test_feed.dat_files(self.install.path)
                self.assertEqual(len(written), 30 + 50)
                for path, record in test_feed.EXPECTED.items():
                    self.assertEqual(written[path], test_feed.HEADER + bytes.fromhex(record) + bytes(8), path)

    def test_blocks_writes_the_block_lists_into_the_folder(self):
        for what, typed, cwd in self.install.forms():
            with self.subTest(what):
                for name in test_blocks.LISTS:
                    self.install.write("userdata/SelfData/%s.str" % name, b"old")
                run = self.tool("blocks", "--run-dir", typed, cwd=cwd)
                self.assertEqual(run.returncode, 0, run)
                self.assertIn("run directory: %s\n" % self.install.wine, run.out)
                for name in test_blocks.LISTS:
                    self.assertIn("userdata\\SelfData\\%s.str: written, 45 entries\n" % name, run.out)
                    data = self.install.read("userdata/SelfData/%s.str" % name)
                    self.assertEqual((len(data), data[:256]), (45 * 256, test_blocks.FIRST_ENTRIES[name]), name)

    def test_repair_takes_the_folders_lock_and_mends_a_torn_file(self):
        for what, typed, cwd in self.install.forms():
            with self.subTest(what):
                for name in ("zuraded.lock", "data/SZ/DAYSTAT/000002.DAT.bak"):
                    if os.path.exists(self.install.file(name)):
                        os.remove(self.install.file(name))
                self.install.write("data/SZ/DAYSTAT/000002.DAT", TORN)
                run = self.tool("repair", "--run-dir", typed, cwd=cwd)
                self.assertEqual(run.returncode, 0, run)
                self.assertIn("run directory  %s\n" % self.install.wine, run.out)
                self.assertIn("data\\SZ\\DAYSTAT\\000002.DAT: 51 bytes, the last 17 bytes a record cut short: cut to "
                              "34 bytes; the 17 bytes cut off are kept in 000002.DAT.bak\n", run.out)
                self.assertEqual(self.install.read("data/SZ/DAYSTAT/000002.DAT"), TORN[:34])
                self.assertEqual(self.install.read("data/SZ/DAYSTAT/000002.DAT.bak"), TORN[34:])
                self.assertTrue(os.path.exists(self.install.file("zuraded.lock")))

    def test_daystat_and_blocklist_read_files_in_the_folder_and_name_them_as_typed(self):
        self.install.write("data/SH/DAYSTAT/600000.DAT", test_feed.HEADER + bytes(28))
        self.install.write("userdata/SelfData/行业.str", test_blocks.FIRST_ENTRIES["行业"])
        for what, typed, cwd in self.install.spellings():
            separator = "/" if "/" in typed else "\\"
            prefix = typed if typed.endswith(separator) else typed + separator
            with self.subTest(what):
                daystat = prefix + separator.join(("data", "SH", "DAYSTAT", "600000.DAT"))
                run = self.tool("daystat", daystat, cwd=cwd)
                self.assertEqual(run.returncode, 0, run)
                self.assertIn("file:      %s\n" % daystat, run.out)
                self.assertIn("records:   1\n", run.out)
                blocklist = prefix + separator.join(("userdata", "SelfData", "行业.str"))
                run = self.tool("blocklist", blocklist, "--format", "json", cwd=cwd)
                self.assertEqual(run.returncode, 0, run)
                self.assertIn('"file": "%s"' % blocklist.replace("\\", "\\\\"), run.out)
                self.assertIn('"name": "银行"', run.out)

    def test_messages_name_a_missing_path_as_typed(self):
        missing = self.install.wine + "\\不存在 的"
        cases = [
            (("check", "--run-dir", missing), "check: run directory '%s' does not exist" % missing),
            (("feed", "--once", "--run-dir", missing.replace("\\", "/")),
             "feed: run directory '%s' does not exist" % missing.replace("\\", "/")),
            (("blocks", "--run-dir", missing + "\\"), "blocks: run directory '%s\\' does not exist" % missing),
            (("repair", "--run-dir", missing), "repair: run directory '%s' does not exist" % missing),
            (("daystat", missing + "\\行业.DAT"), "daystat: cannot read %s\\行业.DAT: " % missing),
            (("blocklist", missing + "\\行业.str"), "blocklist: cannot read %s\\行业.str: " % missing),
        ]
        for args, message in cases:
            with self.subTest(args[0]):
                run = self.tool(*args)
                self.assertNotEqual(run.returncode, 0, run)
                self.assertIn("zuraded: " + message, run.err)

    def test_a_folder_whose_last_character_ends_in_a_backslash_byte_keeps_it(self):
        # 俓 is 82 5C in GBK: its second byte is no separator to cut off.
        install = Installation("127.0.0.1:%d" % self.feed.port, "127.0.0.1:%d" % self.catalogue.port, folder="终端俓")
        self.addCleanup(install.remove)
        for typed in (install.wine, install.wine + "\\"):
            with self.subTest(typed=typed):
                run = self.tool("check", "--run-dir", typed)
                self.assertEqual(run.returncode, 0, run)
                self.assertIn("run directory  %s\n" % install.wine, run.out)
                self.assertIn("result: all is well", run.out)

    def test_forms_that_name_no_usable_folder_are_refused_at_once_naming_them(self):
        # A folder whose name ends in a space: only the \\?\ form, which takes names as typed,
        # reaches it; the terminal's own paths cannot.
        os.makedirs(os.path.join(self.install.parent, "尾 "))
        literal = "\\\\?\\Z:" + self.install.parent.replace("/", "\\") + "\\尾 "
        # A backslash before the closing quote keeps the quote and takes in the rest of the line.
        quoted = self.install.wine + '" --data'
        cases = [
            (literal, "run directory '%s' names, in the \\\\?\\ form that takes every name as typed, a folder "
                      "that no plain path reaches" % literal),
            (quoted, "run directory '%s' holds a quotation mark, which no folder name can: a backslash just "
                     "before a closing quote keeps the quote, and the rest of the command line joins the name. "
                     "Leave out the last backslash: \"%s\"\n" % (quoted, self.install.wine)),
        ]
        for typed, message in cases:
            for command in ("check", "feed", "blocks", "repair"):
                with self.subTest(typed=typed, command=command):
                    run = self.tool(command, "--run-dir", typed)
                    self.assertEqual(run.returncode, 2, run)
                    self.assertIn("zuraded: %s: %s" % (command, message), run.err)
                    self.assertEqual(run.out, "")
        self.assertEqual(os.listdir(self.install.file("data/SH/DAYSTAT")), [])

    def test_a_folder_whose_files_would_pass_260_characters_is_refused_and_the_longest_that_fits_works(self):
        # 208 characters and the longest temporary of a block list make 259, what the ANSI
        # file functions take.
        longest = Installation("127.0.0.1:%d" % self.feed.port, "127.0.0.1:%d" % self.catalogue.port, length=208)
        self.addCleanup(longest.remove)
        run = self.tool("blocks", "--run-dir", longest.wine)
        self.assertEqual(run.returncode, 0, run)
        for name in test_blocks.LISTS:
            self.assertIn("userdata\\SelfData\\%s.str: written, 45 entries\n" % name, run.out)
            self.assertEqual(len(longest.read("userdata/SelfData/%s.str" % name)), 45 * 256, name)
        over = Installation("127.0.0.1:%d" % self.feed.port, "127.0.0.1:%d" % self.catalogue.port, length=209)
        self.addCleanup(over.remove)
        for command in ("check", "feed", "blocks", "repair"):
            with self.subTest(command):
                run = self.tool(command, "--run-dir", over.wine)
                self.assertEqual(run.returncode, 2, run)
                self.assertIn("zuraded: %s: run directory '%s' is too long: 209 characters as a full path, where at "
                              "most 208 leave room for the longest file name in it within the 259 characters that "
                              "the system's file functions take\n" % (command, over.wine), run.err)
        self.assertEqual(os.listdir(over.file("userdata/SelfData")), [])

    def test_a_character_the_code_page_lacks_is_named_in_a_warning(self):
        # GBK has no emoji: the argument cannot name a file of this system's ANSI file names.
        # Said before the command line is read, in the language it asks for: --lang en, and the
        # prefix's Chinese without it.
        typed = self.install.wine + "\\表情 \U0001F600"
        run = self.tool("check", "--run-dir", typed)
        self.assertEqual(run.returncode, 2, run)
        self.assertIn("zuraded: warning: '%s' holds characters that the system's code page (936) has no form "
                      "for; each is read as '?'\n" % typed, run.err)
        self.assertIn("does not exist", run.err)
        status, _, err = harness.run_tool(("check", "--run-dir", typed), self.install.parent, self.install.parent,
                                          self.env, english=False)
        self.assertEqual(status, 2, err)
        self.assertIn("zuraded: 注意：'%s' 里有系统代码页（936）无法表示的字符，这些字符都被读成了 '?'\n" % typed,
                      err.decode("utf-8").replace("\r\n", "\n"))


if __name__ == "__main__":
    unittest.main()
