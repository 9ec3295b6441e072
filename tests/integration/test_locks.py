"""One writer at a time in a run directory, whichever build writes: the native tool, the
Win32 tool zuraded.exe under Wine and the plug-in inside testhost.exe under Wine all take
the same lock of zuraded.lock, and each keeps the others out while it stores a list.

A writer is made to hold the lock for a few seconds by storing a short block list with a
long pause after each entry. Another writer's `repair --wait 0` must then fail on the lock,
and a plug-in whose store comes while the lock is held must write its files only after the
holder has let go."""

import fcntl
import os
import re
import signal
import subprocess
import threading
import time
import unittest

import harness

BLOCK_PATH = "/ygetblockallddxpm.php"
NATIVE_CLI = os.environ.get("ZR_NATIVE_CLI") or os.path.join(harness.SOURCE_DIR, "build", "native", "zuraded")
WIN32_CLI = os.path.join(harness.BUILD_DIR, "zuraded.exe")
MARKETS = ("SH", "SZ", "B$")
HOLD_PAUSE_MS = 2500  # after each of the three entries: the lock is held for 7.5 s


def ranking_list(codes):
    """A block ranking list of the given codes, each entry of 32 fields."""
    entries = ",".join('["%s","name",%s]' % (code, ",".join('"1.5"' for _ in range(30))) for code in codes)
    return ('{"updatetime":"2026-12-22 15:00:03","count":%d,"data":[%s]}' % (len(codes), entries)).encode()


# The holder's list and the plug-in's own: files of their own, so that each writer's files
# tell when it wrote them.
HOLDER_CODES = ("990001", "990002", "990003")
PLUGIN_CODES = ("880301", "880302", "880303")


def dat(code):
    return "data/B$/DAYSTAT/%s.DAT" % code


class Writer:
    """A command-line tool run in the background, its output in a file; stop() ends it."""

    def __init__(self, command, env, out_path):
        self.out_path = out_path
        with open(out_path, "wb") as out:
            self.process = subprocess.Popen(command, env=env, stdin=subprocess.DEVNULL, stdout=out,
                                            stderr=subprocess.STDOUT, start_new_session=True)

    def output(self):
        with open(self.out_path, "rb") as f:
            return f.read().decode("utf-8", "replace")

    def wait_for(self, text, timeout_s=60):
        """Until the output shows text; fails when the process ends first."""
        until = time.monotonic() + timeout_s
        while text not in self.output():
            if self.process.poll() is not None or time.monotonic() > until:
                raise AssertionError("no %r in the output:\n%s" % (text, self.output()))
            time.sleep(0.05)

    def stop(self):
        if self.process.poll() is None:
            os.killpg(self.process.pid, 9)
        self.process.wait()


class BothBuilds(harness.WineTestCase):
    """A run directory that the native tool and zuraded.exe both work in."""

    def setUp(self):
        super().setUp()
        if not os.path.exists(NATIVE_CLI):
            self.skipTest("the native tool is not built (%s): cmake --preset native && "
                          "cmake --build --preset native" % NATIVE_CLI)
        self.env = harness.wine_env()
        harness.ensure_wine_server(self.env)
        self.wine_dir = "Z:" + self.run_dir.path.replace("/", "\\")

    def tool(self, build, *args):
        """The command line of the tool of one build ("native", "win32") in the run directory,
        its messages in English (the lines these tests wait for)."""
        if build == "native":
            return [NATIVE_CLI, *args, "--run-dir", self.run_dir.path, "--lang", "en"]
        return ["wine", WIN32_CLI, *args, "--run-dir", self.wine_dir, "--lang", "en"]


