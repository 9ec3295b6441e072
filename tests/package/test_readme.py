"""README.txt of the release, as scripts/readme-txt makes it from resources/README.zh.txt and
resources/README.en.txt: the user guide for Notepad, in Chinese first and then in English,
each with every section, every command a user runs and every case of the README's
troubleshooting; how to choose the language; plain text, without Markdown and without a
word about building it or about another system.

Environment: ZR_SOURCE_DIR. test_package checks the zip's README.txt with check_readme too.
"""

import os
import re
import subprocess
import sys
import tempfile
import unicodedata
import unittest

SOURCE_DIR = os.environ["ZR_SOURCE_DIR"]

# The numbered sections of the guide, in order: (Chinese, English).
SECTIONS = [
    ("它做什么", "What it does"),
    ("安装", "Installing"),
    ("托盘图标和菜单", "The tray icon and its menu"),
    ("设置：zuraded.ini", "Settings: zuraded.ini"),
    ("日志", "The log"),
    ("语言", "Language"),
    ("命令行工具 zuraded.exe", "The command-line tool zuraded.exe"),
    ("遇到问题时", "When something is wrong"),
]
COMMANDS = ("check", "feed", "blocks", "repair", "daystat", "blocklist")
# Where the guide treats each case of the README's troubleshooting (its lead-ins in bold):
# the headings of the guide's parts, (Chinese, English).
TROUBLESHOOTING = {
    "The wrong folder.": [("文件夹不对", "The wrong folder")],
    "`zuraded.ini` as you typed it.": [("zuraded.ini 写错了", "zuraded.ini as you typed it")],
    "The feed never updates": [("托盘里没有图标", "No tray icon at all"),
                               ("有图标，但数据不更新", "The icon is there, but the data does not change")],
    "Why a download failed.": [("下载失败的原因", "Why a download failed")],
    "The feed goes through a proxy.": [("资金流向数据通过代理下载", "The money-flow downloads go through a proxy")],
    "`check --online` waits.": [("check --online 在等待", "check --online waits")],
    "The tooltip's time stays old.": [("提示文字里的时间一直是旧的", "The tooltip's time stays old")],
    "The files are not written": [("数据文件没有写入", "The files are not written"),
                                  ("自定义板块没有更新", "The custom block lists do not change")],
    "The log's messages.": [("日志里的话", "The log's messages")],
}
# Markdown a reader would see as marks in Notepad.
MARKDOWN = re.compile(r"`|\*\*|__|\]\(|^#|^\||^>|^```|<br|&nbsp;", re.M)
# Words of a developer's or another system's world, not of a Windows user's.
DEVELOPER = re.compile(r"Linux|POSIX|Wine\b|Debian|cmake|scripts/|build/|sudo|apt-get|from source|"
                       r"LC_ALL|LC_MESSAGES|LANG=|/usr/|/tmp/|^\s*\$ |[\w.]/[\w.$]+/", re.I | re.M)
WIDEST = 100  # columns: Notepad opens without word wrap


def columns(text):
    return sum(2 if unicodedata.east_asian_width(c) in "WF" else 1 for c in text)


def headings(text):
    """[(position, level, title)]: a line underlined with = (level 1) or - (level 2)."""
    found = []
    for m in re.finditer(r"^(.+)\n(=+|-+)$", text, re.M):
        found.append((m.start(), 1 if m.group(2)[0] == "=" else 2, m.group(1)))
    return found


def readme_from_sources(out_dir):
    """The bytes scripts/readme-txt makes of the guides in resources/."""
    output = os.path.join(out_dir, "README.txt")
    subprocess.run([sys.executable, os.path.join(SOURCE_DIR, "scripts", "readme-txt"),
                    os.path.join(SOURCE_DIR, "resources", "README.zh.txt"),
                    os.path.join(SOURCE_DIR, "resources", "README.en.txt"), output], check=True)
    with open(output, "rb") as f:
        return f.read()


def troubleshooting_cases():
    """The lead-ins of the cases in README.md's Troubleshooting section."""
    with open(os.path.join(SOURCE_DIR, "README.md"), encoding="utf-8") as f:
        readme = f.read()
    section = readme[readme.index("\n## Troubleshooting\n"):]
    section = section[:section.index("\n## ", 1)]
    return [m.group(1) for m in re.finditer(r"^\*\*(.+?)\*\*", section, re.M)]


