// Runs in the shell's isolated script world, in the top frame of
// tessera://localhost only. The page's own scripts cannot see the native
// message handler; they reach it through this relay, by DOM events carrying
// JSON text (see docs/bridge-protocol.md).
(() => {
  "use strict";
  if (window.top !== window || location.origin !== "tessera://localhost") return;
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.tessera;
  if (!handler) return;

  // A message this long travels between the processes in shared memory of
  // its own, unmapped once read, rather than through the channel's reused
  // buffer, where the tail of a request carrying a password would remain
  // after later, shorter ones. JSON ignores the trailing spaces.
  const kOutOfLineLength = 16384;
  const padded = (text) => (text.length >= kOutOfLineLength ? text : text + " ".repeat(kOutOfLineLength - text.length));

  const respond = (text) => {
    document.dispatchEvent(new CustomEvent("tessera-bridge-response", { detail: text }));
  };

  document.addEventListener("tessera-bridge-request", (event) => {
    let request;
    try {
      request = JSON.parse(String(event.detail));
    } catch {
      return;
    }
    if (request === null || typeof request !== "object" || !Number.isSafeInteger(request.id)) return;
    const id = request.id;
    const forwarded = JSON.stringify({ cmd: request.cmd, args: request.args === undefined ? {} : request.args });
    handler.postMessage(padded(forwarded)).then(
      (reply) => {
        let answer;
        try {
          answer = JSON.parse(reply);
        } catch {
          answer = { err: "the backend gave no answer" };
        }
        respond(JSON.stringify("err" in answer ? { id, err: answer.err } : { id, ok: answer.ok }));
      },
      (error) => {
        respond(JSON.stringify({ id, err: String((error && error.message) || error) }));
      },
    );
  });
})();
