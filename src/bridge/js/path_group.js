// The path group's constants, for page code that builds paths itself.
(function () {
  "use strict";
  Object.defineProperty(window.__SHELL_INTERNALS__.plugins, "path", {
    value: { sep: "/", delimiter: ":" },
    enumerable: true,
    writable: false,
    configurable: false,
  });
})();
