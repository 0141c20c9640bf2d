// The page's side of a call: the callback registry and `invoke`, which turns one native
// command into one promise.
(function () {
  "use strict";
  var internals = window.__SHELL_INTERNALS__;
  // Taken now: page code that replaces these later must not be able to break the bridge.
  var NativePromise = window.Promise;
  var NativeMap = window.Map;
  var NativeUint32Array = window.Uint32Array;
  var encodeComponent = window.encodeURIComponent;
  var randomValues = window.crypto.getRandomValues.bind(window.crypto);
  var setIntervalNative = window.setInterval.bind(window);
  var clearIntervalNative = window.clearInterval.bind(window);

  function define(name, value) {
    Object.defineProperty(internals, name, { value: value, enumerable: true, writable: false, configurable: false });
  }

  var callbacks = new NativeMap();

  function convertFileSrc(filePath, protocol) {
    if (protocol === undefined) protocol = "asset";
    return protocol + "://localhost/" + encodeComponent(filePath);
  }

  function freshId() {
    var id;
    do {
      id = randomValues(new NativeUint32Array(1))[0];
    } while (callbacks.has(id));
    return id;
  }

  // Ids reach us as numbers from evaluated script and as text from headers.
  function keyOf(id) {
    return Number(id);
  }

  function transformCallback(callback, once) {
    var id = freshId();
    callbacks.set(id, function (data) {
      if (once) callbacks.delete(id);
      return callback && callback(data);
    });
    return id;
  }

  function unregisterCallback(id) {
    callbacks.delete(keyOf(id));
  }

  function runCallback(id, data) {
    var callback = callbacks.get(keyOf(id));
    if (!callback) {
      console.warn(
        "No callback is registered under the id " + id + ". This can happen when the page was reloaded " +
          "while a native operation was still running."
      );
      return;
    }
    callback(data);
  }

  // Calls made before `ipc` exists wait here and go out in order once it appears.
  var waitingCalls = [];
  var pollingForIpc = false;

  function whenIpcExists(send) {
    waitingCalls.push(send);
    if (pollingForIpc) return;
    pollingForIpc = true;
    var timer = setIntervalNative(function () {
      if (typeof internals.ipc !== "function") return;
      clearIntervalNative(timer);
      var calls = waitingCalls;
      waitingCalls = [];
      calls.forEach(function (call) {
        call();
      });
    }, 50);
  }

  function invoke(cmd, payload, options) {
    if (payload === undefined) payload = {};
    return new NativePromise(function (resolve, reject) {
      var callback = transformCallback(function (value) {
        resolve(value);
        unregisterCallback(error);
      }, true);
      var error = transformCallback(function (value) {
        reject(value);
        unregisterCallback(callback);
      }, true);
      var message = { cmd: cmd, callback: callback, error: error, payload: payload, options: options };

      function send() {
        try {
          internals.ipc(message);
        } catch (failure) {
          // A payload that cannot be encoded fails this call instead of leaving it pending.
          unregisterCallback(callback);
          unregisterCallback(error);
          reject(failure);
        }
      }

      if (typeof internals.ipc === "function") {
        send();
      } else {
        whenIpcExists(send);
      }
    });
  }

  define("convertFileSrc", convertFileSrc);
  define("transformCallback", transformCallback);
  define("unregisterCallback", unregisterCallback);
  define("runCallback", runCallback);
  define("callbacks", callbacks);
  define("invoke", invoke);
})();
