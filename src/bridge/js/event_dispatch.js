// The shell delivers an event by calling this with the record and the ids of the
// listeners in this page that must receive it.
(function () {
  "use strict";
  var internals = window.__SHELL_INTERNALS__;

  function dispatch(eventData, ids) {
    var store = window.__internal_unstable_listeners_object_id__;
    var listeners = store && store[eventData.event];
    if (!listeners) return;
    ids.forEach(function (id) {
      var entry = listeners[id];
      if (!entry) return;
      // Each handler gets a record of its own: one that keeps it past the call still sees its own id.
      var record = Object.assign({}, eventData, { id: id });
      try {
        internals.runCallback(entry.handlerId, record);
      } catch (error) {
        // One failing handler must not keep the event from the others.
        console.error(error);
      }
    });
  }

  Object.defineProperty(window, "__internal_unstable_listeners_function_id__", {
    value: dispatch,
    enumerable: true,
    writable: false,
    configurable: false,
  });
})();
