// The page's side of the game: fonts into the game's file system, the canvas and its render
// scale, the game's log on the console, sound started by the first touch, click or key
// (browsers keep audio suspended until a person acts on the page), and on a phone: no gesture
// of the browser's own, full screen held sideways from the first tap, and the screen kept
// awake while a match runs.
"use strict";
(function () {
  const status = document.getElementById("status");
  const canvas = document.getElementById("canvas");

  // The game's WebAssembly is compiled as it streams in, on the browser's own threads, from the
  // moment the page starts (the loader, zanfara.js, instantiates it with the game's imports).
  // Creating the WebGL2 context here too, while it compiles, was tried: under load it made the
  // first frame later (the context's creation holds the page and competes for the CPU).
  const wasmFile = "zanfara.wasm";
  const compiled =
    typeof WebAssembly.compileStreaming == "function"
      ? WebAssembly.compileStreaming(fetch(wasmFile, {credentials: "same-origin"}))
      : fetch(wasmFile, {credentials: "same-origin"})
          .then((r) => r.arrayBuffer())
          .then((bytes) => WebAssembly.compile(bytes));

  // Canvas pixels per CSS pixel: the device's ratio, but no more than kMaxRenderScale and no
  // more than kPixelBudget pixels in all (a phone's GPU fills a 3x screen's 3 million pixels
  // far slower than its 1.2 million at 1.9x, and the game's lines stay sharp), and never
  // below one canvas pixel per CSS pixel. ?scale=N asks for N (the figures compare them).
  const kMaxRenderScale = 2;
  const kPixelBudget = 1.2e6;
  const askedScale = parseFloat(new URLSearchParams(location.search).get("scale") || "");
  const renderScale = () => {
    const ratio = window.devicePixelRatio || 1;
    if (askedScale > 0) return askedScale;
    const area = Math.max(1, window.innerWidth * window.innerHeight);
    return Math.min(ratio, Math.max(1, Math.min(kMaxRenderScale, Math.sqrt(kPixelBudget / area))));
  };

  // A touch screen: the rotate prompt may show (index.html), the first tap asks for full screen.
  const touchScreen = navigator.maxTouchPoints > 0 || "ontouchstart" in window;
  if (touchScreen) document.documentElement.classList.add("touch");

  // The browser's own gestures would steal the game's: scrolling, pinching, double-tap zoom,
  // the long-press menu, selecting text. The canvas's touches are the game's (SDL takes them).
  const stop = (e) => e.preventDefault();
  document.addEventListener("touchmove", stop, {passive: false});
  for (const type of ["gesturestart", "gesturechange", "dblclick", "contextmenu", "selectstart"])
    document.addEventListener(type, stop, {passive: false});

  // Full screen, held sideways, where the browser allows it: asked at the first tap (browsers
  // grant both only in answer to a gesture), after the game's turn for that tap; a tap that
  // opened a tab has spent its gesture on it, and the next one asks. A refusal is said once on
  // the console.
  const page = (window.zanfaraPage = {fullscreen: "not asked", wakeLock: "none", matchRunning: false, openedTabs: []});

  // An invite link (/invite/CODE, served invite.html): the game joins the code once its menu is
  // up. The address becomes the page's own, so a reload does not join again.
  const invite = location.pathname.match(/^((?:\/[^/]+)*\/)invite\/([A-Za-z0-9]{1,16})$/);
  page.inviteCode = invite ? invite[2] : "";
  if (invite) history.replaceState(null, "", invite[1] + location.search);

  // Sharing a room's link: the share sheet where the browser has one, else the clipboard
  // (both need the tap that asked, which the game's frame still is). The outcome is kept in
  // page.shared for the test.
  page.share = (link) => {
    const copy = () => {
      if (!navigator.clipboard || !navigator.clipboard.writeText) {
        page.shared = {via: "none", link: link};
        console.log("No share sheet and no clipboard here: " + link);
        return;
      }
      navigator.clipboard.writeText(link).then(
        () => (page.shared = {via: "clipboard", link: link}),
        (e) => {
          page.shared = {via: "none", link: link, error: e.name};
          console.log("The clipboard refused the invite link: " + e.message);
        }
      );
    };
    if (navigator.share) {
      navigator.share({title: "zanfara", text: "Join my zanfara room", url: link}).then(
        () => (page.shared = {via: "share", link: link}),
        // Closed by the player: nothing more; refused (no gesture, not allowed): the clipboard.
        (e) => (e.name === "AbortError" ? (page.shared = {via: "share cancelled", link: link}) : copy())
      );
    } else {
      copy();
    }
  };
  const goFullscreen = () => {
    if (page.openedTabs.some((t) => t.gesture === gestureCount)) return;
    window.removeEventListener("touchend", goFullscreen);
    const root = document.documentElement;
    if (!root.requestFullscreen || !document.fullscreenEnabled) {
      page.fullscreen = "not offered";
      return;
    }
    root
      .requestFullscreen({navigationUI: "hide"})
      .then(() => {
        page.fullscreen = "on";
        const o = screen.orientation;
        return o && o.lock ? o.lock("landscape").then(() => (page.fullscreen = "on, landscape")) : null;
      })
      .catch((e) => {
        page.fullscreen += " (" + e.name + ")";
        console.log("Full screen or the landscape lock was refused: " + e.message);
      });
  };

  // The screen stays awake while a match runs (the game says when one starts and ends). The
  // browser drops the lock when the page is hidden; it is taken again on coming back.
  let lock = null;
  const holdWakeLock = () => {
    if (lock || !page.matchRunning || document.hidden) return;
    if (!navigator.wakeLock) {
      page.wakeLock = "not offered";
      return;
    }
    page.wakeLock = "asked";
    navigator.wakeLock.request("screen").then(
      (l) => {
        lock = l;
        page.wakeLock = "held";
        l.addEventListener("release", () => {
          lock = null;
          page.wakeLock = "released";
        });
        if (!page.matchRunning) l.release();
      },
      (e) => {
        page.wakeLock = "refused (" + e.name + ")";
        console.log("The screen wake lock was refused: " + e.message);
      }
    );
  };
  const onMatchRunning = (running) => {
    page.matchRunning = running;
    if (running) holdWakeLock();
    else if (lock) lock.release();
  };
  document.addEventListener("visibilitychange", holdWakeLock);

  // The phone's keyboard opens for a focused input only, and only in a tap's own handler: a tap
  // that lands on one of the game's text fields focuses the hidden input at once, and the input
  // follows the game's field from then on (its text in, each edit out through the field's
  // rules: its letter limit, line breaks as spaces). Its keys are kept from the game's own
  // keyboard handling, which would type them a second time.
  const keyboard = document.getElementById("keyboard");
  const game = (name, type, argTypes, args) => (Module.calledRun ? Module.ccall(name, type, argTypes, args) : null);
  canvas.addEventListener(
    "touchend",
    (e) => {
      const t = e.changedTouches[0];
      if (!t || !Module.calledRun) return;
      const r = canvas.getBoundingClientRect();
      const x = ((t.clientX - r.left) * canvas.width) / r.width;
      const y = ((r.bottom - t.clientY) * canvas.height) / r.height;
      if (game("zf_page_text_field_at", "number", ["number", "number"], [x, y])) keyboard.focus({preventScroll: true});
    },
    {capture: true, passive: true}
  );
  const onTextField = (focused, text) => {
    if (!focused) {
      if (document.activeElement === keyboard) keyboard.blur();
      return;
    }
    keyboard.value = text;
    if (document.activeElement !== keyboard) keyboard.focus({preventScroll: true});
  };
  keyboard.addEventListener("input", () => {
    const taken = game("zf_page_set_text", "string", ["string"], [keyboard.value]);
    if (taken !== null && taken !== keyboard.value) keyboard.value = taken;
  });
  for (const type of ["keydown", "keypress", "keyup"])
    keyboard.addEventListener(type, (e) => {
      e.stopPropagation();
      if (type === "keydown" && e.key === "Enter") {
        e.preventDefault();
        keyboard.blur();
      }
    });
  // Enter, Done, or the keyboard put away: the field's editing ends.
  keyboard.addEventListener("blur", () => game("zf_page_end_edit", null, [], []));
  for (const type of ["selectstart", "contextmenu"]) keyboard.addEventListener(type, (e) => e.stopPropagation());

  // A page may open a new tab (a store page the game opens) only in a gesture's own handler:
  // at the end of each tap or click the game runs a turn at once, after SDL's handlers have
  // queued the event, so the control it releases acts inside the handler.
  let gestureCount = 0;
  const gestureTurn = () => {
    if (!Module.calledRun) return;
    page.inGesture = ++gestureCount;
    try {
      Module.ccall("zf_page_gesture_turn", null, [], []);
    } finally {
      page.inGesture = 0;
    }
  };
  for (const type of ["touchend", "mouseup"]) window.addEventListener(type, gestureTurn);
  if (touchScreen) window.addEventListener("touchend", goFullscreen);

  // The service worker (web/sw.js.in) keeps this build's files for playing offline. A new
  // build found on the server waits until the player takes the offer to reload; the page then
  // reloads on the new worker's files, never a mix of two builds. Browsers give service workers
  // to secure pages only (https, or http on this machine's loopback).
  page.serviceWorker = "none";
  if ("serviceWorker" in navigator && window.isSecureContext) {
    const box = document.getElementById("update");
    let controlled = !!navigator.serviceWorker.controller;
    navigator.serviceWorker.addEventListener("controllerchange", () => {
      if (controlled) location.reload();  // the player took the offer: the new build's files
      controlled = true;  // the first install took this page
    });
    const offer = (worker) => {
      page.update = "offered";
      box.hidden = false;
      box.querySelector("button").onclick = () => {
        page.update = "taken";
        worker.postMessage({type: "take-over"});
      };
    };
    navigator.serviceWorker.register("sw.js").then(
      (registration) => {
        page.serviceWorker = "registered";
        page.checkForUpdate = () => registration.update();
        if (registration.waiting && navigator.serviceWorker.controller) offer(registration.waiting);
        registration.addEventListener("updatefound", () => {
          const worker = registration.installing;
          worker.addEventListener("statechange", () => {
            if (worker.state === "installed" && navigator.serviceWorker.controller) offer(worker);
          });
        });
        // Coming back to the page is when a phone's player would find a new build.
        document.addEventListener("visibilitychange", () => {
          if (!document.hidden) registration.update().catch(() => {});
        });
      },
      (e) => {
        page.serviceWorker = "refused";
        console.log("The service worker could not be registered: " + e.message);
      }
    );
  }
  canvas.addEventListener("webglcontextlost", (e) => {
    e.preventDefault();
    status.textContent = "The graphics context was lost; reload the page to play on.";
    status.classList.remove("gone");
  });

  // Every audio context the game opens (OpenAL on Web Audio) is resumed by the first gesture.
  const contexts = (window.zanfaraAudioContexts = []);
  const Base = window.AudioContext || window.webkitAudioContext;
  if (Base) {
    const Tracked = class extends Base {
      constructor(...args) {
        super(...args);
        contexts.push(this);
      }
    };
    window.AudioContext = Tracked;
    window.webkitAudioContext = Tracked;
  }
  const resume = () => {
    for (const c of contexts) if (c.state === "suspended") c.resume();
  };
  for (const type of ["pointerdown", "touchstart", "keydown", "mousedown"])
    window.addEventListener(type, resume, {capture: true, passive: true});

  const fontNames = ["DejaVuSans.ttf", "DejaVuSans-Bold.ttf"];
  const fonts = Promise.all(
    fontNames.map((name) =>
      fetch("fonts/" + name).then((r) => {
        if (!r.ok) throw new Error("font " + name + ": HTTP " + r.status);
        return r.arrayBuffer();
      })
    )
  );

  // The closet's thumbnails, drawn at build time, go where the game looks for them (it draws
  // the missing ones itself).
  const thumbnailFolder = "/cache/zanfara/thumbnails/";
  const thumbnails = fetch("thumbnails/index.json")
    .then((r) => (r.ok ? r.json() : []))
    .then((names) =>
      Promise.all(
        names.map((name) =>
          fetch("thumbnails/" + name)
            .then((r) => (r.ok ? r.arrayBuffer() : null))
            .then((b) => [name, b])
        )
      )
    )
    .catch(() => []);

  // The game's log: its error lines are console errors, the rest ordinary lines.
  const line = (text) => {
    if (/\[(error|critical)\]/.test(text)) console.error(text);
    else if (/\[warning\]/.test(text)) console.warn(text);
    else console.log(text);
  };

  window.Module = {
    canvas,
    // The module compiled above, instantiated with the game's imports.
    instantiateWasm: (imports, receive) => {
      compiled
        .then((module) => WebAssembly.instantiate(module, imports).then((instance) => receive(instance, module)))
        .catch((e) => {
          status.textContent = "The game could not be loaded: " + e.message;
          status.classList.remove("gone");
          console.error("The game's WebAssembly could not be compiled: " + e.message);
        });
      return {};
    },
    renderScale,
    onMatchRunning,
    onTextField,
    print: line,
    printErr: line,
    preRun: [
      () => {
        Module.addRunDependency("thumbnails");
        thumbnails.then((files) => {
          let path = "";
          for (const part of thumbnailFolder.split("/").filter(Boolean)) {
            path += "/" + part;
            try {
              Module.FS.mkdir(path);
            } catch (e) {
              // already there
            }
          }
          for (const [name, buffer] of files)
            if (buffer) Module.FS.writeFile(thumbnailFolder + name, new Uint8Array(buffer));
          Module.removeRunDependency("thumbnails");
        });
        Module.addRunDependency("fonts");
        fonts.then(
          (buffers) => {
            Module.FS.mkdir("/fonts");
            buffers.forEach((b, i) => Module.FS.writeFile("/fonts/" + fontNames[i], new Uint8Array(b)));
            Module.removeRunDependency("fonts");
          },
          (error) => {
            console.error("The game's fonts could not be loaded: " + error.message);
            Module.removeRunDependency("fonts");
          }
        );
      },
    ],
    onRuntimeInitialized: () => status.classList.add("gone"),
    onAbort: (what) => {
      status.textContent = "The game stopped: " + what;
      status.classList.remove("gone");
    },
  };
})();
