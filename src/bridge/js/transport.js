// Sends one invoke message to the shell. The custom "ipc" scheme is the normal path: it
// carries raw bytes and large JSON bodies as they are. Once it has failed in this page,
// every call goes through the web view's message channel instead.
(function () {
  "use strict";
  var internals = window.__SHELL_INTERNALS__;
  var INVOKE_KEY = __LOMIS_INVOKE_KEY__;
  // Every platform this shell runs on reaches it through the same two paths, so nothing
  // below depends on these yet; they are part of what the shell hands every page.
  var OS_NAME = __LOMIS_OS_NAME__;
  var CHANNEL_FETCH_COMMAND = __LOMIS_CHANNEL_FETCH_COMMAND__;
  var TO_IPC_KEY = "__SHELL_TO_IPC_KEY__";
  var RESERVED_HEADERS = ["Content-Type", "Shell-Callback", "Shell-Error", "Shell-Invoke-Key"];

  // Taken now: page code that replaces these later must not be able to break the bridge.
  var nativeFetch = window.fetch;
  var stringify = JSON.stringify;
  var NativeMap = window.Map;
  var NativeHeaders = window.Headers;
  var NativeArrayBuffer = window.ArrayBuffer;
  var NativeUint8Array = window.Uint8Array;
  var isView = NativeArrayBuffer.isView;
  var isArray = Array.isArray;
  var fromEntries = Object.fromEntries;

  var customSchemeFailed = false;

  function isRawBytes(payload) {
    return payload instanceof NativeArrayBuffer || isView(payload) || isArray(payload);
  }

  // Only ArrayBuffers and Uint8Arrays reach the scheme handler: other bodies have crashed it.
  function bytesOf(payload) {
    if (payload instanceof NativeArrayBuffer) return new NativeUint8Array(payload);
    if (isView(payload)) return new NativeUint8Array(payload.buffer, payload.byteOffset, payload.byteLength);
    return NativeUint8Array.from(payload);
  }

  function replacer(key, value) {
    if (value instanceof NativeMap) return fromEntries(value);
    if (value instanceof NativeUint8Array) return Array.from(value);
    if (value instanceof NativeArrayBuffer) return Array.from(new NativeUint8Array(value));
    if (value !== null && typeof value === "object" && TO_IPC_KEY in value) return value[TO_IPC_KEY]();
    return value;
  }

  function headerPairs(headers) {
    if (!headers) return [];
    if (headers instanceof NativeMap || (NativeHeaders && headers instanceof NativeHeaders)) {
      return Array.from(headers.entries());
    }
    return Object.keys(headers).map(function (name) {
      return [name, headers[name]];
    });
  }

  function plainHeaders(headers) {
    var plain = {};
    headerPairs(headers).forEach(function (pair) {
      plain[pair[0]] = String(pair[1]);
    });
    return plain;
  }

  function isReserved(name) {
    var lower = String(name).toLowerCase();
    return RESERVED_HEADERS.some(function (reserved) {
      return reserved.toLowerCase() === lower;
    });
  }

  function schemeHeaders(message, contentType) {
    var headers = {};
    headerPairs(message.options && message.options.headers).forEach(function (pair) {
      if (!isReserved(pair[0])) headers[pair[0]] = String(pair[1]);
    });
    headers["Content-Type"] = contentType;
    headers["Shell-Callback"] = String(message.callback);
    headers["Shell-Error"] = String(message.error);
    headers["Shell-Invoke-Key"] = INVOKE_KEY;
    return headers;
  }

  function readBody(response) {
    var contentType = (response.headers.get("content-type") || "").split(",")[0].trim();
    if (contentType === "application/json") return response.json();
    if (contentType === "text/plain") return response.text();
    return response.arrayBuffer();
  }

  function deliverAnswer(message, response) {
    var target = response.headers.get("Shell-Response") === "ok" ? message.callback : message.error;
    readBody(response).then(
      function (value) {
        internals.runCallback(target, value);
      },
      function (failure) {
        // The command ran; resending it would run it twice. Fail the call instead.
        internals.runCallback(message.error, failure);
      }
    );
  }

  function sendByMessage(message) {
    var options = Object.assign({}, message.options, { customProtocolIpcBlocked: customSchemeFailed });
    if (options.headers) options.headers = plainHeaders(options.headers);
    var payload = isRawBytes(message.payload) ? bytesOf(message.payload) : message.payload;
    var text = stringify(
      {
        cmd: message.cmd,
        callback: message.callback,
        error: message.error,
        options: options,
        payload: payload,
        __SHELL_INVOKE_KEY__: INVOKE_KEY,
      },
      replacer
    );
    window.ipc.postMessage(text);
  }

  function sendByScheme(message) {
    var raw = isRawBytes(message.payload);
    var body = raw ? bytesOf(message.payload) : stringify(message.payload, replacer);
    var contentType = raw ? "application/octet-stream" : "application/json";
    var request = {
      method: "POST",
      body: body,
      headers: schemeHeaders(message, contentType),
    };
    nativeFetch.call(window, internals.convertFileSrc(message.cmd, "ipc"), request).then(
      function (response) {
        deliverAnswer(message, response);
      },
      function (failure) {
        console.warn(
          "The ipc custom-scheme transport failed; the message transport is used from now on.",
          failure
        );
        customSchemeFailed = true;
        try {
          sendByMessage(message);
        } catch (error) {
          internals.runCallback(message.error, error);
        }
      }
    );
  }

  function postMessage(message) {
    if (customSchemeFailed) {
      sendByMessage(message);
    } else {
      sendByScheme(message);
    }
  }

  Object.defineProperty(internals, "postMessage", {
    value: postMessage,
    enumerable: true,
    writable: false,
    configurable: false,
  });
})();
