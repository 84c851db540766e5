#!/usr/bin/env python3
"""The browser build's figures, measured in Debian's headless Chromium on SwiftShader against
the local nginx (tests/web/cdp.py starts it with the backend and collector):

  - bytes over the wire for the whole page on a cold cache (gzip), per file and in all;
  - the first frame after navigation (ms since the navigation started), and the time the
    closet's thumbnails took to draw inside it;
  - the game's own work per frame in the page (wasm: the world's step, the drawing's
    submission), draw calls and triangles per match frame, and frames per second at the
    viewport asked, for full and light shadows, over SECONDS of an autopilot match;
  - the first frame of a load served by the service worker (the second visit), after the first
    visit's worker has taken the page.

--phone is a phone held sideways: 844x390 CSS pixels at a device pixel ratio of 3, a mobile
viewport (the page picks its render scale; --scale N asks for N). --first-frame measures only
the first frame of --runs cold loads (median, min and max, with the machine's load average),
--site serves another build's site folder, and --compare DIR takes turns, load by load, with a
second build's site (say, the one before a change, copied aside): on a shared machine whose
load drifts, the two builds then meet the same load.

    bench/web/figures.py [--width 1280 --height 720 | --phone [--scale N]] [--seconds 10] [--runs 3]
                         [--first-frame [--compare DIR]] [--site DIR]
"""

import argparse
import json
import os
import re
import statistics
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "web"))
import cdp  # noqa: E402

SITE = os.path.join(cdp.ROOT, "build", "web", "site")
NATIVE = os.path.join(cdp.ROOT, "build", "release")


def probe(b, control=""):
    return json.loads(b.evaluate("Module.ccall('zf_page_probe', 'string', ['string'], [%s])" % json.dumps(control)))


def started(b):
    return b.evaluate("!!(window.Module && Module.calledRun && Module.frameStats && Module.frameStats.frames > 0)")


def stamp(text):
    m = re.search(r"\[(\d+):(\d+):(\d+)\.(\d+)\]", text)
    return (int(m[1]) * 3600 + int(m[2]) * 60 + int(m[3])) * 1000 + int(m[4]) if m else None


def console_lines(b):
    out = []
    for e in b.events:
        if e.get("method") == "Runtime.consoleAPICalled":
            out.append(" ".join(str(a.get("value", "")) for a in e["params"].get("args", [])))
    return out


# The device pixel ratio and mobile viewport of the run (--phone changes them).
DEVICE = {"ratio": 1, "mobile": False, "query": ""}


def load(stack, work, width, height, query):
    b = cdp.Browser(work, width, height)
    try:
        _navigate(b, stack, width, height, query + DEVICE["query"])
    except BaseException:
        b.close()
        raise
    return b


def _navigate(b, stack, width, height, query):
    b.open_page()
    b.send("Network.enable")
    b.send("Network.setCacheDisabled", {"cacheDisabled": True})
    b.send("Emulation.setDeviceMetricsOverride", {"width": width, "height": height,
                                                  "deviceScaleFactor": DEVICE["ratio"], "mobile": DEVICE["mobile"]})
    b.send("Emulation.setTouchEmulationEnabled", {"enabled": True, "maxTouchPoints": 5})
    b.send("Page.navigate", {"url": stack.url + query})
    cdp.wait_for(lambda: started(b), 60, "the first frame")


def page_load(stack, work, width, height):
    b = load(stack, work, width, height, "?autopilot=1")
    try:
        cdp.wait_for(lambda: probe(b)["frames"] >= 5, 30, "frames")
        b.pump(0.3)
        urls, sizes = {}, {}
        for e in b.events:
            p = e.get("params", {})
            if e.get("method") == "Network.requestWillBeSent":
                urls[p["requestId"]] = p["request"]["url"]
            elif e.get("method") == "Network.loadingFinished":
                sizes[p["requestId"]] = p["encodedDataLength"]
        files = {urls.get(k, k).replace(stack.url, "/"): v for k, v in sizes.items()}
        first = b.evaluate("Module.frameStats.firstFrameAt")
        lines = console_lines(b)
        window = next((stamp(l) for l in lines if "Window on" in l), None)
        thumbs = next((stamp(l) for l in lines if "Thumbnails:" in l), None)
        return files, first, (thumbs - window if window is not None and thumbs is not None else None)
    finally:
        b.close()


def _new_document_started(b):
    try:
        return b.evaluate("!window.zfOldDocument") and started(b)
    except RuntimeError:  # the old document went while it was asked
        return False


def service_worker_load(stack, work, width, height):
    """The first frame of a second visit, its files from the service worker's cache."""
    b = load(stack, work, width, height, "?autopilot=1")
    try:
        cdp.wait_for(lambda: b.evaluate("!!navigator.serviceWorker.controller"), 60, "the service worker")
        b.evaluate("window.zfOldDocument = true")
        b.send("Page.reload", {})
        cdp.wait_for(lambda: _new_document_started(b), 60, "the first frame again")
        return b.evaluate("Module.frameStats.firstFrameAt"), b.evaluate("canvas.width + 'x' + canvas.height")
    finally:
        b.close()


