// The page's side of the game: fonts into the game's file system, the canvas, the game's log on
// the console, and sound started by the first touch, click or key (browsers keep audio
// suspended until a person acts on the page).
"use strict";
(function () {
  const status = document.getElementById("status");
  const canvas = document.getElementById("canvas");
  canvas.addEventListener("contextmenu", (e) => e.preventDefault());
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
