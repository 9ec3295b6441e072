"""The tray window of the real plug-in inside testhost.exe under Wine: icon, menu, settings
file, exit and the calls of StartUpgrade, as the host and the shell see them."""

import os
import unittest

import harness
from test_feed import BLOCK_PATH, sample_lists
from harness import CMD_EXIT, CMD_FEED, CMD_UPDATE, settings_bytes

IDLE_TIP = "FZQ处理器"
FEED_ITEM = "取FZQ数据"
EXIT_ITEM = "退出"


class TrayWindow(harness.WineTestCase):
    def setUp(self):
        super().setUp()
        # No fetch cycle or catalogue update may reach out: both servers refuse at once.
        port = harness.closed_port()
        self.run_dir.write_own_settings(feed_server_address="127.0.0.1:%d" % port,
                                        catalogue_server_address="127.0.0.1:%d" % port)

    def assertProbe(self, probe, **expected):
        got = {k: probe.int(k) for k in expected}
        self.assertEqual(got, expected, probe.line)

    def test_icon_appears_with_the_idle_tooltip(self):
        # The picture shows the icon in the taskbar and its menu open above it.
        log = self.run_host("--probe", "800", "--post-tray", "rbuttonup@1000", "--cancel-menu", "2300",
                            "--probe", "2500", quit_after=3000, screenshot_at=1900,
                            screenshot_path=self.artifact("tray.png"))
        self.assertEqual(log.first("start").int("windows"), 1)
        first = log.probes()[0]
        self.assertProbe(first, windows=1, visible=0, icons=1, tray=1, shown=1, popup=0)
        self.assertEqual(first.values("tip"), [IDLE_TIP])
        self.assertEqual(log.returncode, 0)

    def test_right_button_pops_up_the_feed_item_and_the_exit_item(self):
        for ini, checked in ((None, 1), (settings_bytes("0"), 0)):
            with self.subTest(feed_on=bool(checked)):
                run_dir = self.new_run_dir()
                if ini is not None:
                    run_dir.write(harness.SETTINGS_FILE, ini)
                log = self.run_host("--post-tray", "rbuttonup@600", "--menu", "700", "--probe", "1400",
                                    run_dir=run_dir, quit_on="probe", quit_after=30000)
                self.assertEqual(log.menus(), [[(FEED_ITEM, checked), (EXIT_ITEM, 0)]])
                self.assertProbe(log.last("probe"), popup=0, windows=1, icons=1)

    def test_keyboard_context_menu_pops_up_the_menu_too(self):
        log = self.run_host("--post-tray", "contextmenu@600", "--menu", "700", quit_on="menu-item#2", quit_after=30000)
        self.assertEqual(len(log.menus()), 1)

    def test_left_click_and_double_click_open_nothing(self):
        log = self.run_host("--post-tray", "lbuttonup@600", "--probe", "900", "--post-tray", "lbuttondblclk@1000",
                            "--probe", "1300", "--post-tray", "mousemove@1400", "--probe", "1700", quit_on="probe#3",
                            quit_after=30000)
        self.assertEqual([e.get("message") for e in log.all("dll-tray")], ["0x202", "0x203", "0x200"])
        for probe in log.probes():
            self.assertProbe(probe, popup=0, windows=1, icons=1)

    def test_toggling_writes_zero_then_one(self):
        log = self.run_host("--post-tray", "rbuttonup@600", "--menu-select", "1@800", "--probe", "1200",
                            "--post-tray", "rbuttonup@1300", "--menu", "1400", quit_on="menu-item#2", quit_after=30000)
        self.assertEqual(log.first("dll-command").int("id"), CMD_FEED)  # chosen in the pop-up
        self.assertEqual(log.menus(), [[(FEED_ITEM, 0), (EXIT_ITEM, 0)]])
        self.assertEqual(self.run_dir.read(harness.SETTINGS_FILE), settings_bytes("0"))

        log = self.run_host("--command", "%d@600" % CMD_FEED, "--post-tray", "rbuttonup@900", "--menu", "1000",
                            quit_on="menu-item#2", quit_after=30000)
        self.assertEqual(self.run_dir.read(harness.SETTINGS_FILE), settings_bytes("1"))
        self.assertEqual(log.menus(), [[(FEED_ITEM, 1), (EXIT_ITEM, 0)]])

    def test_settings_file_decides_whether_the_feed_starts(self):
        cases = (("no file", None, True), ("1", settings_bytes("1"), True), ("0", settings_bytes("0"), False),
                 ("01", settings_bytes("01"), False), ("true", settings_bytes("true"), False),
                 ("empty", settings_bytes(""), False))
        for name, ini, feed_on in cases:
            with self.subTest(value=name):
                run_dir = self.new_run_dir()
                port = harness.closed_port()
                run_dir.write_own_settings(feed_server_address="127.0.0.1:%d" % port,
                                           catalogue_server_address="127.0.0.1:%d" % port)
                if ini is not None:
                    run_dir.write(harness.SETTINGS_FILE, ini)
                # On, the run ends with the fetch timer's first tick; off, a while after that tick
                # would have come.
                ends = dict(quit_on=["menu-item#2", "dll-timer id=1"], quit_after=30000) if feed_on else \
                    dict(quit_after=1800)
                log = self.run_host("--post-tray", "rbuttonup@300", "--menu", "400", run_dir=run_dir, **ends)
                self.assertEqual(log.menus(), [[(FEED_ITEM, int(feed_on)), (EXIT_ITEM, 0)]])
                # On: the fetch timer's first tick comes one second after the start.
                ticks = [e for e in log.all("dll-timer") if e.int("id") == 1]
                self.assertEqual(len(ticks) >= 1, feed_on, log.text)
                if feed_on:
                    self.assertGreaterEqual(ticks[0].ms - log.first("start").ms, 900)
                if ini is None:
                    self.assertFalse(run_dir.exists(harness.SETTINGS_FILE))
                else:
                    self.assertEqual(run_dir.read(harness.SETTINGS_FILE), ini)

    def test_exit_removes_the_icon_and_the_host_goes_on(self):
        # Looked at right after the exit (Wine drops the icons of destroyed windows itself a
        # couple of seconds later), and again once the fetch timer's first tick was long due.
        exit_handled = "dll-handled command id=%d" % CMD_EXIT
        log = self.run_host("--exit-command", "200", "--probe", exit_handled + "+200", "--probe",
                            exit_handled + "+1400", quit_on="probe#2", quit_after=30000)
        self.assertEqual(log.first("dll-command").int("id"), CMD_EXIT)
        after_exit, later = log.probes()
        self.assertProbe(after_exit, windows=0, icons=0, shown=0)
        # No tick of the fetch timer (due one second after the start) comes after the exit.
        exited_at = log.starting(exit_handled)[0].ms
        self.assertEqual([e.ms for e in log.all("dll-timer") if e.int("id") == 1 and e.ms > exited_at], [], log.text)
        self.assertGreater(later.int("heartbeats"), after_exit.int("heartbeats"))
        self.assertEqual(log.returncode, 0)
        self.assertEqual(log.last("quit").int("windows"), 0)

    def test_second_start_keeps_the_one_window_and_its_timer(self):
        # The first cycle (its download refused) sets a period of minutes; a second start
        # after it keeps the window and that period: it does not create the window again, which
        # would bring a tick one second later.
        log = self.run_host("--start-again", "dll-handled period", "--probe", "start-again+100",
                            "--probe", "start-again+1600", quit_on="probe#2", quit_after=30000)
        self.assertEqual(log.first("start-again").int("windows"), 1)
        self.assertProbe(log.first("probe"), windows=1, icons=1, shown=1)
        ticks = [e for e in log.all("dll-timer") if e.int("id") == 1]
        self.assertEqual(len(ticks), 1, log.text)
        self.assertLess(ticks[0].ms, log.first("start-again").ms, log.text)

    def test_start_after_exit_makes_a_new_window_that_reads_the_settings_again(self):
        log = self.run_host("--command", "%d@300" % CMD_FEED, "--exit-command", "500", "--probe", "700",
                            "--start-again", "900", "--probe", "1300", "--post-tray", "rbuttonup@1400",
                            "--menu", "1500", quit_on="menu-item#2", quit_after=30000)
        gone, back = log.probes()
        self.assertProbe(gone, windows=0, icons=0)
        self.assertProbe(back, windows=1, icons=1, shown=1)
        self.assertEqual(back.values("tip"), [IDLE_TIP])
        self.assertEqual(log.menus(), [[(FEED_ITEM, 0), (EXIT_ITEM, 0)]])  # "0" written before the exit

    def test_start_while_the_exit_is_still_queued_makes_a_new_window(self):
        # Both reach the host's thread together: the destruction the exit queued is carried
        # out by the start, which then creates a new window.
        log = self.run_host("--exit-command", "500", "--start-again", "500", "--probe", "1000", quit_on="probe",
                            quit_after=30000)
        self.assertEqual(log.first("start-again").int("windows"), 1)
        self.assertProbe(log.first("probe"), windows=1, icons=1, shown=1)

    def test_failing_host_check_shows_nothing(self):
        cases = (("no browser module", self.new_run_dir(browser_module_size=None), None),
                 ("browser module one byte short", self.new_run_dir(browser_module_size=10380799), None),
                 ("sentinel", self.new_run_dir(), "zlib.dll"))
        for name, run_dir, sentinel in cases:
            with self.subTest(case=name):
                if sentinel:
                    run_dir.write(sentinel, b"")
                log = self.run_host("--probe", "600", run_dir=run_dir, quit_on="probe", quit_after=30000)
                self.assertEqual(log.first("start").int("windows"), 0)
                self.assertProbe(log.first("probe"), windows=0, icons=0, shown=0)

    def test_unloading_before_any_window_unloads_the_library(self):
        run_dir = self.new_run_dir(browser_module_size=None)  # the host check fails
        log = self.run_host("--unload", "500", "--probe", "700", run_dir=run_dir, quit_on="probe", quit_after=30000)
        unload = log.first("unload")
        self.assertEqual((unload.int("freed"), unload.int("still_loaded")), (1, 0))
        self.assertEqual(log.returncode, 0)

    def test_unloading_after_the_start_leaves_the_tray_working(self):
        # The window's procedure must stay mapped: the library stays until the process ends.
        log = self.run_host("--unload", "500", "--probe", "700", "--post-tray", "rbuttonup@800", "--menu", "900",
                            "--exit-command", "1300", "--probe", "1500", "--probe", "2000", quit_on="probe#3",
                            quit_after=30000)
        unload = log.first("unload")
        self.assertEqual((unload.int("freed"), unload.int("still_loaded")), (1, 1))
        kept, gone, later = log.probes()
        self.assertProbe(kept, windows=1, icons=1, shown=1)
        self.assertEqual(log.menus(), [[(FEED_ITEM, 1), (EXIT_ITEM, 0)]])
        self.assertProbe(gone, windows=0, icons=0)
        self.assertGreater(later.int("heartbeats"), gone.int("heartbeats"))
        self.assertEqual(log.returncode, 0)

    def test_tooltip_set_by_the_fetch_cycle_thread_reaches_the_icon(self):
        # The first cycle starts one second after the start; its download is refused, and it
        # sets the tooltip with an empty update time from its own thread.
        log = self.run_host("--probe", "600", "--probe", "dll-handled period", quit_on="probe#2", quit_after=30000)
        before, after = log.probes()
        self.assertEqual(before.values("tip"), [IDLE_TIP])
        self.assertEqual(after.values("tip"), ["FZQ处理器-更新时间【】"], log.text)
        self.assertProbe(after, windows=1, icons=1, shown=1)

    def test_tooltip_keeps_its_first_62_bytes(self):
        # The cycle's tooltip is a 20-byte prefix, the list's update time and a 2-byte end.
        block_list = b'{"updatetime":"' + b"1234567890" * 5 + b'"}'
        with harness.HttpServer({"/ygetblockallddxpm.php": block_list}) as server:
            self.run_dir.write_own_settings(feed_server_address="127.0.0.1:%d" % server.port,
                                            catalogue_server_address="127.0.0.1:%d" % harness.closed_port())
            log = self.run_host("--probe", "dll-handled period", quit_on="probe", quit_after=30000)
        self.assertEqual(log.first("probe").values("tip"), ["FZQ处理器-更新时间【" + ("1234567890" * 5)[:42]])

    def test_unloading_while_a_cycle_runs_is_safe(self):
        with harness.StallingServer(hold_s=3) as server:
            self.run_dir.write_own_settings(feed_server_address="127.0.0.1:%d" % server.port,
                                            catalogue_server_address="127.0.0.1:%d" % harness.closed_port())
            # Unloaded while the server holds the cycle's download (3 s); looked at again once
            # the cycle has ended.
            log = self.run_host("--unload", "dll-timer id=1+800", "--probe", "unload+200", "--probe",
                                "dll-handled period", quit_on="probe#2", quit_after=30000)
            self.assertGreaterEqual(server.connections, 1)
        # The cycle ends after the unload, sets its tooltip from its thread, and nothing breaks.
        while_running, after = log.probes()
        self.assertEqual(log.first("unload").int("freed"), 1)
        self.assertProbe(while_running, windows=1, icons=1)
        self.assertEqual(while_running.values("tip"), [IDLE_TIP])
        self.assertProbe(after, windows=1, icons=1)
        self.assertEqual(after.values("tip"), ["FZQ处理器-更新时间【】"])
        self.assertGreater(after.int("heartbeats"), while_running.int("heartbeats"))
        self.assertEqual(log.returncode, 0)
        self.assertEqual(log.all("watchdog"), [])

    def test_restarted_taskbar_gets_the_icon_back_with_its_tooltip(self):
        log = self.run_host("--taskbar-restart", "600", "--probe", "900", quit_on="probe", quit_after=30000)
        self.assertEqual(log.first("taskbar-restart").int("forgotten"), 1)
        probe = log.first("probe")
        self.assertProbe(probe, windows=1, icons=1, shown=1)
        self.assertEqual(probe.values("tip"), [IDLE_TIP])

    def test_update_command_shows_its_balloon_tips(self):
        # Looked at once the command has been handled, and once the timer that hides the tip
        # has run.
        log = self.run_host("--command", "%d@500" % CMD_UPDATE, "--probe", "dll-handled command id=%d" % CMD_UPDATE,
                            "--probe", "dll-handled timer id=2", quit_on="probe#2", quit_after=30000)
        shown, gone = log.probes()
        self.assertEqual(shown.values("balloon"), ["更新Marvane自定义数据完成！"], shown.line)
        self.assertEqual(gone.values("balloon"), [], gone.line)  # away after 3 seconds


