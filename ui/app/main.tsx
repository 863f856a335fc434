import "../styles/index.css";
import { createRoot } from "react-dom/client";
import { initLanguage } from "../i18n/language";
import { applyTheme, followSystemTheme, themeInForce } from "../shell/theme";
import { Root } from "./Root";

function start(): void {
  applyTheme(themeInForce());
  followSystemTheme();
  initLanguage();
  const container = document.getElementById("root");
  if (!container) throw new Error("the page has no #root element");
  createRoot(container).render(<Root />);
}

// The constant is false in the embedded page, so the fake backend and this
// branch are left out of its bundle altogether.
if (__FAKE_BACKEND__) {
  void import("../shell/dev/install-fake-backend").then((dev) => {
    dev.installFakeBackend(new URLSearchParams(window.location.search));
    start();
  });
} else {
  start();
}
