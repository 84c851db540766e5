#!/usr/bin/env python3
"""The bytes per second each way of an online page: two phone-emulated pages in headless
Chromium (each in a browser context of its own) play a room of the real room server behind the
local nginx (tests/web/online_test.py starts them), both on the autopilot; the room client's
traffic counters of each page (WebSocket frames on the wire: header, length, the mask of the
page's frames, payload; the pings and pongs the browser answers by itself are not seen) are read
when the match clock has run a few seconds and again near its end, and the difference over the
wall time between is the figure. The page's frames per second over the same span are given
beside it (the sends are paced by game time, which follows the frames).

    bench/web/online_traffic.py [--seconds 60] [--runs 1] [--scale 1]
"""

import argparse
import os
import shutil
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "web"))
import cdp  # noqa: E402
import online_test  # noqa: E402

SITE = os.path.join(cdp.ROOT, "build", "web", "site")
NATIVE = os.path.join(cdp.ROOT, "build", "release")
# Seconds of the match clock left out at each end (the kick-off countdown, the result).
MARGIN_SECONDS = 4


def sample(tab):
    p = tab.probe()
    room = p.get("room") or {}
    return {"t": time.monotonic(), "frames": p["frames"], "clock": (p.get("match") or {}).get("clock"),
            "sent": room.get("sentBytes", 0), "received": room.get("receivedBytes", 0),
            "sentFrames": room.get("sentFrames", 0), "receivedFrames": room.get("receivedFrames", 0)}


def run(seconds, scale):
    work = tempfile.mkdtemp(prefix="zf-online-traffic-")
    rooms, stack = online_test.start_services(work, SITE, NATIVE, seconds)
    browser = None
    try:
        browser = cdp.Browser(work, online_test.WIDTH, online_test.HEIGHT)
        query = "?autopilot=1&quality=light" + ("&scale=%g" % scale if scale else "")
        creator, joiner = online_test.Tab(browser, "creator"), online_test.Tab(browser, "joiner")
        creator.open(stack.url + query)
        joiner.open(stack.url + query)
        code = online_test.create_room(creator)
        online_test.join_by_code(joiner, code)
        cdp.wait_for(lambda: creator.room().get("users") == 2, 20, "both users")
        creator.tap("StartButton")
        clock = lambda tab: (tab.probe().get("match") or {}).get("clock", seconds)  # noqa: E731
        cdp.wait_for(lambda: clock(creator) <= seconds - MARGIN_SECONDS, 60, "the match under way")
        first = {t.name: sample(t) for t in (creator, joiner)}
        cdp.wait_for(lambda: clock(creator) <= MARGIN_SECONDS, seconds * 4, "the match near its end", interval=0.5)
        last = {t.name: sample(t) for t in (creator, joiner)}
        out = []
        for name in ("creator", "joiner"):
            a, b = first[name], last[name]
            wall = b["t"] - a["t"]
            out.append({"page": name, "wall": wall, "game": a["clock"] - b["clock"],
                        "up": (b["sent"] - a["sent"]) / wall, "down": (b["received"] - a["received"]) / wall,
                        "upFrames": (b["sentFrames"] - a["sentFrames"]) / wall,
                        "downFrames": (b["receivedFrames"] - a["receivedFrames"]) / wall,
                        "fps": (b["frames"] - a["frames"]) / wall})
        return out
    finally:
        if browser:
            browser.close()
        stack.stop()
        rooms.stop()
        shutil.rmtree(work, ignore_errors=True)


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--seconds", type=int, default=60, help="the match's length")
    ap.add_argument("--runs", type=int, default=1)
    ap.add_argument("--scale", type=float, default=1, help="render scale (0: the page's own)")
    args = ap.parse_args()
    print("page     wall s  match s  up B/s  down B/s  up frames/s  down frames/s  fps")
    for _ in range(args.runs):
        for r in run(args.seconds, args.scale):
            print("%-8s %6.1f  %7.1f  %6.0f  %8.0f  %11.1f  %13.1f  %4.1f" % (
                r["page"], r["wall"], r["game"], r["up"], r["down"], r["upFrames"], r["downFrames"], r["fps"]))


if __name__ == "__main__":
    main()
