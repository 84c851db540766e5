#!/usr/bin/env python3
"""The browser build as a phone plays it: Debian's headless Chromium emulating a phone held
sideways (844x390 CSS pixels at a device pixel ratio of 3, a mobile viewport, touch events),
served by nginx in front of the real backend and collector. The page keeps the browser's own
gestures off the game and draws at its render scale; held upright it shows the rotate prompt; a
tap starts a bot match that several fingers play at once (a joystick drag moves the avatar
while a second finger on the look area turns the camera; a tap on the action control acts); a
hidden page pauses the match and tells the game it went to the background and came back; the
page is installable (manifest, icon, service worker), starts and plays a bot match with the
network off, and offers a new build, which it loads whole when the player takes the offer; the
username is typed through the hidden input the phone's keyboard writes into. The pictures (landscape and portrait, menu and match) stay in ZF_ARTEFACTS (default:
build/web/artefacts/phone).

    tests/web/phone_test.py [SITE NATIVE_BUILD]"""

import os
import shutil
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import cdp  # noqa: E402
from browser_test import colour_share, probe  # noqa: E402

SITE = os.path.join(cdp.ROOT, "build", "web", "site")
NATIVE = os.path.join(cdp.ROOT, "build", "release")
ARTEFACTS = os.environ.get("ZF_ARTEFACTS", os.path.join(cdp.ROOT, "build", "web", "artefacts", "phone"))
# A phone of today held sideways, in CSS pixels.
WIDTH, HEIGHT, RATIO = 844, 390, 3
# Game time the fingers hold the joystick and the look area.
DRAG_SECONDS = 1.5


def metrics(width, height):
    landscape = width > height
    return {"width": width, "height": height, "deviceScaleFactor": RATIO, "mobile": True,
            "screenWidth": width, "screenHeight": height,
            "screenOrientation": {"type": "landscapePrimary" if landscape else "portraitPrimary",
                                  "angle": 90 if landscape else 0}}


def to_page(p, x, y):
    """A point of the game's screen (its pixels, origin bottom left) in CSS pixels of the page."""
    sw, sh = p["screen"]
    return x * WIDTH / sw, (sh - y) * HEIGHT / sh


def touches(browser, kind, points):
    browser.send("Input.dispatchTouchEvent",
                 {"type": kind, "touchPoints": [{"x": x, "y": y, "id": i} for i, (x, y) in points.items()]})


def game_logged(browser, text):
    for e in browser.events:
        if e.get("method") == "Runtime.consoleAPICalled":
            if any(text in str(a.get("value", "")) for a in e["params"].get("args", [])):
                return True
    return False


def set_hidden(browser, hidden):
    """The page as the browser shows it when its tab or app goes to the background (hidden) and
    comes back: document.hidden and visibilityState, and the visibilitychange event."""
    if hidden:
        browser.evaluate("Object.defineProperty(document, 'hidden', {configurable: true, get: () => true});"
                         "Object.defineProperty(document, 'visibilityState', {configurable: true,"
                         " get: () => 'hidden'});"
                         "document.dispatchEvent(new Event('visibilitychange')); true")
    else:
        browser.evaluate("delete document.hidden; delete document.visibilityState;"
                         "document.dispatchEvent(new Event('visibilitychange')); true")


