// A frame inside the page tries the bridge on its own document; only the
// top frame has the relay, so no answer may come.
function tryBridge() {
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.tessera;
  document.body.dataset.handlerVisible = String(Boolean(handler));
  document.addEventListener("tessera-bridge-response", () => {
    document.body.dataset.answered = "true";
  });
  document.dispatchEvent(new CustomEvent("tessera-bridge-request", {
    detail: JSON.stringify({ id: 1, cmd: "get_app_version", args: {} }),
  }));
  document.body.dataset.asked = "true";
}
tryBridge();
