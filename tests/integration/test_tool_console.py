"""zuraded.exe in a console under Wine, as a user runs it in a command prompt: the Chinese of
its output shows right on the screen whatever the console's code page, and the console's
code pages are as the user left them when the tool ends, also after Ctrl-C.

tests/console_probe.exe (tests/support/console_probe.cpp) opens the console, sets its code
pages, runs the tool in it and reports the code pages afterwards and the text on the screen.
Wine's console needs a display: the class has an X server of its own, and the probe runs on
a desktop of its own on it (harness.on_a_desktop_of_its_own), never on the prefix's default
desktop, which the Wine tests running beside may have started without a display."""

import os
import subprocess
import unittest

import harness
import test_feed
import test_tool_folders

PROBE = os.path.join(harness.BUILD_DIR, "tests", "console_probe.exe")


class Report:
    """The probe's report: the code pages before and after, the exit code, the screen."""

    def __init__(self, text):
        head, _, screen = text.partition("screen\n")
        self.values = dict(line.split(" ", 1) for line in head.splitlines())
        self.screen = screen
        self.text = text

    def code_pages(self, when):
        return int(self.values["output-cp-" + when]), int(self.values["input-cp-" + when])


class ToolInAConsole(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.xserver = harness.XServer()
        cls.env = harness.wine_env_on(cls.xserver)
        cls.feed = harness.HttpServer(test_feed.sample_lists())

    @classmethod
    def tearDownClass(cls):
        cls.feed.close()
        cls.xserver.stop()

    def setUp(self):
        self.install = test_tool_folders.Installation("127.0.0.1:%d" % self.feed.port,
                                                      "127.0.0.1:%d" % harness.closed_port())
        self.addCleanup(self.install.remove)

    def in_console(self, output_cp, input_cp, *args, ctrl_c_on=None):
        report = os.path.join(self.install.parent, "console-report.txt")
        if os.path.exists(report):
            os.remove(report)
        probe = [PROBE, "Z:" + report.replace("/", "\\"), "--output-cp", str(output_cp),
                 "--input-cp", str(input_cp)]
        if ctrl_c_on:
            probe += ["--ctrl-c-on", ctrl_c_on]
        probe += ["--", "Z:" + os.path.join(harness.BUILD_DIR, "zuraded.exe").replace("/", "\\"), *args]
        output = os.path.join(self.install.parent, "probe-output.txt")
        with open(output, "wb") as out:
            subprocess.run(harness.on_a_desktop_of_its_own(probe), cwd=self.install.parent, env=self.env,
                           stdin=subprocess.DEVNULL, stdout=out, stderr=out, timeout=180)
        # The probe writes its report only when it had the console and ran the tool (the
        # desktop's explorer does not pass its exit code on).
        if not os.path.exists(report):
            with open(output, "rb") as f:
                self.fail("the probe failed: " + f.read().decode("utf-8", "replace"))
        with open(report, "rb") as f:
            return Report(f.read().decode("utf-8"))

    def test_chinese_shows_right_and_the_code_pages_stay_as_found(self):
        # The user's code pages: Chinese Windows, an American console, UTF-8, the input's
        # apart from the output's.
        for output_cp, input_cp in ((936, 936), (437, 437), (65001, 65001), (936, 850)):
            with self.subTest(output_cp=output_cp, input_cp=input_cp):
                report = self.in_console(output_cp, input_cp, "check", "--run-dir", self.install.wine)
                self.assertEqual(report.code_pages("before"), (output_cp, input_cp), report.text)
                self.assertEqual(report.values["exit"], "0", report.text)
                # The prefix's user language is Chinese, so check speaks it: the words as well
                # as the folder's name are Chinese on the screen.
                self.assertIn("终端文件夹：  %s\n" % self.install.wine, report.screen)
                self.assertIn("\n点播配置.ini\n", report.screen)
                self.assertIn("结果：一切正常", report.screen)
                self.assertEqual(report.code_pages("after"), (output_cp, input_cp), report.text)

    def test_after_ctrl_c_the_code_pages_are_as_found(self):
        # A feed run stopped once it says when it fetches next: in the prefix's Chinese at code
        # page 936, and in English by --lang en in an American console. The whole screen is
        # read: the cycle's lines, the next fetch and the stop, each in its language.
        cases = (
            (936, 936, [], "再次更新", ("托盘提示：FZQ处理器-更新时间【2026-12-22 15:00:03】\n",
                                       "板块排行已保存：共 30 条，写入 30 条，跳过 0 条\n",
                                       "\n2 分钟后（", "\n已按 Ctrl-C 停止"), "stored"),
            (437, 850, ["--lang", "en"], "next fetch in", ("tooltip: FZQ处理器-更新时间【2026-12-22 15:00:03】\n",
                                                           "block list stored: 30 entries, 30 written, 0 skipped\n",
                                                           "\nnext fetch in 2 minutes, at ", "\nstopped by Ctrl-C"),
             "已保存"),
        )
        for output_cp, input_cp, lang, stop_on, pieces, other in cases:
            with self.subTest(output_cp=output_cp, lang=lang):
                report = self.in_console(output_cp, input_cp, "feed", "--run-dir", self.install.wine, *lang,
                                         ctrl_c_on=stop_on)
                self.assertEqual(report.values["exit"], "130", report.text)
                for piece in pieces:
                    self.assertIn(piece, report.screen)
                self.assertNotIn(other, report.screen)
                self.assertEqual(report.code_pages("after"), (output_cp, input_cp), report.text)

if __name__ == "__main__":
    unittest.main()
