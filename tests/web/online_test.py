#!/usr/bin/env python3
"""Online rooms in the browser: Debian's headless Chromium with three phone-emulated pages, each
in a browser context of its own (its own storage, so its own device and user), served by nginx
in front of the real backend, collector and room server (server/rooms, on free loopback ports,
a short match). The first page creates a room by touch; the second types its code through the
phone keyboard's input and joins; the share control hands the room's invite link to the
clipboard, or to the share sheet where the browser has one; the creator starts; the kick-off
goal shows on both pages; both autopilots play on, every score one page shows the other shows
too, one page's connection is cut (as a lost network would) and comes back inside the
reconnection window, and both end on the same score. Then a third page opens a link to a room
that does not exist (it says so) and the room's own invite link (/invite/CODE), and is in the
room once its menu is up. The pictures stay in ZF_ARTEFACTS (default:
build/web/artefacts/online).

    tests/web/online_test.py [SITE NATIVE_BUILD]"""

import base64
import json
import os
import shutil
import socket
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import cdp  # noqa: E402

SITE = os.path.join(cdp.ROOT, "build", "web", "site")
NATIVE = os.path.join(cdp.ROOT, "build", "release")
ROOMS = os.environ.get("ZF_ROOMS_SERVER_DIR", os.path.join(cdp.ROOT, "server", "rooms"))
ARTEFACTS = os.environ.get("ZF_ARTEFACTS", os.path.join(cdp.ROOT, "build", "web", "artefacts", "online"))
# A phone held sideways, in CSS pixels; at a device pixel ratio of 1, so that the browser's own
# compositing of three pages stays light (Web.PhoneInChromium plays the ratio of 3).
WIDTH, HEIGHT, RATIO = 844, 390, 1
# The match: short, so the test stays well under a minute; the drop comes this far into it.
MATCH_SECONDS = 24
DROP_AFTER_SECONDS = 10
# Software drawing of three pages at once: one canvas pixel per CSS pixel, light shadows.
QUERY = "?scale=1&quality=light"


class Tab:
    """One page of the browser in a browser context of its own, on the browser's one pipe."""

    def __init__(self, browser, name):
        self.browser, self.name = browser, name
        self.context = context = browser.send("Target.createBrowserContext", session=False)["browserContextId"]
        target = browser.send("Target.createTarget", {"url": "about:blank", "browserContextId": context},
                              session=False)["targetId"]
        self.session = browser.send("Target.attachToTarget", {"targetId": target, "flatten": True},
                                    session=False)["sessionId"]
        for domain in ("Page", "Runtime", "Log"):
            self.send(domain + ".enable")
        self.send("Emulation.setDeviceMetricsOverride",
                  {"width": WIDTH, "height": HEIGHT, "deviceScaleFactor": RATIO, "mobile": True,
                   "screenWidth": WIDTH, "screenHeight": HEIGHT,
                   "screenOrientation": {"type": "landscapePrimary", "angle": 90}})
        self.send("Emulation.setTouchEmulationEnabled", {"enabled": True, "maxTouchPoints": 5})
        # Every page is in view and focused, as a phone's one page is (headless tabs otherwise
        # pass for background ones).
        self.send("Emulation.setFocusEmulationEnabled", {"enabled": True})

    def send(self, method, params=None, timeout=30):
        self.browser.session = self.session
        return self.browser.send(method, params, timeout=timeout)

    def evaluate(self, expression, timeout=30):
        r = self.send("Runtime.evaluate", {"expression": expression, "returnByValue": True, "awaitPromise": True},
                      timeout=timeout)
        if "exceptionDetails" in r:
            raise RuntimeError("%s: page script failed: %s" % (self.name, r["exceptionDetails"].get("text")))
        return r["result"].get("value")

    def open(self, url):
        self.navigate(url)
        self.wait_for_menu()

    def navigate(self, url):
        self.send("Page.navigate", {"url": url})

    def wait_for_menu(self):
        cdp.wait_for(lambda: self.started(), 60, self.name + "'s first frame")
        cdp.wait_for(lambda: self.probe().get("view") == "Menu" and self.probe()["frames"] >= 20, 60,
                     self.name + "'s menu")

    def started(self):
        try:
            return self.evaluate("!!(window.Module && Module.calledRun && Module.frameStats &&"
                                 " Module.frameStats.frames > 0)")
        except RuntimeError:  # asked while the document changed
            return False

    def probe(self, control=""):
        return json.loads(self.evaluate("Module.ccall('zf_page_probe', 'string', ['string'], [%s])"
                                        % json.dumps(control)))

    def room(self):
        return self.probe().get("room") or {}

    def tap(self, control):
        """A finger on a control of the game, found by name once it is on screen."""
        p = cdp.wait_for(lambda: (lambda q: q if "control" in q else None)(self.probe(control)), 20,
                         self.name + "'s " + control)
        sw, sh = p["screen"]
        x, y = p["control"][0] * WIDTH / sw, (sh - p["control"][1]) * HEIGHT / sh
        for kind, points in (("touchStart", [{"x": x, "y": y, "id": 1}]), ("touchEnd", [])):
            self.send("Input.dispatchTouchEvent", {"type": kind, "touchPoints": points})
        return p

    def screenshot(self, name, folder=None):
        data = self.send("Page.captureScreenshot", {"format": "png"})["data"]
        with open(os.path.join(folder or ARTEFACTS, name), "wb") as f:
            f.write(base64.b64decode(data))

    def errors(self):
        return [e for e in console_errors(self.browser, self.session)]


