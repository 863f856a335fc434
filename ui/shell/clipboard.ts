// Copying a cell's text. In the desktop program the shell puts it on the
// clipboard itself, marked as a secret so clipboard histories skip it, and
// takes it back after a while and on lock; elsewhere the browser's clipboard
// is all there is.
import { inDesktopShell, invoke } from "./bridge";

export async function copySecretText(text: string): Promise<void> {
  if (inDesktopShell()) {
    await invoke<null>("clipboard_copy_secret", { text });
    return;
  }
  await navigator.clipboard.writeText(text);
}
