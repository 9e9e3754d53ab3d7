"use strict";
// Headlines the page offers in its own controls; the application writes its own.
window.WeaveTextPresets = Object.freeze([
  "Made for the work ahead",
  "Every agent, one picture",
  "Quiet until it matters",
]);
