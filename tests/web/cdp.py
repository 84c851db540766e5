"""A small client of the Chrome DevTools protocol over --remote-debugging-pipe, and what the
browser tests and benchmarks need around it: free loopback ports, the game's services (the
backend and collector, nginx) started in a temporary folder and stopped by their process ids.
Python's standard library only."""

import base64
import json
import os
import select
import shutil
import signal
import socket
import struct
import subprocess
import sys
import time
import unittest
import urllib.request
import zlib

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_for(predicate, timeout, what, interval=0.05):
    """Polls `predicate` until it answers something true, for at most `timeout` seconds."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise TimeoutError("timed out waiting for " + what)
        time.sleep(interval)


def probe(browser, control=""):
    """What the page's game tells its tests (zf_page_probe, JSON): frames, view, match, and the
    named control's place and text."""
    return json.loads(browser.evaluate("Module.ccall('zf_page_probe', 'string', ['string'], [%s])"
                                       % json.dumps(control)))


def frames_started(browser):
    """The page's game runs its frames. A page about to be reloaded is marked zfOldDocument
    first, so this waits for the new document; asked while one document replaces another, it
    answers not yet."""
    try:
        return browser.evaluate("!window.zfOldDocument && !!(window.Module && Module.calledRun && Module.frameStats &&"
                                " Module.frameStats.frames > 0)")
    except RuntimeError:
        return False


def wait_for_menu(browser, frames=30):
    """Waits for the game's first frame, then for `frames` frames of its menu."""
    wait_for(lambda: frames_started(browser), 60, "the game's first frame")
    wait_for(lambda: probe(browser)["frames"] >= frames, 60, "%d frames of the menu" % frames)


def keep_logs(workdir, artefacts, names=("chromium.log", "server.log", "nginx.log")):
    """Copies the logs a test's services and browser wrote to its artefacts, then removes its
    temporary folder."""
    for name in names:
        if os.path.exists(os.path.join(workdir, name)):
            shutil.copy(os.path.join(workdir, name), artefacts)
    shutil.rmtree(workdir, ignore_errors=True)


def open_game_page(owner, stack, artefacts, width, height, url, prepare=None, wait=wait_for_menu):
    """For a test class (`owner`, with its temporary folder in `owner.work`): the services of
    `stack` and a browser with touch, a page at `width`x`height` that `prepare` may set up
    before it navigates to `url`, and `wait` for the game there. Sets owner.stack and
    owner.browser; when a step fails, what did start is stopped and the logs go to `artefacts`."""
    owner.stack = stack
    try:
        owner.browser = Browser(owner.work, width, height)
    except BaseException:
        stack.stop()
        raise
    try:
        b = owner.browser
        b.open_page()
        if prepare:
            prepare(b)
        b.send("Emulation.setTouchEmulationEnabled", {"enabled": True, "maxTouchPoints": 5})
        b.send("Page.navigate", {"url": url})
        wait(b)
    except BaseException:
        close_game_page(owner, artefacts)
        raise


def close_game_page(owner, artefacts):
    """Stops what open_game_page started and keeps the logs in `artefacts`."""
    owner.browser.close()
    owner.stack.stop()
    keep_logs(owner.work, artefacts)


def page_test_main(module_globals, also=()):
    """The main of a browser test script, run as `SCRIPT [SITE NATIVE_BUILD]`: the two paths (when
    given) replace the script's SITE and NATIVE; a missing browser build, or anything of `also`
    ((path, what to do) pairs) missing, skips with exit code 77, as ctest is told."""
    if len(sys.argv) == 3:
        module_globals["SITE"], module_globals["NATIVE"] = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
        del sys.argv[1:]
    needs = [(os.path.join(module_globals["SITE"], "zanfara.wasm"),
              "the browser build is missing (cmake --preset web && cmake --build --preset web)"), *also]
    for path, missing in needs:
        if not os.path.exists(path):
            print("skipped: " + missing)
            sys.exit(77)
    unittest.main(module=module_globals["__name__"], verbosity=2)


def http_ok(url):
    try:
        with urllib.request.urlopen(url, timeout=2) as r:
            return 200 <= r.status < 300
    except OSError:
        return False


