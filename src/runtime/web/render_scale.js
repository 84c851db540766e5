// The page's render scale stands in for the device pixel ratio SDL reads when it sizes the
// canvas (SDL_WINDOW_ALLOW_HIGHDPI): the canvas gets the page's CSS size times this many
// pixels. web/site/boot.js chooses it (Module.renderScale, docs/web.md); without it, the
// browser's own ratio.
mergeInto(LibraryManager.library, {
  emscripten_get_device_pixel_ratio: function () {
    if (typeof Module.renderScale == "function") return Module.renderScale();
    return (typeof devicePixelRatio == "number" && devicePixelRatio) || 1.0;
  },
});
