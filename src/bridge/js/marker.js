// First of the bridge scripts: tells the page it runs inside the desktop shell and
// creates the bridge object that the later scripts fill in.
(function () {
  "use strict";
  // Non-writable and non-configurable, so page code cannot swap out the bridge.
  function define(target, name, value) {
    Object.defineProperty(target, name, { value: value, enumerable: true, writable: false, configurable: false });
  }

  define(window, "isShell", true);
  if (!window.__SHELL_INTERNALS__) {
    var internals = {};
    define(internals, "plugins", {});
    define(window, "__SHELL_INTERNALS__", internals);
  }
})();
