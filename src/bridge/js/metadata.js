// Which window and web view this page lives in; the labels are filled in per web view.
(function () {
  "use strict";
  Object.defineProperty(window.__SHELL_INTERNALS__, "metadata", {
    value: {
      currentWindow: { label: __LOMIS_WINDOW_LABEL__ },
      currentWebview: { label: __LOMIS_WEBVIEW_LABEL__ },
    },
    enumerable: true,
    writable: false,
    configurable: false,
  });
})();
