"use strict";
// A small readout of the renderer's frames, shown only when the address asks for it (debug=1).
window.WeaveDebugWindow = class {
  constructor(element, enabled) {
    this.element = element;
    this.enabled = enabled;
    element.hidden = !enabled;
    this.last = performance.now();
    this.lastFrames = 0;
  }

  update(frames, status) {
    if (!this.enabled) return;
    const now = performance.now();
    if (now - this.last < 500) return;
    const rate = ((frames - this.lastFrames) * 1000) / (now - this.last);
    this.last = now;
    this.lastFrames = frames;
    this.element.textContent = `frames ${frames}\nfps ${rate.toFixed(1)}\n${status}`;
  }
};
