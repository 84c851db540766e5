#!/usr/bin/env python3
"""The browser build in Debian's headless Chromium (WebGL2 on SwiftShader), served by nginx in
front of the real backend and collector: the menu draws, a tap on "Play vs Bots" starts a match
that the autopilot plays for 30 s of game time with the clock and the score moving, the
settings survive a reload, and the page logs no error. The screenshots stay in ZF_ARTEFACTS
(default: build/web/artefacts/browser).

    tests/web/browser_test.py [SITE NATIVE_BUILD]"""

import json
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import cdp  # noqa: E402

SITE = os.path.join(cdp.ROOT, "build", "web", "site")
NATIVE = os.path.join(cdp.ROOT, "build", "release")
ARTEFACTS = os.environ.get("ZF_ARTEFACTS", os.path.join(cdp.ROOT, "build", "web", "artefacts", "browser"))
# The page is small so that SwiftShader draws the match quickly; the figures use 1280x720.
WIDTH, HEIGHT = 960, 540
MATCH_SECONDS = 30.0
# Game time the test waits at most for the first goal, after the 30 s.
LONGEST_WAIT_FOR_GOAL = 150.0


probe = cdp.probe
frames_started = cdp.frames_started


def tap(browser, x, y):
    point = [{"x": x, "y": y, "id": 1}]
    browser.send("Input.dispatchTouchEvent", {"type": "touchStart", "touchPoints": point})
    browser.pump(0.15)
    browser.send("Input.dispatchTouchEvent", {"type": "touchEnd", "touchPoints": []})


def colour_share(png, box, test):
    """The share of pixels inside `box` (x0, y0, x1, y1 as fractions of the picture) for which
    `test(r, g, b)` holds."""
    width, height, channels, rows = cdp.decode_png(png)
    x0, y0, x1, y1 = int(box[0] * width), int(box[1] * height), int(box[2] * width), int(box[3] * height)
    hits = total = 0
    for y in range(y0, y1, 2):
        row = rows[y]
        for x in range(x0, x1, 2):
            r, g, b = row[x * channels], row[x * channels + 1], row[x * channels + 2]
            total += 1
            hits += 1 if test(r, g, b) else 0
    return hits / max(total, 1)


class BrowserGame(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="zf-browser-")
        os.makedirs(ARTEFACTS, exist_ok=True)
        stack = cdp.Stack(SITE, NATIVE, cls.work)
        cdp.open_game_page(
            cls, stack, ARTEFACTS, WIDTH, HEIGHT, stack.url + "?autopilot=1",
            prepare=lambda b: b.send("Emulation.setDeviceMetricsOverride",
                                     {"width": WIDTH, "height": HEIGHT, "deviceScaleFactor": 1, "mobile": False}),
            wait=lambda b: cdp.wait_for(lambda: frames_started(b), 60, "the game's first frame"))

    @classmethod
    def tearDownClass(cls):
        cdp.close_game_page(cls, ARTEFACTS)

    def test_1_menu_draws(self):
        b = self.browser
        cdp.wait_for(lambda: probe(b)["frames"] >= 30, 60, "30 frames of the menu")
        png = b.screenshot(os.path.join(ARTEFACTS, "menu.png"))
        # The title in the game's yellow across the top, the bot-match button's blue at the
        # right, the warm sky behind: the picture the desktop draws.
        yellow = colour_share(png, (0.3, 0.03, 0.7, 0.15), lambda r, g, b: r > 200 and 150 < g < 230 and b < 90)
        blue = colour_share(png, (0.54, 0.32, 0.78, 0.40), lambda r, g, b: b > 180 and r < 90)
        sky = colour_share(png, (0.0, 0.85, 0.3, 1.0), lambda r, g, b: r > 180 and b < 160)
        self.assertGreater(yellow, 0.15, "the title is not drawn")
        self.assertGreater(blue, 0.6, "the Play vs Bots button is not drawn")
        self.assertGreater(sky, 0.8, "the sky is not drawn")
        p = probe(b, "BotMatchButton")
        self.assertIn("control", p)
        self.assertNotIn("match", p)

    def test_2_tap_plays_a_match(self):
        b = self.browser
        p = probe(b, "BotMatchButton")
        sw, sh = p["screen"]
        x, y = p["control"]
        # The game's pixels have their origin at the bottom left; the page's at the top left.
        tap(b, x * WIDTH / sw, (sh - y) * HEIGHT / sh)
        started = cdp.wait_for(lambda: (lambda q: q if "match" in q and q["autopilot"] else None)(probe(b)), 30,
                               "the match after the tap")
        start_time, start_clock = started["gameTime"], started["match"]["clock"]
        # The game's sound: its audio context runs after the touch (browsers start it suspended).
        self.assertTrue(b.evaluate("zanfaraAudioContexts.length > 0 && "
                                   "zanfaraAudioContexts.every((c) => c.state == 'running')"),
                        "the game's audio did not start")
        cdp.wait_for(lambda: probe(b)["gameTime"] >= start_time + MATCH_SECONDS, 240, "30 s of game time", 0.5)
        after = probe(b)
        b.screenshot(os.path.join(ARTEFACTS, "match.png"))
        self.assertIn("match", after)
        clock_moved = start_clock - after["match"]["clock"]
        # The clock stands during the kick-off countdown and a goal's pause, and runs otherwise.
        self.assertGreaterEqual(clock_moved, 15, "the match clock did not run: %s -> %s" % (started, after))
        self.assertLess(after["frames"], started["frames"] + 100000)
        self.assertGreater(after["drawCalls"], 10)
        deadline = start_time + MATCH_SECONDS + LONGEST_WAIT_FOR_GOAL
        scored = cdp.wait_for(lambda: (lambda q: q if "match" not in q or q["match"]["red"] + q["match"]["blue"] > 0
                                       or q["gameTime"] > deadline else None)(probe(b)), 600, "a goal", 0.5)
        self.assertIn("match", scored, "the match ended without a goal")
        self.assertGreater(scored["match"]["red"] + scored["match"]["blue"], 0,
                           "no goal in %.0f s of game time" % (MATCH_SECONDS + LONGEST_WAIT_FOR_GOAL))
        b.screenshot(os.path.join(ARTEFACTS, "goal.png"))

    def test_3_settings_survive_a_reload(self):
        b = self.browser
        before = probe(b)["deviceId"]
        stored = json.loads(b.evaluate("localStorage.getItem('zanfara.settings')") or "{}")
        self.assertEqual(stored.get("DeviceUniqueIdentifier"), before, "the settings are not in the browser")
        b.evaluate("window.zfOldDocument = true")  # gone once the new document is there
        b.send("Page.reload", {"ignoreCache": True})
        cdp.wait_for(lambda: frames_started(b), 60, "the first frame after the reload")
        cdp.wait_for(lambda: probe(b)["frames"] >= 10, 60, "10 frames after the reload")
        self.assertEqual(probe(b)["deviceId"], before, "the reload lost the stored settings")
        b.screenshot(os.path.join(ARTEFACTS, "menu-after-reload.png"))

    def test_4_no_errors(self):
        self.browser.pump(0.2)
        self.assertEqual(self.browser.console_errors(), [])


if __name__ == "__main__":
    cdp.page_test_main(globals())
