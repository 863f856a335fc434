document.getElementById("handled").addEventListener("click", (event) => event.preventDefault());
document.getElementById("open").addEventListener("click", () => {
  window.open("https://example.test/opened", "_blank");
});
// A script's own click and submission, made inside a user's click on
// another button and again with no user action at all.
const scripted = () => {
  document.getElementById("scripted").click();
  document.getElementById("scripted").dispatchEvent(new MouseEvent("click", { bubbles: true, cancelable: true }));
  document.getElementById("form").submit();
};
document.getElementById("script-click").addEventListener("click", scripted);
window.addEventListener("load", scripted);
