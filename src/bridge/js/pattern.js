// The page talks to the shell directly ("brownfield"); no isolation frame sits between.
(function () {
  "use strict";
  function deepFreeze(value) {
    Object.getOwnPropertyNames(value).forEach(function (name) {
      var member = value[name];
      if (member !== null && typeof member === "object") deepFreeze(member);
    });
    return Object.freeze(value);
  }

  Object.defineProperty(window.__SHELL_INTERNALS__, "__SHELL_PATTERN__", {
    value: deepFreeze({ pattern: "brownfield" }),
    enumerable: true,
    writable: false,
    configurable: false,
  });
})();
