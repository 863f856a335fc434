import "../styles/index.css";
import { applyTheme, themeInForce } from "../shell/theme";
import { askWhereToStart } from "./starting-point";

// The first screen waits for the backend's first answer: the question goes out
// at once, and the rest of the page's code (React, the catalogues, the
// notices) is fetched and run while the answer is on its way.
function start(): void {
  // Until this runs the page draws no background of its own, so the window
  // shows the colour the shell painted it in.
  applyTheme(themeInForce());
  const startingPoint = askWhereToStart();
  void import("./first-screen").then((firstScreen) => firstScreen.showFirstScreen(startingPoint));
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