class Process:
    """A child in its own process group, stopped by its id (SIGTERM, then SIGKILL)."""

    def __init__(self, args, log_path, env=None, **kwargs):
        self.log = open(log_path, "wb")
        self.proc = subprocess.Popen(args, stdout=self.log, stderr=subprocess.STDOUT, env=env,
                                     start_new_session=True, **kwargs)

    def alive(self):
        return self.proc.poll() is None

    def stop(self):
        if self.proc.poll() is None:
            try:
                os.killpg(self.proc.pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
            try:
                self.proc.wait(timeout=10)
            except subprocess.TimeoutExpired:
                os.killpg(self.proc.pid, signal.SIGKILL)
                self.proc.wait()
        self.log.close()


class Stack:
    """The backend with its collector and nginx in front of the built page, on free ports; the
    room server's port when the caller runs one (nginx proxies /rooms/ to it)."""

    def __init__(self, site, native_build, workdir, backend_args=(), rooms_port=None):
        self.workdir = workdir
        self.processes = []
        backend_port, collector_port, self.port = free_port(), free_port(), free_port()
        server = os.path.join(native_build, "server", "backend", "zanfara-server")
        data = os.path.join(workdir, "data")
        os.makedirs(data, exist_ok=True)
        self.processes.append(Process([server, "--backend-port", str(backend_port), "--collector-port",
                                       str(collector_port), "--data-dir", data, *backend_args],
                                      os.path.join(workdir, "server.log")))
        env = dict(os.environ, ZANFARA_BACKEND_PORT=str(backend_port), ZANFARA_COLLECTOR_PORT=str(collector_port),
                   ZANFARA_ROOMS_PORT=str(rooms_port or free_port()))
        self.processes.append(Process([os.path.join(ROOT, "web", "nginx", "run"), os.path.join(workdir, "nginx"),
                                       site, str(self.port)], os.path.join(workdir, "nginx.log"), env=env))
        self.url = "http://127.0.0.1:%d/" % self.port
        try:
            wait_for(lambda: http_ok("http://127.0.0.1:%d/health" % backend_port), 20, "the backend")
            wait_for(lambda: http_ok(self.url + "index.html"), 20, "nginx")
        except BaseException:
            self.stop()  # what did start is stopped, by its process id
            raise

    def stop(self):
        for p in reversed(self.processes):
            p.stop()


class Browser:
    """Debian's Chromium, headless, on WebGL2 through SwiftShader, driven over a pipe."""

    def __init__(self, workdir, width=1280, height=720):
        chromium = os.environ.get("ZF_CHROMIUM", "/usr/bin/chromium")
        args = [chromium, "--headless=new", "--remote-debugging-pipe", "--user-data-dir=" + os.path.join(workdir, "profile"),
                "--no-first-run", "--no-default-browser-check", "--disable-background-networking",
                "--disable-component-update", "--disable-sync", "--disable-extensions",
                "--use-angle=swiftshader", "--enable-unsafe-swiftshader", "--ignore-gpu-blocklist",
                "--disable-background-timer-throttling", "--disable-renderer-backgrounding",
                "--disable-backgrounding-occluded-windows", "--window-size=%d,%d" % (width, height), "about:blank"]
        if os.geteuid() == 0:
            args.insert(1, "--no-sandbox")  # Chromium refuses to run as root with its sandbox
        to_browser_r, self.to_browser = os.pipe()
        self.from_browser, from_browser_w = os.pipe()
        # Chromium reads the protocol on fd 3 and writes it on fd 4.
        self.log = open(os.path.join(workdir, "chromium.log"), "wb")
        self.proc = subprocess.Popen(args, stdout=self.log, stderr=subprocess.STDOUT, start_new_session=True,
                                     pass_fds=(3, 4), preexec_fn=_dup_fds(to_browser_r, from_browser_w))
        os.close(to_browser_r)
        os.close(from_browser_w)
        self.buffer = b""
        self.next_id = 0
        self.events = []
        self.session = None

    def send(self, method, params=None, session=True, timeout=30):
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params or {}}
        if session and self.session:
            message["sessionId"] = self.session
        os.write(self.to_browser, json.dumps(message).encode() + b"\0")
        deadline = time.monotonic() + timeout
        while True:
            for m in self._read(deadline):
                if m.get("id") == self.next_id:
                    if "error" in m:
                        raise RuntimeError("%s: %s" % (method, m["error"]))
                    return m.get("result", {})
                self.events.append(m)

    def pump(self, seconds):
        """Reads the events that arrive within `seconds`."""
        deadline = time.monotonic() + seconds
        try:
            while True:
                self.events.extend(self._read(deadline))
        except TimeoutError:
            pass

    def _read(self, deadline):
        while b"\0" not in self.buffer:
            left = deadline - time.monotonic()
            if left <= 0:
                raise TimeoutError("no answer from Chromium")
            ready, _, _ = select.select([self.from_browser], [], [], left)
            if ready:
                chunk = os.read(self.from_browser, 1 << 20)
                if not chunk:
                    raise RuntimeError("Chromium closed the protocol pipe")
                self.buffer += chunk
        out = []
        while b"\0" in self.buffer:
            raw, self.buffer = self.buffer.split(b"\0", 1)
            out.append(json.loads(raw))
        return out

    def open_page(self):
        self.target = target = self.send("Target.createTarget", {"url": "about:blank"}, session=False)["targetId"]
        self.session = self.send("Target.attachToTarget", {"targetId": target, "flatten": True},
                                 session=False)["sessionId"]
        for domain in ("Page", "Runtime", "Log"):
            self.send(domain + ".enable")

    def evaluate(self, expression, timeout=30):
        r = self.send("Runtime.evaluate", {"expression": expression, "returnByValue": True, "awaitPromise": True},
                      timeout=timeout)
        if "exceptionDetails" in r:
            raise RuntimeError("page script failed: %s" % r["exceptionDetails"].get("text"))
        return r["result"].get("value")

    def screenshot(self, path):
        data = base64.b64decode(self.send("Page.captureScreenshot", {"format": "png"})["data"])
        with open(path, "wb") as f:
            f.write(data)
        return data

    def console_errors(self):
        """Errors the page reported: console errors, uncaught exceptions and the browser's log."""
        errors = []
        for e in self.events:
            method, params = e.get("method"), e.get("params", {})
            if method == "Runtime.consoleAPICalled" and params.get("type") in ("error", "assert"):
                errors.append(" ".join(str(a.get("value", a.get("description", ""))) for a in params.get("args", [])))
            elif method == "Runtime.exceptionThrown":
                errors.append(params["exceptionDetails"].get("exception", {}).get("description")
                              or params["exceptionDetails"].get("text"))
            elif method == "Log.entryAdded" and params["entry"].get("level") == "error":
                errors.append(params["entry"].get("text", "") + " " + params["entry"].get("url", ""))
        return errors

    def close(self):
        try:
            self.send("Browser.close", session=False, timeout=5)
        except (RuntimeError, TimeoutError, OSError):
            pass
        try:
            self.proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            os.killpg(self.proc.pid, signal.SIGKILL)
            self.proc.wait()
        os.close(self.to_browser)
        os.close(self.from_browser)
        self.log.close()


def _dup_fds(read_end, write_end):
    def child():
        os.dup2(read_end, 3)
        os.dup2(write_end, 4)
    return child


def decode_png(data):
    """(width, height, rows of RGB(A) bytes) of an 8-bit RGB or RGBA PNG, as Chromium writes them."""
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
    pos, idat, width = 8, b"", 0
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
            assert depth == 8 and colour in (2, 6), "unexpected PNG format"
            channels = 3 if colour == 2 else 4
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, prev = [], bytearray(stride)
    for y in range(height):
        f = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for x in range(stride):
            a = line[x - channels] if x >= channels else 0
            b = prev[x]
            c = prev[x - channels] if x >= channels else 0
            if f == 1:
                line[x] = (line[x] + a) & 255
            elif f == 2:
                line[x] = (line[x] + b) & 255
            elif f == 3:
                line[x] = (line[x] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[x] = (line[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(bytes(line))
        prev = line
    return width, height, channels, rows