class OneLockForEveryBuild(BothBuilds):
    def setUp(self):
        super().setUp()
        for market in MARKETS:
            os.makedirs(self.run_dir.file("data/%s/DAYSTAT" % market), exist_ok=True)
        self.holder_server = harness.HttpServer({BLOCK_PATH: ranking_list(HOLDER_CODES)})
        self.addCleanup(self.holder_server.close)

    def start_holder(self, build):
        """`feed --once` of that build, once it holds the lock: it has written its first entry
        and pauses before the next."""
        out = self.run_dir.file("holder-%s.txt" % build)
        writer = Writer(self.tool(build, "feed", "--once", "--pace-ms", str(HOLD_PAUSE_MS),
                                  "--server", "127.0.0.1:%d" % self.holder_server.port), self.env, out)
        self.addCleanup(writer.stop)
        writer.wait_for("storing block list: 1/3")
        return writer

    def assert_repair_refused(self, build):
        """`repair --wait 0` of that build fails on the lock."""
        out = self.run_dir.file("repair-%s.txt" % build)
        with open(out, "wb") as f:
            done = subprocess.run(self.tool(build, "repair", "--wait", "0"), env=self.env,
                                  stdin=subprocess.DEVNULL, stdout=f, stderr=subprocess.STDOUT, timeout=120)
        with open(out, "rb") as f:
            output = f.read().decode("utf-8", "replace")
        self.assertEqual(done.returncode, 1, output)
        self.assertIn("the lock zuraded.lock could not be had: in use by another program", output)

    def holder_still_storing(self, holder):
        self.assertNotIn("block list stored", holder.output())
        self.assertIsNone(holder.process.poll())

    def test_native_tool_and_zuraded_exe_keep_each_other_out(self):
        for holding, asking in (("native", "win32"), ("win32", "native")):
            with self.subTest(holding=holding, asking=asking):
                holder = self.start_holder(holding)
                try:
                    self.assert_repair_refused(asking)
                    self.holder_still_storing(holder)
                finally:
                    holder.stop()

    def run_plugin(self, pause_ms, quit_after, **kwargs):
        """The plug-in's feed, storing its own list with pause_ms after each entry, on a thread
        of its own: gives the thread and where the host's log will be."""
        server = harness.HttpServer({BLOCK_PATH: ranking_list(PLUGIN_CODES)})
        self.addCleanup(server.close)
        self.run_dir.write_own_settings(feed_server_address="127.0.0.1:%d" % server.port, entry_pause_ms=pause_ms)
        result = {}

        def host():
            result["log"] = harness.run_host(self.run_dir, self.xserver, [], quit_after=quit_after, **kwargs)

        thread = threading.Thread(target=host, daemon=True)
        thread.start()
        self.addCleanup(thread.join, 120)
        return thread, result

    def test_plugin_storing_keeps_both_tools_out(self):
        thread, _ = self.run_plugin(HOLD_PAUSE_MS, quit_after=9000)
        until = time.monotonic() + 30
        while not self.run_dir.exists(dat(PLUGIN_CODES[0])):
            self.assertLess(time.monotonic(), until, "the plug-in wrote nothing")
            time.sleep(0.05)
        for build in ("native", "win32"):
            with self.subTest(asking=build):
                self.assert_repair_refused(build)
        # The plug-in was still within its list: its last entry had not been written.
        self.assertFalse(self.run_dir.exists(dat(PLUGIN_CODES[-1])))
        thread.join(120)

    def test_plugin_waits_for_either_tool(self):
        for holding in ("native", "win32"):
            with self.subTest(holding=holding):
                for code in HOLDER_CODES + PLUGIN_CODES:
                    if self.run_dir.exists(dat(code)):
                        os.remove(self.run_dir.file(dat(code)))
                holder = self.start_holder(holding)
                try:
                    thread, result = self.run_plugin(0, quit_after=60000, quit_on="dll-handled period")
                    holder.wait_for("block list stored")
                    thread.join(120)
                finally:
                    holder.stop()
                self.assertTrue(self.run_dir.exists(dat(PLUGIN_CODES[0])), result.get("log"))
                # The plug-in's first file came after the holder's last one, and the holder
                # pauses after its last entry before it lets go.
                holder_done = os.stat(self.run_dir.file(dat(HOLDER_CODES[-1]))).st_mtime
                plugin_first = os.stat(self.run_dir.file(dat(PLUGIN_CODES[0]))).st_mtime
                self.assertGreater(plugin_first, holder_done + HOLD_PAUSE_MS / 2000.0)


CATALOGUE_PATH = "/platform/download/ABK/full.ABK"
TEMPORARY = re.compile(r"^(.+\.str)\.\d+-\d+\.tmp$")


