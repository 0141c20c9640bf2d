(function () {
  function sync() {
    var internals = window.__SHELL_INTERNALS__;
    if (!internals) return;
    var promise = internals.invoke("set_window_title", { title: document.title || "LOMIS" });
    if (promise && typeof promise.catch === "function") promise.catch(function () {});
  }

  function observe(title) {
    new MutationObserver(sync).observe(title, { childList: true });
    sync();
  }

  var title = document.querySelector("title");
  if (title) {
    observe(title);
    return;
  }
  var watcher = new MutationObserver(function () {
    var found = document.querySelector("title");
    if (!found) return;
    watcher.disconnect();
    observe(found);
  });
  watcher.observe(document.documentElement, { childList: true, subtree: true });
})();
