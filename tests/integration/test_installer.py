"""setup.exe under Wine, as a user on Chinese Windows meets it: a terminal in a folder named in
Chinese with a space (testhost.exe standing in for the terminal's program), code page 936.
Silent installs, upgrades and refusals, then the installed plug-in in the stand-in host, and
the uninstaller; the written reasons in the user's language.

setup.exe is the build's (ZR_SETUP_EXE, made from installer/zuraded.nsi); it is run as
`setup.exe /S [options] /D=<folder>`, the folder in the last arguments unquoted, as the
installer's command line wants it.
"""

import hashlib
import os
import re
import shutil
import subprocess
import time
import unittest

import harness
from test_feed import BLOCK_PATH, STOCK_PATH, dat_files, sample_lists

SETUP = os.environ.get("ZR_SETUP_EXE") or os.path.join(harness.BUILD_DIR, "zuraded-setup.exe")
UNINST_KEY = r"HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\zuraded"
LISTS = ["userdata/SelfData/%s.str" % n for n in ("行业", "概念", "地域", "评级", "主题")]
MARKETS = ("SH", "SZ", "B$")
# What the installer puts into the terminal's folder (the uninstaller takes it all out).
OURS = {"zuraded.dll", "zuraded.exe", "zuraded.ini", "zuraded/README.txt", "zuraded/INSTALL.txt",
        "zuraded/uninstall.exe"}
EXAMPLE_INI = os.path.join(harness.BUILD_DIR, "generated", "zuraded.ini")
BUILT_DLL = os.environ.get("ZR_DLL") or os.path.join(harness.BUILD_DIR, "zuraded.dll")


def read_file(path):
    with open(path, "rb") as f:
        return f.read()


def listing(root):
    """Every file under root, relative, with the digest of its bytes (the stand-in host's log
    and the status file the running plug-in writes left out)."""
    found = {}
    for folder, _, names in os.walk(root):
        for name in names:
            path = os.path.join(folder, name)
            with open(path, "rb") as f:
                found[os.path.relpath(path, root).replace(os.sep, "/")] = hashlib.sha256(f.read()).hexdigest()[:16]
    found.pop("testhost.log", None)
    found.pop("zuraded.status", None)
    return found