class PeriodsSetByTheFetchCycle(harness.WineTestCase):
    """The period that a fetch cycle sets from its own thread at its end reaches the window's
    timer: the next cycle follows at that period. In the plug-in's test variant, whose timer
    runs 1000 times faster (two minutes become 120 ms), so that cycles come quickly."""

    test_variant = True

    def test_each_cycle_is_followed_by_the_next_at_the_period_it_set(self):
        for market in ("SH", "SZ", "B$"):
            os.makedirs(self.run_dir.file("data/%s/DAYSTAT" % market))
        with harness.HttpServer(sample_lists()) as server:
            self.run_dir.write_own_settings(feed_server_address="127.0.0.1:%d" % server.port,
                                            catalogue_server_address="127.0.0.1:%d" % harness.closed_port(),
                                            entry_pause_ms=0)
            log = self.run_host(quit_on="dll-timer id=1#3", quit_after=20000)
            block_requests = sum(1 for path in server.requests if path.startswith(BLOCK_PATH))
        ticks = [e.ms for e in log.all("dll-timer") if e.int("id") == 1]
        applied = [e.ms for e in log.starting("dll-handled period")]
        self.assertGreaterEqual(len(ticks), 3, log.text)
        self.assertGreaterEqual(len(applied), 2, log.text)
        self.assertGreaterEqual(block_requests, 2, log.text)
        # The first cycle stores new data after a quick download: (1 + 0) x 2 minutes. The
        # second finds the same update time: (1 + 1) x 2 minutes, or more after a slow one.
        # A tick comes no sooner than the period after the window applied it (a little less
        # for the clock's grain); a period that did not reach the window brings none at all.
        for n, (applied_at, at_least_ms) in enumerate(zip(applied, (120, 240))):
            with self.subTest(cycle=n + 1):
                later = [t for t in ticks if t > applied_at]
                self.assertTrue(later, log.text)
                self.assertGreaterEqual(later[0] - applied_at, at_least_ms - 20, log.text)


if __name__ == "__main__":
    unittest.main()
