// Runs at the start of every page of ours, in the shell's isolated script
// world under WebKit (WebView2 has none: there it runs in the page's world,
// ahead of the page's own scripts). The user's own left click on an http,
// https, mailto or tel link (in place, in a new window, or with Ctrl or
// Shift held) goes to the desktop's default handler instead of the program;
// it is the only way an address leaves the program.
// Clicks the page handled itself, clicks with Meta or Alt, and clicks a
// script made (not the user's own) are left alone, and so is every other
// navigation, even one a script starts inside the user's click: a page must
// not send an address out of the program by itself.
(() => {
  "use strict";
  if (window.top !== window) return;
  // WebKit: the shell's handler of this world. WebView2: the view's message
  // channel, taken before any script of the page runs, with the mark "L:"
  // that tells a link from a bridge request.
  const webkit = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.tessera_open_link;
  const webview = window.chrome && window.chrome.webview;
  let open = null;
  if (webkit) {
    open = (address) => webkit.postMessage(address).catch(() => {});
  } else if (webview && location.origin === "https://tessera.localhost") {
    open = (address) => webview.postMessage("L:" + address);
  }
  if (!open) return;
  const schemes = new Set(["http:", "https:", "mailto:", "tel:"]);

  const outsideAddress = (link) => {
    try {
      const url = new URL(link.href, document.baseURI);
      // A link to our own page stays with the view.
      return schemes.has(url.protocol) && url.origin !== location.origin ? url.href : null;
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
    open(address);
  });
})();