class Installer(harness.WineTestCase):
    def setUp(self):
        super().setUp()
        self.env = harness.wine_env_on(self.xserver)
        self.addCleanup(self.remove_uninstall_entry)
        self.terminal = self.new_terminal()

    def new_terminal(self, **kwargs):
        """A terminal's folder as the user has it before zuraded: the program (testhost.exe),
        the browser module, the data folders, two of the five block lists and 点播配置.ini."""
        d = self.new_run_dir(folder=harness.CHINESE_FOLDER, **kwargs)
        os.remove(d.file("zuraded.dll"))
        for market in MARKETS:
            os.makedirs(d.file("data/%s/DAYSTAT" % market))
        d.write(LISTS[0], harness.gbk("the terminal's own industries"))
        d.write(LISTS[3], harness.gbk("the terminal's own ratings"))
        d.write(harness.SETTINGS_FILE, harness.gbk("[基本设置]\r\n行情=1\r\n"))
        return d

    def remove_uninstall_entry(self):
        subprocess.run(["wine", "reg", "delete", UNINST_KEY, "/f"], env=self.env, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)

    def setup(self, *options, terminal=None, folder=True, env=None):
        """(exit status, the setup log's text) of setup.exe /S with the options, for the
        terminal's folder (folder=False: none given)."""
        terminal = terminal or self.terminal
        log = os.path.join(terminal._temporary, "setup.log")
        if os.path.exists(log):
            os.remove(log)
        args = ["/S", *options, "/LOG=Z:" + log.replace("/", "\\")]
        if folder:
            args += ("/D=" + terminal.wine_path()).split(" ")
        run_env = dict(self.env, **(env or {}))
        done = subprocess.run(["wine", SETUP, *args], env=run_env, stdin=subprocess.DEVNULL,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120)
        text = ""
        if os.path.exists(log):
            with open(log, "rb") as f:
                text = f.read().decode("utf-16")
        return done.returncode, text

    def uninstall_entry(self):
        """{value name: data} of the entry in the list of installed programs; None when none."""
        done = subprocess.run(["wine", "reg", "query", UNINST_KEY], env=self.env, stdin=subprocess.DEVNULL,
                              capture_output=True, timeout=60)
        if done.returncode != 0:
            return None
        entry = {}
        for line in done.stdout.decode("gbk", "replace").splitlines():
            m = re.match(r"^\s+(\S+)\s+(REG_\w+)\s+(.*)$", line)
            if m:
                entry[m.group(1)] = int(m.group(3), 16) if m.group(2) == "REG_DWORD" else m.group(3)
        return entry

    def start_menu(self):
        return os.path.join(self.env["WINEPREFIX"], "drive_c", "ProgramData", "Microsoft", "Windows",
                            "Start Menu", "Programs", "zuraded")

    def uninstall(self, *options, terminal=None):
        """Runs the uninstaller silently, which goes on from a copy of itself in the temporary
        folder; waits until that copy has taken the last of our things away."""
        terminal = terminal or self.terminal
        subprocess.run(["wine", terminal.file("zuraded/uninstall.exe"), "/S", *options], env=self.env,
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       timeout=120, check=True)
        until = time.monotonic() + 60
        while os.path.exists(self.start_menu()) or terminal.exists("zuraded/uninstall.exe"):
            if time.monotonic() > until:
                self.fail("the uninstaller did not finish: %s" % sorted(listing(terminal.path)))
            time.sleep(0.1)

    def assert_nothing_copied(self, before, terminal=None):
        self.assertEqual(listing((terminal or self.terminal).path), before)
        self.assertIsNone(self.uninstall_entry())

    def test_fresh_silent_install_then_the_installed_plugin_stores_its_first_cycle(self):
        before = listing(self.terminal.path)
        with harness.HttpServer(sample_lists()) as server:
            feed = "127.0.0.1:%d" % server.port
            status, log = self.setup("/FEED=" + feed)
            self.assertEqual(status, 0, log)
            after = listing(self.terminal.path)
            self.assertEqual(after.keys() - before.keys(), OURS | {
                "zuraded/backup/" + LISTS[0], "zuraded/backup/" + LISTS[3],
                "zuraded/backup/" + harness.SETTINGS_FILE})
            self.assertEqual(self.terminal.read("zuraded.exe")[:2], b"MZ")
            self.assertEqual(self.terminal.read("zuraded.dll"), read_file(BUILT_DLL))
            # The backup holds the terminal's files as they were.
            for name in (LISTS[0], LISTS[3], harness.SETTINGS_FILE):
                self.assertEqual(after["zuraded/backup/" + name], before[name], name)
            # The example settings with the server given: ASCII and CR LF, as the plug-in reads
            # them through the profile functions; every other key as the example has it.
            example = read_file(EXAMPLE_INI)
            ini = self.terminal.read("zuraded.ini")
            self.assertIn(b"\r\nfeed_server_address=%s\r\n" % feed.encode(), ini)
            self.assertNotIn(b"\n", ini.replace(b"\r\n", b""))
            kept = lambda data: [l for l in data.split(b"\r\n") if l and not l.startswith(b"feed_server_address=")]
            self.assertEqual(kept(ini), kept(example))

            entry = self.uninstall_entry()
            self.assertEqual(entry["DisplayName"], "zuraded")
            self.assertEqual(entry["DisplayVersion"], harness.version())
            self.assertEqual(entry["InstallLocation"], self.terminal.wine_path())
            self.assertGreater(entry["EstimatedSize"], 100)  # KiB
            self.assertTrue(entry["QuietUninstallString"].endswith('\\zuraded\\uninstall.exe" /S'), entry)
            self.assertTrue(entry["UninstallString"].startswith('"'), entry)
            self.assertEqual(sorted(os.listdir(self.start_menu())), ["卸载 zuraded.lnk", "检查安装.lnk"])

            log = self.run_host("--probe", "dll-handled period", quit_on="probe", quit_after=30000,
                                run_dir=self.terminal)
            paths = [p.split("?")[0] for p in server.requests]
            self.assertEqual(paths, [BLOCK_PATH, STOCK_PATH], log.text)
        self.assertEqual(len(dat_files(self.terminal.path)), 30 + 50, log.text)

    def test_upgrade_from_the_folder_of_the_last_installation_keeps_the_settings_and_the_backup(self):
        status, log = self.setup()
        self.assertEqual(status, 0, log)
        originals = self.terminal.read("zuraded/backup/" + LISTS[0])
        # The user's own settings, and lists the plug-in has rewritten since.
        ini = harness.gbk("; 我的设置\r\n[servers]\r\nfeed_server_address=10.1.2.3:8080\r\n\r\n[feed]\r\n"
                          "entry_pause_ms=5\r\nproxy=10.0.0.9:3128\r\n[log]\r\nfile=zuraded.log\r\n")
        self.terminal.write("zuraded.ini", ini)
        self.terminal.write(LISTS[0], b"rewritten by the plug-in")
        with open(self.terminal.file("zuraded.dll"), "r+b") as f:
            f.seek(200)
            f.write(b"an older build")
        # No folder given: the one in the list of installed programs.
        status, log = self.setup(folder=False)
        self.assertEqual(status, 0, log)
        self.assertEqual(self.terminal.read("zuraded.ini"), ini)
        self.assertEqual(self.terminal.read("zuraded/backup/" + LISTS[0]), originals)
        self.assertEqual(self.terminal.read(LISTS[0]), b"rewritten by the plug-in")
        self.assertEqual(self.terminal.read("zuraded.dll"), read_file(BUILT_DLL))
        # A server given changes that key alone. (Wine's profile functions drop the blank lines
        # of a file they write; Windows keeps them.)
        status, log = self.setup("/FEED=10.1.2.4:8081")
        self.assertEqual(status, 0, log)
        self.assertEqual(self.terminal.read("zuraded.ini").replace(b"\r\n\r\n", b"\r\n"),
                         ini.replace(b"10.1.2.3:8080", b"10.1.2.4:8081").replace(b"\r\n\r\n", b"\r\n"))

    def test_refusals_copy_nothing_and_say_why_in_the_users_language(self):
        def wrong_size(d):
            with open(d.file(harness.BROWSER_MODULE), "r+b") as f:
                f.truncate(harness.BROWSER_MODULE_SIZE - 1)

        cases = [
            ("a module of another version", wrong_size, (), 3,
             ["这个终端的版本不是 zuraded 适用的版本：", "10,380,799", "10,380,800", "没有复制任何文件。"]),
            ("a file of another version", lambda d: d.write(harness.SENTINELS[4], b""), (), 3,
             ["这个终端的版本不是 zuraded 适用的版本：", harness.SENTINELS[4]]),
            ("not the terminal's folder", lambda d: os.remove(d.file(harness.BROWSER_MODULE)), (), 3,
             ["没有 KVT_StockBrowser.dll", "看来不是终端的文件夹"]),
            ("a full-width colon", None, ("/FEED=127.0.0.1：8080",), 2,
             ["/FEED 的值“127.0.0.1：8080”不能使用", "全角冒号"]),
            ("a web address", None, ("/CATALOGUE=http://cat.example",), 2, ["不要加 http://"]),
            ("a port left out", None, ("/PROXY=10.0.0.1:",), 2, ["冒号后面缺少端口号"]),
            ("full-width digits", None, ("/PROXY=10.0.0.1:８０８０",), 2, ["全角数字"]),
        ]
        for name, spoil, options, want_status, words in cases:
            with self.subTest(name):
                terminal = self.new_terminal()
                if spoil:
                    spoil(terminal)
                before = listing(terminal.path)
                status, log = self.setup(*options, terminal=terminal)
                self.assertEqual(status, want_status, log)
                for w in words:
                    self.assertIn(w, log)
                self.assert_nothing_copied(before, terminal)
        with self.subTest("a folder that does not exist"):
            missing = self.new_terminal()
            shutil.rmtree(missing.path)
            status, log = self.setup(terminal=missing)
            self.assertEqual(status, 3, log)
            self.assertIn("不存在", log)
            self.assertFalse(os.path.exists(missing.path))

    def test_refuses_while_the_terminal_runs_with_the_library_loaded(self):
        status, log = self.setup()
        self.assertEqual(status, 0, log)
        self.terminal.write("zuraded.ini", b"[servers]\r\nfeed_server_address=127.0.0.1:9\r\n")
        installed = listing(self.terminal.path)
        env = dict(self.env)
        # On a desktop of its own, as every host runs: the prefix's default desktop may have been
        # opened without a display by another test's program, and then has no window driver.
        host = subprocess.Popen(harness.on_a_desktop_of_its_own(["testhost.exe", "--quit-after", "60000"]),
                                cwd=self.terminal.path,
                                env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL, start_new_session=True)
        try:
            until = time.monotonic() + 30
            while b" load ok=1" not in (self.terminal.read("testhost.log") if self.terminal.exists("testhost.log") else b""):
                self.assertLess(time.monotonic(), until, "the host did not load the plug-in")
                time.sleep(0.1)
            status, log = self.setup("/FEED=127.0.0.2:8080")
            self.assertEqual(status, 4, log)
            self.assertIn("终端正在运行（zuraded.dll 正在被使用，无法替换）", log)
            self.assertEqual(listing(self.terminal.path), installed)
        finally:
            os.killpg(host.pid, 9)
            host.wait()

    def test_uninstall_keeps_the_data_and_puts_the_terminals_files_back_when_asked(self):
        for restore in (True, False):
            with self.subTest(restore=restore):
                terminal = self.new_terminal()
                before = listing(terminal.path)
                status, log = self.setup(terminal=terminal)
                self.assertEqual(status, 0, log)
                # What running the plug-in leaves: data, rewritten and new lists, its key in
                # 点播配置.ini, the lock, the status file, the log and its predecessor.
                terminal.write("data/SH/DAYSTAT/600000.DAT", b"\xaa\x01\x89\xff" + bytes(30))
                for name in LISTS:
                    terminal.write(name, b"written by the plug-in")
                terminal.write(harness.SETTINGS_FILE, harness.gbk("[基本设置]\r\n行情=1\r\n取FZQ数据=0\r\n"))
                terminal.write("zuraded.lock", b"")
                terminal.write("zuraded.status", b"what the plug-in last did\r\n")
                # The log switched on as the example's note says.
                terminal.write("zuraded.ini", terminal.read("zuraded.ini").replace(b";file=zuraded.log", b"file=zuraded.log"))
                terminal.write("zuraded.log", b"a line\r\n")
                terminal.write("zuraded.log.1", b"older lines\r\n")
                plugin_left = listing(terminal.path)
                if restore:
                    self.uninstall("/RESTORE", "/REMOVEINI", "/REMOVELOG", terminal=terminal)
                    want = dict(before, **{"data/SH/DAYSTAT/600000.DAT": plugin_left["data/SH/DAYSTAT/600000.DAT"]})
                else:
                    # Silent without options: the lists and settings as they are now, the backup
                    # kept for a later choice, the log kept.
                    self.uninstall(terminal=terminal)
                    want = {k: v for k, v in plugin_left.items()
                            if k not in OURS - {"zuraded.ini"} | {"zuraded.lock", "zuraded.status"}}
                self.assertEqual(listing(terminal.path), want)
                self.assertIsNone(self.uninstall_entry())
                self.assertFalse(os.path.exists(self.start_menu()))

    def test_english_elsewhere(self):
        # A system of another language (and code page): the reason in English.
        terminal = self.new_run_dir(folder="Stock Terminal")
        os.remove(terminal.file(harness.BROWSER_MODULE))
        status, log = self.setup(terminal=terminal, env={"LC_ALL": "de_DE.UTF-8"})
        self.assertEqual(status, 3, log)
        self.assertIn("there is no KVT_StockBrowser.dll in this folder", log)
        self.assertIn("Nothing was copied.", log)


if __name__ == "__main__":
    unittest.main()
