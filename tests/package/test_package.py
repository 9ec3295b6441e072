"""The release: scripts/package builds the Win32 preset and writes
build/dist/zuraded-<version>-win32.zip and beside it zuraded-<version>-setup.exe, both listed
in build/dist/SHA256SUMS; the installer carries the version resource of the binaries (what
it does under Wine is tests/integration/test_installer.py). Unpacked, the zip it holds exactly the shipped files,
their checksums match, the DLL and both programs carry a version resource with the version
the build wrote (the same that zuraded.exe prints under Wine, and the count of commits as
the fourth number), and the texts are for Notepad: the install text in Chinese with the
English after it, and README.txt the user's part of the README.

Environment (set by tests/package/CMakeLists.txt): ZR_SOURCE_DIR, ZR_BUILD_DIR (the win32
build the script uses), ZR_WINE (the program that runs a Windows program here).
"""

import hashlib
import os
import re
import shutil
import subprocess
import tempfile
import unittest
import zipfile

import pe_version
import test_readme

SOURCE_DIR = os.environ["ZR_SOURCE_DIR"]
BUILD_DIR = os.environ["ZR_BUILD_DIR"]
WINE = os.environ["ZR_WINE"]

BINARIES = {  # name: file type of the version resource (VFT_APP 1, VFT_DLL 2)
    "zuraded.dll": 2,
    "zuraded.exe": 1,
    "testhost.exe": 1,
}
TEXTS = ("zuraded.ini", "INSTALL.txt", "README.txt")
SHIPPED = set(BINARIES) | set(TEXTS) | {"SHA256SUMS"}


def resource_numbers(version):
    """The four numbers of the version resource; the fourth is the build: the count of commits
    up to the one built (0 outside a git checkout)."""
    count = subprocess.run(["git", "-C", SOURCE_DIR, "rev-list", "--count", "HEAD"],
                           capture_output=True, text=True)
    build = int(count.stdout) if "+" in version and count.returncode == 0 else 0
    return tuple(int(n) for n in version.split("+")[0].split(".")) + (build,)


