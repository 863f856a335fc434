// The Windows shell's relay, run before the page's own scripts in every
// document of the top frame of https://tessera.localhost. It speaks the same
// DOM events as the Linux relay (see docs/bridge-protocol.md) and carries
// them over WebView2's message channel: "R<id>:" + request to the backend,
// {"reply": id, "text": answer} and {"event": eventText} back. The shell
// calls this function with relay-envelope.js's value.
((envelope) => {
  "use strict";
  if (window.top !== window || location.origin !== "https://tessera.localhost") return;
  const channel = window.chrome && window.chrome.webview;
  if (!channel) return;
  let next = 1;
  const waiting = new Map();

  const respond = (text) => {
    document.dispatchEvent(new CustomEvent("tessera-bridge-response", { detail: text }));
  };

  channel.addEventListener("message", (message) => {
    const data = message.data;
    if (data === null || typeof data !== "object") return;
    if (typeof data.event === "string") {
      document.dispatchEvent(new CustomEvent("tessera-bridge-event", { detail: data.event }));
      return;
    }
    if (!Number.isSafeInteger(data.reply) || !waiting.has(data.reply)) return;
    const id = waiting.get(data.reply);
    waiting.delete(data.reply);
    respond(envelope.replyText(id, data.text));
  });

  // The request goes on as the page wrote it: the backend ignores its id.
  document.addEventListener("tessera-bridge-request", (event) => {
    const text = String(event.detail);
    const id = envelope.requestId(text);
    if (id === null) return;
    const reply = next++;
    waiting.set(reply, id);
    channel.postMessage("R" + reply + ":" + text);
  });
})
