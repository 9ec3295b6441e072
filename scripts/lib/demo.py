"""The demo's run, once scripts/demo has installed and built what it needs.

Starts the sample server (zuraded_testserver on 127.0.0.1, serving the sample lists and
catalogue of tests/data), lays out a host installation in build/demo/run, runs the real
zuraded.dll inside testhost.exe under Wine on a virtual desktop of an X server of its own,
follows what happens, takes two screenshots (the balloon tip of the block list update, the
tray menu), shows what the plug-in wrote through the native zuraded, and stops everything
it started, also when a step fails or the demo is interrupted.
"""

import fcntl
import os
import shutil
import signal
import subprocess
import sys
import time

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
sys.dont_write_bytecode = True  # nothing of the demo's lands in the source tree
sys.path.insert(0, os.path.join(ROOT, "tests", "integration"))
import harness  # noqa: E402  the Wine environment, X server and CJK font of the Wine tests

DEMO = os.path.join(ROOT, "build", "demo")
RUN = os.path.join(DEMO, "run")
WWW = os.path.join(DEMO, "www")
NATIVE = os.path.join(ROOT, "build", "native")
WIN32 = os.path.join(ROOT, "build", "win32")
CLI = os.path.join(NATIVE, "zuraded")
SERVER = os.path.join(NATIVE, "tests", "zuraded_testserver")
TOOLTIP_SHOT = os.path.join(DEMO, "tray-tooltip.png")
BALLOON_SHOT = os.path.join(DEMO, "tray-balloon.png")
MENU_SHOT = os.path.join(DEMO, "tray-menu.png")

# The demo's pause after each list entry; the plug-in's default is 30 ms.
ENTRY_PAUSE_MS = 5
DESKTOP_SIZE = (1024, 768)
ICON_POINT = (1013, 757)  # the plug-in's icon in the taskbar of a 1024x768 desktop

# testhost's schedule, in ms after its start. The first fetch cycle begins one second after
# the start and has stored both lists about 1.5 s later; the update command follows it.
PROBE_START = 800
PROBE_CYCLE = 3500
UPDATE_AT = 4000
PROBE_BALLOON = (4800, 6000)  # the second one in case the update is slow
MENU_AT = 8500  # after the update's last balloon tip (3 s on screen) is gone
PROBE_MENU = (9000, 9500)
CLOSE_MENU = 10000
PROBE_END = 10300
QUIT_AFTER = 10600

FEED_PATHS = ("/ygetblockallddxpm.php", "/ygetnewallddxpm.php")
CATALOGUE_PATHS = ("/platform/download/ABK/full.ABK", "/platform/fyb/ychpj/jgpjhz.xml",
                   "/platform/fyb/zqsc/zttz.xml")
MARKETS = ("SH", "SZ", "B$")
BLOCK_LISTS = ("行业", "概念", "地域", "评级", "主题")
DONE_BALLOON = "更新Marvane自定义数据完成！"
UPDATE_TIME_TIP = "FZQ处理器-更新时间【"


class DemoError(Exception):
    pass


def rel(path):
    return os.path.relpath(path, ROOT)


def say(text=""):
    print(text, flush=True)


def step(text):
    say("=== " + text)


