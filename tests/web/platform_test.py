#!/usr/bin/env python3
"""What the browser gives the game as its platform, in Debian's headless Chromium emulating a
phone's browser (an Android user agent, 844x390 at ratio 3, touch), against nginx in front of the
real backend (which asks for an update: its oldest version needing none is 9.0.0):

  - the version text is the project's version, as on the desktop;
  - the update prompt's button opens the phone's store page in a new tab, from the tap's own
    handler (pop-up blockers allow nothing else);
  - notifications: no permission asked at the first load; after a match, back at the menu, the
    page offers the reminders and asks the browser from the tap on "Yes"; the come-back reminder
    (?comeback=2: 2 s instead of its 15 minutes) is shown by the service worker when the page
    has been hidden that long, once under its tag when it is scheduled again, and closed when
    the page comes back; without the permission it only goes to the log.

    tests/web/platform_test.py [SITE NATIVE_BUILD]"""

import json
import os
import re
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import cdp  # noqa: E402
from browser_test import probe  # noqa: E402
from phone_test import HEIGHT, WIDTH, game_logged, metrics, set_hidden, to_page, touches  # noqa: E402

SITE = os.path.join(cdp.ROOT, "build", "web", "site")
NATIVE = os.path.join(cdp.ROOT, "build", "release")
ARTEFACTS = os.environ.get("ZF_ARTEFACTS", os.path.join(cdp.ROOT, "build", "web", "artefacts", "platform"))
ANDROID = ("Mozilla/5.0 (Linux; Android 14; Pixel 8) AppleWebKit/537.36 (KHTML, like Gecko) "
           "Chrome/120.0.0.0 Mobile Safari/537.36")
PLAY_PAGE = "http://127.0.0.1:%d/store-page-of-google-play"
COME_BACK = ("The pitch is waiting", "Your team is one player short. Come back for a quick match!")


def project_version():
    with open(os.path.join(cdp.ROOT, "CMakeLists.txt")) as f:
        return re.search(r"project\(zanfara VERSION ([0-9.]+)", f.read())[1]


def shown_notifications(b):
    return b.evaluate("navigator.serviceWorker.ready.then((r) => r.getNotifications())"
                      ".then((list) => list.map((n) => [n.tag, n.title, n.body]))")


