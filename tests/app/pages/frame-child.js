// A frame inside the page tries the bridge on its own document; only the
// top frame has the relay, so no answer may come, not even to the opening of
// a sealed channel, the one request that travels in the clear.
async function tryBridge() {
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.tessera;
  document.body.dataset.handlerVisible = String(Boolean(handler));
  document.addEventListener("tessera-bridge-response", () => {
    document.body.dataset.answered = "true";
  });
  const pair = await crypto.subtle.generateKey({ name: "ECDH", namedCurve: "P-256" }, false, ["deriveBits"]);
  const point = new Uint8Array(await crypto.subtle.exportKey("raw", pair.publicKey));
  const key = btoa(String.fromCharCode(...point));
  for (const [id, cmd, args] of [
    [1, "bridge_open", { key }],
    [2, "get_app_version", {}],
  ]) {
    document.dispatchEvent(new CustomEvent("tessera-bridge-request", { detail: JSON.stringify({ id, cmd, args }) }));
  }
  document.body.dataset.asked = "true";
}
tryBridge().catch((error) => {
  document.body.dataset.asked = `failed: ${error.message}`;
});