class Demo:
    def __init__(self):
        self.cleanups = []  # run in reverse order, whatever happens
        self.t0 = None  # when the host was started
        self.port = None
        self.xserver = None
        self.env = None

    def cleanup(self):
        # Stopping is not to be interrupted half-way; each step has its own time-out.
        if self.cleanups:
            signal.signal(signal.SIGINT, signal.SIG_IGN)
            signal.signal(signal.SIGTERM, signal.SIG_IGN)
        while self.cleanups:
            what, action = self.cleanups.pop()
            try:
                action()
            except Exception as e:  # keep stopping the rest
                print("demo: while stopping %s: %s" % (what, e), file=sys.stderr)

    # ---- the sample server ----

    def start_server(self):
        for path in (CLI, SERVER):
            if not os.access(path, os.X_OK):
                raise DemoError("%s is missing: the native build did not make it" % rel(path))
        shutil.rmtree(WWW, ignore_errors=True)
        os.makedirs(WWW)
        feed = os.path.join(ROOT, "tests", "data", "feed")
        for path in FEED_PATHS:
            shutil.copy(os.path.join(feed, path[1:]), WWW)
        shutil.copytree(os.path.join(ROOT, "tests", "data", "catalogue", "platform"),
                        os.path.join(WWW, "platform"))
        port_file = os.path.join(DEMO, "server.port")
        self.server_log = os.path.join(DEMO, "server.log")
        for f in (port_file, self.server_log):
            if os.path.exists(f):
                os.remove(f)
        # --lifetime: the server ends by itself even if the demo is killed outright.
        with open(os.path.join(DEMO, "server-stderr.txt"), "wb") as err:
            process = subprocess.Popen(
                [SERVER, "--root", WWW, "--port-file", port_file, "--log", self.server_log,
                 "--lifetime", "300"],
                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=err, start_new_session=True)

        def stop():
            if process.poll() is None:
                process.terminate()
                try:
                    process.wait(timeout=5)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()

        self.cleanups.append(("the sample server", stop))
        deadline = time.monotonic() + 15
        while not os.path.exists(port_file):
            if process.poll() is not None:
                raise DemoError("the sample server ended at once (see %s)" % rel(os.path.join(DEMO, "server-stderr.txt")))
            if time.monotonic() > deadline:
                raise DemoError("the sample server did not start within 15 s")
            time.sleep(0.05)
        with open(port_file) as f:
            self.port = int(f.read())
        step("sample server: zuraded_testserver on 127.0.0.1:%d" % self.port)
        say("    serves %s: the sample ranking lists (tests/data/feed) and the sample" % rel(WWW))
        say("    catalogue (tests/data/catalogue); requests are logged in %s" % rel(self.server_log))

    # ---- the host installation ----

    def lay_out_run_dir(self):
        for name in ("zuraded.dll", "testhost.exe"):
            if not os.path.exists(os.path.join(WIN32, name)):
                raise DemoError("build/win32/%s is missing: the Win32 build did not make it" % name)
        shutil.rmtree(RUN, ignore_errors=True)
        os.makedirs(RUN)
        for name in ("zuraded.dll", "testhost.exe"):
            shutil.copy(os.path.join(WIN32, name), RUN)
        with open(os.path.join(RUN, harness.BROWSER_MODULE), "wb") as f:
            f.truncate(harness.BROWSER_MODULE_SIZE)  # sparse: the host check looks at the size only
        for market in MARKETS:
            os.makedirs(os.path.join(RUN, "data", market, "DAYSTAT"))
        os.makedirs(os.path.join(RUN, "userdata", "SelfData"))
        address = "127.0.0.1:%d" % self.port
        settings = ("[servers]\r\nfeed_server_address=%s\r\ncatalogue_server_address=%s\r\n"
                    "[feed]\r\nentry_pause_ms=%d\r\n" % (address, address, ENTRY_PAUSE_MS))
        with open(os.path.join(RUN, "zuraded.ini"), "wb") as f:
            f.write(settings.encode("ascii"))
        step("run directory: %s" % rel(RUN))
        say("    zuraded.dll, testhost.exe, %s (%s bytes, sparse)," % (
            harness.BROWSER_MODULE, "{:,}".format(harness.BROWSER_MODULE_SIZE)))
        say("    data\\SH\\DAYSTAT, data\\SZ\\DAYSTAT, data\\B$\\DAYSTAT, userdata\\SelfData (empty)")
        say("    zuraded.ini: both servers at %s; entry_pause_ms=%d (the default is 30 ms;" % (address, ENTRY_PAUSE_MS))
        say("    shorter here so that the demo is quick)")

    # ---- Wine and the X server ----

    def start_wine(self):
        try:
            self.env = harness.wine_env()  # creates the project's prefix on first use
        except subprocess.SubprocessError as e:
            raise DemoError("could not set up the Wine prefix: %s" % e)
        # Status 2: a Wine server of this prefix runs already (someone else's); 0: the demo
        # started one, which it stops at the end.
        rc = subprocess.run(["wineserver", "-p5"], env=self.env, stdin=subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=30).returncode
        if rc == 0:
            self.cleanups.append(("the Wine server", lambda: subprocess.run(
                ["wineserver", "-k"], env=self.env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                stderr=subprocess.DEVNULL, timeout=30)))
        elif rc != 2:
            raise DemoError("wineserver could not be started (status %d)" % rc)
        try:
            self.xserver = harness.XServer(*DESKTOP_SIZE)
        except (OSError, RuntimeError) as e:
            raise DemoError("could not start Xvfb: %s" % e)
        self.cleanups.append(("the X server", self.xserver.stop))
        self.env["DISPLAY"] = self.xserver.display
        harness.ensure_cjk_font(self.env)
        step("Wine: prefix %s, X server %s (Xvfb), virtual desktop %dx%d" % (
            rel(self.env["WINEPREFIX"]), self.xserver.display, *DESKTOP_SIZE))
        say("    Wine server: %s" % ("started by the demo" if rc == 0 else "already running, left as it is"))
        # The pointer rests on the icon, as a user's would: the menu and the balloon tips
        # appear at the pointer.
        try:
            subprocess.run(["xdotool", "mousemove", str(ICON_POINT[0]), str(ICON_POINT[1])],
                           env=self.env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL, timeout=10)
        except (OSError, subprocess.SubprocessError):
            pass  # the menu then opens in the middle of the screen

    # ---- the plug-in in testhost.exe ----

    def elapsed(self):
        return time.monotonic() - self.t0

    def note(self, text, seconds=None):
        say("    %5.1f s  %s" % (self.elapsed() if seconds is None else seconds, text))

    def run_host(self):
        args = ["--quit-after", QUIT_AFTER, "--probe", PROBE_START, "--probe", PROBE_CYCLE,
                "--command", "%d@%d" % (harness.CMD_UPDATE, UPDATE_AT),
                "--probe", PROBE_BALLOON[0], "--probe", PROBE_BALLOON[1],
                "--post-tray", "rbuttonup@%d" % MENU_AT, "--probe", PROBE_MENU[0], "--probe", PROBE_MENU[1],
                "--menu", CLOSE_MENU, "--probe", PROBE_END]
        desktop = "zrdemo%d,%dx%d" % (os.getpid(), *DESKTOP_SIZE)
        command = ["wine", "explorer", "/desktop=" + desktop, "testhost.exe", *[str(a) for a in args]]
        step("testhost.exe loads zuraded.dll and calls StartUpgrade (runs %.1f s)" % (QUIT_AFTER / 1000.0))
        say("    testhost: " + " ".join(str(a) for a in args))
        say("    (times: s since Wine was started; testhost's own log says ms since its start)")
        host_log = os.path.join(RUN, "testhost.log")
        self.t0 = time.monotonic()
        with open(os.path.join(RUN, "wine-stderr.txt"), "wb") as err:
            process = subprocess.Popen(command, cwd=RUN, env=self.env, stdin=subprocess.DEVNULL,
                                       stdout=subprocess.DEVNULL, stderr=err, start_new_session=True)

        def stop():
            if process.poll() is None:
                try:
                    os.killpg(process.pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
                process.wait()

        self.cleanups.append(("testhost.exe", stop))
        watch = Watch(self, host_log)
        deadline = self.t0 + QUIT_AFTER / 1000.0 + 45
        while process.poll() is None:
            watch.poll()
            if time.monotonic() > deadline:
                stop()
                raise DemoError("testhost.exe did not end in time (see %s)" % rel(host_log))
            time.sleep(0.05)
        watch.poll()
        self.host = watch
        if not os.path.exists(host_log):
            raise DemoError("testhost.exe wrote no log: Wine could not run it (see %s)"
                            % rel(os.path.join(RUN, "wine-stderr.txt")))
        log = harness.HostLog(open(host_log, "rb").read().decode("utf-8", "replace"), process.returncode)
        self.check_host(log, watch)

    def check_host(self, log, watch):
        def need(condition, problem):
            if not condition:
                raise DemoError("%s (see %s and %s)" % (problem, rel(os.path.join(RUN, "testhost.log")),
                                                        rel(self.server_log)))

        loads = log.all("load")
        need(loads and loads[0].int("ok") == 1, "testhost.exe could not load zuraded.dll")
        need(not log.all("watchdog"), "testhost.exe hung and was ended by its watchdog")
        need(log.all("start") and log.first("start").int("windows") == 1,
             "StartUpgrade made no window: the host check failed?")
        probes = log.probes()
        need(probes and probes[0].int("icons") == 1, "the tray icon did not appear")
        need(FEED_PATHS[0] in watch.paths and FEED_PATHS[1] in watch.paths,
             "the first fetch cycle did not download both ranking lists")
        need(any(t.startswith(UPDATE_TIME_TIP) for p in probes for t in p.values("tip")),
             "the tooltip never showed an update time")
        need(all(p in watch.paths for p in CATALOGUE_PATHS), "the update command did not download the catalogue")
        need(watch.balloon_seen, "no balloon tip of the finished update was seen")
        need(watch.menu_seen and log.menus(), "the tray menu did not open")
        need(log.returncode == 0, "testhost.exe ended with status %s" % log.returncode)
        files = dat_files()
        need(len(files) > 0, "no daily statistics file was written")
        need(all(os.path.exists(block_list_path(n)) for n in BLOCK_LISTS), "not all five block lists were written")

    # ---- what was written ----

    def show_results(self):
        files = dat_files()
        step("what the plug-in wrote (decoded by the Linux build of zuraded, reading the same files)")
        counts = ", ".join("%s %d" % (m, sum(1 for f in files if f.split(os.sep)[-3] == m)) for m in MARKETS)
        say("    %d daily statistics files in data\\<market>\\DAYSTAT (%s)" % (len(files), counts))
        sizes = ", ".join("%s.str %d bytes" % (n, os.path.getsize(block_list_path(n))) for n in BLOCK_LISTS)
        say("    5 block lists in userdata\\SelfData: %s" % sizes)
        say("    (on Linux, Wine stores the GBK file names as UTF-8)")
        for path, fmt in ((("data", "SH", "DAYSTAT", "000001.DAT"), None),
                          (("data", "SZ", "DAYSTAT", "399001.DAT"), "csv"),
                          (("data", "SH", "DAYSTAT", "600000.DAT"), "csv")):
            self.show(["daystat", os.path.join(RUN, *path)] + (["--format", fmt] if fmt else []))
        for name, rows in (("行业", 4), ("概念", 4)):
            self.show(["blocklist", block_list_path(name)], rows=rows)

    def show(self, args, rows=None):
        shown = [rel(a) if os.path.isabs(a) else a for a in args]
        say()
        say("$ build/native/zuraded " + " ".join(shown) + ("   (first %d entries)" % rows if rows else ""))
        done = subprocess.run([CLI, *shown], cwd=ROOT, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, timeout=60)
        lines = done.stdout.decode("utf-8", "replace").rstrip("\n").split("\n")
        if rows is not None:
            head = next((i for i, line in enumerate(lines) if line.lstrip().startswith("#")), len(lines))
            cut = head + 1 + rows
            lines = lines[:cut] + (["   ... %d more" % (len(lines) - cut)] if len(lines) > cut else [])
        for line in lines:
            say(line)
        if done.returncode != 0:
            raise DemoError("zuraded %s ended with status %d" % (args[0], done.returncode))


class Watch:
    """Follows the host's log and the server's request log while the host runs: prints what
    happens, and takes the screenshots when the probes see the balloon tip and the menu."""

    def __init__(self, demo, host_log):
        self.demo = demo
        self.host_log = host_log
        self.host_pos = 0
        self.server_pos = 0
        self.paths = []
        self.tips_seen = set()
        self.last_balloon = None
        self.update_time_seen = self.balloon_seen = self.menu_seen = False
        self.shots = []

    def poll(self):
        self.poll_host()
        self.poll_server()

    def poll_server(self):
        try:
            with open(self.demo.server_log, "rb") as f:
                f.seek(self.server_pos)
                data = f.read()
        except FileNotFoundError:
            return
        end = data.rfind(b"\n") + 1
        self.server_pos += end
        for line in data[:end].decode("latin-1").split("\n"):
            if line.startswith("GET "):
                path = line.split(" ")[1].split("?")[0]
                self.paths.append(path)
                self.demo.note("server: GET %s" % path)

    def poll_host(self):
        try:
            with open(self.host_log, "rb") as f:
                f.seek(self.host_pos)
                data = f.read()
        except FileNotFoundError:
            return
        end = data.rfind(b"\n") + 1
        self.host_pos += end
        for line in data[:end].decode("utf-8", "replace").split("\n"):
            if line and line[0].isdigit():
                self.event(harness.Event(line))

    def event(self, e):
        note = self.demo.note
        if e.name == "load":
            note("zuraded.dll loaded" if e.int("ok") == 1 else "zuraded.dll NOT loaded (error %s)" % e.get("error"))
        elif e.name == "start":
            note("StartUpgrade returned after %s ms; plug-in windows: %s" % (e.get("took"), e.get("windows")))
        elif e.name == "command":
            note("testhost posts the hidden update item's command (WM_COMMAND %s)" % e.get("id"))
        elif e.name == "post-tray":
            note("testhost posts a right-button click on the tray icon")
        elif e.name == "menu-item":
            note("menu item %s: %s%s" % (e.get("index"), e.get("text"), " (checked)" if e.int("checked") else ""))
        elif e.name == "quit":
            note("testhost quits; plug-in timer ticks seen: %s" % e.get("dll_ticks"))
        elif e.name == "watchdog":
            note("testhost's watchdog fired")
        elif e.name == "probe":
            self.probe(e)

    def probe(self, e):
        note = self.demo.note
        for tip in e.values("tip"):
            if tip not in self.tips_seen:
                note(("tray icon shown, tooltip: %s" if not self.tips_seen else "tooltip: %s") % tip)
                self.tips_seen.add(tip)
                if tip.startswith(UPDATE_TIME_TIP) and not self.update_time_seen:
                    self.update_time_seen = True
                    note("first cycle: %d daily statistics files written" % len(dat_files()))
                    self.screenshot(TOOLTIP_SHOT)
        balloons = e.values("balloon")
        if balloons and balloons[-1] != self.last_balloon:
            note("balloon tip: %s" % balloons[-1])
        self.last_balloon = balloons[-1] if balloons else None
        if DONE_BALLOON in balloons and not self.balloon_seen:
            self.balloon_seen = True
            written = sum(1 for n in BLOCK_LISTS if os.path.exists(block_list_path(n)))
            note("update done: %d block lists written" % written)
            self.screenshot(BALLOON_SHOT)
        if e.get("popup") == "1" and not self.menu_seen:
            self.menu_seen = True
            note("the tray menu is open")
            self.screenshot(MENU_SHOT)

    def screenshot(self, path):
        if os.path.exists(path):
            os.remove(path)
        try:
            self.demo.xserver.screenshot(path)
        except (OSError, subprocess.SubprocessError) as e:
            raise DemoError("the screenshot %s failed: %s" % (rel(path), e))
        self.shots.append(path)
        self.demo.note("screenshot: %s" % rel(path))


def dat_files():
    found = []
    for market in MARKETS:
        folder = os.path.join(RUN, "data", market, "DAYSTAT")
        if os.path.isdir(folder):
            found += [os.path.join(folder, n) for n in sorted(os.listdir(folder)) if n.endswith(".DAT")]
    return found


def block_list_path(name):
    return os.path.join(RUN, "userdata", "SelfData", name + ".str")


def on_signal(number, _frame):
    raise KeyboardInterrupt


def main():
    signal.signal(signal.SIGINT, on_signal)  # also when started in the background
    signal.signal(signal.SIGTERM, on_signal)
    signal.signal(signal.SIGHUP, on_signal)
    os.makedirs(DEMO, exist_ok=True)
    lock = open(os.path.join(DEMO, ".lock"), "w")
    try:
        fcntl.flock(lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
    except OSError:
        print("demo: FAILED: another demo is running (it holds %s)" % rel(lock.name), file=sys.stderr)
        return 1
    demo = Demo()
    try:
        demo.start_server()
        demo.lay_out_run_dir()
        demo.start_wine()
        demo.run_host()
        demo.show_results()
    except DemoError as e:
        demo.cleanup()
        print("demo: FAILED: %s" % e, file=sys.stderr)
        return 1
    except (OSError, subprocess.SubprocessError) as e:  # a program missing, a time-out
        demo.cleanup()
        print("demo: FAILED: %s" % e, file=sys.stderr)
        return 1
    except KeyboardInterrupt:
        demo.cleanup()
        print("demo: interrupted; everything it started is stopped", file=sys.stderr)
        return 130
    finally:
        demo.cleanup()
    say()
    step("done: everything the demo started is stopped")
    say("    run directory: %s" % RUN)
    say("    screenshots:   %s (the tray menu)" % MENU_SHOT)
    say("                   %s (the tooltip after the first cycle)" % TOOLTIP_SHOT)
    say("                   %s (the update's balloon tip)" % BALLOON_SHOT)
    say("    the host's log: %s; the server's: %s" % (os.path.join(RUN, "testhost.log"), os.path.join(DEMO, "server.log")))
    return 0


if __name__ == "__main__":
    sys.exit(main())
