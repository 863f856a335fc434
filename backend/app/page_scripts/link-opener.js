// Runs in the shell's isolated script world of every page. A plain left
// click on an http, https, mailto or tel link that would open elsewhere
// (target "_blank", or Ctrl or Shift held) goes to the desktop's default
// handler instead of the program. Clicks the page handled itself, and
// clicks with Meta or Alt, are left alone.
(() => {
  "use strict";
  if (window.top !== window) return;
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.tessera_open_link;
  if (!handler) return;
  const schemes = new Set(["http:", "https:", "mailto:", "tel:"]);

  window.addEventListener("click", (event) => {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
    const target = event.target instanceof Element ? event.target : null;
    const link = target && target.closest("a[href]");
    if (!link) return;
    const opensElsewhere = link.target === "_blank" || event.ctrlKey || event.shiftKey;
    if (!opensElsewhere) return;
    let url;
    try {
      url = new URL(link.href, document.baseURI);
    } catch {
      return;
    }
    if (!schemes.has(url.protocol)) return;
    event.preventDefault();
    handler.postMessage(url.href).catch(() => {});
  });
})();
