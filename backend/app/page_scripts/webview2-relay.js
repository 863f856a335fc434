// The Windows shell's relay, run before the page's own scripts in every
// document of the top frame of https://tessera.localhost. It speaks the same
// DOM events as the Linux relay (see docs/bridge-protocol.md) and carries
// them over WebView2's message channel: "R<id>:" + envelope to the backend,
// {"reply": id, "text": reply} and {"event": eventText} back.
(() => {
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
    let answer;
    try {
      answer = JSON.parse(data.text);
    } catch {
      answer = { err: "the backend gave no answer" };
    }
    respond(JSON.stringify("err" in answer ? { id, err: answer.err } : { id, ok: answer.ok }));
  });

  document.addEventListener("tessera-bridge-request", (event) => {
    let request;
    try {
      request = JSON.parse(String(event.detail));
    } catch {
      return;
    }
    if (request === null || typeof request !== "object" || !Number.isSafeInteger(request.id)) return;
    const reply = next++;
    waiting.set(reply, request.id);
    const forwarded = JSON.stringify({ cmd: request.cmd, args: request.args === undefined ? {} : request.args });
    channel.postMessage("R" + reply + ":" + forwarded);
  });
})();
