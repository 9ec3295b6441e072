"""The Wine integration harness: the real zuraded.dll inside testhost.exe, on a virtual
desktop of Wine's explorer, on an X server of the test's own (Xvfb).

A test case derives from WineTestCase. Each test gets a fresh run directory (the host
executable's folder: testhost.exe, zuraded.dll, a host browser module of the expected
size) and runs the host with testhost's options; the host writes what it observed into
its log, which comes back parsed:

    class Feed(harness.WineTestCase):
        def test_something(self):
            self.run_dir.write_own_settings(feed_server_address="127.0.0.1:%d" % port)
            log = self.run_host("--probe", "1500", quit_after=3000)
            probe = log.last("probe")
            self.assertEqual(probe.int("icons"), 1)
            self.assertEqual(probe.values("tip"), ["FZQ处理器"])

Every host runs on a desktop of its own name, so that tests never share a tray, and every
process the harness starts (Xvfb, the host under Wine) is stopped by it. The Wine server
is shared with the other tests: the harness never kills it; one that it had to start
itself ends on its own a few seconds after its last client.

The plug-in's test variant (testvariant/zuraded.dll, never shipped) stands in for the real
one in a run directory made with RunDir(test_variant=True), or in every test of a class
that sets test_variant = True. It differs from the shipped plug-in in three ways only:

- its fetch timer runs 1000 times faster than the periods the plug-in sets and reads (a
  one-second start becomes 1 ms, the minute's retry 60 ms, a two-minute pause 120 ms);
- fault points can be armed through the host's environment, e.g.
  run_host(..., env={"ZURADED_FAULTS": "body_piece=1"}) makes the first piece of the first
  response body fail as if memory had run out (names and passes: tests/support/fault_injector);
- env={"ZURADED_EXCHANGE_TIMEOUT_S": "1"} makes each download of the fetch cycle give up
  after one second instead of 90.

Environment (set by tests/integration/CMakeLists.txt): ZR_DLL, ZR_TESTVARIANT_DLL,
ZR_TESTHOST (the built binaries), ZR_BUILD_DIR (artifacts go to ZR_BUILD_DIR/artifacts, run directories under
ZR_BUILD_DIR/test-tmp/integration), ZR_SOURCE_DIR (for scripts/lib/wine-env.sh).
"""

import http.server
import os
import re
import shutil
import socket
import subprocess
import tempfile
import threading
import time
import unittest

SOURCE_DIR = os.environ.get("ZR_SOURCE_DIR") or os.path.abspath(
    os.path.join(os.path.dirname(__file__), "..", ".."))
BUILD_DIR = os.environ.get("ZR_BUILD_DIR") or os.path.join(SOURCE_DIR, "build", "win32")



def _source(path):
    with open(os.path.join(SOURCE_DIR, path), encoding="utf-8") as f:
        return f.read()


# The host check's names and size, as src/app/host_check.hpp defines them.
_HOST_CHECK = _source("src/app/host_check.hpp")
BROWSER_MODULE = re.search(r'k_browser_module\[\] = "\\\\([^"]+)"', _HOST_CHECK).group(1)
BROWSER_MODULE_SIZE = int(re.search(r"k_browser_module_size = (\d+);", _HOST_CHECK).group(1))
SENTINELS = tuple(re.findall(r'"\\\\([^"]+)"', re.search(r"k_host_sentinels\[\] = \{([^}]*)\}", _HOST_CHECK).group(1)))
# The user's folder as it often is on Chinese Windows: named in Chinese, with a space.
CHINESE_FOLDER = "Stock Terminal 股票"
SETTINGS_FILE = "点播配置.ini"  # Wine keeps GBK file names as their UTF-8 form on disk
OWN_SETTINGS_FILE = "zuraded.ini"

