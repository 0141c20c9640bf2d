// Printing goes through the native side, which decides whether the page may print.
(function () {
  "use strict";
  var internals = window.__SHELL_INTERNALS__;
  window.print = function () {
    return internals.invoke("plugin:webview|print");
  };
})();
