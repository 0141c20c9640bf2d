// alert and confirm go to the native message box, which decides whether the page may show
// one. Neither can block the page, so alert returns at once and confirm returns a promise.
(function () {
  "use strict";
  var internals = window.__SHELL_INTERNALS__;
  var text = function (args) {
    return args.length === 0 ? "" : String(args[0]);
  };
  window.alert = function () {
    internals.invoke("plugin:dialog|message", { message: text(arguments) });
  };
  window.confirm = async function () {
    return internals.invoke("plugin:dialog|confirm", { message: text(arguments) });
  };
})();