class PhoneGame(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="zf-phone-")
        os.makedirs(ARTEFACTS, exist_ok=True)
        # A copy of the site, which the test changes to deploy a "new build".
        cls.site = os.path.join(cls.work, "site")
        shutil.copytree(SITE, cls.site)
        stack = cdp.Stack(cls.site, NATIVE, cls.work)
        cdp.open_game_page(cls, stack, ARTEFACTS, WIDTH, HEIGHT, stack.url,
                           prepare=lambda b: b.send("Emulation.setDeviceMetricsOverride", metrics(WIDTH, HEIGHT)))

    @classmethod
    def tearDownClass(cls):
        cdp.close_game_page(cls, ARTEFACTS)

    def rotate_prompt_shown(self):
        return self.browser.evaluate("getComputedStyle(document.getElementById('rotate')).display") != "none"

    def test_1_the_page_is_a_game_not_a_document(self):
        b = self.browser
        # Canvas pixels: the CSS size times the render scale, which stays under the device's 3.
        scale = b.evaluate("Module.renderScale()")
        self.assertGreater(scale, 1.0)
        self.assertLess(scale, RATIO)
        p = probe(b)
        for got, css in zip(p["screen"], (WIDTH, HEIGHT)):
            self.assertLessEqual(abs(got - css * scale), 1.0, "%s at scale %.3f" % (p["screen"], scale))
        self.assertEqual(b.evaluate("[canvas.width, canvas.height]"), p["screen"])
        # The browser's own gestures are turned away anywhere on the page: scrolling or pinching
        # (touchmove), the long-press menu, selection; the CSS says the same to the browser
        # before any script. (The canvas's own touches are SDL's, which wants real ones.)
        for kind in ("touchmove", "contextmenu", "selectstart", "gesturestart"):
            self.assertTrue(b.evaluate("(() => { const e = new Event('%s', {bubbles: true, cancelable: true});"
                                       " document.getElementById('stage').dispatchEvent(e);"
                                       " return e.defaultPrevented; })()" % kind), kind)
        style = b.evaluate("(() => { const s = getComputedStyle(document.body), c = getComputedStyle(canvas);"
                           " return [s.touchAction, s.userSelect || s.webkitUserSelect, c.touchAction,"
                           " s.overscrollBehaviorY]; })()")
        self.assertEqual(style, ["none", "none", "none", "none"])
        viewport = b.evaluate("document.querySelector('meta[name=viewport]').content")
        for term in ("user-scalable=no", "viewport-fit=cover", "width=device-width"):
            self.assertIn(term, viewport)
        # The canvas keeps to the safe area (a notch's inset moves its edge).
        self.assertIn("safe-area-inset-left", open(os.path.join(SITE, "index.html")).read())
        self.assertFalse(self.rotate_prompt_shown(), "the rotate prompt shows in landscape")
        b.screenshot(os.path.join(ARTEFACTS, "menu-landscape.png"))

    def test_2_upright_shows_the_rotate_prompt(self):
        b = self.browser
        b.send("Emulation.setDeviceMetricsOverride", metrics(HEIGHT, WIDTH))
        cdp.wait_for(self.rotate_prompt_shown, 10, "the rotate prompt")
        png = b.screenshot(os.path.join(ARTEFACTS, "menu-portrait.png"))
        # The prompt's yellow phone and words on the page's dark green, over the whole screen.
        yellow = colour_share(png, (0.0, 0.0, 1.0, 1.0), lambda r, g, bl: r > 200 and g > 170 and bl < 130)
        dark = colour_share(png, (0.0, 0.0, 1.0, 1.0), lambda r, g, bl: r < 30 and g < 45 and bl < 30)
        self.assertGreater(yellow, 0.005, "the prompt is not drawn")
        self.assertGreater(dark, 0.8, "the game shows through the prompt")
        b.send("Emulation.setDeviceMetricsOverride", metrics(WIDTH, HEIGHT))
        cdp.wait_for(lambda: not self.rotate_prompt_shown(), 10, "the prompt gone in landscape")
        # The game follows the canvas back to landscape.
        cdp.wait_for(lambda: (lambda q: q["screen"][0] > q["screen"][1])(probe(b)), 20, "the landscape screen")

    def test_3_fingers_play_a_match(self):
        b = self.browser
        p = probe(b, "BotMatchButton")
        x, y = to_page(p, *p["control"])
        touches(b, "touchStart", {1: (x, y)})
        b.pump(0.1)
        touches(b, "touchEnd", {})
        started = cdp.wait_for(lambda: (lambda q: q if "match" in q and "avatar" in q else None)(probe(b)), 30,
                               "the match after the tap")
        self.assertFalse(started["autopilot"])
        # The screen is kept awake while the match runs (a headless browser may refuse the lock;
        # the page asks for it all the same).
        cdp.wait_for(lambda: b.evaluate("zanfaraPage.matchRunning"), 10, "the page told of the match")
        self.assertNotEqual(b.evaluate("zanfaraPage.wakeLock"), "none")
        # Play runs once the countdown is over and the clock moves.
        clock0 = started["match"]["clock"]
        cdp.wait_for(lambda: probe(b)["match"]["clock"] < clock0 - 0.3, 120, "the kick-off", 0.2)

        before = probe(b)
        stick = (WIDTH * 0.18, HEIGHT * 0.62)
        look = (WIDTH * 0.62, HEIGHT * 0.35)
        touches(b, "touchStart", {1: stick})
        touches(b, "touchStart", {1: stick, 2: look})
        # The joystick finger pushes up (forward) past the ring while the look finger drags right.
        step = 0
        while probe(b)["gameTime"] < before["gameTime"] + DRAG_SECONDS and step < 400:
            step += 1
            lx = min(look[0] + 6 * step, WIDTH * 0.97)
            touches(b, "touchMove", {1: (stick[0], stick[1] - 70), 2: (lx, look[1])})
            b.pump(0.03)
        during = probe(b)
        touches(b, "touchEnd", {})
        moved = ((during["avatar"]["x"] - before["avatar"]["x"]) ** 2 +
                 (during["avatar"]["z"] - before["avatar"]["z"]) ** 2) ** 0.5
        turned = abs((during["cameraYaw"] - before["cameraYaw"] + 180) % 360 - 180)
        self.assertGreater(moved, 1.0, "the joystick did not move the avatar: %s -> %s" % (before, during))
        self.assertGreater(turned, 10.0, "the look finger did not turn the camera: %s -> %s" % (before, during))
        b.screenshot(os.path.join(ARTEFACTS, "match-landscape.png"))

        # A tap on the action control: the avatar acts (a tackle without the ball, a shot's
        # charge with it) within a few frames of the touch.
        p = probe(b, "ActionButton")
        self.assertIn("control", p, "no action control on the screen")
        ax, ay = to_page(p, *p["control"])
        touches(b, "touchStart", {3: (ax, ay)})
        acted = cdp.wait_for(lambda: (lambda q: q if q["avatar"]["actionAt"] > p["avatar"]["actionAt"] else None)(
            probe(b)), 20, "the action after the tap", 0.005)
        touches(b, "touchEnd", {})
        frames = acted["ticks"] - p["ticks"]
        print("touch to action: at most %d frames" % frames, file=sys.stderr)
        self.assertLessEqual(frames, 6, "the action came %d frames after the touch" % frames)

    def test_4_a_hidden_page_pauses_the_match(self):
        b = self.browser
        self.assertIn("match", probe(b))
        self.assertFalse(probe(b).get("paused"))
        set_hidden(b, True)
        # The turn run at once for the hidden page has told the game by the time the event is
        # handled; the match stands on its pause page.
        p = probe(b)
        self.assertTrue(p["paused"], "the hidden page did not pause the match")
        b.pump(0.05)
        self.assertTrue(game_logged(b, "App paused (background)"), "the game did not hear it went to the background")
        cdp.wait_for(lambda: probe(b)["ticks"] >= p["ticks"] + 20, 30, "20 frames while hidden")
        self.assertEqual(probe(b)["match"]["clock"], p["match"]["clock"], "the clock ran while hidden")
        set_hidden(b, False)
        cdp.wait_for(lambda: b.pump(0.05) or game_logged(b, "App resumed (foreground)"), 20, "the game's resume")
        # Back on the page the match waits on its pause page for the player.
        self.assertTrue(probe(b)["paused"])
        b.screenshot(os.path.join(ARTEFACTS, "match-paused.png"))
        resume = probe(b, "ResumeButton")
        self.assertIn("control", resume)
        x, y = to_page(resume, *resume["control"])
        touches(b, "touchStart", {1: (x, y)})
        b.pump(0.1)
        touches(b, "touchEnd", {})
        cdp.wait_for(lambda: not probe(b)["paused"], 20, "the match resumed by the tap")

    def test_5_upright_during_a_match(self):
        b = self.browser
        b.send("Emulation.setDeviceMetricsOverride", metrics(HEIGHT, WIDTH))
        cdp.wait_for(self.rotate_prompt_shown, 10, "the rotate prompt")
        b.screenshot(os.path.join(ARTEFACTS, "match-portrait.png"))
        b.send("Emulation.setDeviceMetricsOverride", metrics(WIDTH, HEIGHT))
        cdp.wait_for(lambda: not self.rotate_prompt_shown(), 10, "the prompt gone in landscape")

    def test_6_no_errors(self):
        self.browser.pump(0.2)
        self.assertEqual(self.browser.console_errors(), [])

    def reload(self):
        b = self.browser
        b.evaluate("window.zfOldDocument = true")  # gone once the new document is there
        b.send("Page.reload", {})
        cdp.wait_for(lambda: cdp.frames_started(b), 60, "the first frame after the reload")

    def test_7_installs_and_plays_offline(self):
        b = self.browser
        cdp.wait_for(lambda: b.evaluate("!!navigator.serviceWorker.controller"), 60, "the service worker")
        manifest = b.send("Page.getAppManifest")
        self.assertEqual(manifest.get("errors"), [], manifest)
        self.assertEqual(b.send("Page.getInstallabilityErrors").get("installabilityErrors"), [],
                         "Chromium does not find the page installable")
        b.send("Network.enable")
        b.send("Network.emulateNetworkConditions", {"offline": True, "latency": 0, "downloadThroughput": -1,
                                                    "uploadThroughput": -1})
        try:
            self.reload()
            cdp.wait_for(lambda: probe(b)["frames"] >= 10, 60, "10 frames offline")
            self.assertTrue(b.evaluate("navigator.serviceWorker.controller != null"))
            p = probe(b, "BotMatchButton")
            x, y = to_page(p, *p["control"])
            touches(b, "touchStart", {1: (x, y)})
            b.pump(0.1)
            touches(b, "touchEnd", {})
            started = cdp.wait_for(lambda: (lambda q: q if "match" in q else None)(probe(b)), 30, "the offline match")
            clock0 = started["match"]["clock"]
            cdp.wait_for(lambda: probe(b)["match"]["clock"] < clock0 - 0.3, 120, "the offline match's clock", 0.2)
            b.screenshot(os.path.join(ARTEFACTS, "match-offline.png"))
        finally:
            b.send("Network.emulateNetworkConditions", {"offline": False, "latency": 0, "downloadThroughput": -1,
                                                        "uploadThroughput": -1})

    def test_8_a_new_build_is_offered_and_loaded_whole(self):
        b = self.browser
        version = lambda: b.evaluate("caches.keys().then((k) => k.filter((n) => n.startsWith('zanfara-')))")
        self.assertEqual(len(version()), 1)
        # A new deployment: the worker with another version (as a build with any file changed
        # writes it), and a page shell that says which build it is (data-build).
        sw = os.path.join(self.site, "sw.js")
        with open(sw) as f:
            text = f.read()
        old = text.split('const VERSION = "', 1)[1].split('"', 1)[0]
        with open(sw, "w") as f:
            f.write(text.replace(old, "new-build-test"))
        index = os.path.join(self.site, "index.html")
        with open(index) as f:
            text = f.read()
        with open(index, "w") as f:
            f.write(text.replace('<html lang="en">', '<html lang="en" data-build="new">'))
        for path in (sw, index):
            if os.path.exists(path + ".gz"):
                os.remove(path + ".gz")
        b.evaluate("zanfaraPage.checkForUpdate()")
        cdp.wait_for(lambda: b.evaluate("zanfaraPage.update == 'offered' && !document.getElementById('update').hidden"),
                     60, "the offer to reload")
        # Until the player takes it, the page runs on the build it has.
        self.assertIsNone(b.evaluate("document.documentElement.dataset.build || null"))
        b.screenshot(os.path.join(ARTEFACTS, "update-offered.png"))
        box = b.evaluate("(() => { const r = document.querySelector('#update button').getBoundingClientRect();"
                         " return [r.x + r.width / 2, r.y + r.height / 2]; })()")
        b.evaluate("window.zfOldDocument = true")
        touches(b, "touchStart", {1: tuple(box)})
        b.pump(0.05)
        touches(b, "touchEnd", {})
        cdp.wait_for(lambda: cdp.frames_started(b), 60, "the page on the new build")
        self.assertEqual(b.evaluate("document.documentElement.dataset.build || null"), "new")
        cdp.wait_for(lambda: version() == ["zanfara-new-build-test"], 30, "the old build's cache gone")

    def tap_control(self, name):
        b = self.browser
        p = cdp.wait_for(lambda: (lambda q: q if "control" in q else None)(probe(b, name)), 20, name)
        x, y = to_page(p, *p["control"])
        touches(b, "touchStart", {1: (x, y)})
        b.pump(0.05)
        touches(b, "touchEnd", {})
        return p

    def test_9_the_phone_keyboard_types_the_username(self):
        b = self.browser
        self.tap_control("EditNameButton")
        self.tap_control("UsernameInput")
        # The tap on the field focused the hidden input in its own handler (the keyboard opens
        # for that only), and the game's field has the focus.
        self.assertEqual(b.evaluate("document.activeElement.id"), "keyboard")
        cdp.wait_for(lambda: probe(b, "UsernameInput").get("focused"), 10, "the game's field focused")
        field = lambda: probe(b, "UsernameInput")["text"]
        # Typed (or pasted: the same insertion) through the input, letters beyond ASCII kept.
        b.evaluate("keyboard.select(); true")
        b.send("Input.insertText", {"text": "Zoë Ñandú"})
        self.assertEqual(field(), "Zoë Ñandú")
        # Editing: the keyboard's Backspace takes one letter (the game does not take a second).
        b.send("Input.dispatchKeyEvent", {"type": "rawKeyDown", "key": "Backspace", "code": "Backspace",
                                          "windowsVirtualKeyCode": 8})
        b.send("Input.dispatchKeyEvent", {"type": "keyUp", "key": "Backspace", "code": "Backspace",
                                          "windowsVirtualKeyCode": 8})
        b.pump(0.1)
        cdp.wait_for(lambda: probe(b)["ticks"] > 0 and field() == "Zoë Ñand", 5, "one letter erased")
        # The game's limit of 16 letters holds, counted in letters, and the input shows what the
        # game took.
        b.send("Input.insertText", {"text": "ééééééééééé"})
        self.assertEqual(field(), "Zoë Ñandéééééééé")
        self.assertEqual(b.evaluate("keyboard.value"), field())
        b.screenshot(os.path.join(ARTEFACTS, "username-typed.png"))
        # Done: the field's editing ends and the keyboard goes.
        b.send("Input.dispatchKeyEvent", {"type": "rawKeyDown", "key": "Enter", "code": "Enter",
                                          "windowsVirtualKeyCode": 13})
        b.send("Input.dispatchKeyEvent", {"type": "keyUp", "key": "Enter", "code": "Enter", "windowsVirtualKeyCode": 13})
        cdp.wait_for(lambda: not probe(b, "UsernameInput").get("focused"), 10, "the field's editing ended")
        self.assertNotEqual(b.evaluate("document.activeElement.id"), "keyboard")


if __name__ == "__main__":
    cdp.page_test_main(globals())
