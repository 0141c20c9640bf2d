// `ipc` hands every invoke message to the transport that suits the configured pattern.
(function () {
  "use strict";
  var internals = window.__SHELL_INTERNALS__;

  function ipc(message) {
    var pattern = internals.__SHELL_PATTERN__.pattern;
    if (pattern === "brownfield") {
      internals.postMessage(message);
      return;
    }
    console.error("The bridge pattern " + JSON.stringify(pattern) + " is not known; the call was not sent.");
  }

  Object.defineProperty(internals, "ipc", {
    value: Object.freeze(ipc),
    enumerable: true,
    writable: false,
    configurable: false,
  });
})();