def console_errors(browser, session):
    mine = cdp.Browser.__new__(cdp.Browser)
    mine.events = [e for e in browser.events if e.get("sessionId") == session]
    return cdp.Browser.console_errors(mine)


def port_open(port):
    with socket.socket() as s:
        s.settimeout(1)
        return s.connect_ex(("127.0.0.1", port)) == 0


def start_services(work, site, native, match_seconds):
    """The room server (a match of `match_seconds`) and, in front of it, nginx with the backend
    and collector, on free loopback ports; (rooms process, stack)."""
    rooms_port = cdp.free_port()
    env = dict(os.environ, ZANFARA_ROOMS_PORT=str(rooms_port), ZANFARA_ROOMS_HOST="127.0.0.1",
               ZANFARA_ROOMS_MATCH_SECONDS=str(match_seconds), ZANFARA_ROOMS_LOG_LEVEL="info",
               ZANFARA_ROOMS_TRUSTED_PROXIES="127.0.0.1")
    rooms = cdp.Process(["node", os.path.join(ROOMS, "dist", "main.js")], os.path.join(work, "rooms.log"), env=env,
                        cwd=ROOMS)
    try:
        cdp.wait_for(lambda: port_open(rooms_port) or not rooms.alive(), 30, "the room server")
        if not rooms.alive():
            raise RuntimeError("the room server did not start; see rooms.log")
        return rooms, cdp.Stack(site, native, work, rooms_port=rooms_port)
    except BaseException:
        rooms.stop()
        raise


def create_room(creator):
    """The creator's page makes a room by touch; answers its invite code."""
    creator.tap("OnlineButton")
    creator.tap("CreateRoomButton")
    room = cdp.wait_for(lambda: (lambda r: r if r.get("connected") and r.get("inviteCode") else None)(
        creator.room()), 30, "the created room")
    return room["inviteCode"]


def join_by_code(joiner, code):
    """The joiner's page types the code through the hidden input a phone's keyboard writes into,
    and joins."""
    joiner.tap("OnlineButton")
    joiner.tap("JoinRoomButton")
    joiner.tap("InviteCodeInput")
    if joiner.evaluate("document.activeElement && document.activeElement.id") != "keyboard":
        raise AssertionError("the tap on the code field did not focus the keyboard's input")
    cdp.wait_for(lambda: joiner.probe("InviteCodeInput").get("focused"), 10, "the code field focused")
    joiner.evaluate("keyboard.select(); true")
    joiner.send("Input.insertText", {"text": code})
    cdp.wait_for(lambda: joiner.probe("InviteCodeInput").get("text") == code, 10, "the code in the field")
    joiner.tap("JoinButton")
    cdp.wait_for(lambda: joiner.room().get("connected") and joiner.room().get("inviteCode") == code, 30,
                 "the joiner in the room")


