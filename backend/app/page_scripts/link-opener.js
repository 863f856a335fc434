// Runs in the shell's isolated script world of every page. The user's own
// left click on an http, https, mailto or tel link (in place, in a new
// window, or with Ctrl or Shift held) goes to the desktop's default handler
// instead of the program; it is the only way an address leaves the program.
// Clicks the page handled itself, clicks with Meta or Alt, and clicks a
// script made (not the user's own) are left alone, and so is every other
// navigation, even one a script starts inside the user's click: a page must
// not send an address out of the program by itself.
(() => {
  "use strict";
  if (window.top !== window) return;
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.tessera_open_link;
  if (!handler) return;
  const schemes = new Set(["http:", "https:", "mailto:", "tel:"]);

  const outsideAddress = (link) => {
    try {
      const url = new URL(link.href, document.baseURI);
      return schemes.has(url.protocol) ? url.href : null;
    } catch {
      return null;
    }
  };

  window.addEventListener("click", (event) => {
    const target = event.target instanceof Element ? event.target : null;
    const link = target && target.closest("a[href]");
    if (!link) return;
    // A click a script made, even inside the user's own click on something
    // else, would otherwise be followed by the view as if the user had asked.
    if (!event.isTrusted) {
      if (outsideAddress(link) !== null) event.preventDefault();
      return;
    }
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
    const address = outsideAddress(link);
    if (address === null) return;
    event.preventDefault();
    handler.postMessage(address).catch(() => {});
  });
})();