def long_catalogue(codes_per_section=200000):
    """A catalogue whose industry and concept lists take a writer long enough (tens of
    milliseconds natively) to be caught with its temporary open."""
    lines = ["[版本]", "20130104"]
    for section in ("行业", "概念"):
        lines.append("[%s]" % section)
        for i in range(codes_per_section // 100):
            lines.append("%s%d=" % (section, i) + " ".join("SH%06d" % (i * 100 + j) for j in range(100)))
    lines += ["[地域]", "上海=SH600000", "[证监会行业]"]
    return ("\r\n".join(lines) + "\r\n").encode("gbk")


class TemporariesAcrossBuilds(BothBuilds):
    """Whether a block list's temporary is a running update's own or a leftover is told alike
    by both builds: the native tool and zuraded.exe each judge the other's temporaries, and
    the native tool the plug-in's, one caught while its writer holds it (the writer stopped in
    the middle of the list) and then left behind by the writer killed."""

    def setUp(self):
        super().setUp()
        os.makedirs(self.run_dir.file("userdata/SelfData"), exist_ok=True)
        self.catalogue = harness.HttpServer({CATALOGUE_PATH: long_catalogue()})
        self.addCleanup(self.catalogue.close)

    def temporaries(self):
        return [n for n in os.listdir(self.run_dir.file("userdata/SelfData")) if TEMPORARY.match(n)]

    def writer_command(self, build):
        """The block list update of a build: `blocks` of a tool, or the plug-in's hidden update
        command inside testhost.exe (the feed off, its catalogue server in zuraded.ini)."""
        if build != "plugin":
            return self.tool(build, "blocks", "--server", "127.0.0.1:%d" % self.catalogue.port), self.env
        self.run_dir.write("点播配置.ini", harness.settings_bytes("0"))
        self.run_dir.write_own_settings(feed_server_address="127.0.0.1:%d" % harness.closed_port(),
                                        catalogue_server_address="127.0.0.1:%d" % self.catalogue.port)
        env = dict(self.env, DISPLAY=self.xserver.display)
        return harness.on_a_desktop_of_its_own([os.path.join(self.run_dir.path, "testhost.exe"),
                                                "--quit-after", "60000", "--command", "%d@300" % harness.CMD_UPDATE]), env

    def stopped_with_a_temporary(self, build):
        """The update of that build, stopped (SIGSTOP to its process group) while a list's
        temporary is open: gives the writer and the temporary's name."""
        for attempt in range(5):
            command, env = self.writer_command(build)
            writer = Writer(command, env, self.run_dir.file("writer-%s-%d.txt" % (build, attempt)))
            self.addCleanup(writer.stop)
            until = time.monotonic() + 20
            while writer.process.poll() is None and time.monotonic() < until:
                if self.temporaries():
                    os.killpg(writer.process.pid, signal.SIGSTOP)
                    # Past its first write, so past the lock: between the create and the lock
                    # (an instant, longer under Wine) no build can tell it from a leftover.
                    names = [n for n in self.temporaries()
                             if os.path.getsize(self.run_dir.file("userdata/SelfData/" + n)) > 0]
                    if names:
                        return writer, names[0]
                    os.killpg(writer.process.pid, signal.SIGCONT)
            writer.stop()
        self.fail("no writer of %s was caught with its temporary open" % build)

    def wait_until_let_go(self, temporary):
        """Until no process holds the temporary's lock: a killed Win32 writer's locks go once
        its process has ended and Wine's server has seen it end, a moment after the kill."""
        path = self.run_dir.file("userdata/SelfData/" + temporary)
        until = time.monotonic() + 10
        while True:
            with open(path, "r+b") as f:
                try:
                    fcntl.lockf(f, fcntl.LOCK_EX | fcntl.LOCK_NB, 1, 0)
                    return
                except OSError:
                    if time.monotonic() > until:
                        raise AssertionError("%s is still locked after its writer was killed" % temporary)
            time.sleep(0.02)

    def ask(self, build, *args):
        """(exit status, output) of a command of that build."""
        out = self.run_dir.file("asked.txt")
        with open(out, "wb") as f:
            done = subprocess.run(self.tool(build, *args), env=self.env, stdin=subprocess.DEVNULL, stdout=f,
                                  stderr=subprocess.STDOUT, timeout=120)
        with open(out, "rb") as f:
            return done.returncode, f.read().decode("utf-8", "replace").replace("\r\n", "\n")

    def test_each_build_tells_the_others_running_update_from_its_leftover(self):
        for writing, asking in (("native", "win32"), ("win32", "native"), ("plugin", "native")):
            with self.subTest(writing=writing, asking=asking):
                for name in os.listdir(self.run_dir.file("userdata/SelfData")):
                    os.remove(self.run_dir.file("userdata/SelfData/" + name))
                writer, temporary = self.stopped_with_a_temporary(writing)
                shown = "userdata\\SelfData\\" + temporary
                try:
                    # Its writer holds it: the update's own, not a leftover.
                    status, out = self.ask(asking, "check", "--data")
                    self.assertIn("  (a block list update is running now: %s is its own)\n" % shown, out)
                    self.assertNotIn("leftovers of an interrupted block list update", out)
                    self.assertEqual(self.temporaries(), [temporary])
                finally:
                    writer.stop()
                self.wait_until_let_go(temporary)
                # Its writer has ended without finishing: a leftover, which repair removes.
                status, out = self.ask(asking, "check", "--data")
                self.assertIn("leftovers of an interrupted block list update: 1\n  %s  " % shown, out)
                status, out = self.ask(asking, "repair", "--wait", "0")
                self.assertEqual(status, 0, out)
                self.assertRegex(out, r"%s: .* left by an interrupted update: removed\n" % re.escape(shown))
                self.assertEqual(self.temporaries(), [])


if __name__ == "__main__":
    unittest.main()
