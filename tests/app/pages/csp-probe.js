// Records what the page's security policy let run: this file (same origin)
// must run; the inline script and eval must not.
let evalRan = false;
try {
  eval("evalRan = true");
} catch {
  evalRan = false;
}
document.body.dataset.inline = String(window.inlineScriptRan === true);
document.body.dataset.eval = String(evalRan);
document.body.dataset.external = "true";