class OnlineInTheBrowser(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="zf-online-web-")
        os.makedirs(ARTEFACTS, exist_ok=True)
        cls.rooms, cls.stack = start_services(cls.work, SITE, NATIVE, MATCH_SECONDS)
        try:
            cls.browser = cdp.Browser(cls.work, WIDTH, HEIGHT)
        except BaseException:
            cls.stack.stop()
            cls.rooms.stop()
            raise
        cls.tabs = []

    @classmethod
    def tearDownClass(cls):
        for tab in cls.tabs:
            try:
                tab.screenshot(tab.name + "-last.png")
            except (RuntimeError, TimeoutError, OSError):
                pass
        cls.browser.close()
        cls.stack.stop()
        cls.rooms.stop()
        for name in ("chromium.log", "server.log", "nginx.log", "rooms.log"):
            if os.path.exists(os.path.join(cls.work, name)):
                shutil.copy(os.path.join(cls.work, name), ARTEFACTS)
        with open(os.path.join(ARTEFACTS, "console.txt"), "w") as f:
            for e in cls.browser.events:
                if e.get("method") == "Runtime.consoleAPICalled":
                    tab = next((t.name for t in cls.tabs if t.session == e.get("sessionId")), "?")
                    f.write("%s: %s\n" % (tab, " ".join(str(a.get("value", "")) for a in e["params"].get("args", []))))
        shutil.rmtree(cls.work, ignore_errors=True)

    def new_tab(self, name):
        tab = Tab(self.browser, name)
        self.tabs.append(tab)
        return tab

    def test_1_two_pages_play_a_room_through_a_drop(self):
        creator, joiner = self.new_tab("creator"), self.new_tab("joiner")
        # The joiner's browser has a share sheet: a stand-in for the system's, which headless
        # Chromium on Linux lacks, keeps what the page hands it.
        joiner.send("Page.addScriptToEvaluateOnNewDocument",
                    {"source": "navigator.share = (data) => { window.zfShareSheet = data; return Promise.resolve(); };"})
        for tab in (creator, joiner):  # both load at once
            tab.navigate(self.stack.url + QUERY)
        for tab in (creator, joiner):
            tab.wait_for_menu()

        # The creator makes a room by touch; the joiner types its code and joins.
        code = create_room(creator)
        self.__class__.code = code
        creator.screenshot("room-created.png")
        join_by_code(joiner, code)
        cdp.wait_for(lambda: creator.room().get("users") == 2, 20, "both users on the creator's page")

        # The share control gives the page's invite link (the clipboard here: headless Chromium
        # on Linux has no share sheet).
        self.allow_clipboard(creator)
        creator.tap("CreateRoom/ShareButton")
        shared = cdp.wait_for(lambda: creator.evaluate("window.zanfaraPage.shared || null"), 10, "the share")
        self.assertEqual(shared["link"], self.stack.url + "invite/" + code)
        self.assertEqual(shared["via"], "clipboard")
        self.assertEqual(creator.evaluate("navigator.clipboard.readText()"), shared["link"])
        self.assertEqual(creator.probe().get("message"), "Invite link for room %s shared" % code)
        creator.tap("OkButton")
        cdp.wait_for(lambda: "message" not in creator.probe(), 10, "the message closed")

        # Where the browser has a share sheet, the same link goes there.
        joiner.tap("PrivateRoom/ShareButton")
        cdp.wait_for(lambda: joiner.evaluate("(window.zanfaraPage.shared || {}).via") == "share", 10, "the share sheet")
        self.assertEqual(joiner.evaluate("window.zfShareSheet.url"), shared["link"])
        joiner.tap("OkButton")

        # Two friends alone: the room would fill its empty seats with bots; the author turns them
        # off in the lobby (the bots would stand in the way of the kick-off shot below).
        self.assertTrue(creator.room().get("bots"))
        creator.tap("CreateRoom/BotsButton")
        cdp.wait_for(lambda: creator.room().get("bots") is False, 10, "the room without bots")
        creator.tap("StartButton")
        for tab in (creator, joiner):
            cdp.wait_for(lambda: "match" in tab.probe() and tab.probe()["view"] == "Game", 30, tab.name + "'s match")
        creator.screenshot("match-creator.png")
        joiner.screenshot("match-joiner.png")

        # The kick-off, no autopilot yet: the avatars stand clear of the centre spot and the game
        # that simulates the free ball (the creator's, until someone has had it) sends the ball
        # into the nearer net. The
        # autopilots of an online match hardly score yet; this goal is the room's verdict as any
        # other: the games' nets claim it and the room server checks the ball's path.
        cdp.wait_for(lambda: (creator.probe().get("match") or {}).get("countDown", 1) <= 0, 30, "the kick-off")
        shoot = "Module._zf_page_shoot_free_ball()"  # acts on the page whose game simulates the ball
        cdp.wait_for(lambda: creator.evaluate(shoot) == 1 or joiner.evaluate(shoot) == 1, 10, "a free ball to shoot")
        for tab in (creator, joiner):
            cdp.wait_for(lambda: sum(self.score(tab)) == 1, 40, "the goal on the " + tab.name + "'s page")
        self.assertEqual(self.score(creator), self.score(joiner))
        for tab in (creator, joiner):
            tab.evaluate("Module._zf_page_autopilot(1)")

        # The autopilots play on; every score either page shows, the other shows too; one page's
        # connection is cut and comes back while the match runs.
        seen = {"creator": [], "joiner": []}
        dropped = back = False
        deadline = time.monotonic() + MATCH_SECONDS * 3 + 30
        while time.monotonic() < deadline:
            for tab in (creator, joiner):
                score = self.score(tab)
                if score and (not seen[tab.name] or seen[tab.name][-1] != score):
                    seen[tab.name].append(score)
            joiner_match = joiner.probe().get("match") or {}
            if not dropped and joiner_match.get("clock", MATCH_SECONDS) <= MATCH_SECONDS - DROP_AFTER_SECONDS:
                self.assertEqual(joiner.evaluate("Module._zf_page_drop_room()"), 1)
                dropped = True
            if dropped and not back and joiner.room().get("reconnections") == 1 and joiner.room().get("connected"):
                back = True
                joiner.screenshot("match-joiner-back.png")
            if all((t.probe().get("match") or {}).get("over") for t in (creator, joiner)):
                break
            time.sleep(0.2)
        self.assertTrue(dropped, "the joiner's match clock never ran")
        self.assertTrue(back, "the joiner's connection did not come back")
        finals = {}
        for tab in (creator, joiner):
            m = tab.probe().get("match")
            self.assertTrue(m and m["over"], tab.name + " did not reach the result")
            finals[tab.name] = (m["red"], m["blue"])
        creator.screenshot("result-creator.png")
        joiner.screenshot("result-joiner.png")
        self.assertEqual(finals["creator"], finals["joiner"], "the pages end on different scores: %s" % seen)
        # Scores only rise, and every score the creator showed the joiner showed too (the joiner
        # may have been away for one, but then shows the next).
        for a, b in zip(seen["creator"], seen["creator"][1:]):
            self.assertTrue(b[0] >= a[0] and b[1] >= a[1], "the score went back: %s" % seen)
        for score in seen["creator"]:
            self.assertTrue(any(j[0] >= score[0] and j[1] >= score[1] for j in seen["joiner"]),
                            "the joiner never showed %s: %s" % (score, seen))
        self.assertTrue(joiner.room().get("connected") and creator.room().get("connected"))
        # The counters saw the match both ways: each page sends its avatar (and, simulating the
        # ball, the ball) and hears the other's, at least a frame of each every half second of
        # the match however slowly the pages draw.
        for tab in (creator, joiner):
            r = tab.room()
            self.assertGreaterEqual(r["sentFrames"], 2 * MATCH_SECONDS, r)
            self.assertGreaterEqual(r["receivedFrames"], 2 * MATCH_SECONDS, r)
            self.assertGreater(r["sentBytes"], r["sentFrames"] * 6, r)  # a header and a mask each, and more

    @staticmethod
    def score(tab):
        m = tab.probe().get("match")
        return (m["red"], m["blue"]) if m else None

    def allow_clipboard(self, tab):
        self.browser.send("Browser.grantPermissions",
                          {"origin": self.stack.url.rstrip("/"), "browserContextId": tab.context,
                           "permissions": ["clipboardReadWrite", "clipboardSanitizedWrite"]}, session=False)

    def test_2_an_invite_link_joins_its_room(self):
        code = getattr(self.__class__, "code", None)
        if not code:
            self.skipTest("no room from the first test")
        guest = self.new_tab("guest")
        # A link to a room that is not there says so; the page's address is the game's own after.
        guest.open(self.stack.url + "invite/2ZZZZZ" + QUERY)
        cdp.wait_for(lambda: guest.probe().get("message") == "Invalid invite code!", 30, "the missing room's message")
        self.assertEqual(guest.evaluate("location.pathname"), "/")
        guest.screenshot("invite-missing.png")
        guest.open(self.stack.url + "invite/" + code + QUERY)
        cdp.wait_for(lambda: guest.room().get("connected") and guest.room().get("inviteCode") == code, 30,
                     "the guest in the room of the link")
        guest.screenshot("invite-joined.png")
        self.assertEqual(guest.evaluate("location.pathname"), "/")

    def test_3_no_errors(self):
        for tab in self.tabs:
            # The game's own error lines for a missing room are expected on the guest's page.
            errors = [e for e in tab.errors() if "room" not in e.lower() or tab.name != "guest"]
            self.assertEqual(errors, [], tab.name)


if __name__ == "__main__":
    cdp.page_test_main(globals(), also=[
        (os.path.join(ROOMS, "dist", "main.js"), "the room server is not built (cd server/rooms && npm ci && npm run build)"),
        (os.environ.get("ZF_CHROMIUM", "/usr/bin/chromium"), "Chromium is not installed (scripts/setup.sh --test)"),
    ])
