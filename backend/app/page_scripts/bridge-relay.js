// Runs in the shell's isolated script world, in the top frame of
// tessera://localhost only. The page's own scripts cannot see the native
// message handler; they reach it through this relay, by DOM events carrying
// JSON text (see docs/bridge-protocol.md). The shell calls this function
// with relay-envelope.js's value.
((envelope) => {
  "use strict";
  if (window.top !== window || location.origin !== "tessera://localhost") return;
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.tessera;
  if (!handler) return;

  const respond = (text) => {
    document.dispatchEvent(new CustomEvent("tessera-bridge-response", { detail: text }));
  };

  // The request goes on as the page wrote it: the backend ignores its id.
  document.addEventListener("tessera-bridge-request", (event) => {
    const text = String(event.detail);
    const id = envelope.requestId(text);
    if (id === null) return;
    handler.postMessage(text).then(
      (answer) => respond(envelope.replyText(id, answer)),
      (error) => respond(envelope.failureText(id, error)),
    );
  });
})
