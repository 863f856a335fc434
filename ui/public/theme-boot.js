// Applies the stored theme before the first paint, so the page never flashes
// in the wrong one. It must stay a plain script loaded ahead of the bundle:
// the content security policy forbids inline scripts.
(function () {
  var choice;
  try {
    choice = window.localStorage.getItem("theme");
  } catch {
    choice = null; // storage switched off: follow the system
  }
  if (choice !== "light" && choice !== "dark") {
    var dark = typeof window.matchMedia === "function" && window.matchMedia("(prefers-color-scheme: dark)").matches;
    choice = dark ? "dark" : "light";
  }
  var root = document.documentElement;
  root.classList.remove("light", "dark");
  root.classList.add(choice);
  root.style.colorScheme = choice;
})();
