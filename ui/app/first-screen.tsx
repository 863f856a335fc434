import { createRoot } from "react-dom/client";
import { initLanguage } from "../i18n/language";
import { followSystemTheme } from "../shell/theme";
import { Root } from "./Root";
import type { StartingPoint } from "./starting-point";

/** Sets up what every screen needs and draws the root, which shows the first screen once the backend has answered. */
export function showFirstScreen(startingPoint: StartingPoint): void {
  // The entry has applied the stored theme already; from here on it follows the system's.
  followSystemTheme();
  initLanguage();
  const container = document.getElementById("root");
  if (!container) throw new Error("the page has no #root element");
  createRoot(container).render(<Root startingPoint={startingPoint} />);
}
