(function () {
  var style = document.createElement("style");
  style.textContent =
    "*, *::before, *::after { -webkit-font-smoothing: antialiased; -moz-osx-font-smoothing: grayscale; text-rendering: optimizeLegibility; }";
  (document.head || document.documentElement).appendChild(style);
})();