def match_figures(stack, work, width, height, quality, seconds):
    b = load(stack, work, width, height, "?autopilot=1&quality=" + quality)
    try:
        cdp.wait_for(lambda: probe(b)["frames"] >= 10, 60, "the menu")
        p = probe(b, "BotMatchButton")
        sw, sh = p["screen"]
        x, y = p["control"]
        pt = [{"x": x * width / sw, "y": (sh - y) * height / sh, "id": 1}]
        b.send("Input.dispatchTouchEvent", {"type": "touchStart", "touchPoints": pt})
        b.pump(0.15)
        b.send("Input.dispatchTouchEvent", {"type": "touchEnd", "touchPoints": []})
        cdp.wait_for(lambda: (lambda q: "match" in q and q["match"]["countDown"] <= 0)(probe(b)), 60, "kick-off", 0.2)
        calls, tris = [], []
        s0 = b.evaluate("JSON.stringify(Module.frameStats)")
        t0 = time.monotonic()
        while time.monotonic() - t0 < seconds:
            q = probe(b)
            calls.append(q["drawCalls"])
            tris.append(q["triangles"])
            time.sleep(0.25)
        s1 = b.evaluate("JSON.stringify(Module.frameStats)")
        wall = time.monotonic() - t0
        a, c = json.loads(s0), json.loads(s1)
        frames = c["frames"] - a["frames"]
        return {"quality": quality, "fps": frames / wall, "work_ms_per_frame": (c["workMs"] - a["workMs"]) / frames,
                "draw_calls": statistics.mean(calls), "triangles": statistics.mean(tris), "frames": frames}
    finally:
        b.close()


def first_frames(a, work):
    """The first frame of --runs cold loads of each site, the sites taking turns."""
    sites = [os.path.abspath(a.site)] + ([os.path.abspath(a.compare)] if a.compare else [])
    stacks = []
    try:
        for i, site in enumerate(sites):
            os.makedirs(os.path.join(work, "site%d" % i))
            stacks.append(cdp.Stack(site, NATIVE, os.path.join(work, "site%d" % i)))
        firsts, loads = [[] for _ in sites], []
        for run in range(a.runs):
            loads.append(os.getloadavg()[0])
            for i, stack in enumerate(stacks):
                run_dir = os.path.join(work, "load%d-%d" % (run, i))
                os.makedirs(run_dir)
                firsts[i].append(page_load(stack, run_dir, a.width, a.height)[1])
        loads.append(os.getloadavg()[0])
        for site, f in zip(sites, firsts):
            print("First frame after navigation, %d cold loads of %s: median %.0f ms, min %.0f, max %.0f (%s)" % (
                a.runs, site, statistics.median(f), min(f), max(f), ", ".join("%.0f" % x for x in f)))
        print("Load average during the loads: %.1f to %.1f" % (min(loads), max(loads)))
    finally:
        for stack in stacks:
            stack.stop()


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--width", type=int, default=1280)
    ap.add_argument("--height", type=int, default=720)
    ap.add_argument("--seconds", type=float, default=10.0)
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--phone", action="store_true")
    ap.add_argument("--scale", type=float, default=0)
    ap.add_argument("--first-frame", action="store_true")
    ap.add_argument("--site", default=SITE)
    ap.add_argument("--compare", default="")
    a = ap.parse_args()
    if a.phone:
        a.width, a.height = 844, 390
        DEVICE.update(ratio=3, mobile=True)
    if a.scale > 0:
        DEVICE["query"] = "&scale=%g" % a.scale
    work = tempfile.mkdtemp(prefix="zf-web-figures-")
    if a.first_frame:
        first_frames(a, work)
        return
    stack = cdp.Stack(os.path.abspath(a.site), NATIVE, work)
    try:
        firsts, thumbs = [], []
        for i in range(a.runs):
            run_dir = os.path.join(work, "load%d" % i)
            os.makedirs(run_dir)
            files, first, thumb = page_load(stack, run_dir, a.width, a.height)
            firsts.append(first)
            if thumb is not None:
                thumbs.append(thumb)
        print("Page bytes over the wire (gzip, cold cache, headers included):")
        for name, size in sorted(files.items(), key=lambda kv: -kv[1]):
            print("  %-40s %9d" % (name, size))
        print("  %-40s %9d  (%.2f MB)" % ("all", sum(files.values()), sum(files.values()) / 1e6))
        print("First frame after navigation: %s ms (median %.0f ms)" % (", ".join("%.0f" % f for f in firsts),
                                                                        statistics.median(firsts)))
        if thumbs:
            print("  of which the closet's thumbnails took: %s ms" % ", ".join("%d" % t for t in thumbs))
        sw_firsts = []
        for i in range(a.runs):
            run_dir = os.path.join(work, "sw%d" % i)
            os.makedirs(run_dir)
            first, canvas = service_worker_load(stack, run_dir, a.width, a.height)
            sw_firsts.append(first)
        print("First frame from the service worker's cache: %s ms (median %.0f ms); canvas %s" % (
            ", ".join("%.0f" % f for f in sw_firsts), statistics.median(sw_firsts), canvas))
        for quality in ("full", "light"):
            run_dir = os.path.join(work, "match-" + quality)
            os.makedirs(run_dir)
            f = match_figures(stack, run_dir, a.width, a.height, quality, a.seconds)
            print("Match at %dx%d, %s shadows: %.1f fps, wasm %.2f ms a frame, %.0f draw calls, %.0f triangles "
                  "(%d frames)" % (a.width, a.height, quality, f["fps"], f["work_ms_per_frame"], f["draw_calls"],
                                   f["triangles"], f["frames"]))
    finally:
        stack.stop()


if __name__ == "__main__":
    main()