# The plug-in's menu commands, as testhost takes them: the tray protocol's numbers.
_PROTOCOL = dict(re.findall(r"^#define (\w+) (\S+)", _source("src/plugin/tray_protocol.h"), re.M))
CMD_FEED = int(_PROTOCOL["TRAY_COMMAND_FEED"])
CMD_UPDATE = int(_PROTOCOL["TRAY_COMMAND_UPDATE"])
CMD_EXIT = int(_PROTOCOL["TRAY_COMMAND_EXIT"])


def gbk(text):
    return text.encode("gbk")


def settings_bytes(value):
    """The settings file as the Windows profile functions write it."""
    return gbk("[基本设置]\r\n取FZQ数据=%s\r\n" % value)


def version():
    """The version the build gave the binaries."""
    with open(os.path.join(BUILD_DIR, "generated", "version.txt")) as f:
        return f.read().strip()


def log_events(data):
    """The events of the plug-in's log (GBK lines, each "YYYY-MM-DD hh:mm:ss.mmm event" and
    CR LF), without their times; fails on a line of another form."""
    if not data:
        return []
    if not data.endswith(b"\r\n"):
        raise AssertionError("the log does not end in CR LF: %r" % data[-80:])
    events = []
    for line in data[:-2].split(b"\r\n"):
        if b"\n" in line or b"\r" in line or not re.match(rb"^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} ", line):
            raise AssertionError("a line of the log not of its form: %r" % line)
        events.append(line[24:].decode("gbk"))
    return events


def closed_port():
    """A loopback port on which nothing listens (connections are refused)."""
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class LoopbackTcpServer:
    """A server on 127.0.0.1 that runs serve(conn) on a thread of its own for each connection
    it takes (counted in connections) and closes the connection afterwards. close() stops it
    and joins its threads. A subclass sets its own attributes before calling __init__, which
    starts taking connections at once."""

    join_timeout_s = 5

    def __init__(self):
        self.connections = 0
        self._stop = threading.Event()
        self._listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self._listener.bind(("127.0.0.1", 0))
        self._listener.listen(8)
        self._listener.settimeout(0.2)
        self.port = self._listener.getsockname()[1]
        self._threads = [threading.Thread(target=self._accept, daemon=True)]
        self._threads[0].start()

    def _accept(self):
        while not self._stop.is_set():
            try:
                conn, _ = self._listener.accept()
            except OSError:
                continue
            self.connections += 1
            t = threading.Thread(target=self._serve_and_close, args=(conn,), daemon=True)
            self._threads.append(t)
            t.start()

    def _serve_and_close(self, conn):
        with conn:
            self.serve(conn)

    def serve(self, conn):
        raise NotImplementedError

    @staticmethod
    def read_request(conn):
        """The request's head up to its blank line (and whatever came with it), or None when
        the client closed or went silent for 5 s first."""
        conn.settimeout(5)
        request = b""
        try:
            while b"\r\n\r\n" not in request:
                chunk = conn.recv(4096)
                if not chunk:
                    return None
                request += chunk
        except OSError:
            return None
        return request

    @staticmethod
    def path_of(request):
        """The path of a request's line, without its query."""
        return request.split(b" ", 2)[1].decode("latin-1").split("?")[0]

    def hold(self, conn, hold_s):
        """Reads what comes without answering until the client closes, the server stops or
        hold_s seconds have passed."""
        conn.settimeout(0.2)
        until = time.monotonic() + hold_s
        while time.monotonic() < until and not self._stop.is_set():
            try:
                if not conn.recv(4096):
                    break
            except socket.timeout:
                continue
            except OSError:
                break

    def close(self):
        self._stop.set()
        for t in self._threads:
            t.join(timeout=self.join_timeout_s)
        self._listener.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


