"""Walks setup.exe and the uninstaller through their pages on an X server of its own, the way
a user on Chinese Windows would (code page 936, a terminal folder named in Chinese with a
space), and saves a screenshot of each page to ZR_BUILD_DIR/artifacts/installer/, to be looked
at. Not a test: run it by hand after a build of the win32 preset,

    (. scripts/lib/wine-env.sh; zr_wine_prefix; python3 tests/integration/installer_pages.py)

The keys go through xdotool to Wine's virtual desktop; the pauses leave each page time to be
drawn."""

import os
import shutil
import subprocess
import time

import harness

SETUP = os.environ.get("ZR_SETUP_EXE") or os.path.join(harness.BUILD_DIR, "zuraded-setup.exe")
OUT = os.path.join(harness.BUILD_DIR, "artifacts", "installer")
FEED_FIELD = (510, 349)  # the first field of the servers page, on the 1024x768 desktop


class Walk:
    def __init__(self, xserver, env):
        self.xserver, self.env, self.count = xserver, env, 0

    def shot(self, name, wait=2.5):
        time.sleep(wait)
        self.count += 1
        self.xserver.screenshot(os.path.join(OUT, "%02d-%s.png" % (self.count, name)))

    def x(self, *args):
        subprocess.run(["xdotool", *args], env={"DISPLAY": self.xserver.display, "LC_ALL": "C.UTF-8"}, check=True)

    def start(self, program, *args):
        return subprocess.Popen(["wine", "explorer", "/desktop=pages%d,1024x768" % self.count, program, *args],
                                env=self.env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL, start_new_session=True)

    def retype_feed(self, text):
        self.x("mousemove", *map(str, FEED_FIELD), "click", "1")
        self.x("key", "End", "shift+Home", "BackSpace")
        self.x("type", "--delay", "30", text)


def terminal(browser_module_size=harness.BROWSER_MODULE_SIZE):
    t = harness.RunDir(folder=harness.CHINESE_FOLDER, browser_module_size=browser_module_size)
    os.remove(t.file("zuraded.dll"))
    for market in ("SH", "SZ", "B$"):
        os.makedirs(t.file("data/%s/DAYSTAT" % market))
    t.write("userdata/SelfData/行业.str", b"the terminal's own")
    return t


def main():
    shutil.rmtree(OUT, ignore_errors=True)
    os.makedirs(OUT)
    xserver = harness.XServer()
    env = harness.wine_env_on(xserver)
    harness.ensure_cjk_font(env)
    walk = Walk(xserver, env)
    made = []
    try:
        # A terminal of another version: refused on the folder page.
        wrong = terminal(harness.BROWSER_MODULE_SIZE - 1)
        made.append(wrong)
        p = walk.start(SETUP, *("/D=" + wrong.wine_path()).split(" "))
        walk.shot("welcome", 3)
        walk.x("key", "Return")
        walk.shot("folder")
        walk.x("key", "Return")
        walk.shot("folder-refused")
        os.killpg(p.pid, 9)
        p.wait()

        # An upgrade: the page opens with the addresses of the folder's zuraded.ini, one of
        # them typed with a Chinese input method's full-width colon.
        good = terminal()
        made.append(good)
        good.write_own_settings(feed_server_address="127.0.0.1：8080", catalogue_server_address="cat.example")
        p = walk.start(SETUP, *("/D=" + good.wine_path()).split(" "))
        time.sleep(3)
        walk.x("key", "Return")
        time.sleep(1.5)
        walk.x("key", "Return")
        walk.shot("servers-fullwidth-colon")
        walk.retype_feed("http://127.0.0.1:8080")
        walk.shot("servers-url")
        walk.retype_feed("127.0.0.1:")
        walk.shot("servers-no-port")
        walk.x("key", "Return")
        walk.shot("servers-refused")
        walk.x("key", "Return")
        walk.retype_feed("127.0.0.1:8080")
        walk.shot("servers-good")
        walk.x("key", "Return")
        walk.shot("installed", 3)
        walk.x("key", "Return")
        walk.shot("finish")
        walk.x("key", "Return")
        p.wait(timeout=30)

        # The Start menu's "检查安装": zuraded.exe check on the folder, in a console that
        # waits for a key.
        p = walk.start("start", "/wait", r"C:\ProgramData\Microsoft\Windows\Start Menu\Programs\zuraded\检查安装.lnk")
        walk.shot("check-shortcut", 5)
        walk.x("key", "space")
        time.sleep(1)
        os.killpg(p.pid, 9)
        p.wait()

        # An upgrade while the terminal runs with the plug-in loaded: asked to close it, with
        # Retry; the folder comes from the list of installed programs.
        host = subprocess.Popen(["wine", "testhost.exe", "--quit-after", "60000"], cwd=good.path, env=env,
                                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL, start_new_session=True)
        time.sleep(3)
        p = walk.start(SETUP)
        time.sleep(3)
        walk.x("key", "Return")
        walk.shot("upgrade-folder")
        walk.x("key", "Return")
        time.sleep(2)
        walk.x("key", "Return")
        walk.shot("upgrade-terminal-running")
        os.killpg(host.pid, 9)
        host.wait()
        time.sleep(1)
        walk.x("key", "Return")
        walk.shot("upgrade-installed", 3)
        walk.x("key", "Return")
        p.wait(timeout=30)

        p = walk.start(good.file("zuraded/uninstall.exe"))
        walk.shot("uninstall-confirm", 3)
        walk.x("key", "Return")
        walk.shot("uninstall-restore")
        walk.x("key", "Return")
        walk.shot("uninstall-remove-ini")
        walk.x("key", "Return")
        walk.shot("uninstalled", 2)
        os.killpg(p.pid, 9)
        p.wait()
    finally:
        xserver.stop()
        for t in made:
            t.remove()
    print(OUT)


if __name__ == "__main__":
    main()
