// Lets the page's unlisten drop the handler of a listener the shell is about to forget.
(function () {
  "use strict";
  var internals = window.__SHELL_INTERNALS__;

  function unregisterListener(event, eventId) {
    var store = window.__internal_unstable_listeners_object_id__;
    var listeners = store && store[event];
    if (!listeners || !listeners[eventId]) return;
    internals.unregisterCallback(listeners[eventId].handlerId);
    // An emit already on its way would otherwise reach the removed handler and warn.
    delete listeners[eventId];
  }

  Object.defineProperty(window, "__SHELL_EVENT_PLUGIN_INTERNALS__", {
    value: { unregisterListener: unregisterListener },
    enumerable: true,
    writable: false,
    configurable: false,
  });
})();