class Bundle(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        run = subprocess.run([os.path.join(SOURCE_DIR, "scripts", "package")],
                             capture_output=True, text=True, timeout=600)
        if run.returncode != 0:
            raise AssertionError("scripts/package failed:\n" + run.stdout + run.stderr)
        cls.zip_path, cls.setup_path = run.stdout.strip().splitlines()[-2:]
        with open(os.path.join(BUILD_DIR, "generated", "version.txt")) as f:
            cls.version = f.read().strip()
        os.makedirs(os.path.join(BUILD_DIR, "test-tmp"), exist_ok=True)
        cls.tmp = tempfile.mkdtemp(prefix="package-", dir=os.path.join(BUILD_DIR, "test-tmp"))
        with zipfile.ZipFile(cls.zip_path) as z:
            cls.names = z.namelist()
            z.extractall(cls.tmp)
        cls.folder = os.path.join(cls.tmp, "zuraded-%s-win32" % cls.version)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.tmp, ignore_errors=True)

    def path(self, name):
        return os.path.join(self.folder, name)

    def test_zip_is_named_by_the_version_and_holds_one_folder_of_the_shipped_files(self):
        self.assertRegex(self.version, r"^\d+\.\d+\.\d+(\+[0-9a-f]{7,}(\.dirty)?)?$")
        self.assertEqual(os.path.basename(self.zip_path), "zuraded-%s-win32.zip" % self.version)
        top = {n.split("/")[0] for n in self.names}
        self.assertEqual(top, {"zuraded-%s-win32" % self.version})
        self.assertEqual(set(os.listdir(self.folder)), SHIPPED)

    def test_checksums_cover_every_other_file_and_match(self):
        with open(self.path("SHA256SUMS")) as f:
            lines = f.read().splitlines()
        listed = {}
        for line in lines:
            m = re.fullmatch(r"([0-9a-f]{64})  (\S+)", line)
            self.assertIsNotNone(m, line)
            listed[m.group(2)] = m.group(1)
        self.assertEqual(set(listed), SHIPPED - {"SHA256SUMS"})
        for name, digest in listed.items():
            with open(self.path(name), "rb") as f:
                self.assertEqual(hashlib.sha256(f.read()).hexdigest(), digest, name)

    def test_each_binary_carries_the_version_its_name_and_a_description(self):
        numbers = resource_numbers(self.version)
        for name, file_type in BINARIES.items():
            with self.subTest(name):
                info = pe_version.read(self.path(name))
                self.assertIn(pe_version.RT_VERSION, info.resource_types)
                self.assertEqual(info.file_version, numbers)
                self.assertEqual(info.product_version, numbers)
                self.assertEqual(info.file_type, file_type)
                self.assertEqual(info.strings.get("FileVersion"), self.version)
                self.assertEqual(info.strings.get("ProductVersion"), self.version)
                self.assertEqual(info.strings.get("OriginalFilename"), name)
                self.assertTrue(info.strings.get("FileDescription"))
                # English and Simplified Chinese side by side, both named in the translations.
                self.assertEqual(set(info.tables), {"040904B0", "080404B0"})
                self.assertEqual(info.translations, [(0x409, 1200), (0x804, 1200)])
                english, chinese = info.tables["040904B0"], info.tables["080404B0"]
                self.assertEqual(set(chinese), set(english))
                for key in ("FileVersion", "ProductVersion", "OriginalFilename", "InternalName", "ProductName"):
                    self.assertEqual(chinese[key], english[key], key)
                self.assertTrue(any("\u4e00" <= c <= "\u9fff" for c in chinese["FileDescription"]),
                                chinese["FileDescription"])
                self.assertNotEqual(chinese["FileDescription"], english["FileDescription"])

    def test_installer_lies_beside_the_zip_with_the_version_and_both_are_listed(self):
        self.assertEqual(os.path.dirname(self.setup_path), os.path.dirname(self.zip_path))
        self.assertEqual(os.path.basename(self.setup_path), "zuraded-%s-setup.exe" % self.version)
        with open(os.path.join(os.path.dirname(self.zip_path), "SHA256SUMS")) as f:
            listed = dict(reversed(line.split("  ")) for line in f.read().splitlines())
        self.assertEqual(set(listed), {os.path.basename(self.zip_path), os.path.basename(self.setup_path)})
        for name, digest in listed.items():
            with open(os.path.join(os.path.dirname(self.zip_path), name), "rb") as f:
                self.assertEqual(hashlib.sha256(f.read()).hexdigest(), digest, name)
        numbers = resource_numbers(self.version)
        info = pe_version.read(self.setup_path)
        self.assertEqual(info.file_version, numbers)
        self.assertEqual(info.product_version, numbers)
        self.assertEqual(info.strings.get("ProductName"), "zuraded")
        self.assertEqual(info.strings.get("ProductVersion"), self.version)
        self.assertEqual(info.strings.get("FileVersion"), self.version)
        self.assertEqual(info.strings.get("OriginalFilename"), os.path.basename(self.setup_path))
        self.assertTrue({pe_version.RT_ICON, pe_version.RT_GROUP_ICON} <= info.resource_types)

    def test_dll_keeps_its_tray_icon_and_its_interface(self):
        info = pe_version.read(self.path("zuraded.dll"))
        self.assertTrue({pe_version.RT_ICON, pe_version.RT_GROUP_ICON} <= info.resource_types)
        check = subprocess.run(["sh", os.path.join(SOURCE_DIR, "tests", "support", "check_dll.sh"),
                                self.path("zuraded.dll")], capture_output=True, text=True)
        self.assertEqual(check.returncode, 0, check.stdout + check.stderr)

    def test_install_text_is_in_chinese_with_the_english_after_it(self):
        with open(self.path("INSTALL.txt"), "rb") as f:
            text = f.read().decode("utf-8-sig")
        chinese = [text.find(words) for words in ("本文件夹中的文件", "安装\r\n", "收不到数据时", "卸载\r\n")]
        english = [text.find(words) for words in ("In this folder", "Installing\r\n", "When no data arrives",
                                                  "Taking it out")]
        self.assertNotIn(-1, chinese + english, text)
        self.assertEqual(chinese, sorted(chinese))
        self.assertEqual(english, sorted(english))
        self.assertLess(chinese[-1], english[0])
        for listing in (text[chinese[0]:chinese[1]], text[english[0]:english[1]]):
            for name in SHIPPED:
                self.assertIn(name, listing)
        # Each half says how to choose the language, and that the log follows the choice.
        for half, system, log in ((text[:english[0]], "Windows 的显示语言", "日志"),
                                  (text[english[0]:], "display language of Windows", "log")):
            language = half[half.index("--lang") - 300:half.index("--lang") + 300]
            for words in ("--lang zh", "--lang en", system, log):
                self.assertIn(words, language)

    def test_readme_text_is_the_user_guide_in_chinese_then_english(self):
        with open(self.path("README.txt"), "rb") as f:
            data = f.read()
        self.assertEqual(data, test_readme.readme_from_sources(self.tmp))
        test_readme.check_readme(self, data)

    def test_tool_prints_the_same_version_under_wine(self):
        run = subprocess.run([WINE, self.path("zuraded.exe"), "--version"],
                             capture_output=True, text=True, timeout=120)
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertEqual(run.stdout.replace("\r\n", "\n"), "zuraded %s\n" % self.version)

    def test_texts_have_windows_line_ends_and_the_example_settings_are_read(self):
        for name in TEXTS:
            with open(self.path(name), "rb") as f:
                data = f.read()
            with self.subTest(name):
                self.assertNotIn(b"\n", data.replace(b"\r\n", b""))
                self.assertTrue(data.endswith(b"\r\n"))
        for name in ("INSTALL.txt", "README.txt", "zuraded.ini"):
            with open(self.path(name), "rb") as f:
                self.assertTrue(f.read().startswith(b"\xef\xbb\xbf"), name)  # Notepad reads it as UTF-8
        # Windows' own profile functions do not take the UTF-8 mark (Wine's do): they read it as
        # part of the first line. That line is a note, so the mark costs nothing there; and every
        # line the profile functions read (sections, keys) is plain ASCII, the same in any code page.
        with open(self.path("zuraded.ini"), "rb") as f:
            lines = f.read()[3:].split(b"\r\n")
        self.assertTrue(lines[0].startswith(b";"), lines[0])
        for line in lines:
            if not line.lstrip().startswith(b";"):
                self.assertTrue(all(b < 0x80 for b in line), line)
        # The example, copied into a run directory, is what zuraded.exe reads there (through
        # the system's profile functions, as the plug-in does): every key comes from it.
        run_dir = os.path.join(self.tmp, "run")
        os.makedirs(run_dir)
        shutil.copy(self.path("zuraded.ini"), run_dir)
        run = subprocess.run([WINE, self.path("zuraded.exe"), "check", "--run-dir", run_dir],
                             capture_output=True, text=True, timeout=120)
        self.assertIn(run.returncode, (0, 1), run.stderr)
        self.assertIn("zuraded %s" % self.version, run.stdout)
        for key in ("feed_server_address", "catalogue_server_address", "entry_pause_ms"):
            line = next((l for l in run.stdout.splitlines() if l.strip().startswith(key)), "")
            self.assertTrue(line.rstrip().endswith("zuraded.ini"), line or run.stdout)


if __name__ == "__main__":
    unittest.main()
