// Lets the page mark parts of itself as the window's title bar with the attribute
// data-shell-drag-region: a press there would drag the window, a double click toggles
// maximize. Controls inside a region keep working as controls.
(function () {
  "use strict";
  var ATTRIBUTE = "data-shell-drag-region";
  var CLICKABLE_TAGS = ["A", "BUTTON", "INPUT", "SELECT", "TEXTAREA", "LABEL", "SUMMARY"];
  var CLICKABLE_ROLES = ["button", "link", "menuitem", "tab", "checkbox", "radio", "switch", "option"];
  var PRIMARY_BUTTON = 0;
  var internals = window.__SHELL_INTERNALS__;
  // Where the first press of a double click went down; the toggle waits for its release.
  var doubleClickAt = null;

  function isClickable(element) {
    if (CLICKABLE_TAGS.indexOf(element.tagName) !== -1) return true;
    if (element.hasAttribute("contenteditable") && element.getAttribute("contenteditable") !== "false") return true;
    if (element.hasAttribute("tabindex") && element.getAttribute("tabindex") !== "-1") return true;
    var role = element.getAttribute("role");
    return role !== null && CLICKABLE_ROLES.indexOf(role) !== -1;
  }

  function inDragRegion(event) {
    var path = event.composedPath();
    var clicked = null;
    for (var i = 0; i < path.length; i++) {
      var element = path[i];
      if (!(element instanceof Element)) continue;
      if (clicked === null) clicked = element;
      if (!element.hasAttribute(ATTRIBUTE)) {
        if (isClickable(element)) return false;
        continue;
      }
      var value = element.getAttribute(ATTRIBUTE);
      if (value === "false") return false;
      if (value === "deep") return true;
      if (value === "" || value === "true") return element === clicked;
    }
    return false;
  }

  function invokeWindow(command) {
    // Refusals are expected (dragging is not granted): they are no page error.
    internals.invoke("plugin:window|" + command).catch(function () {});
  }

  document.addEventListener("mousedown", function (event) {
    if (event.button !== PRIMARY_BUTTON || (event.detail !== 1 && event.detail !== 2)) return;
    if (!inDragRegion(event)) return;
    if (event.detail === 2) {
      doubleClickAt = { x: event.clientX, y: event.clientY };
      return;
    }
    event.preventDefault();
    event.stopPropagation();
    invokeWindow("start_dragging");
  });

  document.addEventListener("mouseup", function (event) {
    if (event.button !== PRIMARY_BUTTON || event.detail !== 2) return;
    var pressed = doubleClickAt;
    doubleClickAt = null;
    if (pressed === null || pressed.x !== event.clientX || pressed.y !== event.clientY) return;
    if (!inDragRegion(event)) return;
    invokeWindow("internal_toggle_maximize");
  });
})();
