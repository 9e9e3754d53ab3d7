"use strict";
// The relay's mark, drawn as SVG: three woven strands around a ring.
window.WeaveLogo = Object.freeze({
  render(container) {
    const ns = "http://www.w3.org/2000/svg";
    const svg = document.createElementNS(ns, "svg");
    svg.setAttribute("viewBox", "0 0 64 64");
    svg.setAttribute("aria-hidden", "true");
    const ring = document.createElementNS(ns, "circle");
    ring.setAttribute("cx", "32");
    ring.setAttribute("cy", "32");
    ring.setAttribute("r", "27");
    ring.setAttribute("fill", "none");
    ring.setAttribute("stroke", "rgba(255,255,255,0.85)");
    ring.setAttribute("stroke-width", "3");
    svg.appendChild(ring);
    const strands = ["M12 40 C24 18, 40 46, 52 24", "M12 30 C24 48, 40 16, 52 34", "M18 50 C28 30, 36 34, 46 14"];
    const colours = ["#8ff3ff", "#f3a6ff", "#fff2a6"];
    strands.forEach((d, i) => {
      const path = document.createElementNS(ns, "path");
      path.setAttribute("d", d);
      path.setAttribute("fill", "none");
      path.setAttribute("stroke", colours[i]);
      path.setAttribute("stroke-width", "4");
      path.setAttribute("stroke-linecap", "round");
      svg.appendChild(path);
    });
    container.replaceChildren(svg);
  },
});