class PagePlatform(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="zf-platform-")
        os.makedirs(ARTEFACTS, exist_ok=True)
        stack = cdp.Stack(SITE, NATIVE, cls.work, backend_args=("--min-version", "9.0.0"))
        cls.play_page = PLAY_PAGE % stack.port

        def prepare(b):
            b.send("Emulation.setUserAgentOverride", {"userAgent": ANDROID, "platform": "Linux armv8l"})
            b.send("Emulation.setDeviceMetricsOverride", metrics(WIDTH, HEIGHT))
            # The store page is a setting the game reads at start (in its localStorage).
            b.send("Page.addScriptToEvaluateOnNewDocument", {"source": """
                if (location.port == "%d" && !localStorage.getItem("zanfara.settings"))
                  localStorage.setItem("zanfara.settings", JSON.stringify({GooglePlayURL: %s}));
            """ % (stack.port, json.dumps(cls.play_page))})

        cdp.open_game_page(cls, stack, ARTEFACTS, WIDTH, HEIGHT, stack.url + "?comeback=2", prepare=prepare)

    @classmethod
    def tearDownClass(cls):
        cdp.close_game_page(cls, ARTEFACTS)

    def tap_control(self, name):
        b = self.browser
        p = cdp.wait_for(lambda: (lambda q: q if "control" in q else None)(probe(b, name)), 30, name)
        x, y = to_page(p, *p["control"])
        touches(b, "touchStart", {1: (x, y)})
        b.pump(0.05)
        touches(b, "touchEnd", {})
        return p

    def tap_element(self, selector):
        b = self.browser
        r = b.evaluate("(() => { const r = document.querySelector(%s).getBoundingClientRect();"
                       " return [r.x + r.width / 2, r.y + r.height / 2]; })()" % json.dumps(selector))
        touches(b, "touchStart", {1: tuple(r)})
        b.pump(0.05)
        touches(b, "touchEnd", {})

    def test_1_the_version_and_the_update_prompt(self):
        b = self.browser
        version = project_version()
        self.assertEqual(probe(b, "Version").get("text"), "v " + version)
        # The backend asks for an update; the prompt shows the version the game runs.
        cdp.wait_for(lambda: "control" in probe(b, "UpdateButton"), 30, "the update prompt")
        # (written when the backend's latest version arrives)
        cdp.wait_for(lambda: probe(b, "YourVersion").get("text") == "YOUR VERSION " + version, 20,
                     "the prompt's version text: %s" % probe(b, "YourVersion").get("text"))
        b.send("Target.setDiscoverTargets", {"discover": True})
        self.tap_control("UpdateButton")
        opened = cdp.wait_for(lambda: b.evaluate("zanfaraPage.openedTabs || null"), 10, "the store page opened")
        self.assertEqual([t["url"] for t in opened], [self.play_page])
        self.assertGreater(opened[0]["gesture"], 0, "opened outside the tap's handler")
        # The browser let it open: a new tab on the phone's store page.
        pages = lambda: [t for t in b.send("Target.getTargets", session=False)["targetInfos"] if t["type"] == "page"]
        store = cdp.wait_for(lambda: next((t for t in pages() if t["url"] == self.play_page), None), 10,
                             "the store page's tab")
        # The player comes back to the game's tab.
        b.send("Target.closeTarget", {"targetId": store["targetId"]}, session=False)
        b.send("Target.activateTarget", {"targetId": b.target}, session=False)
        cdp.wait_for(lambda: b.evaluate("!document.hidden"), 10, "the game's tab in front again")
        self.tap_control("CloseButton")
        cdp.wait_for(lambda: "control" not in probe(b, "UpdateButton"), 10, "the prompt closed")

    def test_2_notifications(self):
        b = self.browser
        # Nothing is asked at the first load; the game has said it would like to notify.
        self.assertEqual(b.evaluate("Notification.permission"), "default")
        self.assertTrue(b.evaluate("zanfaraNotificationState.wanted"))
        self.assertTrue(b.evaluate("document.getElementById('notify-offer').hidden"))
        # Hidden during a match without the permission: the come-back reminder comes due and
        # goes to the log only.
        self.tap_control("BotMatchButton")
        cdp.wait_for(lambda: "match" in probe(b), 30, "the match after the tap")
        set_hidden(b, True)
        cdp.wait_for(lambda: b.pump(0.1) or game_logged(b, "Notification: " + " - ".join(COME_BACK)), 20,
                     "the reminder in the log")
        self.assertEqual(b.evaluate("zanfaraNotificationState.shown"), 0)
        set_hidden(b, False)
        self.assertTrue(b.evaluate("document.getElementById('notify-offer').hidden"), "offered during the match")
        # Left from its pause page: back at the menu the page offers the reminders.
        self.tap_control("LeaveMatchButton")
        cdp.wait_for(lambda: b.evaluate("!document.getElementById('notify-offer').hidden"), 30, "the offer")
        b.screenshot(os.path.join(ARTEFACTS, "notifications-offered.png"))
        b.send("Browser.grantPermissions", {"permissions": ["notifications"], "origin": self.stack.url.rstrip("/")},
               session=False)
        self.tap_element("#notify-offer button")
        cdp.wait_for(lambda: b.evaluate("zanfaraNotificationState.offer") == "granted", 10, "the permission asked")
        self.assertTrue(b.evaluate("document.getElementById('notify-offer').hidden"))

        # Hidden for its delay: the worker shows the reminder under its tag.
        set_hidden(b, True)
        shown = cdp.wait_for(lambda: shown_notifications(b) or None, 20, "the reminder shown", 0.2)
        self.assertEqual(len(shown), 1, shown)
        tag = shown[0][0]
        self.assertRegex(tag, r"^zanfara-\d+$")
        self.assertEqual(tuple(shown[0][1:]), COME_BACK)
        # Scheduled again (the page loses the focus too): still one under that tag, a new one.
        b.evaluate("window.dispatchEvent(new Event('blur')); true")
        cdp.wait_for(lambda: b.evaluate("zanfaraNotificationState.shown") >= 2, 20, "the reminder shown again", 0.2)
        cdp.wait_for(lambda: len(shown_notifications(b)) == 1, 10, "one reminder", 0.2)
        self.assertEqual(shown_notifications(b)[0][0], tag)
        self.assertGreater(b.evaluate("zanfaraNotificationState.hiddenPolls"), 0, "no polls while hidden")
        # Back on the page: the game cancels the reminder and the worker closes it.
        b.evaluate("window.dispatchEvent(new Event('focus')); true")
        set_hidden(b, False)
        cdp.wait_for(lambda: shown_notifications(b) == [], 10, "the reminder closed", 0.2)

    def test_3_no_errors(self):
        self.browser.pump(0.2)
        self.assertEqual(self.browser.console_errors(), [])


if __name__ == "__main__":
    cdp.page_test_main(globals())