class StallingServer(LoopbackTcpServer):
    """A loopback server that takes each connection, reads what comes, and closes it after
    hold_s seconds without an answer: a download that stays in progress for that long.

        with harness.StallingServer(hold_s=3) as server:
            run_dir.write_own_settings(feed_server_address="127.0.0.1:%d" % server.port)
    """

    def __init__(self, hold_s):
        self.hold_s = hold_s
        super().__init__()

    def serve(self, conn):
        self.hold(conn, self.hold_s)


class HttpServer:
    """A loopback HTTP server answering each path (without its query) with fixed bytes, 404
    otherwise; every response closes its connection. Records the paths asked for (requests),
    and with the same index the request lines (request_lines) and the time.monotonic() of
    their arrival (request_times).

        with harness.HttpServer({"/a.php": b"body"}) as server: ... server.port ...
    """

    def __init__(self, routes):
        requests = self.requests = []
        request_lines = self.request_lines = []
        request_times = self.request_times = []
        record = threading.Lock()

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                with record:
                    request_times.append(time.monotonic())
                    request_lines.append(self.requestline)
                    requests.append(self.path)
                body = routes.get(self.path.split("?")[0])
                self.send_response(200 if body is not None else 404)
                body = body if body is not None else b"not found"
                self.send_header("Content-Length", str(len(body)))
                self.send_header("Connection", "close")
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *args):
                pass

        self._httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.port = self._httpd.server_address[1]
        self._thread = threading.Thread(target=self._httpd.serve_forever, daemon=True)
        self._thread.start()

    def close(self):
        self._httpd.shutdown()
        self._httpd.server_close()
        self._thread.join(timeout=5)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


_wine_env_cache = None


def run_tool(args, out_dir, cwd, env, timeout=120, english=True):
    """(exit status, stdout's bytes, stderr's bytes) of zuraded.exe with args under Wine. Its
    output goes through files in out_dir: a Wine service would keep pipes open. The prefix's
    Chinese locale makes the user's language Chinese; english asks for English messages
    (--lang en after the arguments, unless they choose a language or are none)."""
    if english and args and not any(a == "--lang" or a.startswith("--lang=") for a in args):
        args = (*args, "--lang", "en")
    out_path = os.path.join(out_dir, "stdout.bin")
    err_path = os.path.join(out_dir, "stderr.bin")
    with open(out_path, "wb") as out, open(err_path, "wb") as err:
        done = subprocess.run(["wine", os.path.join(BUILD_DIR, "zuraded.exe"), *args], cwd=cwd, env=env,
                              stdin=subprocess.DEVNULL, stdout=out, stderr=err, timeout=timeout)
    with open(out_path, "rb") as f:
        out = f.read()
    with open(err_path, "rb") as f:
        err = f.read()
    return done.returncode, out, err


def wine_env():
    """The environment of every Wine run: scripts/lib/wine-env.sh, prefix set up."""
    global _wine_env_cache
    if _wine_env_cache is None:
        script = ". scripts/lib/wine-env.sh && zr_wine_prefix && env -0"
        env = dict(os.environ, ZR_ROOT=SOURCE_DIR)
        out = subprocess.run(["sh", "-c", script], cwd=SOURCE_DIR, env=env, check=True,
                             stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                             stderr=subprocess.DEVNULL, timeout=120).stdout
        _wine_env_cache = dict(item.split("=", 1) for item in out.decode().split("\0") if "=" in item)
    return dict(_wine_env_cache)


CJK_FONT = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc"
CJK_FONT_NAME = "WenQuanYi Micro Hei"
_SUBSTITUTED = ("SimSun", "NSimSun", "Microsoft YaHei", "MS Shell Dlg", "MS Shell Dlg 2", "Tahoma")


