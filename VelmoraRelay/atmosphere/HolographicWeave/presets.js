"use strict";
// Foil presets: the colours the foil's palette image is tinted with and how the weave moves.
window.WeavePresets = Object.freeze({
  foil: Object.freeze([
    Object.freeze({ id: "original", title: "Original foil", tint: [1.0, 1.0, 1.0], speed: 1.0, density: 9.0, sheen: 0.85 }),
    Object.freeze({ id: "glacier", title: "Glacier", tint: [0.78, 0.95, 1.08], speed: 0.7, density: 7.0, sheen: 0.75 }),
    Object.freeze({ id: "ember", title: "Ember", tint: [1.12, 0.86, 0.74], speed: 1.2, density: 11.0, sheen: 0.9 }),
  ]),
  byId(id) {
    return this.foil.find((preset) => preset.id === id) || this.foil[0];
  },
});
