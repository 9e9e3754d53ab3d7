"use strict";
// Starts the weave: reads the address ("embed" hides the page's own controls, "still" draws a
// frozen frame, "debug" shows the frame readout), sets up the content layer and the renderer, and
// offers `weaveLab.snapshot()`: how many frames were drawn and whether the content shows.
(() => {
  const query = new URLSearchParams(window.location.search);
  const embedded = query.get("embed") === "1";
  const still = query.get("still") === "1";
  const body = document.body;
  body.classList.toggle("embedded", embedded);

  const status = document.getElementById("renderer-status");
  const content = new window.WeaveContent(document);
  const debug = new window.WeaveDebugWindow(document.getElementById("debug-window"), query.get("debug") === "1");
  const presetMenu = document.getElementById("foil-preset");
  for (const preset of window.WeavePresets.foil) {
    const option = document.createElement("option");
    option.value = preset.id;
    option.textContent = preset.title;
    presetMenu.appendChild(option);
  }

  const state = { frames: 0, visible: true, renderer: null, preset: window.WeavePresets.foil[0], frameRequested: false };
  const stillTime = 12.0;

  Object.defineProperty(window, "weaveLab", {
    value: Object.freeze({
      snapshot: () => ({ frames: state.frames, content: content.shown }),
    }),
  });

  const layout = () => window.WeaveLayout.apply(document.documentElement, window.WeaveLayout.compute(window.innerWidth, window.innerHeight));

  const drawFrame = (now) => {
    state.frameRequested = false;
    if (!state.renderer) return;
    state.renderer.draw(still ? stillTime : now / 1000, state.preset);
    state.frames += 1;
    body.dataset.frames = String(state.frames);
    debug.update(state.frames, status.textContent);
    if (!still && state.visible) requestFrame();
  };

  const requestFrame = () => {
    if (state.frameRequested) return;
    state.frameRequested = true;
    window.requestAnimationFrame(drawFrame);
  };

  // A still weave draws again only when what it shows changed.
  content.onChange(() => {
    if (state.renderer) requestFrame();
  });
  presetMenu.addEventListener("change", () => {
    state.preset = window.WeavePresets.byId(presetMenu.value);
    requestFrame();
  });
  window.addEventListener("resize", () => {
    layout();
    requestFrame();
  });
  window.addEventListener("message", (event) => {
    if (event.origin !== window.location.origin) return;
    const message = event.data;
    if (!message || message.type !== "holographic-weave-visibility" || typeof message.visible !== "boolean") return;
    state.visible = message.visible;
    body.dataset.visible = String(message.visible);
    if (state.visible) requestFrame();
  });

  layout();
  window.WeaveRenderer.create(document.getElementById("weave"))
    .then((renderer) => {
      state.renderer = renderer;
      body.dataset.renderer = "webgl";
      status.textContent = still ? "Still weave drawn with WebGL" : "Weave drawn with WebGL";
      requestFrame();
    })
    .catch((error) => {
      body.dataset.renderer = "fallback";
      status.textContent = "Fallback: " + (error && error.message ? error.message : String(error));
    });
})();