def ensure_cjk_font(env):
    """Gives the prefix a Chinese font (when the system has one), so that the menu and the
    balloon tips in screenshots show their texts instead of boxes. Once per prefix."""
    prefix = env["WINEPREFIX"]
    marker = os.path.join(prefix, ".zr-cjk-font")
    if os.path.exists(marker) or not os.path.exists(CJK_FONT):
        return
    fonts = os.path.join(prefix, "drive_c", "windows", "Fonts")
    os.makedirs(fonts, exist_ok=True)
    shutil.copy(CJK_FONT, os.path.join(fonts, os.path.basename(CJK_FONT)))
    reg = os.path.join(prefix, "zr-cjk-font.reg")
    with open(reg, "w", newline="\r\n") as f:
        f.write("REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows NT\\CurrentVersion\\FontSubstitutes]\n")
        for name in _SUBSTITUTED:
            f.write('"%s"="%s"\n' % (name, CJK_FONT_NAME))
    subprocess.run(["wine", "regedit", "/S", reg], env=env, stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120)
    os.remove(reg)
    open(marker, "w").close()


def ensure_wine_server(env):
    """Starts a Wine server that ends by itself when unused, unless one already runs."""
    subprocess.run(["wineserver", "-p5"], env=env, stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=30)


def wine_env_on(xserver):
    """The Wine environment with its display on the X server, the Wine server started."""
    env = wine_env()
    env["DISPLAY"] = xserver.display
    ensure_wine_server(env)
    return env


class XServer:
    """An Xvfb of our own on a free display, listening on its local socket only."""

    def __init__(self, width=1024, height=768):  # the size of the virtual desktop
        read_fd, write_fd = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "%dx%dx24" % (width, height),
             "-nolisten", "tcp", "-noreset"],
            pass_fds=(write_fd,), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL, start_new_session=True)
        os.close(write_fd)
        number = b""
        with os.fdopen(read_fd, "rb") as pipe:
            while not number.endswith(b"\n"):
                chunk = pipe.read(1)
                if not chunk:
                    break
                number += chunk
        if not number.strip():
            self.stop()
            raise RuntimeError("Xvfb did not start")
        self.display = ":" + number.decode().strip()

    def screenshot(self, path):
        os.makedirs(os.path.dirname(path), exist_ok=True)
        subprocess.run(["import", "-display", self.display, "-window", "root", path], check=True,
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       timeout=60)

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()


class Event:
    """One line of the host's log: '<ms> <name> key=value key="text" ...'."""

    _field = re.compile(r'(\w+)=("(?:[^"\\]|\\.)*"|\S*)')

    def __init__(self, line):
        head, _, rest = line.partition(" ")
        self.ms = int(head)
        self.name, _, rest = rest.partition(" ")
        self.fields = []
        for key, value in self._field.findall(rest):
            if value.startswith('"'):
                value = re.sub(r"\\x([0-9a-f]{2})|\\(.)",
                               lambda m: chr(int(m.group(1), 16)) if m.group(1) else m.group(2),
                               value[1:-1])
            self.fields.append((key, value))
        self.line = line

    def get(self, key, default=None):
        for k, v in self.fields:
            if k == key:
                return v
        return default

    def int(self, key):
        return int(self.get(key))

    def values(self, key):
        return [v for k, v in self.fields if k == key]

    def __repr__(self):
        return self.line


class HostLog:
    def __init__(self, text, returncode):
        self.text = text
        self.returncode = returncode
        self.events = [Event(line) for line in text.splitlines() if line and line[0].isdigit()]

    def all(self, name):
        return [e for e in self.events if e.name == name]

    def first(self, name):
        found = self.all(name)
        if not found:
            raise AssertionError("no %r in the host's log:\n%s" % (name, self.text))
        return found[0]

    def last(self, name):
        found = self.all(name)
        if not found:
            raise AssertionError("no %r in the host's log:\n%s" % (name, self.text))
        return found[-1]

    def starting(self, text):
        """The lines whose event text starts with text, as testhost's --quit-on takes it
        (e.g. "dll-handled period")."""
        return [e for e in self.events if e.line.partition(" ")[2].startswith(text)]

    def probes(self):
        return self.all("probe")

    def menus(self):
        """Each logged pop-up menu as a list of (text, checked) in order."""
        result, current = [], None
        for e in self.events:
            if e.name == "menu":
                current = [] if e.get("items") is not None else None
                if current is not None:
                    result.append(current)
            elif e.name == "menu-item" and current is not None:
                current.append((e.get("text"), e.int("checked")))
        return result


