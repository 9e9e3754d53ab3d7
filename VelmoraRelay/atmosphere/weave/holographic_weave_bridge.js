  // The rest of the page bridge (the lines above it, written by the program, declare the headline
  // and the content choice). It writes the headline into the page's text field, sets the page's
  // content switch, waits until the renderer has drawn a new frame that way (or has fallen back)
  // and then reports once to the program. `velmoraHolographicHost.setContent` changes the choice
  // later; each change is reported again.
  let configured = false;
  let baselineFrames = 0;
  let reported = false;

  // The program hears the page through the web channel object "holographicStatus"; the channel
  // is opened once, on the first report.
  let channel = null;
  const post = (status) => {
    const transport = window.qt && window.qt.webChannelTransport;
    if (!transport || typeof window.QWebChannel !== "function") return;
    if (!channel) channel = new Promise((resolve) => new window.QWebChannel(transport, resolve));
    channel.then((opened) => {
      const port = opened.objects.holographicStatus;
      if (port) port.postMessage(status);
    });
  };

  const snapshot = () => window.weaveLab?.snapshot?.();

  const apply = () => {
    const current = snapshot();
    const toggle = document.getElementById("show-content");
    const field = document.getElementById("source-text");
    if (!current || !toggle || !field) return false;
    baselineFrames = current.frames;
    field.value = headline;
    field.dispatchEvent(new Event("input", { bubbles: true }));
    toggle.checked = desiredContent;
    toggle.dispatchEvent(new Event("change", { bubbles: true }));
    configured = snapshot()?.content === desiredContent;
    return configured;
  };

  const report = () => {
    if (!configured) {
      apply();
      return;
    }
    const current = snapshot();
    const statusElement = document.getElementById("renderer-status");
    const status = statusElement ? statusElement.textContent : "";
    const failed = document.body?.dataset.renderer === "fallback";
    if (!failed && !(current && current.content === desiredContent && current.frames > baselineFrames)) return;
    if (reported) return;
    reported = true;
    const field = document.getElementById("source-text");
    post({
      ready: !failed,
      status: status,
      content: current?.content,
      headline: field?.value,
      frames: current?.frames,
    });
    observer.disconnect();
  };

  const observer = new MutationObserver(report);
  const observe = () =>
    observer.observe(document.documentElement, { subtree: true, childList: true, characterData: true, attributes: true });

  Object.defineProperty(window, "velmoraHolographicHost", {
    value: Object.freeze({
      setContent(value) {
        if (typeof value !== "boolean" || value === desiredContent) return;
        desiredContent = value;
        configured = false;
        reported = false;
        observe();
        apply();
      },
    }),
    writable: false,
    enumerable: false,
    configurable: false,
  });

  observe();
  report();
