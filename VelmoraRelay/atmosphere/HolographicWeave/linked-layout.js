"use strict";
// Places the content layer relative to the viewport: the headline grows with the shorter side and
// keeps clear of the edges, and the logo follows the headline's size.
window.WeaveLayout = Object.freeze({
  compute(width, height) {
    const shorter = Math.max(1, Math.min(width, height));
    const headline = Math.round(Math.min(96, Math.max(22, shorter * 0.085)));
    return {
      headlineSize: headline,
      logoSize: Math.round(headline * 1.15),
      left: Math.round(Math.max(16, width * 0.07)),
      bottom: Math.round(Math.max(16, height * 0.11)),
      width: Math.round(Math.max(200, width * 0.62)),
    };
  },
  apply(root, layout) {
    root.style.setProperty("--headline-size", layout.headlineSize + "px");
    root.style.setProperty("--logo-size", layout.logoSize + "px");
    root.style.setProperty("--content-left", layout.left + "px");
    root.style.setProperty("--content-bottom", layout.bottom + "px");
    root.style.setProperty("--content-width", layout.width + "px");
  },
});