class RunDir:
    """A host installation: testhost.exe, zuraded.dll, the host browser module. With folder
    (e.g. CHINESE_FOLDER), the installation is a folder of that name inside the temporary one,
    as the user's own folder would be named."""

    def __init__(self, browser_module_size=BROWSER_MODULE_SIZE, test_variant=False, folder=None):
        root = os.path.join(BUILD_DIR, "test-tmp", "integration")
        os.makedirs(root, exist_ok=True)
        self._temporary = tempfile.mkdtemp(prefix="run-", dir=root)
        self.path = self._temporary
        if folder is not None:
            self.path = os.path.join(self._temporary, folder)
            os.makedirs(self.path)
        if test_variant:
            dll = os.environ.get("ZR_TESTVARIANT_DLL") or os.path.join(BUILD_DIR, "testvariant", "zuraded.dll")
        else:
            dll = os.environ.get("ZR_DLL") or os.path.join(BUILD_DIR, "zuraded.dll")
        shutil.copy(dll, self.path)
        shutil.copy(os.environ.get("ZR_TESTHOST") or os.path.join(BUILD_DIR, "testhost.exe"), self.path)
        if browser_module_size is not None:
            with open(self.file(BROWSER_MODULE), "wb") as f:
                f.truncate(browser_module_size)  # sparse

    def file(self, relative):
        return os.path.join(self.path, *relative.replace("\\", "/").split("/"))

    def write(self, relative, data):
        path = self.file(relative)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)

    def read(self, relative):
        with open(self.file(relative), "rb") as f:
            return f.read()

    def exists(self, relative):
        return os.path.exists(self.file(relative))

    def write_own_settings(self, **values):
        """zuraded.ini: [servers] addresses, [feed] entry_pause_ms and proxy, and [log] file
        (keyword log_file), by keyword."""
        sections = {"servers": ("feed_server_address", "catalogue_server_address"),
                    "feed": ("entry_pause_ms", "proxy"), "log": ("log_file",)}
        text = ""
        for section, keys in sections.items():
            lines = ["%s=%s\r\n" % (k[4:] if k == "log_file" else k, values[k]) for k in keys if k in values]
            if lines:
                text += "[%s]\r\n%s" % (section, "".join(lines))
        self.write(OWN_SETTINGS_FILE, gbk(text))

    def wine_path(self, relative=""):
        """The installation's folder (or a file in it) as Wine names it: Z:\\..."""
        path = self.file(relative) if relative else self.path
        return "Z:" + path.replace("/", "\\")

    def remove(self):
        shutil.rmtree(self._temporary, ignore_errors=True)


_desktop_counter = 0


def on_a_desktop_of_its_own(program_and_args):
    """The Wine command that runs a program on a new virtual desktop of Wine's explorer, on
    the X server that the environment's DISPLAY names, and ends when the desktop closes.

    Without it a program's windows go to the prefix's default desktop, which every Wine
    program shares: whichever started it first gave it its display. The unit tests under
    Wine run without one, and a desktop they started has no window driver; another class's
    X server may be gone. A window made there fails ("no driver could be loaded"), and a
    console's host (conhost), whose window that is, ends at once."""
    global _desktop_counter
    _desktop_counter += 1
    desktop = "zrt%d_%d,1024x768" % (os.getpid(), _desktop_counter)
    return ["wine", "explorer", "/desktop=" + desktop, *program_and_args]