def check_readme(test, data):
    """Fails test where README.txt's bytes are not the guide they should be."""
    test.assertTrue(data.startswith(b"\xef\xbb\xbf"), data[:20])  # Notepad reads it as UTF-8
    test.assertNotIn(b"\n", data.replace(b"\r\n", b""))
    test.assertTrue(data.endswith(b"\r\n"))
    text = data.decode("utf-8-sig").replace("\r\n", "\n")
    test.assertNotIn("\t", text)

    # The Chinese guide whole, then the English one: their titles and numbered sections, in order.
    found = headings(text)
    titles = [h for h in found if h[1] == 1]
    test.assertEqual(titles[0][2], "zuraded 使用说明")
    english_start = next(p for p, _, t in titles if t == "zuraded user guide")
    chinese, english = text[:english_start], text[english_start:]
    for n, (zh, en) in enumerate(SECTIONS, 1):
        for part, title in ((chinese, zh), (english, en)):
            with test.subTest(section="%d. %s" % (n, title)):
                test.assertIn("\n%d. %s\n%s\n" % (n, title, "=" * columns("%d. %s" % (n, title))), part)
                test.assertIn("\n  %d. %s" % (n, title), part[:part.index("\n1. ")])  # in the contents
    test.assertEqual([t for _, _, t in titles], ["zuraded 使用说明"] + ["%d. %s" % (n, s[0]) for n, s in enumerate(SECTIONS, 1)]
                     + ["zuraded user guide"] + ["%d. %s" % (n, s[1]) for n, s in enumerate(SECTIONS, 1)])
    for _, _, title in found:
        test.assertLessEqual(columns(title), WIDEST, title)
    for m in re.finditer(r"^(.+)\n([=-]+)$", text, re.M):
        test.assertEqual(len(m.group(2)), columns(m.group(1)), "the underline of " + m.group(1))

    # Every command a user runs has its part in both, under the tool's section.
    for part, tool in ((chinese, "7. " + SECTIONS[6][0]), (english, "7. " + SECTIONS[6][1])):
        tool_section = part[part.index(tool):part.index("\n8. ")]
        for command in COMMANDS:
            test.assertRegex(tool_section, r"\n%s(：|: )[^\n]+\n-+\n" % command)

    # Every case of the README's troubleshooting, in both, under the last section.
    cases = troubleshooting_cases()
    test.assertEqual(set(cases), set(TROUBLESHOOTING), "a case of README.md's Troubleshooting needs its "
                     "place in the guide (TROUBLESHOOTING)")
    last = [p[p.index("\n8. "):] for p in (chinese, english)]
    for case in cases:
        for zh, en in TROUBLESHOOTING[case]:
            for part, heading in zip(last, (zh, en)):
                with test.subTest(case=case, heading=heading):
                    test.assertRegex(part, r"\n%s[^\n]*\n-+\n" % re.escape(heading))

    # How to choose the language, and that the log follows it.
    for part, title, log in ((chinese, "6. 语言", "日志"), (english, "6. Language", "log")):
        language = part[part.index("\n%s\n" % title):part.index("\n7. ")]
        for words in ("--lang zh", "--lang en", log):
            test.assertIn(words, language)
    test.assertIn("Windows 的显示语言", chinese)
    test.assertIn("display language of Windows", english)

    # Each guide in its own language: no Chinese sentence in the English one, and no line of
    # English prose in the Chinese one (examples, indented, are the same in both).
    test.assertNotIn("。", english)
    for line in chinese.split("\n"):
        if not line.startswith("    ") and not re.search(r"[\u4e00-\u9fff]", line):
            test.assertLess(len(re.findall(r"[A-Za-z]+", line)), 5, line)

    # Plain text for a Windows user.
    for n, line in enumerate(text.split("\n"), 1):
        with test.subTest(line=n):
            test.assertIsNone(MARKDOWN.search(line), line)
            test.assertIsNone(DEVELOPER.search(line), line)
            test.assertLessEqual(columns(line), WIDEST, line)
            test.assertEqual(line, line.rstrip(), "a space at the end")


class ReadmeText(unittest.TestCase):
    def test_the_guide_in_chinese_then_english_is_plain_text_for_a_user(self):
        with tempfile.TemporaryDirectory() as tmp:
            check_readme(self, readme_from_sources(tmp))

    def test_a_slip_into_markdown_or_a_developers_line_is_caught(self):
        with tempfile.TemporaryDirectory() as tmp:
            good = readme_from_sources(tmp)
        slips = {
            "a Markdown mark": good.replace(b"zuraded.exe check --lang en", b"`zuraded.exe check --lang en`"),
            "a developer's line": good.replace(b"\r\n2. Installing\r\n", b"\r\nBuild it with cmake.\r\n\r\n2. Installing\r\n"),
            "a Unix path": good.replace(b"data\\SH\\DAYSTAT", b"data/SH/DAYSTAT", 1),
            "an English section lost": good[:good.index(b"\r\n8. When something is wrong")] + b"\r\n",
            "the English before the Chinese": good[:3] + good[good.index(b"zuraded user guide"):] + b"\r\n\r\n"
                                              + good[3:good.index(b"zuraded user guide")],
        }
        for slip, data in slips.items():
            with self.subTest(slip):
                self.assertNotEqual(data, good)
                with self.assertRaises(AssertionError):
                    check_readme(unittest.TestCase(), data)  # outside a run: the first failure raises


if __name__ == "__main__":
    unittest.main()
