// Outside links the user opens in a new window, by target or with Ctrl or Shift, go to
// the desktop's own applications. The listener bubbles, so a handler of the page that
// prevents the default keeps the link in the web view.
(function () {
  const OUTSIDE_PROTOCOLS = ["http:", "https:", "mailto:", "tel:"];

  window.addEventListener("click", function (event) {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
    const path = typeof event.composedPath === "function" ? event.composedPath() : [];
    const link = path.find(function (entry) {
      return entry instanceof Node && String(entry.nodeName).toUpperCase() === "A";
    });
    if (!link || !link.href) return;
    if (link.target !== "_blank" && !event.ctrlKey && !event.shiftKey) return;
    let url;
    try {
      url = new URL(link.href);
    } catch (error) {
      // An href that is no URL (an SVG link's animated value, say) stays with the web view.
      return;
    }
    if (!OUTSIDE_PROTOCOLS.includes(url.protocol)) return;
    event.preventDefault();
    window.__SHELL_INTERNALS__.invoke("plugin:opener|open_url", { url: url.toString() });
  });
})();