# The host's environment for an English user language: Wine takes the user's interface
# language from LC_MESSAGES and the ANSI code page from LC_CTYPE, so the code page stays 936
# (GBK file names work) while the plug-in speaks English. Wine reads the name itself: the
# locale need not be generated.
ENGLISH_HOST_ENV = {"LC_ALL": None, "LANG": "zh_CN.UTF-8", "LC_CTYPE": "zh_CN.UTF-8",
                    "LC_MESSAGES": "en_US.UTF-8"}


def host_env(env, english):
    """env with the user language English (english) or the prefix's own, Chinese."""
    if english:
        for key, value in ENGLISH_HOST_ENV.items():
            if value is None:
                env.pop(key, None)
            else:
                env[key] = value
    return env


def run_host(run_dir, xserver, args, quit_after=4000, screenshot_at=None, screenshot_path=None,
             timeout=None, env=None, quit_on=None, english=True):
    """Runs testhost.exe from run_dir on a new virtual desktop and gives its log. With
    screenshot_at (ms after the start), saves a picture of the screen to screenshot_path;
    env adds variables to the host's environment. quit_on (a time of testhost's, such as
    "probe#2" or "dll-handled period", or a list of them) ends the run once the log shows it
    (all of them); quit_after stays the latest end. The plug-in speaks English unless
    english=False, which leaves the prefix's Chinese user language (as run_tool does)."""
    extra_env = env or {}
    env = host_env(wine_env(), english)
    env["DISPLAY"] = xserver.display
    env.update(extra_env)
    ensure_wine_server(env)
    ensure_cjk_font(env)
    log_path = run_dir.file("testhost.log")
    if os.path.exists(log_path):
        os.remove(log_path)
    if isinstance(quit_on, str):
        quit_on = [quit_on]
    ends = [a for spec in (quit_on or []) for a in ("--quit-on", spec)]
    command = on_a_desktop_of_its_own(["testhost.exe", "--quit-after", str(quit_after), *ends,
                                       *[str(a) for a in args]])
    with open(run_dir.file("wine-stderr.txt"), "wb") as err:
        process = subprocess.Popen(command, cwd=run_dir.path, env=env, stdin=subprocess.DEVNULL,
                                   stdout=subprocess.DEVNULL, stderr=err, start_new_session=True)
        try:
            if screenshot_at is not None:
                time.sleep(screenshot_at / 1000.0)
                xserver.screenshot(screenshot_path)
            process.wait(timeout=timeout or (quit_after / 1000.0 + 60))
        except BaseException:
            os.killpg(process.pid, 9)
            process.wait()
            raise
    text = ""
    if os.path.exists(log_path):
        with open(log_path, "rb") as f:
            text = f.read().decode("utf-8", "replace")
    return HostLog(text, process.returncode)


class WineTestCase(unittest.TestCase):
    """A test case with an X server per class and a fresh run directory per test."""

    keep_run_dirs = bool(os.environ.get("ZR_KEEP_RUN_DIRS"))
    test_variant = False  # True: every run directory of the class holds the test variant

    @classmethod
    def setUpClass(cls):
        cls.xserver = XServer()

    @classmethod
    def tearDownClass(cls):
        cls.xserver.stop()

    def setUp(self):
        self.run_dir = RunDir(test_variant=self.test_variant)
        if not self.keep_run_dirs:
            self.addCleanup(self.run_dir.remove)

    def new_run_dir(self, **kwargs):
        """Another run directory, e.g. one without the browser module."""
        kwargs.setdefault("test_variant", self.test_variant)
        d = RunDir(**kwargs)
        if not self.keep_run_dirs:
            self.addCleanup(d.remove)
        return d

    def run_host(self, *args, run_dir=None, quit_after=4000, **kwargs):
        log = run_host(run_dir or self.run_dir, self.xserver, args, quit_after=quit_after, **kwargs)
        self.assertEqual(log.first("load").int("ok"), 1, log.text)
        return log

    def artifact(self, name):
        return os.path.join(BUILD_DIR, "artifacts", name)
