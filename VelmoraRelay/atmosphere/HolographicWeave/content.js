"use strict";
// The content layer: the headline taken from the text field and the switch that shows or hides it.
// Both react to the field's own events, so whoever changes them (the user or the host) is heard.
window.WeaveContent = class {
  constructor(doc) {
    this.doc = doc;
    this.field = doc.getElementById("source-text");
    this.toggle = doc.getElementById("show-content");
    this.headline = doc.getElementById("headline");
    this.presetMenu = doc.getElementById("text-preset");
    this.listeners = [];
    window.WeaveLogo.render(doc.getElementById("logo-mark"));
    for (const text of window.WeaveTextPresets) {
      const option = doc.createElement("option");
      option.value = text;
      option.textContent = text;
      this.presetMenu.appendChild(option);
    }
    this.doc.addEventListener("input", (event) => {
      if (event.target === this.field) this.setHeadline(this.field.value);
    });
    this.doc.addEventListener("change", (event) => {
      if (event.target === this.toggle) this.setShown(this.toggle.checked);
      if (event.target === this.presetMenu) {
        this.field.value = this.presetMenu.value;
        this.field.dispatchEvent(new Event("input", { bubbles: true }));
      }
    });
    this.setHeadline(this.field.value);
    this.setShown(this.toggle.checked);
  }

  get shown() {
    return this.doc.body.classList.contains("shows-content");
  }

  setHeadline(text) {
    this.headline.textContent = text;
    this.notify();
  }

  setShown(shown) {
    this.doc.body.classList.toggle("shows-content", Boolean(shown));
    this.notify();
  }

  onChange(listener) {
    this.listeners.push(listener);
  }

  notify() {
    for (const listener of this.listeners) listener();
  }
};
